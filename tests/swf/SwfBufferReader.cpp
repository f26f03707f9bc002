/*
 * Walks a byte buffer with two shared cursors: byte_ is the current byte and bit_ the number of
 * its bits already used, from the top. Bit reads may stop inside a byte; ReadUI8 aligns first, and
 * the wider integers, strings and tag headers are built on it. Once set, overran_ stays set, even
 * after a Seek back into the data.
 */
#include "tests/swf/SwfBufferReader.h"

void SwfBufferReader::Seek(UI32 position) {
    byte_ = position;
    bit_ = 0;
    if (position > data_.size()) {
        overran_ = true;
    }
}

void SwfBufferReader::Align() {
    if (bit_ > 0) {
        ++byte_;
        bit_ = 0;
    }
}

UI32 SwfBufferReader::ReadBit() {
    if (byte_ >= data_.size()) {
        overran_ = true;
        return 0;
    }
    UI32 bit = (data_[byte_] >> (7 - bit_)) & 1;
    if (++bit_ == 8) {
        bit_ = 0;
        ++byte_;
    }
    return bit;
}

UI32 SwfBufferReader::ReadBits(UI32 n, bool isSigned) {
    UI32 value = 0;
    for (UI32 i = 0; i < n; ++i) {
        value = (value << 1) | ReadBit();
    }
    // Sign extension: 1101 in four bits has its top bit set, so ORing in FFFFFFF0 gives FFFFFFFD,
    // which is -3. A full 32 bits needs none, and shifting by 32 would be undefined.
    if (isSigned && n > 0 && n < 32 && (value & (1u << (n - 1)))) {
        value |= ~0u << n;
    }
    return value;
}

UI8 SwfBufferReader::PeekUI8() {
    // Looks at the byte that ReadUI8 would return, without moving or setting the flag.
    UI32 at = byte_ + (bit_ > 0 ? 1 : 0);
    return at < data_.size() ? data_[at] : 0;
}

UI8 SwfBufferReader::ReadUI8() {
    Align();
    if (byte_ >= data_.size()) {
        overran_ = true;
        return 0;
    }
    return data_[byte_++];
}

UI16 SwfBufferReader::ReadUI16() {
    // Read in its own statement, because C++ doesn't fix the order in which the operands of | are
    // evaluated.
    UI16 low = ReadUI8();
    return UI16(low | (ReadUI8() << 8));
}

UI32 SwfBufferReader::ReadUI32() {
    UI32 low = ReadUI16();
    return low | (UI32(ReadUI16()) << 16);
}

void SwfBufferReader::ReadString(WideString& out, UI32 maxBytes, bool) {
    std::string bytes;
    for (;;) {
        if (maxBytes != 0 && bytes.size() >= maxBytes) {
            break;
        }
        UI8 byte = ReadUI8();
        // Past the end ReadUI8 gives 0, so an unterminated text also stops here.
        if (byte == 0) {
            break;
        }
        bytes.push_back(char(byte));
    }
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        UI8 lead = UI8(bytes[i]);
        UI32 length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > bytes.size()) {
            out.push_back(wchar_t(0xFFFD));
            ++i;
            continue;
        }
        // Strips the length marker from the lead byte: E2 & 0x0F is 2, and with 82 and AC that
        // builds U+20AC.
        UI32 c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (UI32 k = 1; k < length; ++k) {
            UI8 next = UI8(bytes[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // An overlong form (C0 80 for U+0000), a surrogate or a value past U+10FFFF is no
        // character: it reads as U+FFFD, as in any strict UTF-8 decoder, and so never as the
        // terminator that the bytes did not hold.
        static constexpr UI32 kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(wchar_t(0xFFFD));
            ++i;
            continue;
        }
        out.push_back(wchar_t(c));
        i += length;
    }
}

UI32 SwfBufferReader::ReadTagHeader() {
    UI16 word = ReadUI16();
    UI32 length = word & 0x3F;
    if (length == 0x3F) {
        length = ReadUI32();
    }
    tagLength_ = length;
    return word >> 6;
}
