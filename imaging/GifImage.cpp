#include "imaging/GifImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "foundation/Files.h"
#include "imaging/CodecFile.h"
#include "imaging/GifWriter.h"
#include "platform/base/FailureReason.h"

GifImage::~GifImage() {
    ReleaseIndices();
}

void GifImage::ReleaseIndices() {
    indices_.reset();
    cursor_ = nullptr;
}

bool GifImage::Quantize(UInt32 width, UInt32 height, UInt16 bitsPerPixel) {
    ReleaseIndices();
    if (!pixels_ || bitsPerPixel_ != 24 || width != width_ || height != height_)
        return false;
    std::fill(std::begin(palette_), std::end(palette_), PaletteEntry{0, 0, 0, 0});
    UInt32 count = 0;
    indices_.reset(
        OctreeQuantize(pixels_.get(), width, height, bitsPerPixel, 256, palette_, &count));
    if (!indices_)
        return false;
    indexBits_ = 8;
    paletteCount_ = count;
    return true;
}

bool GifImage::Save(const WideString& path) {
    if (!Quantize(width_, height_, bitsPerPixel_))
        return false;
    cursor_ = indices_.get();
    // The file gets the default type and creator; the caller sets its own afterwards.
    CreateFileAtPath(path, nullptr, true);
    std::FILE* file = OpenFileAtPath(path, L"wb");
    if (!file) {
        ReleaseIndices();
        return false;
    }
    const bool regular = IsRegularFileStream(file);
    bool ok =
        GifEncode(file, width_, height_, false, 0, -1, int(indexBits_), palette_, cursor_);
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        SetFailureReasonErrno("writing the GIF", errno ? errno : EIO);
    if (!ok && regular)
        DeletePath(path, true);
    ReleaseIndices();
    return ok;
}
