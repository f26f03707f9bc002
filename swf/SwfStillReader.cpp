/*
 * Pulls one bitmap out of an SWF movie held in memory. The entry point at the end checks the
 * signature, inflates a compressed movie into a buffer of its own and hands plain bytes to a walk
 * over the tags. That walk stops at the first bitmap tag of either kind, or at an End tag, and
 * passes the tag's body to the JPEG or the lossless reader. The verdict of that reader is the
 * verdict for the whole movie: when the first bitmap is damaged, later ones are not tried.
 */
#include "swf/SwfStillReader.h"

#include "swf/SwfBitmap.h"

#include <zlib.h>

#include <cstring>

namespace {

UI16 Word(const UI8* p) {
    return UI16(p[0] | p[1] << 8);
}

// Little-endian, like Word. The bytes are widened before the shift, since a top byte of 0x80 or
// more would overflow a signed int.
UI32 Long(const UI8* p) {
    return UI32(p[0]) | UI32(p[1]) << 8 | UI32(p[2]) << 16 | UI32(p[3]) << 24;
}

// Inflates exactly `expected` bytes out of data; false for anything else.
bool InflateExactly(const UI8* data, std::size_t size, std::size_t expected, SwfBytes& out) {
    // The buffer is allocated at the claimed size before a byte is inflated, so callers must bound
    // `expected` first.
    out.assign(expected, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<UI8*>(data);
    stream.avail_in = uInt(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
    stream.next_out = out.data();
    stream.avail_out = uInt(expected);
    // One call has to finish the stream: data that needs more room does not reach Z_STREAM_END,
    // and data that ends early fails the total_out test.
    int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    return whole;
}

// The body of a DefineBitsLossless tag as red, green, blue rows.
bool ReadLossless(const UI8* body, std::size_t length, SwfStillBitmap& out) {
    if (length < 7) {
        return false;
    }
    const UI8 format = body[2];
    const UI32 width = Word(body + 3);
    const UI32 height = Word(body + 5);
    // Both sides come from 16-bit fields, so the product cannot overflow; the limit bounds the
    // allocations below.
    if (width == 0 || height == 0 || std::size_t(width) * height > kMaxSwfStillPixels) {
        return false;
    }
    std::size_t taken = 7;
    std::size_t colours = 0;
    std::size_t stride = 0;
    if (format == kLosslessColorMapped) {
        if (length < 8) {
            return false;
        }
        // The byte stores the count less one: 255 means 256 colours.
        colours = std::size_t(body[7]) + 1;
        taken = 8;
        // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
        stride = (std::size_t(width) + 3) & ~std::size_t(3);
    } else if (format == kLossless15) {
        stride = (std::size_t(width) * 2 + 3) & ~std::size_t(3);
    } else if (format == kLossless24) {
        stride = std::size_t(width) * 4;
    } else {
        return false;
    }
    SwfBytes pixels;
    // The colour table and the rows share one deflated block. Requiring its exact size keeps the
    // row reads below within the buffer.
    if (!InflateExactly(body + taken, length - taken, colours * 3 + stride * height, pixels)) {
        return false;
    }
    out.width = width;
    out.height = height;
    out.rgb.resize(std::size_t(width) * height * 3);
    const UI8* table = pixels.data();
    const UI8* rows = pixels.data() + colours * 3;
    UI8* to = out.rgb.data();
    for (UI32 y = 0; y < height; ++y) {
        const UI8* row = rows + stride * y;
        for (UI32 x = 0; x < width; ++x, to += 3) {
            if (format == kLosslessColorMapped) {
                const std::size_t index = row[x];
                // The rows may name a colour past the table. By now part of `out` is filled;
                // ReadSwfStillBitmap clears it on failure.
                if (index >= colours) {
                    return false;
                }
                std::memcpy(to, table + index * 3, 3);
            } else if (format == kLossless15) {
                // Reserved bit, then five bits each of red, green and blue, high byte first.
                const UI32 value = UI32(row[x * 2]) << 8 | row[x * 2 + 1];
                for (int c = 0; c < 3; ++c) {
                    const UI32 five = (value >> (10 - 5 * c)) & 31;
                    // Scales 0..31 to 0..255 with rounding: 16 gives (4080 + 15) / 31 = 132, and
                    // 31 gives 255.
                    to[c] = UI8((five * 255 + 15) / 31);
                }
            } else {
                std::memcpy(to, row + std::size_t(x) * 4 + 1, 3); // 0, red, green, blue
            }
        }
    }
    return true;
}

// Skips the two-byte character id and copies the stream from its SOI on. Only the start is
// checked, and width and height stay 0.
bool ReadJpeg(const UI8* body, std::size_t length, SwfStillBitmap& out) {
    if (length < 4) {
        return false;
    }
    const UI8* stream = body + 2;
    std::size_t bytes = length - 2;
    // Some writers put an EOI and SOI pair before the stream, others an empty SOI and EOI
    // block: neither is part of the picture.
    if (bytes >= 6 && stream[0] == 0xFF && stream[2] == 0xFF &&
        ((stream[1] == 0xD9 && stream[3] == 0xD8) || (stream[1] == 0xD8 && stream[3] == 0xD9))) {
        stream += 4;
        bytes -= 4;
    }
    if (bytes < 2 || stream[0] != 0xFF || stream[1] != 0xD8) {
        return false;
    }
    out.jpeg.assign(stream, stream + bytes);
    return true;
}

// The tags after the header, up to the first bitmap.
bool ReadTags(const UI8* movie, std::size_t size, SwfStillBitmap& out) {
    if (size < 9) {
        return false;
    }
    // The RECT after the 8 fixed bytes: UB[5] bits, then four fields of that many bits.
    const std::size_t rectBits = 5 + 4 * std::size_t(movie[8] >> 3);
    // Example: a first byte of 0x78 means 15-bit fields, so 5 + 60 = 65 bits take 9 bytes and the
    // tags start at 8 + 9 + 4 = 21.
    std::size_t at = 8 + (rectBits + 7) / 8 + 4; // the rectangle, FrameRate and FrameCount
    while (at + 2 <= size) {
        const UI16 header = Word(movie + at);
        at += 2;
        // The upper ten bits are the code, the lower six the length: 0x053F is code 20 with the
        // length in the next four bytes.
        const UI32 code = header >> 6;
        std::size_t length = header & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > size) {
                return false;
            }
            length = Long(movie + at);
            at += 4;
        }
        // Compared with the bytes left, because at + length could wrap where size_t has 32 bits.
        if (length > size - at) {
            return false;
        }
        if (code == kSwfTagEnd) {
            return false;
        }
        if (code == kSwfTagDefineBitsJPEG2 || code == kSwfTagDefineBitsLossless) {
            out.tagCode = code;
            return code == kSwfTagDefineBitsJPEG2 ? ReadJpeg(movie + at, length, out)
                                                  : ReadLossless(movie + at, length, out);
        }
        at += length;
    }
    return false;
}

} // namespace

bool ReadSwfStillBitmap(const UI8* data, std::size_t size, SwfStillBitmap& out) {
    out = SwfStillBitmap();
    if (!data || size < 8 || size > kMaxSwfStillFileSize || data[1] != 'W' || data[2] != 'S') {
        return false;
    }
    bool read = false;
    if (data[0] == 'F') {
        read = ReadTags(data, size, out);
    } else if (data[0] == 'C') {
        // Everything after the first 8 bytes is deflated; FileLength is the inflated size.
        const std::size_t length = Long(data + 4);
        // Below 8 the subtraction in the next call would wrap; the upper limit bounds its
        // allocation.
        if (length < 8 || length > kMaxSwfStillFileSize) {
            return false;
        }
        SwfBytes movie;
        if (!InflateExactly(data + 8, size - 8, length - 8, movie)) {
            return false;
        }
        // Puts the 8 fixed bytes back, so that ReadTags finds the same offsets as in an
        // uncompressed movie.
        movie.insert(movie.begin(), data, data + 8);
        read = ReadTags(movie.data(), movie.size(), out);
    }
    if (!read) {
        out = SwfStillBitmap();
    }
    return read;
}
