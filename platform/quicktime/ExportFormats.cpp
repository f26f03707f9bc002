#include "platform/quicktime/ExportFormats.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "platform/quickdraw/QuickDraw.h"

namespace qtexport {

namespace {

// Buffered output with an error flag, and the byte orders of the formats.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file) {}
    void Bytes(const void* data, std::size_t count) {
        if (count && std::fwrite(data, 1, count, file_) != count)
            failed_ = true;
    }
    void Bytes(const std::vector<UInt8>& v) { Bytes(v.data(), v.size()); }
    void U8(unsigned v) {
        const UInt8 b = UInt8(v);
        Bytes(&b, 1);
    }
    void U16LE(unsigned v) {
        const UInt8 b[2] = {UInt8(v), UInt8(v >> 8)};
        Bytes(b, 2);
    }
    void U32LE(UInt32 v) {
        const UInt8 b[4] = {UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)};
        Bytes(b, 4);
    }
    void U16BE(unsigned v) {
        const UInt8 b[2] = {UInt8(v >> 8), UInt8(v)};
        Bytes(b, 2);
    }
    void U32BE(UInt32 v) {
        const UInt8 b[4] = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
        Bytes(b, 4);
    }
    void Zeros(std::size_t count) {
        static const UInt8 zeros[512] = {};
        while (count > 0) {
            const std::size_t n = std::min(count, sizeof zeros);
            Bytes(zeros, n);
            count -= n;
        }
    }
    long Position() const { return std::ftell(file_); }
    bool Ok() const { return !failed_ && !std::ferror(file_); }

private:
    std::FILE* file_;
    bool failed_ = false;
};

UInt16 Pixel555(const UInt8* argb) {
    return UInt16(((argb[1] >> 3) << 10) | ((argb[2] >> 3) << 5) | (argb[3] >> 3));
}

} // namespace

bool MakeIndexed(const SourcePixels& source, IndexedPixels& out) {
    out.palette.clear();
    out.indices.assign(std::size_t(source.width) * source.height, 0);
    // The picture's own colours, when there are few enough of them.
    std::unordered_map<UInt32, UInt8> colours;
    bool fits = true;
    for (UInt32 y = 0; y < source.height && fits; ++y) {
        const UInt8* p = source.Row(y);
        for (UInt32 x = 0; x < source.width; ++x, p += 4) {
            const UInt32 key = UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
            if (colours.count(key))
                continue;
            if (colours.size() == 256) {
                fits = false;
                break;
            }
            colours.emplace(key, 0);
        }
    }
    if (fits) {
        std::vector<UInt32> sorted;
        for (const auto& c : colours)
            sorted.push_back(c.first);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            colours[sorted[i]] = UInt8(i);
            out.palette.push_back(
                {UInt8(sorted[i] >> 16), UInt8(sorted[i] >> 8), UInt8(sorted[i])});
        }
    } else {
        CTabHandle table = GetCTable(8);
        if (!table)
            return false;
        for (int i = 0; i <= (*table)->ctSize; ++i) {
            const RGBColor& c = (*table)->ctTable[i].rgb;
            out.palette.push_back({UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8)});
        }
        DisposeCTable(table);
    }
    // Colours not in the map go to the nearest table entry (the lowest index on a tie); a small
    // cache keeps the answers for colours met before.
    constexpr std::size_t kCacheSize = 1 << 16;
    std::vector<UInt32> cacheKeys(fits ? 0 : kCacheSize, 0);
    std::vector<UInt8> cacheValues(fits ? 0 : kCacheSize, 0);
    std::size_t i = 0;
    for (UInt32 y = 0; y < source.height; ++y) {
        const UInt8* p = source.Row(y);
        for (UInt32 x = 0; x < source.width; ++x, p += 4, ++i) {
            const UInt32 key = UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
            if (fits) {
                out.indices[i] = colours[key];
                continue;
            }
            const std::size_t slot = ((key + 1) * 2654435761u) >> 16 & (kCacheSize - 1);
            if (cacheKeys[slot] == key + 1) {
                out.indices[i] = cacheValues[slot];
                continue;
            }
            int best = 0, bestDistance = INT_MAX;
            for (std::size_t k = 0; k < out.palette.size(); ++k) {
                const int dr = p[1] - out.palette[k].r, dg = p[2] - out.palette[k].g,
                          db = p[3] - out.palette[k].b;
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = int(k);
                }
            }
            out.indices[i] = UInt8(best);
            cacheKeys[slot] = key + 1;
            cacheValues[slot] = UInt8(best);
        }
    }
    return true;
}

