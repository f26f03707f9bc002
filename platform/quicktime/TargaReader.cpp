// Targa pictures: colour-mapped, true-colour and grey, raw or run-length encoded, 8 to 32 bits a
// pixel, with the origin in any corner.
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

// Turns a Targa file image into a Picture in one forward pass: header, identification field,
// colour map, then pixels. The header is checked first, since the pixel size and the meaning of
// each pixel rest on it. The store lambda takes one stored pixel at a time, gets its colour from
// the map or from Colour, and places it by a running index that it alone advances. Data that ends
// early fails the whole decode, and the caller's picture is replaced only at the end.
struct Argb {
    UInt8 a, r, g, b;
};

UInt8 Expand5(UInt32 value) {
    return ExpandBits(value, 5);
}

// One stored pixel of bytes bytes, little-endian, as colour; alphaBits says whether its alpha
// (the top bit of 16-bit pixels, the fourth byte of 32-bit ones) is used.
Argb Colour(const UInt8* p, int bytes, bool grey, int alphaBits) {
    switch (bytes) {
    case 1:
        return grey ? Argb{255, p[0], p[0], p[0]} : Argb{255, 0, 0, 0};
    case 2: {
        const UInt32 v = UInt32(p[0] | (p[1] << 8));
        if (grey) { // 8-bit grey with 8 bits of alpha
            return {alphaBits ? p[1] : UInt8(255), p[0], p[0], p[0]};
        }
        // One bit of alpha becomes fully opaque or fully transparent; without alpha bits in the
        // descriptor the top bit is ignored and the pixel is opaque.
        const UInt8 a = alphaBits ? ((v & 0x8000) ? 255 : 0) : 255;
        return {a, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31)};
    }
    case 3:
        return {255, p[2], p[1], p[0]};
    default:
        return {alphaBits ? p[3] : UInt8(255), p[2], p[1], p[0]};
    }
}

} // namespace

bool DecodeTarga(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data) {
        return false;
    }
    ByteReader reader(data, size);
    const UInt8 idLength = reader.U8();
    const UInt8 mapType = reader.U8();
    const UInt8 imageType = reader.U8();
    const UInt16 mapFirst = reader.U16LE();
    const UInt16 mapLength = reader.U16LE();
    const UInt8 mapEntryBits = reader.U8();
    reader.Skip(4); // origin
    const UInt16 width = reader.U16LE();
    const UInt16 height = reader.U16LE();
    const UInt8 depth = reader.U8();
    const UInt8 descriptor = reader.U8();
    if (!reader.Ok() || mapType > 1 || width == 0 || height == 0) {
        return false;
    }
    const bool rle = imageType >= 9;
    // Run-length types are the raw ones plus 8, so type 10 becomes kind 2. The subtraction must
    // come before the range check, which then refuses both 8 (kind 0) and 12 (kind 4).
    const int kind = rle ? imageType - 8 : imageType; // 1 mapped, 2 true colour, 3 grey
    if (kind < 1 || kind > 3) {
        return false;
    }
    const bool mapped = kind == 1;
    const bool grey = kind == 3;
    if ((mapped && (depth != 8 && depth != 16)) || (mapped && mapType != 1) ||
        (grey && depth != 8 && depth != 16) ||
        (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
        return false;
    }
    // The low four bits of the descriptor count the alpha bits; here only zero or not zero
    // matters.
    const int alphaBits = descriptor & 15;
    reader.Skip(idLength);

    std::vector<Argb> map;
    // A map can be present in a picture that does not use it. Its bytes must still be taken, or
    // the pixels would be read from the wrong place.
    if (mapType == 1) {
        const int entryBytes = (mapEntryBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4) {
            if (mapped) {
                return false;
            }
        }
        const std::size_t mapBytes = std::size_t(mapLength) * std::size_t(entryBytes);
        const UInt8* entries = reader.Take(mapBytes);
        if (!entries) {
            return false;
        }
        if (mapped) {
            // Pixel values count from zero, not from mapFirst, so the table has room for the
            // entries below it, filled with opaque black. With mapFirst 16 and mapLength 240 it
            // holds 256 entries, and the file's first goes to map[16].
            map.resize(std::size_t(mapFirst) + mapLength, Argb{255, 0, 0, 0});
            for (std::size_t i = 0; i < mapLength; ++i) {
                map[mapFirst + i] =
                    Colour(entries + i * entryBytes, entryBytes, false,
                           mapEntryBits == 32 || mapEntryBits == 16 ? alphaBits : 0);
            }
        }
    }

    Picture decoded;
    if (!decoded.Allocate(width, height, size)) {
        return false;
    }
    // Rounds up to whole bytes, so 15-bit pixels take 2.
    const int bytes = (depth + 7) / 8;
    const bool topToBottom = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    const std::size_t count = std::size_t(width) * height;
    std::size_t index = 0;
    auto store = [&](const UInt8* p) {
        Argb c;
        if (mapped) {
            const UInt32 entry = bytes == 1 ? p[0] : UInt32(p[0] | (p[1] << 8));
            // An index past the end of the map gives opaque black rather than an error.
            c = entry < map.size() ? map[entry] : Argb{255, 0, 0, 0};
        } else {
            c = Colour(p, bytes, grey, alphaBits);
        }
        // The index counts pixels in file order. With width 5 and height 4, index 8 is row 1,
        // column 3: a bottom-up file puts it at y 2, a right-to-left one at x 1.
        const UInt32 row = UInt32(index / width), column = UInt32(index % width);
        const UInt32 y = topToBottom ? row : height - 1 - row;
        const UInt32 x = rightToLeft ? width - 1 - column : column;
        decoded.SetPixel(x, y, c.a, c.r, c.g, c.b);
        ++index;
    };
    while (index < count) {
        if (!rle) {
            const UInt8* p = reader.Take(std::size_t(bytes));
            if (!p) {
                return false;
            }
            store(p);
            continue;
        }
        const UInt8 header = reader.U8();
        if (!reader.Ok()) {
            return false;
        }
        // The low seven bits hold the run length less one: 0x83 repeats one stored pixel 4 times,
        // 0x03 precedes 4 separate pixels. Runs may cross row ends, as store works from the index;
        // one that passes the last pixel is cut there.
        const std::size_t run = std::size_t(header & 0x7F) + 1;
        if (header & 0x80) {
            const UInt8* p = reader.Take(std::size_t(bytes));
            if (!p) {
                return false;
            }
            for (std::size_t i = 0; i < run && index < count; ++i) {
                store(p);
            }
        } else {
            for (std::size_t i = 0; i < run && index < count; ++i) {
                const UInt8* p = reader.Take(std::size_t(bytes));
                if (!p) {
                    return false;
                }
                store(p);
            }
        }
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
