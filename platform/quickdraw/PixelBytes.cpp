/*
 * Converts rows of 32-bit pixels between A, R, G, B byte order and native words, and darkens them
 * to half brightness. Both row functions take whole groups of pixels with SSE2 where it is
 * available and finish the rest singly with the same index, so the two paths must agree byte for
 * byte. PortPixelsToXrgb finds the rows in a pixel map and has ReversePixelBytes convert each of
 * them.
 */
#include "platform/quickdraw/PixelBytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ReversePixelBytes(const UInt8* source, UInt8* destination, long count, UInt32 set) {
    long i = 0;
#if defined(__SSE2__)
    // Four pixels a vector, two vectors a step: the four bytes of each 32-bit lane moved by
    // shifts and masks (SSE2 has no byte shuffle).
    const __m128i byte1 = _mm_set1_epi32(0x0000FF00);
    const __m128i byte2 = _mm_set1_epi32(0x00FF0000);
    const __m128i bits = _mm_set1_epi32(int(set));
    // A lane of 0x11223344 gives 0x44000011 from the outer bytes and 0x00332200 from the inner
    // ones, together 0x44332211.
    auto reverse = [&](__m128i p) {
        const __m128i outer = _mm_or_si128(_mm_slli_epi32(p, 24), _mm_srli_epi32(p, 24));
        const __m128i inner = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 8), byte2),
                                           _mm_and_si128(_mm_srli_epi32(p, 8), byte1));
        return _mm_or_si128(_mm_or_si128(outer, inner), bits);
    };
    for (; i + 8 <= count; i += 8) {
        // Unaligned loads and stores, since a row may start at any pixel.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), reverse(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i + 16), reverse(b));
    }
#endif
    // Handles the last 0 to 7 pixels, or the whole row without SSE2. The memcpy calls avoid
    // demanding alignment.
    for (; i < count; ++i) {
        UInt32 p;
        std::memcpy(&p, source + 4 * i, 4);
        p = __builtin_bswap32(p) | set;
        std::memcpy(destination + 4 * i, &p, 4);
    }
}

void HalvePixels(const UInt8* source, UInt8* destination, long count) {
    // v * 0x7FFF / 0xFFFF truncated is (v - 1) / 2 for v above 0, and 0 for 0.
    long i = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    const __m128i low7 = _mm_set1_epi8(0x7F);
    const __m128i alpha = _mm_set1_epi32(0x000000FF);
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        // The saturating subtraction keeps 0 at 0. SSE2 has no byte shift, so the 16-bit shift
        // lets the low bit of one byte fall into the top of its neighbour, and the 0x7F mask
        // removes it. A byte of 255 becomes 127, and 1 becomes 0.
        const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_subs_epu8(p, one), 1), low7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_or_si128(half, alpha));
    }
#endif
    for (; i < count; ++i) {
        destination[4 * i] = 0xFF;
        for (int c = 1; c < 4; ++c) {
            const UInt8 v = source[4 * i + c];
            destination[4 * i + c] = UInt8(v ? (v - 1) >> 1 : 0);
        }
    }
}

void PortPixelsToXrgb(PixMapHandle pixels, int left, int top, int width, int height, UInt8* target,
                      long targetRowBytes) {
    const long rowBytes = GetPixRowBytes(pixels);
    // left and top count from the first stored pixel, not in the coordinates of the map's bounds.
    const UInt8* source = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixels)) +
                          long(top) * rowBytes + long(left) * 4;
    for (int y = 0; y < height; ++y)
        ReversePixelBytes(source + y * rowBytes, target + y * targetRowBytes, width, 0xFF000000u);
}
