// BMP pictures: the core and info headers up to version 5, 1 to 32 bits a pixel, palettes, bit
// fields and the 4- and 8-bit run-length encodings; rows bottom-up or top-down.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

struct Channel {
    UInt32 mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds where the mask starts and how wide it is: 0x03E0 gives shift 5 and 5 bits. The
    // bit-counting builtins are undefined for 0, so an empty mask is handled apart and From then
    // returns 0.
    void Set(UInt32 m) {
        mask = m;
        shift = m ? __builtin_ctz(m) : 0;
        bits = m ? 32 - __builtin_clz(m) - shift : 0;
    }
    // The channel's value widened to 8 bits.
    UInt8 From(UInt32 pixel) const { return bits ? ExpandBits((pixel & mask) >> shift, bits) : 0; }
};

struct Colour {
    UInt8 r, g, b;
};

// Decodes run-length rows into one palette index per pixel (bottom row first, as stored);
// positions the runs skip stay index 0.
bool DecodeRle(ByteReader& reader, int bitsPerPixel, UInt32 width, UInt32 height,
               std::vector<UInt8>& indices) {
    indices.assign(std::size_t(width) * height, 0);
    UInt32 x = 0, y = 0;
    // Pixels beyond the picture are dropped, yet x still moves on, so a run that is too long is
    // cut off and does not spill into the next row.
    auto put = [&](UInt8 index) {
        if (x < width && y < height) {
            indices[std::size_t(y) * width + x] = index;
        }
        ++x;
    };
    while (reader.Ok()) {
        const UInt8 count = reader.U8();
        const UInt8 value = reader.U8();
        // Checked after both bytes are read, so a pair cut off by the end of the data is never
        // acted on.
        if (!reader.Ok()) {
            return false;
        }
        if (count > 0) {
            for (UInt32 i = 0; i < count; ++i) {
                // With 4 bits the byte holds two indices that alternate, high half first: count 5
                // with 0x12 gives 1, 2, 1, 2, 1.
                put(bitsPerPixel == 8 ? value : UInt8(i % 2 ? value & 15 : value >> 4));
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            // Moves the cursor on without writing, so the pixels jumped over keep index 0.
            x += reader.U8();
            y += reader.U8();
        } else { // a literal run, padded to a 16-bit boundary
            // Two 4-bit pixels share a byte, so 5 of them take 3 bytes and one byte of padding
            // follows.
            const std::size_t bytes = bitsPerPixel == 8 ? value : (std::size_t(value) + 1) / 2;
            const UInt8* literal = reader.Take(bytes);
            if (!literal) {
                return false;
            }
            for (UInt32 i = 0; i < value; ++i) {
                put(bitsPerPixel == 8 ? literal[i]
                                      : UInt8(i % 2 ? literal[i / 2] & 15 : literal[i / 2] >> 4));
            }
            if (bytes % 2) {
                reader.Skip(1);
            }
        }
        // Past the last row nothing more can be stored, so the picture is accepted without its end
        // marker. y equal to height still goes on, because an end-of-line after the last row
        // usually comes before that marker.
        if (y > height) {
            return true;
        }
    }
    return false;
}

} // namespace

