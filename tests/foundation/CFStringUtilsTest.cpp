/*
 * Checks text conversion between wide strings, CFString, Mac Roman, UTF-8 and Pascal strings, then
 * integer and time formatting, and finally a growable wide buffer. Inputs are mostly chosen at the
 * edges: null, empty, unpaired surrogates, characters beyond U+FFFF and length limits. The tests
 * share no state, and those that create a raw CFStringRef release it themselves. Wide text is
 * treated as one UTF-32 value per wchar_t, so lengths differ from CFString's UTF-16 counts.
 */
#include "foundation/CFStringUtils.h"
#include "foundation/WideTextBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CFStringHolder, WideTextBecomesUtf16AndBack) {
    struct Case {
        const wchar_t* wide;
        // Counts UTF-16 units, not wide characters: a, U+1F600, b is three wide characters but
        // four units, because the middle one needs a surrogate pair.
        CFIndex utf16Length;
    } cases[] = {
        {L"", 0},
        {L"plain", 5},
        {L"caf\u00E9", 4},
        {L"\u041F\u0440\u0438\u0432\u0435\u0442", 6},
        {L"a\U0001F600b", 4},
        {L"\U0010FFFF", 2},
    };
    for (const Case& c : cases) {
        CFStringHolder holder(c.wide);
        // Holds for L"" too: a holder is empty when it has no string, not when its string has
        // length zero.
        ASSERT_FALSE(holder.IsEmpty());
        EXPECT_EQ(holder.GetLength(), c.utf16Length);
        EXPECT_EQ(holder.ToWide(), WideString(c.wide));
    }
}

TEST(CFStringHolder, WideTextIsTheStringOfItsUtf32LittleEndianBytes) {
    for (const wchar_t* wide : {L"", L"plain", L"\u00E9\u0416", L"a\U0001F600b\U0010FFFF"}) {
        std::string bytes;
        for (const wchar_t* p = wide; *p; ++p) {
            const auto c = static_cast<UInt32>(*p);
            // Low byte first, whatever the host order: 0x1F600 becomes 00 F6 01 00.
            for (int k = 0; k < 4; ++k) {
                bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
            }
        }
        CFStringRef expected = CFStringCreateWithBytes(
            nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
            static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF32LE, false);
        CFStringRef made = CreateCFStringFromWide(wide);
        EXPECT_TRUE(CFEqual(expected, made)) << bytes.size();
        CFRelease(expected);
        CFRelease(made);
    }
}

TEST(CFStringHolder, NullOrInvalidTextHoldsNothing) {
    // The cast selects the wide constructor, since a holder can also be built from narrow text.
    CFStringHolder none(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.ToWide(), L"");
    EXPECT_EQ(none.ToNarrow(), "");
    EXPECT_EQ(none.CopyCharacters(), nullptr);
    Str255 p;
    EXPECT_FALSE(none.GetPascalString(p));
    // A lone surrogate is not a valid UTF-32 value, so the whole text is refused; the leading 'a'
    // is not kept.
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    CFStringHolder bad(surrogate);
    EXPECT_TRUE(bad.IsEmpty());
    EXPECT_FALSE(bad.Assign(surrogate));
}

TEST(CFStringHolder, NarrowTextIsMacRoman) {
    CFStringHolder holder("\x8A\xDB");
    EXPECT_EQ(holder.ToWide(), L"\u00E4\u20AC");
    EXPECT_EQ(holder.ToNarrow(kCFStringEncodingMacRoman), "\x8A\xDB");
    EXPECT_EQ(holder.ToNarrow(kCFStringEncodingUTF8), "\xC3\xA4\xE2\x82\xAC");
    CFStringHolder cyrillic(L"\u0416");
    // A character with no Mac Roman code makes the whole result empty instead of being replaced by
    // a substitute.
    EXPECT_EQ(cyrillic.ToNarrow(kCFStringEncodingMacRoman), "");
}

