// Bounds-checked reading of binary picture data: every read past the end fails instead of
// reading memory that is not there.
#pragma once

#include <cstddef>

#include "platform/base/MacTypes.h"

namespace qt {

class ByteReader {
public:
    ByteReader(const UInt8* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Position() const { return position_; }
    std::size_t Size() const { return size_; }
    std::size_t Remaining() const { return size_ - position_; }
    bool Ok() const { return ok_; }
    const UInt8* Here() const { return data_ + position_; }

    bool Seek(std::size_t position) {
        if (position > size_) {
            ok_ = false;
            return false;
        }
        position_ = position;
        return true;
    }
    bool Skip(std::size_t count) {
        if (count > Remaining()) {
            ok_ = false;
            position_ = size_;
            return false;
        }
        position_ += count;
        return true;
    }
    UInt8 U8() {
        if (Remaining() < 1) {
            ok_ = false;
            return 0;
        }
        return data_[position_++];
    }
    UInt16 U16BE() {
        const UInt16 high = U8();
        return UInt16((high << 8) | U8());
    }
    UInt16 U16LE() {
        const UInt16 low = U8();
        return UInt16(low | (U8() << 8));
    }
    UInt32 U32BE() {
        const UInt32 high = U16BE();
        return (high << 16) | U16BE();
    }
    UInt32 U32LE() {
        const UInt32 low = U16LE();
        return low | (UInt32(U16LE()) << 16);
    }
    // Points at count bytes and moves past them; null when fewer remain.
    const UInt8* Take(std::size_t count) {
        if (count > Remaining()) {
            ok_ = false;
            position_ = size_;
            return nullptr;
        }
        const UInt8* here = data_ + position_;
        position_ += count;
        return here;
    }

private:
    const UInt8* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Widens a value of bits bits (1..32) to 8 by repeating its bits, so that the largest value
// becomes 255: 5 bits v give (v << 3) | (v >> 2).
inline UInt8 ExpandBits(UInt32 value, int bits) {
    if (bits >= 8) {
        return UInt8(value >> (bits - 8));
    }
    UInt32 out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << bits) | value;
        filled += bits;
    }
    return UInt8(out >> (filled - 8));
}

// A 16-bit sample as 8 bits: the largest 8-bit value whose 16-bit form (v x 257) does not
// exceed it.
inline UInt8 Narrow16(UInt32 value) {
    return UInt8(value / 257);
}

// Unpacks PackBits runs from the reader into exactly count bytes; false when the data ends
// first or a run overshoots.
bool UnpackBits(ByteReader& reader, UInt8* out, std::size_t count);

} // namespace qt
