/*
 * Writes a single-image GIF to a stream: header, colour table and image descriptor, then the LZW
 * data, then the trailer. The encoder walks the pixels, matches strings through a hash table and
 * passes codes down through bit packing and sub-blocks. Header bytes and image data go to the same
 * stream, so the calls must stay in file order. Failed writes are remembered and tested at the
 * end.
 */
#include "imaging/GifWriter.h"

#include <algorithm>

GifLzwEncoder::GifLzwEncoder(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced,
                             const UInt8* indices)
    : width_(width), height_(height), pixelsLeft_(UInt64(width) * height),
      interlaced_(interlaced), indices_(indices), stream_(stream) {}

// Interlaced rows come in four passes: a height of 5 gives the order 0, 4, 2, 1, 3. The caller
// must not ask for more than width x height pixels.
int GifLzwEncoder::NextPixel() {
    const int index = indices_[std::size_t(y_) * width_ + x_];
    --pixelsLeft_;
    if (++x_ == width_) {
        x_ = 0;
        if (!interlaced_) {
            ++y_;
        } else {
            static constexpr UInt32 kStep[4] = {8, 8, 4, 2};
            static constexpr UInt32 kStart[4] = {0, 4, 2, 1};
            y_ += kStep[pass_];
            // A pass whose first row lies past the image has no rows: go on to the next one.
            while (y_ >= height_ && pass_ < 3) {
                ++pass_;
                y_ = kStart[pass_];
            }
        }
    }
    return index;
}

void GifLzwEncoder::ClearHash() {
    std::fill(std::begin(hash_), std::end(hash_), -1);
}

void GifLzwEncoder::Compress(int startWidth) {
    startWidth_ = startWidth;
    codeBits_ = startWidth;
    largestCode_ = (1 << codeBits_) - 1;
    // A start width of 9 gives clear code 256, end code 257 and 258 as the first string code.
    clearCode_ = 1 << (startWidth - 1);
    endCode_ = clearCode_ + 1;
    nextCode_ = clearCode_ + 2;
    clearPending_ = false;
    accumulator_ = 0;
    bitsHeld_ = 0;
    packetLength_ = 0;

    int prefix = NextPixel();
    ClearHash();
    OutputCode(clearCode_);

    while (pixelsLeft_ > 0) {
        const int c = NextPixel();
        // prefix is below 4096, so it fills the low 12 bits and each pair has its own key: pixel 5
        // after prefix 300 gives key 20780 and first slot 380.
        const SInt32 key = (SInt32(c) << 12) + prefix;
        int i = (c << 4) ^ prefix;
        if (hash_[i] == key) {
            prefix = codes_[i];
            continue;
        }
        if (hash_[i] >= 0) {
            // The table size is prime, so this step could reach every slot, and fewer than 4096
            // strings in 5003 slots leave an empty one to stop at.
            const int step = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            do {
                i -= step;
                if (i < 0)
                    i += kHashSize;
                if (hash_[i] == key) {
                    found = true;
                    break;
                }
            } while (hash_[i] > 0);
            if (found) {
                prefix = codes_[i];
                continue;
            }
        }
        OutputCode(prefix);
        prefix = c;
        if (nextCode_ < kMaxCodes) {
            codes_[i] = UInt16(nextCode_++);
            hash_[i] = key;
        } else {
            // The codes have run out. The clear code still goes out at 12 bits; clearPending_
            // resets the width after it.
            ClearHash();
            nextCode_ = clearCode_ + 2;
            clearPending_ = true;
            OutputCode(clearCode_);
        }
    }
    OutputCode(prefix);
    OutputCode(endCode_);
}

void GifLzwEncoder::OutputCode(int code) {
    // At most 7 bits are left over from before, so a 12-bit code always fits.
    accumulator_ |= UInt32(code) << bitsHeld_;
    bitsHeld_ += codeBits_;
    while (bitsHeld_ >= 8) {
        PutByte(UInt8(accumulator_));
        accumulator_ >>= 8;
        bitsHeld_ -= 8;
    }
    // The width grows after the code is packed: once 511 has been assigned, one more code goes out
    // at 9 bits and the next takes 10. At 12 bits the limit is 4096, which nextCode_ never passes.
    if (nextCode_ > largestCode_ || clearPending_) {
        if (clearPending_) {
            codeBits_ = startWidth_;
            largestCode_ = (1 << codeBits_) - 1;
            clearPending_ = false;
        } else {
            ++codeBits_;
            largestCode_ = codeBits_ == 12 ? kMaxCodes : (1 << codeBits_) - 1;
        }
    }
    if (code == endCode_) {
        // The last byte is padded with zero bits.
        while (bitsHeld_ > 0) {
            PutByte(UInt8(accumulator_));
            accumulator_ >>= 8;
            bitsHeld_ = std::max(bitsHeld_ - 8, 0);
        }
        FlushPacket();
    }
}

void GifLzwEncoder::PutByte(UInt8 byte) {
    packet_[packetLength_++] = byte;
    // A sub-block's length byte can count to 255, so 254 fits.
    if (packetLength_ >= 254)
        FlushPacket();
}

void GifLzwEncoder::FlushPacket() {
    // A zero length byte would end the image data early.
    if (packetLength_ == 0)
        return;
    const UInt8 length = UInt8(packetLength_);
    if (std::fwrite(&length, 1, 1, stream_) != 1 ||
        std::fwrite(packet_, 1, std::size_t(packetLength_), stream_) !=
            std::size_t(packetLength_))
        failed_ = true;
    packetLength_ = 0;
}

namespace {

class ByteOutput {
public:
    explicit ByteOutput(std::FILE* stream) : stream_(stream) {}
    void Put(UInt8 byte) {
        if (std::fputc(byte, stream_) == EOF)
            failed_ = true;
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
    bool Failed() const { return failed_; }

private:
    std::FILE* stream_;
    bool failed_ = false;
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
    // 8 bits give 0xF7, whose low three bits, 7, stand for 2^(7+1) entries.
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

    // The format asks for a code size of at least 2, even for two colours.
    const int minimumCodeSize = bits == 1 ? 2 : bits;
    out.Put(UInt8(minimumCodeSize));

    GifLzwEncoder encoder(stream, width, height, interlaced, indices);
    encoder.Compress(minimumCodeSize + 1);

    out.Put(0);
    out.Put(0x3B);
    // Buffered bytes may fail only when flushed, so this comes before the verdict.
    const bool flushed = std::fflush(stream) == 0;
    return !out.Failed() && encoder.Succeeded() && flushed && !std::ferror(stream);
}
