/*
 * Pins down the exact bytes that the bit writer and the tag header helpers produce. Bits gather
 * from the top of a pending byte, and a byte-wide write first completes that byte with zero bits,
 * so the tests mix both kinds of write and compare the buffer as hex text. Later cases cover wide
 * strings, record headers and the width in bits that a value needs.
 */
#include "swf/SwfBitWriter.h"
#include "swf/SwfPlacement.h"
#include "tests/swf/SwfTestSupport.h"

#include <clocale>

namespace {

TEST(SwfBitWriter, BitsThenByteCompleteThePendingByte) {
    SwfBitWriter w(5);
    // 5 in three bits is 101, and the byte write fills it up to 1010 0000, so A0 comes before AA.
    w.WriteBits(5, 3);
    w.WriteUI8(0xAA);
    EXPECT_EQ(w.GetByteCount(), 2u);
    EXPECT_EQ(Hex(w.GetBuffer()), "A0 AA");
}

TEST(SwfBitWriter, FullPendingByteIsCountedOnlyWhenPushed) {
    SwfBitWriter w(5);
    w.WriteBits(0xFF, 8);
    EXPECT_EQ(w.GetByteCount(), 0u);
    w.Flush();
    EXPECT_EQ(w.GetByteCount(), 1u);
    EXPECT_EQ(Hex(w.GetBuffer()), "FF");
}

TEST(SwfBitWriter, NineSingleBitsSpillIntoASecondByte) {
    SwfBitWriter w(5);
    for (int i = 0; i < 9; ++i) {
        w.WriteBits(1, 1);
    }
    w.Flush();
    EXPECT_EQ(Hex(w.GetBuffer()), "FF 80");
}

TEST(SwfBitWriter, FlushWithoutPendingBitsAddsNothing) {
    SwfBitWriter w(5);
    w.Flush();
    w.WriteUI8(1);
    w.Flush();
    EXPECT_EQ(Hex(w.GetBuffer()), "01");
    EXPECT_EQ(w.GetByteCount(), 1u);
}

TEST(SwfBitWriter, ZeroBitsWriteNothing) {
    SwfBitWriter w(5);
    w.WriteBits(0xFFFFFFFF, 0);
    EXPECT_EQ(Hex(w.GetBuffer()), "");
}

TEST(SwfBitWriter, WideFieldsKeepTheirHighBits) {
    SwfBitWriter w(5);
    w.WriteBits(0x80000001, 32);
    w.WriteBits(UI32(-3), 4); // two's complement of -3 in 4 bits: 1101
    // No Flush comes before this: GetBuffer must itself deliver the four pending bits, padded from
    // 1101 to D0.
    EXPECT_EQ(Hex(w.GetBuffer()), "80 00 00 01 D0");
}

TEST(SwfBitWriter, IntegersAreLittleEndian) {
    SwfBitWriter w(5);
    w.WriteUI16(0x1234);
    w.WriteUI32(258);
    w.WriteSI16(-2);
    EXPECT_EQ(Hex(w.GetBuffer()), "34 12 02 01 00 00 FE FF");
    EXPECT_EQ(w.GetByteCount(), 8u);
}

TEST(SwfBitWriter, ResetForgetsBytesAndPendingBits) {
    SwfBitWriter w(5);
    w.WriteUI32(7);
    w.WriteBits(1, 1);
    w.Reset();
    EXPECT_EQ(w.GetByteCount(), 0u);
    w.WriteUI8(9);
    EXPECT_EQ(Hex(w.GetBuffer()), "09");
}

TEST(SwfBitWriter, ReserveGrowsCapacityOnly) {
    SwfBitWriter w(5);
    w.Reserve(1000);
    EXPECT_GE(w.GetCapacity(), 1000u);
    EXPECT_EQ(w.GetByteCount(), 0u);
    UI32 capacity = w.GetCapacity();
    w.Reserve(10);
    EXPECT_EQ(w.GetCapacity(), capacity);
}

TEST(SwfBitWriter, AppendFlushesBothWritersAndCounts) {
    SwfBitWriter inner(4);
    inner.WriteBits(1, 1);
    SwfBitWriter outer(5);
    outer.WriteBits(3, 2);
    // The result counts only the inner writer's bytes. The outer 11 flushes to C0 and the inner 1
    // to 80.
    EXPECT_EQ(outer.Append(inner), 1u);
    EXPECT_EQ(Hex(outer.GetBuffer()), "C0 80");
    EXPECT_EQ(outer.GetByteCount(), 2u);
    // Source and target are one buffer here, so the copy must take just the two bytes that were
    // there before it grew.
    EXPECT_EQ(outer.Append(outer), 2u);
    EXPECT_EQ(Hex(outer.GetBuffer()), "C0 80 C0 80");
}

TEST(SwfBitWriter, WriteObjectOfNoObjectWritesNothing) {
    SwfBitWriter w(5);
    EXPECT_EQ(w.WriteObject(nullptr), 0u);
    EXPECT_EQ(w.GetByteCount(), 0u);
}

TEST(SwfBitWriter, StringsHaveNoTerminator) {
    SwfBitWriter w(5);
    w.WriteString("ab");
    EXPECT_EQ(Hex(w.GetBuffer()), "61 62");
}

struct WideCase {
    const wchar_t* text;
    const char* bytes;
};

class WideStringBytes : public ::testing::TestWithParam<WideCase> {};

// The text is written as UTF-8 whatever the process locale, measured exactly: a character of
// three or four bytes must neither be cut nor overflow anything.
TEST_P(WideStringBytes, AreUtf8InEveryLocale) {
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        SwfBitWriter w(5);
        w.WriteWideString(GetParam().text);
        EXPECT_EQ(Hex(w.GetBuffer()), GetParam().bytes) << locale;
    }
    // The locale belongs to the whole process, so it goes back to the startup value for the tests
    // that follow.
    std::setlocale(LC_ALL, "C");
}

