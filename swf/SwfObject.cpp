/*
 * Supplies the do-nothing defaults of the object model and the helpers that tags share when they
 * are serialised. A tag header is encoded in one place and either returned as bytes or put into a
 * writer. The bit-width functions build on each other: a value gives its significant bits, a group
 * gives one capped signed width, and the five-bit-count form also refuses the writer when a value
 * does not fit.
 */
#include "swf/SwfObject.h"

#include "swf/SwfBitWriter.h"

UI32 SwfObject::Read(SwfTagReader&) {
    return 0;
}

UI32 SwfObject::Write(SwfBitWriter&) {
    return 0;
}

void SwfTag::Relocate(SI32, SI32, SI32) {}

SwfBytes EncodeTagHeader(const SwfTag& tag, UI32 length, bool forceLong) {
    UI32 code = tag.GetTagCode();
    SwfBytes bytes;
    // A low part of 63 marks the long form, so 62 is the last length that fits the short one. Code
    // 9 with 3 bytes gives 579, written as 43 02.
    if (length <= 62 && !forceLong) {
        UI16 word = UI16(code * 64 + length);
        bytes = {UI8(word & 0xFF), UI8(word >> 8)};
    } else {
        UI16 word = UI16(code * 64 + 63);
        bytes = {UI8(word & 0xFF),           UI8(word >> 8),
                 UI8(length & 0xFF),         UI8((length >> 8) & 0xFF),
                 UI8((length >> 16) & 0xFF), UI8(length >> 24)};
    }
    return bytes;
}

void WriteTagHeader(const SwfTag& tag, SwfBitWriter& out, UI32 length, bool forceLong) {
    out.WriteBytes(EncodeTagHeader(tag, length, forceLong));
}

void ReadTagRest(SwfTagReader& in, UI32 start, SwfBytes& out) {
    const UI32 taken = in.GetPosition() - start;
    // Fields that already ran past the body leave a count of 0; a plain subtraction would wrap to
    // a huge one.
    const UI32 count = in.GetTagLength() > taken ? in.GetTagLength() - taken : 0;
    out.clear();
    out.reserve(count);
    for (UI32 i = 0; i < count; ++i) {
        out.push_back(in.ReadUI8());
    }
}

UI32 CountBits(UI32 value, bool isSigned) {
    UI32 bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return isSigned ? bits + 1 : bits;
}

namespace {
UI32 Magnitude(SI32 v) {
    // Unsigned negation is defined even for -2^31, which gives 0x80000000.
    return v < 0 ? 0u - UI32(v) : UI32(v);
}
} // namespace

UI32 CountSignedBits(SI32 a, SI32 b, SI32 c, SI32 d) {
    UI32 m = Magnitude(a);
    for (SI32 v : {b, c, d}) {
        if (Magnitude(v) > m) {
            m = Magnitude(v);
        }
    }
    // Every 32-bit signed value fits 32 bits, -2^31 included.
    UI32 bits = CountBits(m, true);
    return bits > 32 ? 32 : bits;
}

bool FitsSignedField(SI32 value, UI32 bits) {
    // The limit is 64-bit because 2^31, needed for 32 bits, overflows SI32.
    const SI64 limit = SI64(1) << (bits - 1);
    return SI64(value) >= -limit && SI64(value) < limit;
}

UI32 CountUB5FieldBits(SwfBitWriter& out, SI32 a, SI32 b, SI32 c, SI32 d) {
    UI32 bits = CountSignedBits(a, b, c, d);
    if (bits > kMaxUB5FieldBits) {
        // -2^30 still fits 31 bits, though its magnitude asks for 32.
        for (SI32 v : {a, b, c, d}) {
            if (!FitsSignedField(v, kMaxUB5FieldBits)) {
                out.Refuse();
            }
        }
        return kMaxUB5FieldBits;
    }
    return bits;
}
