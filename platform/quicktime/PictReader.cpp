// QuickDraw pictures of version 1 (one-byte opcodes, 1-bit bitmaps) and version 2 (with or
// without the 512-byte file header): the pixel-map opcodes (BitsRect/Rgn with unpacked rows,
// PackBitsRect/Rgn with a colour table or a 1-bit bitmap, DirectBitsRect/Rgn with 16- or 32-bit
// pixels in every packing) drawn into the picture frame; the drawing opcodes are skipped.
#include <algorithm>
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

struct PictRect {
    SInt16 top, left, bottom, right;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

PictRect ReadRect(ByteReader& reader) {
    PictRect r;
    r.top = SInt16(reader.U16BE());
    r.left = SInt16(reader.U16BE());
    r.bottom = SInt16(reader.U16BE());
    r.right = SInt16(reader.U16BE());
    return r;
}

struct Rgb {
    UInt8 r, g, b;
};

// Unpacks 16-bit PackBits runs (counts are in words) into exactly count bytes.
bool UnpackWords(ByteReader& reader, UInt8* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const int header = SInt8(reader.U8());
        if (!reader.Ok()) {
            return false;
        }
        if (header >= 0) {
            const std::size_t bytes = (std::size_t(header) + 1) * 2;
            const UInt8* literal = reader.Take(bytes);
            if (!literal || bytes > count - done) {
                return false;
            }
            std::copy(literal, literal + bytes, out + done);
            done += bytes;
        } else if (header != -128) {
            const std::size_t words = std::size_t(1 - header);
            const UInt8 high = reader.U8(), low = reader.U8();
            if (!reader.Ok() || words * 2 > count - done) {
                return false;
            }
            for (std::size_t i = 0; i < words; ++i) {
                out[done++] = high;
                out[done++] = low;
            }
        }
    }
    return true;
}

// Reads one row of pixel data: unpacked when rowBytes is below 8 or the packing says so,
// otherwise a byte count (one byte up to 250 row bytes, else two) and packed data.
bool ReadRow(ByteReader& reader, std::size_t rowBytes, bool packed, bool words, UInt8* out) {
    if (!packed || rowBytes < 8) {
        const UInt8* raw = reader.Take(rowBytes);
        if (!raw) {
            return false;
        }
        std::copy(raw, raw + rowBytes, out);
        return true;
    }
    const std::size_t length = rowBytes > 250 ? reader.U16BE() : reader.U8();
    const UInt8* data = reader.Take(length);
    if (!data) {
        return false;
    }
    ByteReader row(data, length);
    return words ? UnpackWords(row, out, rowBytes) : UnpackBits(row, out, rowBytes);
}

// Skips a region: its size word counts itself.
bool SkipRegion(ByteReader& reader) {
    const UInt16 length = reader.U16BE();
    return reader.Ok() && length >= 2 && reader.Skip(length - 2u);
}

class PictDecoder {
public:
    PictDecoder(ByteReader& reader, Picture& picture, PictRect frame)
        : reader_(reader), picture_(picture), frame_(frame) {}

