// Pixel exchange between an Image and a 32-bit QuickDraw offscreen (bytes alpha, red, green,
// blue).
#include <algorithm>
#include <cstring>

#include "imaging/Image.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// The offscreen's 32-bit pixel map, or null when it has none or another depth.
PixMapHandle PixelMapOf(GWorldPtr gworld) {
    // The port is validated before its pixel map is asked for; callers need just the one null
    // test.
    if (!gworld || !IsValidPort(gworld)) {
        return nullptr;
    }
    PixMapHandle pixMap = GetGWorldPixMap(gworld);
    if (!pixMap || !GetPixBaseAddr(pixMap) || GetPixDepth(pixMap) != 32) {
        return nullptr;
    }
    return pixMap;
}

} // namespace

bool Image::CopyFromGWorld(GWorldPtr gworld) {
    PixMapHandle pixMap = PixelMapOf(gworld);
    if (!pixMap) {
        return false;
    }
    Rect bounds;
    GetPortBounds(gworld, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    // A negative size would turn into a huge one in the unsigned conversions below.
    if (width < 0 || height < 0) {
        return false;
    }
    std::size_t byteSize = 0;
    ComputeByteSize(UInt32(width), UInt32(height), 24, byteSize);
    // The buffer is kept when it already has the size.
    if (!pixels_ || byteSize_ != byteSize || bitsPerPixel_ != 24) {
        if (!Create(UInt32(width), UInt32(height), 24, nullptr, false)) {
            return false;
        }
    }
    // Needed when the buffer was kept: 200 x 300 and 300 x 200 have the same byte size but
    // different rows.
    width_ = UInt32(width);
    height_ = UInt32(height);
    bitsPerPixel_ = 24;
    byteSize_ = byteSize;
    // The port's bounds serve as the area, so its top-left pixel goes to column 0, row 0.
    return CopyFromGWorld(gworld, bounds, 0, 0);
}

bool Image::CopyFromGWorld(GWorldPtr gworld, const Rect& area, int x, int y) {
    PixMapHandle pixMap = PixelMapOf(gworld);
    if (!pixMap || !pixels_ || bitsPerPixel_ != 24) {
        return false;
    }
    Rect bounds;
    GetPixBounds(pixMap, &bounds);
    // The area as it lies in the offscreen and in this image, clipped to both.
    long left = std::max<long>(area.left, bounds.left);
    long top = std::max<long>(area.top, bounds.top);
    long right = std::min<long>(area.right, bounds.right);
    long bottom = std::min<long>(area.bottom, bounds.bottom);
    // An offscreen column c lands in image column c - area.left + x, which must lie in 0..width -
    // 1. With area.left 10, x = -4 and a width of 100, left rises to at least 14 (image column 0)
    // and right is at most 114. Rows work the same way.
    left = std::max<long>(left, long(area.left) - x);
    top = std::max<long>(top, long(area.top) - y);
    right = std::min<long>(right, long(area.left) - x + long(width_));
    bottom = std::min<long>(bottom, long(area.top) - y + long(height_));
    if (right <= left || bottom <= top) {
        // An area with nothing to copy is a success, not an error.
        return true;
    }
    // The base address is read after locking and used until the unlock, because unlocked pixels
    // may move.
    LockPixels(pixMap);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    for (long row = top; row < bottom; ++row) {
        // Rows are stepped by the map's own row bytes, which may exceed width x 4, and counted
        // from its bounds, which need not start at 0.
        const UInt8* from = base + std::size_t(row - bounds.top) * rowBytes +
                            std::size_t(left - bounds.left) * 4;
        UInt8* to = pixels_.get() + std::size_t(row - area.top + y) * width_ * 3 +
                    std::size_t(left - area.left + x) * 3;
        for (long column = left; column < right; ++column, from += 4, to += 3) {
            // Byte 0 of the offscreen pixel is alpha, which a 24-bit image has no room for.
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
        }
    }
    UnlockPixels(pixMap);
    return true;
}

void Image::DrawToGWorld(GWorldPtr gworld, int x, int y) const {
    PixMapHandle pixMap = PixelMapOf(gworld);
    // A negative column or row draws nothing at all; clipping happens at the right and bottom
    // edges.
    if (!pixMap || !pixels_ || x < 0 || y < 0) {
        return;
    }
    Rect bounds;
    GetPortBounds(gworld, &bounds);
    const long long portWidth = bounds.right - bounds.left;
    const long long portHeight = bounds.bottom - bounds.top;
    // Counts from the port's top-left corner: a 300-wide image at x = 700 in an 800-wide port
    // draws 100 columns. A start beyond the port gives zero or less and ends below.
    const long long rows = std::min<long long>(height_, portHeight - y);
    const long long columns = std::min<long long>(width_, portWidth - x);
    if (rows <= 0 || columns <= 0) {
        return;
    }
    LockPixels(pixMap);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    const UInt32 bytes = GetBytesPerPixel();
    for (long long row = 0; row < rows; ++row) {
        const UInt8* from = pixels_.get() + std::size_t(row) * GetRowBytes();
        UInt8* to = base + std::size_t(row + y) * rowBytes + std::size_t(x) * 4;
        for (long long column = 0; column < columns; ++column, from += bytes, to += 4) {
            // A 24-bit image carries no alpha and is written as opaque; a 32-bit one moves its
            // alpha from last byte to first.
            to[0] = bytes == 4 ? from[3] : 255;
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
    }
    UnlockPixels(pixMap);
}
