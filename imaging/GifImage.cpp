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
    m_indices.reset();
    m_cursor = nullptr;
}

bool GifImage::Quantize(UInt32 width, UInt32 height, UInt16 bitsPerPixel) {
    ReleaseIndices();
    if (!m_pixels || m_bitsPerPixel != 24 || width != m_width || height != m_height)
        return false;
    std::fill(std::begin(m_palette), std::end(m_palette), PaletteEntry{0, 0, 0, 0});
    UInt32 count = 0;
    m_indices.reset(
        OctreeQuantize(m_pixels.get(), width, height, bitsPerPixel, 256, m_palette, &count));
    if (!m_indices)
        return false;
    m_indexBits = 8;
    m_paletteCount = count;
    return true;
}

bool GifImage::Save(const WideString& path) {
    if (!Quantize(m_width, m_height, m_bitsPerPixel))
        return false;
    m_cursor = m_indices.get();
    // The file gets the default type and creator; the caller sets its own afterwards.
    CreateFileAtPath(path, nullptr, true);
    std::FILE* file = OpenFileAtPath(path, L"wb");
    if (!file) {
        ReleaseIndices();
        return false;
    }
    const bool regular = IsRegularFileStream(file);
    bool ok =
        GifEncode(file, m_width, m_height, false, 0, -1, int(m_indexBits), m_palette, m_cursor);
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        SetFailureReasonErrno("writing the GIF", errno ? errno : EIO);
    if (!ok && regular)
        DeletePath(path, true);
    ReleaseIndices();
    return ok;
}