    // BitsRect / BitsRgn (packable false: rows stored as they are), PackBitsRect / PackBitsRgn
    // (direct false) and DirectBitsRect / DirectBitsRgn (direct true).
    bool ReadPixels(bool direct, bool region, bool packable) {
        if (direct) {
            reader_.U32BE(); // base address
        }
        const UInt16 rowBytesWord = reader_.U16BE();
        const bool pixMap = direct || (rowBytesWord & 0x8000);
        const std::size_t rowBytes = rowBytesWord & 0x3FFF;
        const PictRect bounds = ReadRect(reader_);
        UInt16 packType = 0, pixelSize = 1, componentCount = 1;
        std::vector<Rgb> table;
        if (pixMap) {
            reader_.U16BE(); // version
            packType = reader_.U16BE();
            reader_.Skip(4 + 4 + 4 + 2); // pack size, resolutions, pixel type
            pixelSize = reader_.U16BE();
            componentCount = reader_.U16BE();
            reader_.Skip(2 + 4 + 4 + 4); // component size, plane bytes, table, reserved
            if (!direct) {
                reader_.U32BE(); // seed
                const UInt16 flags = reader_.U16BE();
                const UInt16 last = reader_.U16BE();
                if (!reader_.Ok() || last > 255) {
                    return false;
                }
                table.assign(256, Rgb{0, 0, 0});
                for (UInt32 i = 0; i <= last; ++i) {
                    const UInt16 value = reader_.U16BE();
                    const UInt8 r = Narrow16(reader_.U16BE());
                    const UInt8 g = Narrow16(reader_.U16BE());
                    const UInt8 b = Narrow16(reader_.U16BE());
                    // A device table (flag 0x8000) lists its entries in order.
                    const UInt32 index = (flags & 0x8000) ? i : (value & 0xFF);
                    table[index] = {r, g, b};
                }
            }
        } else {
            table = {{255, 255, 255}, {0, 0, 0}}; // a bitmap: 0 white, 1 black
        }
        const PictRect source = ReadRect(reader_);
        const PictRect destination = ReadRect(reader_);
        reader_.U16BE(); // transfer mode
        if (region && !SkipRegion(reader_)) {
            return false;
        }
        const int width = bounds.Width();
        const int height = bounds.Height();
        if (!reader_.Ok() || width <= 0 || height <= 0 || UInt32(width) > kMaxPictureSide ||
            UInt32(height) > kMaxPictureSide) {
            return false;
        }
        const bool indexed = !direct;
        if (indexed && pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) {
            return false;
        }
        if (direct && pixelSize != 16 && pixelSize != 32) {
            return false;
        }
        // How each row is stored: its length once unpacked, whether it is packed (byte or word
        // runs), and how pixels lie in it.
        enum class Layout { Indexed, Direct16, Chunky32, Rgb24, Planar };
        Layout layout = indexed           ? Layout::Indexed
                        : pixelSize == 16 ? Layout::Direct16
                                          : Layout::Chunky32;
        std::size_t unpacked = rowBytes;
        bool packed = packable && rowBytes >= 8;
        bool words = false;
        const int planes = std::max<int>(componentCount, 3);
        if (planes > 4) {
            return false; // planar rows hold alpha, red, green and blue at most
        }
        if (layout == Layout::Direct16) {
            if (packType == 1) {
                packed = false;
            } else if (packType == 0 || packType == 3) {
                words = true;
            } else {
                return false;
            }
        } else if (layout == Layout::Chunky32) {
            if (packType == 1) {
                packed = false;
            } else if (packType == 2) {
                layout = Layout::Rgb24;
                unpacked = std::size_t(width) * 3;
                packed = false;
            } else if (packType == 0 || packType == 4) {
                if (packed) {
                    layout = Layout::Planar;
                    unpacked = std::size_t(width) * std::size_t(planes);
                }
            } else {
                return false;
            }
        }
        // Bytes the pixels of one row occupy in that layout.
        std::size_t needed = (std::size_t(width) * pixelSize + 7) / 8;
        if (layout == Layout::Rgb24) {
            needed = std::size_t(width) * 3;
        } else if (layout == Layout::Planar) {
            needed = std::size_t(width) * std::size_t(planes);
        }
        if (unpacked < needed ||
            (layout != Layout::Planar && layout != Layout::Rgb24 && rowBytes == 0)) {
            return false;
        }
        // The rows must fit in what is left of the file before a row buffer is made for them:
        // stored rows take their whole length, packed ones a count byte and at least one byte
        // for every 256 bytes they unpack to (a run of 128 words in 3 bytes).
        const std::size_t leastRowBytes = packed ? 1 + unpacked / 256 : unpacked;
        if (leastRowBytes > reader_.Remaining() / std::size_t(height)) {
            return false;
        }
        std::vector<UInt8> row(unpacked);
        for (int y = 0; y < height; ++y) {
            if (!ReadRow(reader_, unpacked, packed, words, row.data())) {
                return false;
            }
            const int targetY = destination.top - frame_.top + (y - (source.top - bounds.top));
            for (int x = 0; x < width; ++x) {
                const int targetX =
                    destination.left - frame_.left + (x - (source.left - bounds.left));
                if (y < source.top - bounds.top || y >= source.bottom - bounds.top ||
                    x < source.left - bounds.left || x >= source.right - bounds.left ||
                    targetX < 0 || targetY < 0 || targetX >= int(picture_.width) ||
                    targetY >= int(picture_.height)) {
                    continue;
                }
                UInt8 r = 0, g = 0, b = 0;
                if (indexed) {
                    const std::size_t bit = std::size_t(x) * pixelSize;
                    const UInt32 index =
                        (row[bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1);
                    r = table[index].r;
                    g = table[index].g;
                    b = table[index].b;
                } else if (pixelSize == 16) {
                    const UInt32 v = UInt32((row[x * 2] << 8) | row[x * 2 + 1]);
                    r = ExpandBits((v >> 10) & 31, 5);
                    g = ExpandBits((v >> 5) & 31, 5);
                    b = ExpandBits(v & 31, 5);
                } else if (layout == Layout::Chunky32) {
                    r = row[x * 4 + 1];
                    g = row[x * 4 + 2];
                    b = row[x * 4 + 3];
                } else if (layout == Layout::Rgb24) {
                    r = row[x * 3];
                    g = row[x * 3 + 1];
                    b = row[x * 3 + 2];
                } else {
                    // Planar components, alpha first when there are four.
                    const int first = planes == 4 ? 1 : 0;
                    r = row[std::size_t(first) * width + x];
                    g = row[std::size_t(first + 1) * width + x];
                    b = row[std::size_t(first + 2) * width + x];
                }
                picture_.SetPixel(UInt32(targetX), UInt32(targetY), 255, r, g, b);
            }
        }
        return true;
    }

private:
    ByteReader& reader_;
    Picture& picture_;
    PictRect frame_;
};

// Bytes of data that follow the opcodes this reader skips; -1 for an opcode it does not know.
long FixedDataLength(UInt16 opcode) {
    switch (opcode) {
    case 0x0000:
    case 0x001C:
    case 0x001E:
    case 0x0038:
    case 0x0039:
    case 0x003A:
    case 0x003B:
    case 0x003C:
    case 0x0048:
    case 0x0049:
    case 0x004A:
    case 0x004B:
    case 0x004C:
    case 0x0058:
    case 0x0059:
    case 0x005A:
    case 0x005B:
    case 0x005C:
    case 0x0078:
    case 0x0079:
    case 0x007A:
    case 0x007B:
    case 0x007C:
    case 0x0088:
    case 0x0089:
    case 0x008A:
    case 0x008B:
    case 0x008C:
        return 0;
    case 0x0003:
    case 0x0005:
    case 0x0008:
    case 0x0023:
    case 0x000D:
    case 0x0011:
    case 0x0015:
    case 0x0016:
    case 0x00A0:
        return 2;
    case 0x0006:
    case 0x0007:
    case 0x000B:
    case 0x000C:
    case 0x000E:
    case 0x000F:
    case 0x0021:
    case 0x0068:
    case 0x0069:
    case 0x006A:
    case 0x006B:
    case 0x006C:
        return 4;
    case 0x001A:
    case 0x001B:
    case 0x001D:
    case 0x001F:
    case 0x0022:
        return 6;
    case 0x0002:
    case 0x0009:
    case 0x000A:
    case 0x0010:
    case 0x0020:
    case 0x0030:
    case 0x0031:
    case 0x0032:
    case 0x0033:
    case 0x0034:
        return 8;
    case 0x0040:
    case 0x0041:
    case 0x0042:
    case 0x0043:
    case 0x0044:
    case 0x0050:
    case 0x0051:
    case 0x0052:
    case 0x0053:
    case 0x0054:
        return 8;
    case 0x0060:
    case 0x0061:
    case 0x0062:
    case 0x0063:
    case 0x0064:
        return 12;
    case 0x0C00:
        return 24;
    default:
        break;
    }
    if (opcode >= 0x00B0 && opcode <= 0x00CF) {
        return 0;
    }
    if (opcode >= 0x8000 && opcode <= 0x80FF) {
        return 0;
    }
    if (opcode >= 0x0100 && opcode <= 0x7FFF) {
        return long(opcode >> 8) * 2;
    }
    return -1;
}

// Pixels per byte of file a picture's frame may cover: a packed 1-bit bitmap row unpacks at
// most 64 bytes, 512 pixels, from every byte. A frame claimed by a few bytes of header cannot
// make the reader fill a huge picture of white.
constexpr std::size_t kPictPixelsPerByte = 512;

bool DecodeAt(const UInt8* data, std::size_t size, Picture& picture) {
    const int version = PictVersion(data, size);
    if (version == 0) {
        return false;
    }
    ByteReader reader(data, size);
    reader.U16BE(); // picture size (the low 16 bits of it)
    const PictRect frame = ReadRect(reader);
    reader.Skip(version == 1 ? 2 : 4); // the version opcode and its data
    const int width = frame.Width(), height = frame.Height();
    if (width <= 0 || height <= 0) {
        return false;
    }
    Picture decoded;
    if (!decoded.Allocate(UInt32(width), UInt32(height), size, kPictPixelsPerByte)) {
        return false;
    }
    // Pixels no opcode draws are the white of an erased picture.
    std::fill(decoded.argb.begin(), decoded.argb.end(), UInt8(255));
    PictDecoder decoder(reader, decoded, frame);
    bool drewPixels = false;
    while (reader.Ok()) {
        // Version 2 opcodes are words on even offsets; version 1 ones single bytes.
        if (version == 2 && reader.Position() % 2) {
            reader.Skip(1);
        }
        const UInt16 opcode = version == 2 ? reader.U16BE() : reader.U8();
        if (!reader.Ok()) {
            return false;
        }
        switch (opcode) {
        case 0x00FF:
            if (!drewPixels) {
                return false;
            }
            picture = std::move(decoded);
            return true;
        case 0x0090:
        case 0x0091:
        case 0x0098:
        case 0x0099:
        case 0x009A:
        case 0x009B:
            if (!decoder.ReadPixels(opcode >= 0x009A, opcode & 1, opcode >= 0x0098)) {
                return false;
            }
            drewPixels = true;
            continue;
        case 0x0001: // clip region
        case 0x0070:
        case 0x0071:
        case 0x0072:
        case 0x0073:
        case 0x0074: // polygon drawing: like a region, the size word counts itself
        case 0x0080:
        case 0x0081:
        case 0x0082:
        case 0x0083:
        case 0x0084: // region drawing
            if (!SkipRegion(reader)) {
                return false;
            }
            continue;
        case 0x0004: // text face: one byte (version 2 pads it to a word by the alignment)
            reader.Skip(1);
            continue;
        case 0x00A1: // long comment: kind, size, data
            reader.U16BE();
            reader.Skip(reader.U16BE());
            continue;
        case 0x0028:
        case 0x0029:
        case 0x002A:
        case 0x002B: { // text: skip its characters
            const std::size_t before = opcode == 0x0028 ? 4 : opcode == 0x002B ? 2 : 1;
            reader.Skip(before);
            reader.Skip(reader.U8());
            continue;
        }
        default:
            break;
        }
        if (version == 1) {
            // The opcodes version 2 added have no meaning here.
            if (opcode > 0x00A1 || opcode == 0x0011 || (opcode >= 0x0012 && opcode <= 0x001F) ||
                (opcode >= 0x0024 && opcode <= 0x0027) || (opcode >= 0x0092 && opcode <= 0x0097) ||
                (opcode >= 0x009A && opcode <= 0x009F)) {
                return false;
            }
        }
        if ((opcode >= 0x0024 && opcode <= 0x0027) || (opcode >= 0x0092 && opcode <= 0x0097) ||
            (opcode >= 0x009C && opcode <= 0x009F) || (opcode >= 0x00A2 && opcode <= 0x00AF)) {
            reader.Skip(reader.U16BE());
            continue;
        }
        if ((opcode >= 0x00D0 && opcode <= 0x00FE) || opcode >= 0x8100) {
            reader.Skip(reader.U32BE());
            continue;
        }
        const long length = FixedDataLength(opcode);
        if (length < 0) {
            return false;
        }
        reader.Skip(std::size_t(length));
    }
    return false;
}

} // namespace

int PictVersion(const UInt8* data, std::size_t size) {
    if (!data || size < 14) {
        return 0;
    }
    const UInt8* p = data + 10;
    if (p[0] == 0x11 && p[1] == 0x01) {
        return 1;
    }
    if (p[0] == 0x00 && p[1] == 0x11 && p[2] == 0x02 && p[3] == 0xFF) {
        return 2;
    }
    return 0;
}

bool DecodePict(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data) {
        return false;
    }
    if (size > 512 + 14 && DecodeAt(data + 512, size - 512, picture)) {
        return true;
    }
    return DecodeAt(data, size, picture);
}

} // namespace qt