bool DecodeBmp(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data) {
        return false;
    }
    ByteReader reader(data, size);
    if (reader.U8() != 'B' || reader.U8() != 'M') {
        return false;
    }
    reader.Skip(8);
    const UInt32 pixelOffset = reader.U32LE();
    const std::size_t headerStart = reader.Position();
    const UInt32 headerSize = reader.U32LE();
    // The header size is compared with the bytes that remain, not added to the start, so a huge
    // value cannot overflow the sum.
    if (!reader.Ok() || headerSize < 12 || headerSize > size - headerStart) {
        return false;
    }
    SInt64 width = 0, height = 0;
    UInt32 bitsPerPixel = 0, compression = 0, coloursUsed = 0;
    // The 12-byte header has unsigned 16-bit sides and no compression field, and its palette
    // entries are 3 bytes instead of 4.
    const bool core = headerSize == 12;
    if (core) {
        width = reader.U16LE();
        height = reader.U16LE();
        reader.U16LE(); // planes
        bitsPerPixel = reader.U16LE();
    } else {
        if (headerSize < 40) {
            return false;
        }
        // The sides are signed here, and a negative height means rows stored from the top. They
        // are held in 64 bits so that the most negative 32-bit height can still be negated below.
        width = SInt32(reader.U32LE());
        height = SInt32(reader.U32LE());
        reader.U16LE();
        bitsPerPixel = reader.U16LE();
        compression = reader.U32LE();
        reader.Skip(12); // image size, resolution
        coloursUsed = reader.U32LE();
        reader.U32LE();
    }
    Channel red, green, blue, alpha;
    bool useAlpha = false;
    // The layouts used when the file gives no masks of its own: 5 bits a channel in 16, 8 bits a
    // channel in 32.
    if (bitsPerPixel == 16) {
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    } else if (bitsPerPixel == 32) {
        red.Set(0x00FF0000);
        green.Set(0x0000FF00);
        blue.Set(0x000000FF);
    }
    if (!core && (compression == 3 || compression == 6)) {
        // The masks follow the 40-byte header, inside the larger headers or after it.
        reader.Seek(headerStart + 40);
        red.Set(reader.U32LE());
        green.Set(reader.U32LE());
        blue.Set(reader.U32LE());
        if (compression == 6 || headerSize >= 56) {
            alpha.Set(reader.U32LE());
            // An alpha mask of 0 means the file has no alpha, and its pixels are then drawn
            // opaque.
            useAlpha = alpha.mask != 0;
        }
    } else if (!core && headerSize >= 56 && bitsPerPixel == 32) {
        reader.Seek(headerStart + 52);
        alpha.Set(reader.U32LE());
        useAlpha = alpha.mask != 0;
    }
    const bool topDown = height < 0;
    if (height < 0) {
        height = -height;
    }
    // One check of the reader covers the header reads above; a field cut off by the end of the
    // data is refused here before the sides are used.
    if (!reader.Ok() || width <= 0 || height <= 0 || width > kMaxPictureSide ||
        height > kMaxPictureSide) {
        return false;
    }
    const bool knownDepth = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
                            bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    // Each run-length encoding goes with one depth, and bit masks go with 16 or 32 bits.
    const bool knownCompression =
        compression == 0 || (compression == 1 && bitsPerPixel == 8) ||
        (compression == 2 && bitsPerPixel == 4) ||
        ((compression == 3 || compression == 6) && (bitsPerPixel == 16 || bitsPerPixel == 32));
    if (!knownDepth || !knownCompression) {
        return false;
    }

    std::vector<Colour> palette;
    if (bitsPerPixel <= 8) {
        // A count of 0 stands for the full table, such as 16 colours at 4 bits. The cap of 256 is
        // as many as an 8-bit index can reach.
        std::size_t count = coloursUsed ? coloursUsed : (std::size_t(1) << bitsPerPixel);
        count = std::min<std::size_t>(count, 256);
        const std::size_t entrySize = core ? 3 : 4;
        std::size_t paletteStart = headerStart + headerSize;
        if (!core && headerSize == 40 && (compression == 3 || compression == 6)) {
            paletteStart += compression == 6 ? 16 : 12;
        }
        if (!reader.Seek(paletteStart)) {
            return false;
        }
        // A palette cut short by the pixel data keeps the entries that are there.
        if (pixelOffset > paletteStart) {
            // With the palette at 54 and the pixels at 118, there is room for (118 - 54) / 4 = 16
            // entries.
            count = std::min<std::size_t>(count, (pixelOffset - paletteStart) / entrySize);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const UInt8* entry = reader.Take(entrySize);
            if (!entry) {
                return false;
            }
            // Entries are stored blue, green, red.
            palette.push_back({entry[2], entry[1], entry[0]});
        }
        if (palette.empty()) {
            return false;
        }
    }

    // Decoding fills a local picture that is moved out at the end, so a failure part way leaves
    // the caller's picture as it was.
    Picture decoded;
    if (!decoded.Allocate(UInt32(width), UInt32(height), size)) {
        return false;
    }
    if (!reader.Seek(pixelOffset)) {
        return false;
    }
    // An index beyond the palette takes the first colour. That entry exists because an empty
    // palette was refused above.
    auto paletteColour = [&](std::size_t index) -> const Colour& {
        return palette[index < palette.size() ? index : 0];
    };

    if (compression == 1 || compression == 2) {
        std::vector<UInt8> indices;
        if (!DecodeRle(reader, int(bitsPerPixel), UInt32(width), UInt32(height), indices)) {
            return false;
        }
        for (UInt32 row = 0; row < UInt32(height); ++row) {
            // Stored row 0 is the bottom of the picture unless the height was negative.
            const UInt32 y = topDown ? row : UInt32(height) - 1 - row;
            for (UInt32 x = 0; x < UInt32(width); ++x) {
                const Colour& c = paletteColour(indices[std::size_t(row) * width + x]);
                decoded.SetPixel(x, y, 255, c.r, c.g, c.b);
            }
        }
        picture = std::move(decoded);
        return true;
    }

    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits need 30 bytes and take (240 +
    // 31) / 32 * 4 = 32.
    const std::size_t stride = ((std::size_t(width) * bitsPerPixel + 31) / 32) * 4;
    for (UInt32 row = 0; row < UInt32(height); ++row) {
        const UInt8* line = reader.Take(stride);
        if (!line) {
            return false;
        }
        const UInt32 y = topDown ? row : UInt32(height) - 1 - row;
        for (UInt32 x = 0; x < UInt32(width); ++x) {
            switch (bitsPerPixel) {
            case 1:
            case 4:
            case 8: {
                const std::size_t bit = std::size_t(x) * bitsPerPixel;
                const UInt8 byte = line[bit / 8];
                // The leftmost pixel is in the highest bits. At 4 bits, x = 3 starts at bit 12, so
                // it is in byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                const UInt32 index =
                    (byte >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
                const Colour& c = paletteColour(index);
                decoded.SetPixel(x, y, 255, c.r, c.g, c.b);
                break;
            }
            case 16: {
                // Pixels are little-endian, so the bytes are put together by hand and the result
                // does not depend on the host's byte order.
                const UInt32 pixel = UInt32(line[x * 2] | (line[x * 2 + 1] << 8));
                decoded.SetPixel(x, y, useAlpha ? alpha.From(pixel) : 255, red.From(pixel),
                                 green.From(pixel), blue.From(pixel));
                break;
            }
            case 24: {
                const UInt8* p = line + x * 3;
                decoded.SetPixel(x, y, 255, p[2], p[1], p[0]);
                break;
            }
            case 32: {
                const UInt8* p = line + x * 4;
                const UInt32 pixel = UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) |
                                     (UInt32(p[3]) << 24);
                decoded.SetPixel(x, y, useAlpha ? alpha.From(pixel) : 255, red.From(pixel),
                                 green.From(pixel), blue.From(pixel));
                break;
            }
            }
        }
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