TEST(CFStringHolder, PascalStringMustFitAndConvert) {
    Str255 p;
    CFStringHolder shortText(L"\u00E9t\u00E9");
    ASSERT_TRUE(shortText.GetPascalString(p));
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(std::memcmp(p + 1, "\x8Et\x8E", 3), 0);
    // The length byte tops out at 255, so 256 characters are refused here, whereas WideToPascal
    // cuts long text short.
    CFStringHolder fits(WideString(255, L'x'));
    ASSERT_TRUE(fits.GetPascalString(p));
    EXPECT_EQ(p[0], 255);
    CFStringHolder tooLong(WideString(256, L'x'));
    EXPECT_FALSE(tooLong.GetPascalString(p));
    CFStringHolder cyrillic(L"\u0416");
    EXPECT_FALSE(cyrillic.GetPascalString(p));
}

TEST(CFStringHolder, CopyCharactersIsTerminated) {
    CFStringHolder holder(L"a\U0001F600");
    auto units = holder.CopyCharacters();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0], 'a');
    // 0x1F600 - 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten bits 0xDE00.
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    EXPECT_EQ(units[3], 0);
}

TEST(CFStringHolder, AssignReplacesAndReleaseEmpties) {
    CFStringHolder holder(L"old");
    ASSERT_TRUE(holder.Assign(L"new text"));
    EXPECT_EQ(holder.ToWide(), L"new text");
    // A failed Assign still drops the previous string, so callers can't count on the old text
    // surviving.
    EXPECT_FALSE(holder.Assign(nullptr));
    EXPECT_TRUE(holder.IsEmpty());
    holder.Assign(L"x");
    holder.Release();
    EXPECT_TRUE(holder.IsEmpty());
}

TEST(CFStringConversions, CFStringToWideHonoursMax) {
    CFStringRef s = CreateCFStringFromWide(L"ab\U0001F600cd");
    wchar_t out[8];
    // The filler shows how far a conversion writes.
    wmemset(out, L'#', 8);
    // The limit counts wide characters and excludes the terminator: 3 keeps a, b and the whole
    // emoji, puts the null in out[3] and leaves out[4] alone. An array of 8 therefore allows at
    // most 7.
    ASSERT_TRUE(CFStringToWide(s, out, 3));
    EXPECT_EQ(WideString(out), L"ab\U0001F600");
    EXPECT_EQ(out[4], L'#');
    ASSERT_TRUE(CFStringToWide(s, out, 7));
    EXPECT_EQ(WideString(out), L"ab\U0001F600cd");
    EXPECT_FALSE(CFStringToWide(nullptr, out, 7));
    CFRelease(s);
}

TEST(CFStringConversions, NarrowAndUtf8) {
    EXPECT_EQ(NarrowToWide("\x8E"), L"\u00E9");
    EXPECT_EQ(WideToNarrow(L"\u00E9"), "\x8E");
    EXPECT_EQ(WideToNarrow(L"\u0416"), "");
    EXPECT_EQ(WideToUtf8(L"\u00E9\u0416\U0001F600"), "\xC3\xA9\xD0\x96\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xC3\xA9\xD0\x96\xF0\x9F\x98\x80"), L"\u00E9\u0416\U0001F600");
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf8(bad), "");
    // 0xC3 starts a two-byte sequence that never finishes, which yields an empty result.
    EXPECT_EQ(Utf8ToWide("\xC3"), L"");
}

TEST(PascalStrings, WidenedAndNarrowedByteByByte) {
    const unsigned char p[] = {3, 0x8A, 'b', 0xFF};
    const WideString w = PascalToWide(p);
    ASSERT_EQ(w.size(), 3u);
    // Pascal bytes are widened by value with no Mac Roman decoding, so 0x8A stays 0x8A, and bytes
    // above 0x7F must not be sign-extended.
    EXPECT_EQ(static_cast<unsigned>(w[0]), 0x8Au);
    EXPECT_EQ(static_cast<unsigned>(w[2]), 0xFFu);
    Str255 out;
    // Narrowing keeps just the low byte: 0x0141 becomes 0x41.
    WideToPascal(L"\u0141z", out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0x41);
    EXPECT_EQ(out[2], 'z');
    WideToPascal(WideString(300, L'q').c_str(), out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[255], 'q');
    WideToPascal(nullptr, out);
    EXPECT_EQ(out[0], 0);
}

