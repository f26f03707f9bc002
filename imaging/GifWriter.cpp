#include "imaging/GifWriter.h"

#include <algorithm>

GifLzwEncoder::GifLzwEncoder(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced,
                             const UInt8* indices)
    : m_width(width), m_height(height), m_pixelsLeft(UInt64(width) * height),
      m_interlaced(interlaced), m_indices(indices), m_stream(stream) {}

int GifLzwEncoder::NextPixel() {
    const int index = m_indices[std::size_t(m_y) * m_width + m_x];
    --m_pixelsLeft;
    if (++m_x == m_width) {
        m_x = 0;
        if (!m_interlaced) {
            ++m_y;
        } else {
            static constexpr UInt32 kStep[4] = {8, 8, 4, 2};
            static constexpr UInt32 kStart[4] = {0, 4, 2, 1};
            m_y += kStep[m_pass];
            // A pass whose first row lies past the image has no rows: go on to the next one.
            while (m_y >= m_height && m_pass < 3) {
                ++m_pass;
                m_y = kStart[m_pass];
            }
        }
    }
    return index;
}

void GifLzwEncoder::ClearHash() {
    std::fill(std::begin(m_hash), std::end(m_hash), -1);
}

void GifLzwEncoder::Compress(int startWidth) {
    m_startWidth = startWidth;
    m_codeBits = startWidth;
    m_largestCode = (1 << m_codeBits) - 1;
    m_clearCode = 1 << (startWidth - 1);
    m_endCode = m_clearCode + 1;
    m_nextCode = m_clearCode + 2;
    m_clearPending = false;
    m_accumulator = 0;
    m_bitsHeld = 0;
    m_packetLength = 0;

    int prefix = NextPixel();
    ClearHash();
    OutputCode(m_clearCode);

    while (m_pixelsLeft > 0) {
        const int c = NextPixel();
        const SInt32 key = (SInt32(c) << 12) + prefix;
        int i = (c << 4) ^ prefix;
        if (m_hash[i] == key) {
            prefix = m_codes[i];
            continue;
        }
        if (m_hash[i] >= 0) {
            const int step = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            do {
                i -= step;
                if (i < 0)
                    i += kHashSize;
                if (m_hash[i] == key) {
                    found = true;
                    break;
                }
            } while (m_hash[i] > 0);
            if (found) {
                prefix = m_codes[i];
                continue;
            }
        }
        OutputCode(prefix);
        prefix = c;
        if (m_nextCode < kMaxCodes) {
            m_codes[i] = UInt16(m_nextCode++);
            m_hash[i] = key;
        } else {
            ClearHash();
            m_nextCode = m_clearCode + 2;
            m_clearPending = true;
            OutputCode(m_clearCode);
        }
    }
    OutputCode(prefix);
    OutputCode(m_endCode);
}

void GifLzwEncoder::OutputCode(int code) {
    m_accumulator |= UInt32(code) << m_bitsHeld;
    m_bitsHeld += m_codeBits;
    while (m_bitsHeld >= 8) {
        PutByte(UInt8(m_accumulator));
        m_accumulator >>= 8;
        m_bitsHeld -= 8;
    }
    if (m_nextCode > m_largestCode || m_clearPending) {
        if (m_clearPending) {
            m_codeBits = m_startWidth;
            m_largestCode = (1 << m_codeBits) - 1;
            m_clearPending = false;
        } else {
            ++m_codeBits;
            m_largestCode = m_codeBits == 12 ? kMaxCodes : (1 << m_codeBits) - 1;
        }
    }
    if (code == m_endCode) {
        while (m_bitsHeld > 0) {
            PutByte(UInt8(m_accumulator));
            m_accumulator >>= 8;
            m_bitsHeld = std::max(m_bitsHeld - 8, 0);
        }
        FlushPacket();
    }
}

void GifLzwEncoder::PutByte(UInt8 byte) {
    m_packet[m_packetLength++] = byte;
    if (m_packetLength >= 254)
        FlushPacket();
}

void GifLzwEncoder::FlushPacket() {
    if (m_packetLength == 0)
        return;
    const UInt8 length = UInt8(m_packetLength);
    if (std::fwrite(&length, 1, 1, m_stream) != 1 ||
        std::fwrite(m_packet, 1, std::size_t(m_packetLength), m_stream) !=
            std::size_t(m_packetLength))
        m_failed = true;
    m_packetLength = 0;
}

namespace {

class ByteOutput {
public:
    explicit ByteOutput(std::FILE* stream) : m_stream(stream) {}
    void Put(UInt8 byte) {
        if (std::fputc(byte, m_stream) == EOF)
            m_failed = true;
    }
    // 16-bit numbers are little-endian: low byte, then high byte.
    void PutWord(UInt32 word) {
        Put(UInt8(word & 0xFF));
        Put(UInt8((word >> 8) & 0xFF));
    }
    void PutText(const char* text) {
        while (*text)
            Put(UInt8(*text++));
    }
    bool Failed() const { return m_failed; }

private:
    std::FILE* m_stream;
    bool m_failed = false;
};

} // namespace

bool GifEncode(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced, int background,
               int transparent, int bits, const PaletteEntry* palette, const UInt8* indices) {
    if (!stream || !palette || !indices || width == 0 || height == 0 || width > 65535 ||
        height > 65535 || bits < 1 || bits > 8)
        return false;

    ByteOutput out(stream);
    out.PutText(transparent < 0 ? "GIF87a" : "GIF89a");

    // Logical screen descriptor: global colour table present, colour resolution and table size
    // both from bits.
    out.PutWord(width);
    out.PutWord(height);
    out.Put(UInt8(0x80 | ((bits - 1) << 4) | (bits - 1)));
    out.Put(UInt8(background));
    out.Put(0);

    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i) {
        out.Put(palette[i].red);
        out.Put(palette[i].green);
        out.Put(palette[i].blue);
    }

    if (transparent >= 0) {
        // Graphic control extension with the transparent colour flag.
        out.Put(0x21);
        out.Put(0xF9);
        out.Put(4);
        out.Put(1);
        out.PutWord(0);
        out.Put(UInt8(transparent));
        out.Put(0);
    }

    out.Put(0x2C);
    out.PutWord(0);
    out.PutWord(0);
    out.PutWord(width);
    out.PutWord(height);
    out.Put(interlaced ? 0x40 : 0x00);

    const int minimumCodeSize = bits == 1 ? 2 : bits;
    out.Put(UInt8(minimumCodeSize));

    GifLzwEncoder encoder(stream, width, height, interlaced, indices);
    encoder.Compress(minimumCodeSize + 1);

    out.Put(0);
    out.Put(0x3B);
    const bool flushed = std::fflush(stream) == 0;
    return !out.Failed() && encoder.Succeeded() && flushed && !std::ferror(stream);
}
