/*
 * Turns rows of screen pixels into A, R, G, B bytes by one of three paths. ConvertScreenPixels
 * checks the layout, then uses the colour table for indexed pixels, a plain byte reversal for the
 * common 32-bit layout, or a general loop that assembles each pixel and scales its channels to 8
 * bits. Source and destination rows are stepped by their own row bytes, so either may be padded.
 */
#include "platform/screen/ScreenPixels.h"

#include <bit>
#include <cstring>

namespace {

// One colour channel of a mask: where it sits and how to widen or narrow it to 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    UInt32 max = 0;
    // An empty mask has 0 bits and a max of 0, which would make Widen divide by zero.
    bool Valid() const { return bits > 0 && bits <= 16; }
};

// Expects the set bits of a mask to be adjacent. The mask 0x07E0 gives shift 5, bits 6 and max 63.
Channel ChannelOf(UInt32 mask) {
    Channel c;
    if (mask == 0)
        return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    // Shifting a 32-bit value by 32 is undefined, so a full mask is handled apart.
    c.max = (c.bits >= 32) ? 0xFFFFFFFFu : ((1u << c.bits) - 1);
    return c;
}

// Scales a channel value of `bits` bits to 0..255, rounding to nearest.
inline UInt32 Widen(UInt32 value, const Channel& c) {
    if (c.bits == 8)
        return value;
    // Wider channels just drop their low bits: 1023 in 10 bits becomes 255.
    if (c.bits > 8)
        return value >> (c.bits - 8);
    // Adding half of max before dividing does the rounding: 16 in 5 bits gives (4080 + 15) / 31 =
    // 132.
    return (value * 255 + c.max / 2) / c.max;
}

inline void StoreArgb(UInt8* d, UInt32 r, UInt32 g, UInt32 b) {
    d[0] = 0xFF;
    d[1] = UInt8(r);
    d[2] = UInt8(g);
    d[3] = UInt8(b);
}

// Both loops start at the most significant byte. The bytes 34 12 (hex) read with msb false give
// 0x1234.
inline UInt32 ReadPixel(const UInt8* s, int bytes, bool msb) {
    UInt32 p = 0;
    if (msb) {
        for (int i = 0; i < bytes; ++i)
            p = (p << 8) | s[i];
    } else {
        for (int i = bytes - 1; i >= 0; --i)
            p = (p << 8) | s[i];
    }
    return p;
}

// The common case: 32-bit little-endian words holding x8r8g8b8. Bytes B, G, R, X in memory
// become A, R, G, B: the byte order of each pixel reversed, then the first byte set.
void ConvertXrgbLsb(const UInt8* source, long sourceRowBytes, UInt8* destination,
                    long destinationRowBytes, int width, int height) {
    for (int y = 0; y < height; ++y)
        ReversePixelBytes(source + y * sourceRowBytes, destination + y * destinationRowBytes, width,
                          0x000000FFu);
}

} // namespace

bool ConvertScreenPixels(const ScreenPixelFormat& format, const UInt8* source, long sourceRowBytes,
                         UInt8* destination, long destinationRowBytes, int width, int height) {
    if (width < 0 || height < 0 || !source || !destination)
        return false;
    const int bpp = format.bitsPerPixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const int bytes = bpp / 8;

    // 8-bit pixels without a table go on to the masks below.
    if (bpp == 8 && format.colourTable) {
        const UInt32* table = format.colourTable;
        for (int y = 0; y < height; ++y) {
            const UInt8* s = source + y * sourceRowBytes;
            UInt8* d = destination + y * destinationRowBytes;
            for (int x = 0; x < width; ++x) {
                UInt32 c = table[s[x]];
                StoreArgb(d + 4 * x, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            }
        }
        return true;
    }

    const Channel r = ChannelOf(format.redMask);
    const Channel g = ChannelOf(format.greenMask);
    const Channel b = ChannelOf(format.blueMask);
    if (!r.Valid() || !g.Valid() || !b.Valid())
        return false;
    // A mask may not reach past the pixel, so 16 bits allow up to 0xFFFF. 32 bits need no test,
    // and 1u << 32 would be undefined.
    if (bpp < 32) {
        const UInt32 limit = (1u << bpp) - 1;
        if ((format.redMask | format.greenMask | format.blueMask) & ~limit)
            return false;
    }

    // The masks must match exactly, because the fast path moves bytes without looking at them.
    if (bpp == 32 && !format.mostSignificantFirst && format.redMask == 0x00FF0000 &&
        format.greenMask == 0x0000FF00 && format.blueMask == 0x000000FF) {
        ConvertXrgbLsb(source, sourceRowBytes, destination, destinationRowBytes, width, height);
        return true;
    }

    for (int y = 0; y < height; ++y) {
        const UInt8* s = source + y * sourceRowBytes;
        UInt8* d = destination + y * destinationRowBytes;
        for (int x = 0; x < width; ++x) {
            UInt32 p = ReadPixel(s + bytes * x, bytes, format.mostSignificantFirst);
            // With a red mask of 0xF800, the pixel 0xF800 shifts down by 11 to 31 and widens to
            // 255.
            StoreArgb(d + 4 * x, Widen((p & format.redMask) >> r.shift, r),
                      Widen((p & format.greenMask) >> g.shift, g),
                      Widen((p & format.blueMask) >> b.shift, b));
        }
    }
    return true;
}