TEST(Formatting, ParseAndFormatIntegers) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"42", 42},
        {L"  -17x", -17},
        {L"", 0},
        {L"abc", 0},
        {L"99999999999", 2147483647},
        {L"-99999999999", -2147483647 - 1},
        {L"0x10", 0},
    };
    for (const Case& c : cases) {
        // A nonzero start value proves that the output is written even when no digits are found.
        int out = 12345;
        EXPECT_EQ(ParseInt(c.text, &out), c.value) << c.text;
        EXPECT_EQ(out, c.value);
    }
    EXPECT_EQ(ParseInt(nullptr, nullptr), 0);
    EXPECT_EQ(FormatInt(-12), L"-12");
    EXPECT_EQ(FormatInt(10018), L"10018");
}

TEST(Formatting, FormatMilliseconds) {
    // Hundredths are truncated, not rounded, and minutes never roll into hours: 4294967295 ms is
    // 71582 minutes plus 47295 ms, shown as 47.29.
    struct Case {
        UInt32 ms;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00.00"},        {5, L"00:00.00"},
        {999, L"00:00.99"},      {1000, L"00:01.00"},
        {59999, L"00:59.99"},    {60000, L"01:00.00"},
        {61234, L"01:01.23"},    {5999999, L"99:59.99"},
        {6000000, L"100:00.00"}, {4294967295u, L"71582:47.29"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMilliseconds(c.ms), c.text) << c.ms;
    }
}

TEST(WideTextBuffer, StartsEmptyWithRoomForTerminator) {
    WideTextBuffer b;
    EXPECT_EQ(b.Capacity(), 1u);
    EXPECT_STREQ(b.Get(), L"");
    EXPECT_EQ(b.GetLength(), 0);
}

TEST(WideTextBuffer, ReserveOnlyGrows) {
    WideTextBuffer b;
    ASSERT_TRUE(b.Assign(L"hello"));
    // Capacity includes the terminator, hence 5 + 1.
    EXPECT_EQ(b.Capacity(), 6u);
    b.Reserve(3);
    EXPECT_STREQ(b.Get(), L"hello");
    // Growing discards the text, while a request that already fits leaves it intact, so reserve
    // before filling.
    b.Reserve(20);
    EXPECT_EQ(b.Capacity(), 20u);
    EXPECT_STREQ(b.Get(), L"");
    b.Reserve(0);
    EXPECT_EQ(b.Capacity(), 20u);
}

TEST(WideTextBuffer, AssignAndConvert) {
    WideTextBuffer b;
    EXPECT_FALSE(b.Assign(nullptr));
    ASSERT_TRUE(b.Assign(L"  -35"));
    EXPECT_EQ(b.ToInt(), -35);
    ASSERT_TRUE(b.Assign(L"2.5e1"));
    EXPECT_DOUBLE_EQ(b.ToDouble(), 25.0);
    // The source lies inside the buffer's own storage, so Assign must not free or overwrite it
    // before the copy is made.
    ASSERT_TRUE(b.Assign(b.Get() + 2));
    EXPECT_STREQ(b.Get(), L"5e1");
    CFStringRef s = CreateCFStringFromWide(L"x\U0001F600");
    ASSERT_TRUE(b.AssignCFString(s));
    EXPECT_STREQ(b.Get(), L"x\U0001F600");
    CFRelease(s);
    EXPECT_FALSE(b.AssignCFString(nullptr));
    b.Free();
    // Get still returns a readable empty string after Free, not null.
    EXPECT_STREQ(b.Get(), L"");
}
