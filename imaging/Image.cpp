/*
 * Creates, fills, scales and copies pixel buffers in memory, keeping the buffer, its byte size,
 * the dimensions and the depth in step. New pixels normally enter through the owning Create, which
 * the raw-buffer form and CopyFrom hand over to; Resize swaps its buffer in by itself. Create
 * drops the old pixels before it checks its arguments, so a refused call leaves none, while the
 * former width, height and depth stay readable. Those three alone therefore do not prove that
 * there are pixels.
 */
#include "imaging/Image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

Image::~Image() = default;

void Image::FreePixels() {
    ReleaseBuffer();
}

void Image::ReleaseBuffer() {
    pixels_.reset();
    byteSize_ = 0;
}

bool Image::LoadFile(const WideString&) {
    return false;
}

bool Image::ComputeByteSize(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                            std::size_t& byteSize) {
    std::size_t pixels = 0;
    // Both products are checked, the pixel count first: 640 x 480 at 24 bits gives 307200 pixels,
    // then 921600 bytes.
    if (__builtin_mul_overflow(std::size_t(width), std::size_t(height), &pixels)) {
        return false;
    }
    return !__builtin_mul_overflow(pixels, std::size_t(bitsPerPixel / 8u), &byteSize);
}

bool Image::Create(UInt32 width, UInt32 height, UInt16 bitsPerPixel, UInt8* buffer, bool copy) {
    if (!buffer || !copy) {
        // An adopted buffer is owned from here on, also when it is refused.
        return Create(width, height, bitsPerPixel, std::unique_ptr<UInt8[]>(buffer));
    }
    std::size_t byteSize = 0;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) ||
        !ComputeByteSize(width, height, bitsPerPixel, byteSize)) {
        // Null makes the owning form drop this image's pixels and refuse; the buffer to be copied
        // stays the caller's.
        return Create(width, height, bitsPerPixel, nullptr);
    }
    std::unique_ptr<UInt8[]> pixels(new (std::nothrow) UInt8[byteSize ? byteSize : 1]);
    if (!pixels) {
        FreePixels();
        ReleaseBuffer();
        return false;
    }
    // The copy is complete before the old pixels are released, so the source may be this image's
    // own buffer.
    std::memcpy(pixels.get(), buffer, byteSize);
    return Create(width, height, bitsPerPixel, std::move(pixels));
}

bool Image::Create(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                   std::unique_ptr<UInt8[]> pixels) {
    FreePixels();
    // A subclass's FreePixels may keep the base buffer; it is released here in any case.
    ReleaseBuffer();
    std::size_t byteSize = 0;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) ||
        !ComputeByteSize(width, height, bitsPerPixel, byteSize)) {
        return false;
    }
    if (!pixels) {
        // An image of zero area still gets one byte, so that its buffer is not null and HasPixels
        // holds.
        pixels.reset(new (std::nothrow) UInt8[byteSize ? byteSize : 1]);
        if (!pixels) {
            return false;
        }
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    byteSize_ = byteSize;
    pixels_ = std::move(pixels);
    return true;
}

void Image::Fill(UInt32 colour) {
    if (!pixels_) {
        return;
    }
    // 0x00FF8000, for example, unpacks to red 0, green 128 and blue 255.
    const UInt8 red = UInt8(colour), green = UInt8(colour >> 8), blue = UInt8(colour >> 16);
    const std::size_t count = std::size_t(width_) * height_;
    UInt8* p = pixels_.get();
    if (bitsPerPixel_ == 24) {
        for (std::size_t i = 0; i < count; ++i, p += 3) {
            p[0] = red;
            p[1] = green;
            p[2] = blue;
        }
    } else if (bitsPerPixel_ == 32) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            p[0] = red;
            p[1] = green;
            p[2] = blue;
            p[3] = 255;
        }
    }
}

bool Image::Resize(UInt32 width, UInt32 height) {
    if (width < 1 || height < 1) {
        return false;
    }
    if (!pixels_ || (width == width_ && height == height_)) {
        return true;
    }
    std::size_t byteSize = 0;
    if (!ComputeByteSize(width, height, bitsPerPixel_, byteSize)) {
        return false;
    }
    // The current pixels stay in place until the new ones exist, so a failed resampling leaves the
    // image as it was.
    std::unique_ptr<UInt8[]> resized =
        ResampleImage(pixels_.get(), width_, height_, width, height, bitsPerPixel_);
    if (!resized) {
        return false;
    }
    pixels_ = std::move(resized);
    width_ = width;
    height_ = height;
    byteSize_ = byteSize;
    return true;
}

bool Image::CopyFrom(const Image& other) {
    if (&other == this) {
        return true;
    }
    if (!other.pixels_) {
        FreePixels();
        ReleaseBuffer();
        width_ = other.width_;
        height_ = other.height_;
        bitsPerPixel_ = other.bitsPerPixel_;
        return true;
    }
    return Create(other.width_, other.height_, other.bitsPerPixel_, other.pixels_.get(), true);
}

void Image::BlitTo(Image& target, int x, int y) const {
    if (!pixels_ || !target.pixels_ || bitsPerPixel_ != 24 || target.bitsPerPixel_ != 24) {
        return;
    }
    // Clip to the target, in 64-bit arithmetic so that no coordinate wraps.
    const long long left = x < 0 ? -(long long)x : 0;
    const long long top = y < 0 ? -(long long)y : 0;
    // The four limits count in this image's own pixels. A 50-wide image at x = -10 on a 30-wide
    // target has left 10 and right min(50, 30 + 10) = 40: columns 10 to 39 are copied, and column
    // 10 lands in target column 0.
    const long long right = std::min<long long>(width_, (long long)target.width_ - x);
    const long long bottom = std::min<long long>(height_, (long long)target.height_ - y);
    if (right <= left || bottom <= top) {
        return;
    }
    const std::size_t span = std::size_t(right - left) * 3;
    for (long long row = top; row < bottom; ++row) {
        const UInt8* from = pixels_.get() + std::size_t(row) * GetRowBytes() + std::size_t(left) * 3;
        UInt8* to = target.pixels_.get() + std::size_t(row + y) * target.GetRowBytes() +
                    std::size_t(left + x) * 3;
        std::memcpy(to, from, span);
    }
}