namespace {

// PackBits run-length coding over bytes or 16-bit words: a flag byte n below 128 is followed by
// n + 1 literal values, a flag 257 - n by one value repeated n times. Runs of at least
// repeatFrom equal values become repeats.
template <typename T, typename PutValue>
void PackRuns(const T* data, std::size_t count, std::size_t repeatFrom, std::vector<UInt8>& out,
              PutValue put) {
    auto runAt = [&](std::size_t i) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && data[i + run] == data[i])
            ++run;
        return run;
    };
    std::size_t i = 0;
    while (i < count) {
        const std::size_t run = runAt(i);
        if (run >= repeatFrom) {
            out.push_back(UInt8(257 - run));
            put(data[i]);
            i += run;
            continue;
        }
        // Literal values up to the next repeat (or 128 values).
        const std::size_t start = i;
        std::size_t literal = 0;
        while (i < count && literal < 128 && (literal == 0 || runAt(i) < repeatFrom)) {
            ++i;
            ++literal;
        }
        out.push_back(UInt8(literal - 1));
        for (std::size_t k = start; k < start + literal; ++k)
            put(data[k]);
    }
}

} // namespace

void PackBits(const UInt8* data, std::size_t count, std::vector<UInt8>& out) {
    PackRuns(data, count, 3, out, [&out](UInt8 v) { out.push_back(v); });
}

namespace {

// PackBits over 16-bit words (PICT packType 3).
void PackWords(const std::vector<UInt16>& words, std::vector<UInt8>& out) {
    PackRuns(words.data(), words.size(), 2, out, [&out](UInt16 w) {
        out.push_back(UInt8(w >> 8));
        out.push_back(UInt8(w));
    });
}

} // namespace

bool WriteBmp(std::FILE* file, const SourcePixels& s, int depth) {
    const int bits = depth == 8 ? 8 : depth == 16 ? 16 : 24;
    const UInt64 stride = (UInt64(s.width) * UInt64(bits) + 31) / 32 * 4;
    const UInt32 paletteBytes = bits == 8 ? 256 * 4 : 0;
    const UInt64 imageBytes = stride * s.height;
    const UInt64 fileBytes = 14 + 40 + paletteBytes + imageBytes;
    if (s.width == 0 || s.height == 0 || s.width > INT_MAX || s.height > INT_MAX ||
        fileBytes > UINT32_MAX)
        return false;
    IndexedPixels indexed;
    if (bits == 8 && !MakeIndexed(s, indexed))
        return false;

    Output out(file);
    out.Bytes("BM", 2);
    out.U32LE(UInt32(fileBytes));
    out.U32LE(0);
    out.U32LE(14 + 40 + paletteBytes);
    out.U32LE(40);
    out.U32LE(s.width);
    out.U32LE(s.height); // positive: rows bottom-up
    out.U16LE(1);
    out.U16LE(unsigned(bits));
    out.U32LE(0); // BI_RGB
    out.U32LE(UInt32(imageBytes));
    out.U32LE(2835); // 72 dpi in pixels per metre
    out.U32LE(2835);
    out.U32LE(bits == 8 ? 256 : 0);
    out.U32LE(0);
    if (bits == 8) {
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = i < indexed.palette.size() ? indexed.palette[i] : Rgb{0, 0, 0};
            const UInt8 entry[4] = {c.b, c.g, c.r, 0};
            out.Bytes(entry, 4);
        }
    }
    std::vector<UInt8> row(stride, 0);
    for (UInt32 line = 0; line < s.height && out.Ok(); ++line) {
        const UInt32 y = s.height - 1 - line;
        const UInt8* p = s.Row(y);
        for (UInt32 x = 0; x < s.width; ++x, p += 4) {
            if (bits == 24) {
                row[x * 3] = p[3];
                row[x * 3 + 1] = p[2];
                row[x * 3 + 2] = p[1];
            } else if (bits == 16) {
                const UInt16 v = Pixel555(p);
                row[x * 2] = UInt8(v);
                row[x * 2 + 1] = UInt8(v >> 8);
            } else {
                row[x] = indexed.indices[std::size_t(y) * s.width + x];
            }
        }
        out.Bytes(row);
    }
    return out.Ok();
}

