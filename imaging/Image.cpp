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
    m_pixels.reset();
    m_byteSize = 0;
}

bool Image::LoadFile(const WideString&) {
    return false;
}

bool Image::ComputeByteSize(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                            std::size_t& byteSize) {
    std::size_t pixels = 0;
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
        return Create(width, height, bitsPerPixel, nullptr);
    }
    std::unique_ptr<UInt8[]> pixels(new (std::nothrow) UInt8[byteSize ? byteSize : 1]);
    if (!pixels) {
        FreePixels();
        ReleaseBuffer();
        return false;
    }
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
        pixels.reset(new (std::nothrow) UInt8[byteSize ? byteSize : 1]);
        if (!pixels) {
            return false;
        }
    }
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_byteSize = byteSize;
    m_pixels = std::move(pixels);
    return true;
}

void Image::Fill(UInt32 colour) {
    if (!m_pixels) {
        return;
    }
    const UInt8 red = UInt8(colour), green = UInt8(colour >> 8), blue = UInt8(colour >> 16);
    const std::size_t count = std::size_t(m_width) * m_height;
    UInt8* p = m_pixels.get();
    if (m_bitsPerPixel == 24) {
        for (std::size_t i = 0; i < count; ++i, p += 3) {
            p[0] = red;
            p[1] = green;
            p[2] = blue;
        }
    } else if (m_bitsPerPixel == 32) {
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
    if (!m_pixels || (width == m_width && height == m_height)) {
        return true;
    }
    std::size_t byteSize = 0;
    if (!ComputeByteSize(width, height, m_bitsPerPixel, byteSize)) {
        return false;
    }
    std::unique_ptr<UInt8[]> resized =
        ResampleImage(m_pixels.get(), m_width, m_height, width, height, m_bitsPerPixel);
    if (!resized) {
        return false;
    }
    m_pixels = std::move(resized);
    m_width = width;
    m_height = height;
    m_byteSize = byteSize;
    return true;
}

bool Image::CopyFrom(const Image& other) {
    if (&other == this) {
        return true;
    }
    if (!other.m_pixels) {
        FreePixels();
        ReleaseBuffer();
        m_width = other.m_width;
        m_height = other.m_height;
        m_bitsPerPixel = other.m_bitsPerPixel;
        return true;
    }
    return Create(other.m_width, other.m_height, other.m_bitsPerPixel, other.m_pixels.get(), true);
}

void Image::BlitTo(Image& target, int x, int y) const {
    if (!m_pixels || !target.m_pixels || m_bitsPerPixel != 24 || target.m_bitsPerPixel != 24) {
        return;
    }
    // Clip to the target, in 64-bit arithmetic so that no coordinate wraps.
    const long long left = x < 0 ? -(long long)x : 0;
    const long long top = y < 0 ? -(long long)y : 0;
    const long long right = std::min<long long>(m_width, (long long)target.m_width - x);
    const long long bottom = std::min<long long>(m_height, (long long)target.m_height - y);
    if (right <= left || bottom <= top) {
        return;
    }
    const std::size_t span = std::size_t(right - left) * 3;
    for (long long row = top; row < bottom; ++row) {
        const UInt8* from = m_pixels.get() + std::size_t(row) * GetRowBytes() + std::size_t(left) * 3;
        UInt8* to = target.m_pixels.get() + std::size_t(row + y) * target.GetRowBytes() +
                    std::size_t(left + x) * 3;
        std::memcpy(to, from, span);
    }
}
