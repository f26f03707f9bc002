// Photoshop pictures: the composite image that follows the layers, raw, PackBits-compressed or
// deflated (with or without prediction), in bitmap, grey, indexed, RGB, CMYK or duotone mode, 1,
// 8 or 16 bits a channel.
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

// The composite image's compression.
enum { kRaw = 0, kPackBits = 1, kZip = 2, kZipPredicted = 3 };

// Deflate's largest ratio: a stream of n bytes inflates to at most about 1032 n.
constexpr std::size_t kMaxInflateRatio = 1032;

// Inflates zlib streams from data into exactly out.size() bytes. The channels may be one stream
// or one after another; data left over after the bytes needed is ignored.
bool InflatePlanes(const UInt8* data, std::size_t size, std::vector<UInt8>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    std::size_t inDone = 0, outDone = 0;
    bool ok = true;
    while (ok && outDone < out.size()) {
        const std::size_t inChunk = std::min<std::size_t>(size - inDone, 1u << 30);
        const std::size_t outChunk = std::min<std::size_t>(out.size() - outDone, 1u << 30);
        stream.next_in = const_cast<UInt8*>(data + inDone);
        stream.avail_in = uInt(inChunk);
        stream.next_out = out.data() + outDone;
        stream.avail_out = uInt(outChunk);
        const int status = inflate(&stream, Z_NO_FLUSH);
        inDone += inChunk - stream.avail_in;
        outDone += outChunk - stream.avail_out;
        if (status == Z_STREAM_END) {
            // Another channel's stream may follow.
            ok = outDone == out.size() || (inDone < size && inflateReset(&stream) == Z_OK);
        } else if (status != Z_OK || (inChunk == 0 && stream.avail_out == outChunk)) {
            ok = false; // damaged data, or the data ends before the planes are full
        }
    }
    inflateEnd(&stream);
    return ok;
}

// Undoes the prediction of a deflated plane: every sample after the first of a row was stored
// as its difference from the one before it (16-bit samples as 16-bit big-endian differences).
void UndoPrediction(UInt8* row, std::size_t rowBytes, int depth) {
    if (depth == 16) {
        UInt16 previous = 0;
        for (std::size_t i = 0; i + 1 < rowBytes; i += 2) {
            previous = UInt16(previous + ((row[i] << 8) | row[i + 1]));
            row[i] = UInt8(previous >> 8);
            row[i + 1] = UInt8(previous);
        }
        return;
    }
    for (std::size_t i = 1; i < rowBytes; ++i) {
        row[i] = UInt8(row[i] + row[i - 1]);
    }
}

} // namespace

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
    if (!reader.Ok() || compression > kZipPredicted ||
        (compression == kZipPredicted && depth == 1) ||
        !PlausibleSize(width, height, size)) {
        return false;
    }

    // The channels that are used: colour ones and, after them, alpha for grey and RGB.
    const int alphaChannel = (mode == kRgb && channels >= 4)    ? 3
                             : (mode == kGrey && channels >= 2) ? 1
                                                                : -1;
    const int used = alphaChannel >= 0 ? alphaChannel + 1 : needed;
    const std::size_t rowBytes = (std::size_t(width) * depth + 7) / 8;
    const std::size_t planeBytes = rowBytes * height;
    const std::size_t planesBytes = planeBytes * std::size_t(used);

    // What the header claims is checked against what the rest of the file can hold before
    // anything is allocated for it.
    std::vector<UInt32> lengths;
    switch (compression) {
    case kRaw:
        if (planesBytes > reader.Remaining()) {
            return false;
        }
        break;
    case kPackBits: {
        // A count for every row of every channel, then the rows; a byte of PackBits data
        // unpacks to 64 bytes at most.
        const std::size_t countBytes = version == 2 ? 4 : 2;
        const std::size_t rows = std::size_t(height) * channels;
        if (rows > reader.Remaining() / countBytes) {
            return false;
        }
        lengths.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            lengths[i] = countBytes == 4 ? reader.U32BE() : reader.U16BE();
        }
        std::size_t total = 0;
        for (std::size_t i = 0; i < std::size_t(height) * std::size_t(used); ++i) {
            if (rowBytes > std::size_t(lengths[i]) * 64) {
                return false;
            }
            total += lengths[i];
        }
        if (!reader.Ok() || total > reader.Remaining()) {
            return false;
        }
        break;
    }
    default:
        if (planesBytes / kMaxInflateRatio > reader.Remaining()) {
            return false;
        }
        break;
    }
    Picture decoded;
    if (!decoded.Allocate(width, height, size)) {
        return false;
    }
    std::vector<UInt8> planes(planesBytes);

    if (compression == kRaw) {
        const UInt8* plane = reader.Take(planesBytes);
        if (!plane) {
            return false;
        }
        std::copy(plane, plane + planesBytes, planes.begin());
    } else if (compression == kPackBits) {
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
    } else {
        if (!InflatePlanes(reader.Here(), reader.Remaining(), planes)) {
            return false;
        }
        if (compression == kZipPredicted) {
            for (std::size_t y = 0; y < std::size_t(height) * std::size_t(used); ++y) {
                UndoPrediction(&planes[rowBytes * y], rowBytes, depth);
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