bool WriteTarga(std::FILE* file, const SourcePixels& s, int depth) {
    const int bits = depth == 8 ? 8 : depth == 16 ? 16 : 24;
    if (s.width == 0 || s.height == 0 || s.width > 65535 || s.height > 65535)
        return false;
    IndexedPixels indexed;
    if (bits == 8 && !MakeIndexed(s, indexed))
        return false;
    Output out(file);
    out.U8(0);                      // no image id
    out.U8(bits == 8 ? 1 : 0);      // colour map present
    out.U8(bits == 8 ? 1 : 2);      // uncompressed colour-mapped or true colour
    out.U16LE(0);                   // first colour map entry
    out.U16LE(bits == 8 ? 256 : 0); // colour map length
    out.U8(bits == 8 ? 24 : 0);     // colour map entry size
    out.U16LE(0);                   // x origin
    out.U16LE(0);                   // y origin
    out.U16LE(s.width);
    out.U16LE(s.height);
    out.U8(unsigned(bits));
    out.U8(0x20); // rows top first, no alpha bits
    if (bits == 8) {
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = i < indexed.palette.size() ? indexed.palette[i] : Rgb{0, 0, 0};
            const UInt8 entry[3] = {c.b, c.g, c.r};
            out.Bytes(entry, 3);
        }
    }
    std::vector<UInt8> row(std::size_t(s.width) * std::size_t(bits / 8));
    for (UInt32 y = 0; y < s.height && out.Ok(); ++y) {
        const UInt8* p = s.Row(y);
        for (UInt32 x = 0; x < s.width; ++x, p += 4) {
            if (bits == 24) {
                row[x * 3] = p[3];
                row[x * 3 + 1] = p[2];
                row[x * 3 + 2] = p[1];
            } else if (bits == 16) {
                const UInt16 v = UInt16(0x8000 | Pixel555(p));
                row[x * 2] = UInt8(v);
                row[x * 2 + 1] = UInt8(v >> 8);
            } else {
                row[x] = indexed.indices[std::size_t(y) * s.width + x];
            }
        }
        out.Bytes(row);
    }
    // The format's footer, which marks a new-style file.
    out.U32LE(0);
    out.U32LE(0);
    out.Bytes("TRUEVISION-XFILE.", 18);
    return out.Ok();
}

bool WritePhotoshop(std::FILE* file, const SourcePixels& s, int depth) {
    if (s.width == 0 || s.height == 0 || s.width > 30000 || s.height > 30000)
        return false;
    // Always RGB mode: at depth 8 the channels hold the colours of the 256-colour table (an
    // indexed-mode file would be read by fewer programs), at 16 their 5-bit values.
    IndexedPixels indexed;
    if (depth == 8 && !MakeIndexed(s, indexed))
        return false;
    const unsigned channels = 3;
    Output out(file);
    out.Bytes("8BPS", 4);
    out.U16BE(1);
    out.Zeros(6);
    out.U16BE(channels);
    out.U32BE(s.height);
    out.U32BE(s.width);
    out.U16BE(8);
    out.U16BE(3); // RGB colour mode
    out.U32BE(0); // colour mode data
    out.U32BE(0); // image resources
    out.U32BE(0); // layer and mask information
    // The merged image, PackBits-compressed: first the byte count of every row of every
    // channel, then the rows, channel by channel.
    out.U16BE(1);
    std::vector<UInt16> counts;
    std::vector<UInt8> packed, plane(s.width);
    for (unsigned c = 0; c < channels; ++c)
        for (UInt32 y = 0; y < s.height; ++y) {
            const UInt8* p = s.Row(y);
            for (UInt32 x = 0; x < s.width; ++x, p += 4) {
                UInt8 v = p[1 + c];
                if (depth == 8) {
                    const Rgb& e = indexed.palette[indexed.indices[std::size_t(y) * s.width + x]];
                    v = c == 0 ? e.r : c == 1 ? e.g : e.b;
                } else if (depth == 16) {
                    v = To5Bits(v);
                }
                plane[x] = v;
            }
            const std::size_t before = packed.size();
            PackBits(plane.data(), plane.size(), packed);
            counts.push_back(UInt16(packed.size() - before));
        }
    for (UInt16 count : counts)
        out.U16BE(count);
    out.Bytes(packed);
    return out.Ok();
}

namespace {

void PutRect(Output& out, UInt32 width, UInt32 height) {
    out.U16BE(0);
    out.U16BE(0);
    out.U16BE(height);
    out.U16BE(width);
}

} // namespace

