// Photoshop pictures: the composite image that follows the layers, raw or PackBits-compressed,
// in bitmap, grey, indexed, RGB, CMYK or duotone mode, 1, 8 or 16 bits a channel.
#include <algorithm>
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

bool DecodePhotoshop(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data) {
        return false;
    }
    ByteReader reader(data, size);
    if (reader.U32BE() != '8BPS') {
        return false;
    }
    const UInt16 version = reader.U16BE();
    reader.Skip(6);
    const UInt16 channels = reader.U16BE();
    const UInt32 height = reader.U32BE();
    const UInt32 width = reader.U32BE();
    const UInt16 depth = reader.U16BE();
    const UInt16 mode = reader.U16BE();
    if (!reader.Ok() || (version != 1 && version != 2) || channels < 1 || channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16)) {
        return false;
    }
    enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };
    const int needed = mode == kRgb ? 3 : mode == kCmyk ? 4 : 1;
    if ((mode != kBitmap && mode != kGrey && mode != kIndexed && mode != kRgb && mode != kCmyk &&
         mode != kDuotone) ||
        channels < needed || (mode == kBitmap) != (depth == 1)) {
        return false;
    }
    Picture decoded;
    if (!decoded.Allocate(width, height, size)) {
        return false;
    }

    // Colour mode data: the palette of indexed pictures (256 reds, then greens, then blues).
    const UInt32 modeLength = reader.U32BE();
    const UInt8* modeData = reader.Take(modeLength);
    if (!modeData || (mode == kIndexed && modeLength < 768)) {
        return false;
    }
    const UInt32 resourcesLength = reader.U32BE();
    reader.Skip(resourcesLength);
    const UInt64 layersLength =
        version == 2 ? (UInt64(reader.U32BE()) << 32) | reader.U32BE() : reader.U32BE();
    if (!reader.Ok() || layersLength > reader.Remaining()) {
        return false;
    }
    reader.Skip(std::size_t(layersLength));
    const UInt16 compression = reader.U16BE();
    if (!reader.Ok() || compression > 1) {
        return false;
    }

    // The channels that are used: colour ones and, after them, alpha for grey and RGB.
    const int alphaChannel = (mode == kRgb && channels >= 4)    ? 3
                             : (mode == kGrey && channels >= 2) ? 1
                                                                : -1;
    const int used = alphaChannel >= 0 ? alphaChannel + 1 : needed;
    const std::size_t rowBytes = (std::size_t(width) * depth + 7) / 8;
    const std::size_t planeBytes = rowBytes * height;
    std::vector<UInt8> planes(planeBytes * std::size_t(used));

    if (compression == 0) {
        for (int c = 0; c < used; ++c) {
            const UInt8* plane = reader.Take(planeBytes);
            if (!plane) {
                return false;
            }
            std::copy(plane, plane + planeBytes, planes.begin() + std::ptrdiff_t(planeBytes * c));
        }
    } else {
        const std::size_t countBytes = version == 2 ? 4 : 2;
        const std::size_t rows = std::size_t(height) * channels;
        std::vector<UInt32> lengths(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            lengths[i] = countBytes == 4 ? reader.U32BE() : reader.U16BE();
        }
        if (!reader.Ok()) {
            return false;
        }
        for (int c = 0; c < used; ++c) {
            for (UInt32 y = 0; y < height; ++y) {
                const UInt32 length = lengths[std::size_t(c) * height + y];
                const UInt8* packed = reader.Take(length);
                if (!packed) {
                    return false;
                }
                ByteReader row(packed, length);
                if (!UnpackBits(row, &planes[planeBytes * c + rowBytes * y], rowBytes)) {
                    return false;
                }
            }
        }
    }

    // A sample at 16 bits (8-bit samples widened), so that CMYK is mixed before it is narrowed.
    auto wide = [&](int c, UInt32 x, UInt32 y) -> UInt32 {
        const UInt8* row = &planes[planeBytes * c + rowBytes * y];
        if (depth == 16) {
            return UInt32(row[std::size_t(x) * 2] << 8) | row[std::size_t(x) * 2 + 1];
        }
        return UInt32(row[x]) * 257;
    };
    auto sample = [&](int c, UInt32 x, UInt32 y) -> UInt8 { return Narrow16(wide(c, x, y)); };
    for (UInt32 y = 0; y < height; ++y) {
        for (UInt32 x = 0; x < width; ++x) {
            UInt8 r = 0, g = 0, b = 0, a = 255;
            switch (mode) {
            case kBitmap: {
                const UInt8 bit = (planes[rowBytes * y + x / 8] >> (7 - x % 8)) & 1;
                r = g = b = bit ? 0 : 255; // a set bit is black
                break;
            }
            case kIndexed: {
                const UInt8 index = sample(0, x, y);
                r = modeData[index];
                g = modeData[256 + index];
                b = modeData[512 + index];
                break;
            }
            case kRgb:
                r = sample(0, x, y);
                g = sample(1, x, y);
                b = sample(2, x, y);
                break;
            case kCmyk: {
                // Stored inverted: the largest value is no ink. Mixed at 16 bits, rounded.
                const double k = wide(3, x, y) / 65535.0;
                r = UInt8(wide(0, x, y) * k / 257.0 + 0.5);
                g = UInt8(wide(1, x, y) * k / 257.0 + 0.5);
                b = UInt8(wide(2, x, y) * k / 257.0 + 0.5);
                break;
            }
            default:
                r = g = b = sample(0, x, y);
                break;
            }
            if (alphaChannel >= 0) {
                a = sample(alphaChannel, x, y);
            }
            decoded.SetPixel(x, y, a, r, g, b);
        }
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