// Characters take from one to four bytes: three euro signs make nine, so room reckoned by
// character count would fall short. A lone surrogate and a value past U+10FFFF each become U+FFFD,
// which is EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideStringBytes,
    ::testing::Values(WideCase{L"", ""}, WideCase{L"abc", "61 62 63"}, WideCase{L"\u00e9", "C3 A9"},
                      WideCase{L"\u20ac\u20ac\u20ac", "E2 82 AC E2 82 AC E2 82 AC"},
                      WideCase{L"\U0001F600", "F0 9F 98 80"},
                      WideCase{L"a\xD800z", "61 EF BF BD 7A"}, WideCase{L"\x110000", "EF BF BD"}));

TEST(SwfBitWriter, WideStringFlushesPendingBitsFirst) {
    SwfBitWriter w(5);
    w.WriteBits(1, 1);
    w.WriteWideString(L"");
    EXPECT_EQ(w.GetByteCount(), 1u);
    EXPECT_EQ(Hex(w.GetBuffer()), "80");
}

struct HeaderCase {
    UI32 code;
    UI32 length;
    bool forceLong;
    const char* bytes;
};

// Lets a case choose the tag code freely; only the header is written, so a length of 70000 needs
// no body.
class FixedCodeTag : public SwfTag {
public:
    explicit FixedCodeTag(UI32 code) : code_(code) {}
    UI32 GetTagCode() const override { return code_; }

private:
    UI32 code_;
};

class TagHeaderBytes : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TagHeaderBytes, MatchTheRecordHeaderForm) {
    const HeaderCase& c = GetParam();
    FixedCodeTag tag(c.code);
    SwfBitWriter w(5);
    w.WriteBits(1, 1); // pending bits are flushed before the header
    WriteTagHeader(tag, w, c.length, c.forceLong);
    EXPECT_EQ(Hex(w.GetBuffer()), std::string("80 ") + c.bytes);
    EXPECT_EQ(Hex(EncodeTagHeader(tag, c.length, c.forceLong)), c.bytes);
}

// The first word is code << 6 | length, low byte first: 2 << 6 | 62 is 0x00BE, written BE 00. From
// 63 on, or when forced, the six length bits are all ones and the true length follows in 32 bits:
// 70000 is 0x11170, written 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Headers, TagHeaderBytes,
                         ::testing::Values(HeaderCase{2, 62, false, "BE 00"},
                                           HeaderCase{2, 63, false, "BF 00 3F 00 00 00"},
                                           HeaderCase{1, 0, false, "40 00"},
                                           HeaderCase{20, 10, true, "3F 05 0A 00 00 00"},
                                           HeaderCase{21, 70000, false, "7F 05 70 11 01 00"}));

struct CountCase {
    UI32 value;
    bool isSigned;
    UI32 bits;
};

class CountBitsCases : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountBitsCases, GiveTheFieldWidth) {
    EXPECT_EQ(CountBits(GetParam().value, GetParam().isSigned), GetParam().bits);
}

// A signed field takes one more bit for the sign: 256 needs nine bits and gets 10, and a signed 0
// still takes 1 where an unsigned 0 takes none.
INSTANTIATE_TEST_SUITE_P(Values, CountBitsCases,
                         ::testing::Values(CountCase{0, false, 0}, CountCase{0, true, 1},
                                           CountCase{1, false, 1}, CountCase{255, false, 8},
                                           CountCase{256, true, 10}, CountCase{1310720, true, 22},
                                           CountCase{0xFFFFFFFF, false, 32}));

TEST(CountSignedBits, UsesTheLargestMagnitudeOfTheGroup) {
    EXPECT_EQ(CountSignedBits(-20, 40), 7u);
    EXPECT_EQ(CountSignedBits(0, 0, 0, 0), 1u);
    EXPECT_EQ(CountSignedBits(3, -4), 4u);
    // The magnitude 2^31 already fills 32 bits, and the result stays at 32 with no further sign
    // bit.
    EXPECT_EQ(CountSignedBits(-2147483647 - 1), 32u);
}

} // namespace