bool WritePict(std::FILE* file, const SourcePixels& s, int depth) {
    const int bits = depth == 8 ? 8 : depth == 16 ? 16 : 32;
    UInt32 rowBytes = s.width * UInt32(bits / 8);
    // Readers disagree on when a packed row's byte count takes two bytes: the format says when
    // rowBytes exceeds 250, some readers look at the unpacked row (more than 200 bytes). Rows
    // are laid out so that both rules give the same answer: an 8- or 16-bit row in between is
    // padded past 250 bytes, and a 32-bit row whose three planes stay within 200 bytes while
    // rowBytes passes 250 also carries its alpha plane.
    unsigned components = bits == 32 ? 3 : 1;
    const UInt32 unpacked = bits == 32 ? s.width * 3 : rowBytes;
    if (bits != 32 && unpacked > 200 && rowBytes <= 250)
        rowBytes = 252;
    if (bits == 32 && rowBytes > 250 && unpacked <= 200)
        components = 4;
    // Coordinates are 16-bit, and row bytes must leave room for the flag bit.
    if (s.width == 0 || s.height == 0 || s.width > 32767 || s.height > 32767 || rowBytes > 0x3FFE)
        return false;
    IndexedPixels indexed;
    if (bits == 8 && !MakeIndexed(s, indexed))
        return false;

    Output out(file);
    out.Zeros(512); // the file header, unused
    const long start = out.Position();
    out.U16BE(0); // picture size: its low 16 bits are not used by version 2 readers
    PutRect(out, s.width, s.height);
    out.U16BE(0x0011); // version
    out.U16BE(0x02FF);
    out.U16BE(0x0C00); // extended version 2 header
    out.U16BE(0xFFFE);
    out.U16BE(0);
    out.U32BE(0x00480000); // 72 dpi
    out.U32BE(0x00480000);
    PutRect(out, s.width, s.height);
    out.U32BE(0);
    out.U16BE(0x001E); // default highlight
    out.U16BE(0x0001); // clip region: the picture frame
    out.U16BE(10);
    PutRect(out, s.width, s.height);

    if (bits == 8) {
        out.U16BE(0x0098); // PackBitsRect
    } else {
        out.U16BE(0x009A); // DirectBitsRect
        out.U32BE(0x000000FF);
    }
    out.U16BE(0x8000 | rowBytes);
    PutRect(out, s.width, s.height);
    out.U16BE(0);                                   // pmVersion
    out.U16BE(bits == 32 ? 4 : bits == 16 ? 3 : 0); // packType
    out.U32BE(0);                                   // packSize
    out.U32BE(0x00480000);
    out.U32BE(0x00480000);
    out.U16BE(bits == 8 ? 0 : 16); // pixelType: indexed or RGB direct
    out.U16BE(unsigned(bits));
    out.U16BE(components); // cmpCount
    out.U16BE(bits == 8 ? 8 : bits == 16 ? 5 : 8);
    out.U32BE(0); // planeBytes
    out.U32BE(0); // pmTable
    out.U32BE(0); // reserved
    if (bits == 8) {
        out.U32BE(0); // ctSeed
        out.U16BE(0); // ctFlags
        out.U16BE(255);
        for (unsigned i = 0; i < 256; ++i) {
            const Rgb c = i < indexed.palette.size() ? indexed.palette[i] : Rgb{0, 0, 0};
            out.U16BE(i);
            out.U16BE(c.r * 257u);
            out.U16BE(c.g * 257u);
            out.U16BE(c.b * 257u);
        }
    }
    PutRect(out, s.width, s.height); // source
    PutRect(out, s.width, s.height); // destination
    out.U16BE(0);                    // srcCopy

    std::vector<UInt8> raw, packed;
    std::vector<UInt16> words;
    for (UInt32 y = 0; y < s.height && out.Ok(); ++y) {
        const UInt8* p = s.Row(y);
        raw.clear();
        packed.clear();
        if (bits == 32) {
            // Component planes: the row's alphas (with four components), then its reds, greens
            // and blues.
            raw.resize(std::size_t(s.width) * components);
            const unsigned first = components == 4 ? 0 : 1;
            for (unsigned c = 0; c < components; ++c)
                for (UInt32 x = 0; x < s.width; ++x)
                    raw[c * std::size_t(s.width) + x] = p[x * 4 + first + c];
        } else if (bits == 16) {
            words.assign(rowBytes / 2, 0);
            for (UInt32 x = 0; x < s.width; ++x)
                words[x] = Pixel555(p + x * 4);
        } else {
            const UInt8* row = indexed.indices.data() + std::size_t(y) * s.width;
            raw.assign(rowBytes, 0);
            std::copy(row, row + s.width, raw.begin());
        }
        if (rowBytes < 8) {
            // Short rows are stored as they are.
            if (bits == 16)
                for (UInt16 w : words) {
                    packed.push_back(UInt8(w >> 8));
                    packed.push_back(UInt8(w));
                }
            else
                packed = raw;
            out.Bytes(packed);
            continue;
        }
        if (bits == 16)
            PackWords(words, packed);
        else
            PackBits(raw.data(), raw.size(), packed);
        if (rowBytes > 250)
            out.U16BE(unsigned(packed.size()));
        else
            out.U8(unsigned(packed.size()));
        out.Bytes(packed);
    }
    if ((out.Position() - start) % 2)
        out.U8(0);
    out.U16BE(0x00FF); // end of picture
    // The size word: the low 16 bits of the picture's length.
    const long end = out.Position();
    if (out.Ok() && std::fseek(file, start, SEEK_SET) == 0) {
        out.U16BE(unsigned(end - start) & 0xFFFF);
        std::fseek(file, end, SEEK_SET);
    }
    return out.Ok();
}

} // namespace qtexport
