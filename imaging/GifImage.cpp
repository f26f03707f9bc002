/*
 * Turns 24-bit pixels into a palette with 8-bit indices and writes them as a GIF. The class and
 * the free function share one writer, so failed files are cleaned up in one place. After a save
 * the class still has its palette but no longer its indices.
 */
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
    // cursor_ points into indices_, so the two are dropped together.
    indices_.reset();
    cursor_ = nullptr;
}

bool GifImage::Quantize(UInt32 width, UInt32 height, UInt16 bitsPerPixel) {
    ReleaseIndices();
    if (!pixels_ || bitsPerPixel_ != 24 || width != width_ || height != height_)
        return false;
    // Colours of an earlier, larger palette must not survive past the new count.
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

namespace {

// Writes a GIF87a file of 8-bit indices through a 256-entry palette; a file left incomplete is
// removed.
bool WriteIndexedGif(const WideString& path, UInt32 width, UInt32 height,
                     const PaletteEntry* palette, const UInt8* indices) {
    // The file gets the default type and creator; the caller sets its own afterwards.
    CreateFileAtPath(path, nullptr, true);
    std::FILE* file = OpenFileAtPath(path, L"wb");
    if (!file)
        return false;
    // This needs the open stream, though the answer is used only after fclose.
    const bool regular = IsRegularFileStream(file);
    bool ok = GifEncode(file, width, height, false, 0, -1, 8, palette, indices);
    // fclose stands first so that it runs even after a failed encode; it can fail itself while
    // writing out buffered bytes.
    ok = std::fclose(file) == 0 && ok;
    // EIO stands in when errno is zero.
    if (!ok)
        SetFailureReasonErrno("writing the GIF", errno ? errno : EIO);
    if (!ok && regular)
        DeletePath(path, true);
    return ok;
}

} // namespace

bool GifImage::Save(const WideString& path) {
    if (!Quantize(width_, height_, bitsPerPixel_))
        return false;
    cursor_ = indices_.get();
    const bool ok = WriteIndexedGif(path, width_, height_, palette_, cursor_);
    ReleaseIndices();
    return ok;
}

bool WriteGifFile(UInt32 width, UInt32 height, const UInt8* rgb, const WideString& path) {
    PaletteEntry palette[256] = {};
    UInt32 count = 0;
    const std::unique_ptr<UInt8[]> indices(
        OctreeQuantize(rgb, width, height, 24, 256, palette, &count));
    return indices && WriteIndexedGif(path, width, height, palette, indices.get());
}
