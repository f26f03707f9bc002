/*
 * Checks the character conversions of the text namespace and the packing of encoding numbers, from
 * single characters up to whole buffers. The Mac Roman table is compared with the output of ICU's
 * command-line converter, run as a child process over a temporary file, so that test needs a POSIX
 * system with uconv on the path. The other tests hold literal tables that put refused input beside
 * accepted input. Several preload the output variable, to see that a refusal leaves it alone.
 */
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string MakeTempDir() {
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable array.
    // The pointer it returns points into that array, and the std::string result copies the name
    // before the array goes away.
    char pattern[] = "/tmp/corvanel-text-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// ICU's converter for the Macintosh Roman code page, as an independent table.
std::vector<char32_t> DecodeWithUconv(const std::string& bytes) {
    const std::string dir = MakeTempDir();
    const std::string in = dir + "/in.bin";
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // flushed and the file is closed before uconv opens it.
    std::ofstream(in, std::ios::binary) << bytes;
    const std::string command = "uconv -f macintosh -t UTF-32BE '" + in + "'";
    std::vector<char32_t> result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        unsigned char unit[4];
        while (std::fread(unit, 1, 4, pipe) == 4) {
            // Each byte is widened before its shift, as an int could not hold a high byte of 0x80
            // or more moved up by 24. The bytes 00 00 20 AC give 0x20AC.
            result.push_back((char32_t(unit[0]) << 24) | (char32_t(unit[1]) << 16) |
                             (char32_t(unit[2]) << 8) | char32_t(unit[3]));
        }
        pclose(pipe);
    }
    // rmdir removes only an empty directory, so the input file has to go first.
    std::remove(in.c_str());
    rmdir(dir.c_str());
    return result;
}

} // namespace

TEST(MacRoman, AllBytesMatchIcu) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::vector<char32_t> expected = DecodeWithUconv(all);
    // If uconv does not run, the vector comes back empty. The test must stop here, because the
    // loop below indexes expected up to 255.
    ASSERT_EQ(expected.size(), 256u) << "uconv (icu-devtools) must be installed";
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text::MacRomanToUnicode(static_cast<UInt8>(b)), expected[b])
            << "byte 0x" << std::hex << b;
        UInt8 back = 0;
        // Going back from the character has to give the same byte, which also proves that no two
        // bytes share a character.
        ASSERT_TRUE(text::UnicodeToMacRoman(expected[b], &back)) << "byte 0x" << std::hex << b;
        EXPECT_EQ(back, b);
    }
}

TEST(MacRoman, CharactersOutsideTheCodePageAreRefused) {
    // An arbitrary marker: after five refusals it must still be there. U+00A4 is among the refused
    // because this table has the euro sign at 0xDB, as the first row of DecodeTextHandlesEachForm
    // shows.
    UInt8 byte = 0x55;
    for (char32_t c : {U'\u0416', U'\u01E5', U'\U0001F600', U'\u0100', U'\u00A4'}) {
        EXPECT_FALSE(text::UnicodeToMacRoman(c, &byte)) << std::hex << unsigned(c);
    }
    EXPECT_EQ(byte, 0x55);
}

TEST(Utf16, SurrogatePairsAreJoinedAndSplit) {
    std::u16string units;
    ASSERT_TRUE(text::AppendUtf16(U'\U0001F600', units));
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
    // 0x200, to 0xDC00.
    ASSERT_EQ(units, std::u16string(u"\xD83D\xDE00"));
    char32_t c = 0;
    EXPECT_EQ(text::DecodeUtf16(units.data(), units.size(), &c), 2u);
    EXPECT_EQ(c, U'\U0001F600');
    units.clear();
    ASSERT_TRUE(text::AppendUtf16(U'\U0010FFFF', units));
    EXPECT_EQ(units, std::u16string(u"\xDBFF\xDFFF"));
}

TEST(Utf16, InvalidCodePointsAreRefused) {
    std::u16string units;
    // The two ends of the surrogate range, the first value above U+10FFFF, and the largest 32-bit
    // value.
    for (char32_t c :
         {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        EXPECT_FALSE(text::AppendUtf16(c, units)) << std::hex << unsigned(c);
    }
    EXPECT_TRUE(units.empty());
    const char32_t bad[] = {U'a', char32_t(0xDC00)};
    // One bad unit refuses the whole conversion, although the 'a' before it is good.
    EXPECT_FALSE(text::Utf32ToUtf16(bad, 2, units));
}

TEST(Utf16, LoneSurrogatesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, and 'b' is
    // one.
    const std::u16string units = u"a\xD800"
                                 u"b\xDC00";
    EXPECT_EQ(text::Utf16ToUtf32(units.data(), units.size()), U"a\uFFFDb\uFFFD");
    // A high surrogate as the last unit has no partner to look at, so the decoder must stop at the
    // given size.
    const std::u16string highAtEnd = u"x\xD83D";
    EXPECT_EQ(text::Utf16ToUtf32(highAtEnd.data(), highAtEnd.size()), U"x\uFFFD");
}

TEST(Utf8, DecodesValidAndRefusesMalformedSequences) {
    struct Case {
        std::string bytes;
        // Bytes consumed by the first character. Zero means refused, and then the value is not
        // compared.
        std::size_t used;
        char32_t value;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, U'\u00E9'},
        {"\xE2\x82\xAC", 3, U'\u20AC'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xC0\xAF", 0, 0},         // overlong '/'
        {"\xE0\x80\xAF", 0, 0},     // overlong '/'
        {"\xED\xA0\x80", 0, 0},     // encoded surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // above U+10FFFF
        {"\xC3", 0, 0},             // truncated
        {"\x80", 0, 0},             // continuation without a lead
        {"\xE2\x28\xA1", 0, 0},     // bad continuation
    };
    for (const Case& c : cases) {
        char32_t value = 0;
        const std::size_t used = text::DecodeUtf8(reinterpret_cast<const UInt8*>(c.bytes.data()),
                                                  c.bytes.size(), &value);
        EXPECT_EQ(used, c.used) << c.bytes;
        if (c.used) {
            EXPECT_EQ(value, c.value) << c.bytes;
        }
    }
}

TEST(TextEncoding, EncodingNumbersPackBaseVariantAndFormat) {
    // The format sits above bit 26: 7 << 26 is 0x1C000000, and the base 0x100 fills the low bits.
    // Format 2 gives 0x08000000 in the same way.
    EXPECT_EQ(CreateTextEncoding(0x100, 0, 7), 0x1C000100u);
    EXPECT_EQ(CreateTextEncoding(0x103, 0, 2), 0x08000103u);
    EXPECT_EQ(GetTextEncodingBase(0x08000103u), 0x103u);
    EXPECT_EQ(GetTextEncodingFormat(0x08000103u), 2u);
}

TEST(TextEncoding, DecodeTextHandlesEachForm) {
    struct Case {
        TextEncoding encoding;
        // In the external rows a leading byte order mark picks the order and is dropped from the
        // text: FF FE makes "B\0" a 'B'. Without a mark, "\0C" is read high byte first.
        bool external;
        // Rows with zero bytes pass a length, as a string built from a bare literal would end at
        // the first zero.
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {kTextEncodingMacRoman, false, "\x8A\xDB", u"\u00E4\u20AC"},
        {kTextEncodingISOLatin1, false, "\xE4", u"\u00E4"},
        {CreateTextEncoding(0x100, 0, kUnicodeUTF8Format), false, "\xF0\x9F\x98\x80",
         u"\xD83D\xDE00"},
        {CreateTextEncoding(0x103, 0, kUnicodeUTF8Format), false, "ok", u"ok"},
        {CreateTextEncoding(0x100, 0, kUnicodeUTF32LEFormat), false,
         std::string("\x00\xF6\x01\x00", 4), u"\xD83D\xDE00"},
        {CreateTextEncoding(0x100, 0, kUnicodeUTF32BEFormat), false,
         std::string("\x00\x00\x04\x16", 4), u"\u0416"},
        {CreateTextEncoding(0x100, 0, kUnicodeUTF16LEFormat), false, std::string("A\0", 2), u"A"},
        {CreateTextEncoding(0x100, 0, kUnicode16BitFormat), true,
         std::string("\xFF\xFE"
                     "B\0",
                     4),
         u"B"},
        {CreateTextEncoding(0x100, 0, kUnicode16BitFormat), true, std::string("\0C", 2), u"C"},
        {CreateTextEncoding(0x100, 0, kUnicodeUTF32Format), true,
         std::string("\x00\x00\xFE\xFF\x00\x00\x00\x44", 8), u"D"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        ASSERT_TRUE(text::DecodeText(reinterpret_cast<const UInt8*>(c.bytes.data()), c.bytes.size(),
                                     c.encoding, c.external, out))
            << std::hex << c.encoding;
        EXPECT_EQ(out, c.expected) << std::hex << c.encoding;
    }
}

TEST(TextEncoding, DecodeTextRefusesBadInput) {
    const TextEncoding utf32le = CreateTextEncoding(0x100, 0, kUnicodeUTF32LEFormat);
    struct Case {
        TextEncoding encoding;
        std::string bytes;
    } cases[] = {
        {utf32le, std::string("\x00\xD8\x00\x00", 4)},              // surrogate
        {utf32le, std::string("\x00\x00\x11\x00", 4)},              // above U+10FFFF
        {utf32le, std::string("A\0\0", 3)},                         // partial unit
        {CreateTextEncoding(0x100, 0, kUnicodeUTF8Format), "\xFF"}, // malformed
        {kTextEncodingUS_ASCII, "\x80"},
        {0x0A01, "x"}, // an encoding this layer does not know
    };
    for (const Case& c : cases) {
        // A refused decode must leave the caller's text as it was, even when the fault comes late
        // in the input.
        std::u16string out = u"kept";
        EXPECT_FALSE(text::DecodeText(reinterpret_cast<const UInt8*>(c.bytes.data()),
                                      c.bytes.size(), c.encoding, false, out))
            << std::hex << c.encoding;
        EXPECT_EQ(out, u"kept");
    }
}

TEST(TextEncoding, EncodeTextStopsAtUnconvertibleOrFull) {
    const std::u16string units = u"ab\u0416c";
    std::string out;
    std::size_t used = 0;
    // With 0 as the substitute, U+0416 ends the run. The result counts the UTF-16 units taken,
    // here the two before it.
    EXPECT_EQ(text::EncodeText(units.data(), units.size(), kTextEncodingMacRoman, 0, false, 100,
                               out, &used),
              2u);
    EXPECT_EQ(out, "ab");
    // out still holds "ab" from the call above, so "ab?c" also shows that a call replaces the text
    // and does not append.
    EXPECT_EQ(text::EncodeText(units.data(), units.size(), kTextEncodingMacRoman, '?', false, 100,
                               out, &used),
              4u);
    EXPECT_EQ(out, "ab?c");
    const TextEncoding utf8 = CreateTextEncoding(0x100, 0, kUnicodeUTF8Format);
    // "ab" fills two of the three bytes allowed. U+0416 needs two more in UTF-8, so it is left out
    // whole and not cut.
    EXPECT_EQ(text::EncodeText(units.data(), units.size(), utf8, 0, false, 3, out, &used), 2u);
    EXPECT_EQ(used, 2u);
    const std::u16string pair = u"\xD83D\xDE00";
    EXPECT_EQ(text::EncodeText(pair.data(), 2, utf8, 0, false, 100, out, &used), 2u);
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
    const std::u16string lone = u"a\xD83D";
    // The lone high surrogate cannot be converted, so only the 'a' is taken.
    EXPECT_EQ(text::EncodeText(lone.data(), 2, utf8, 0, false, 100, out, &used), 1u);
}

TEST(CaseFold, FoldsBeyondAscii) {
    struct Case {
        // 'z' and '1' must come back unchanged, and U+10400 lies beyond 16 bits, so folding has to
        // work on whole code points.
        char32_t in, out;
    } cases[] = {
        {U'A', U'a'},           {U'z', U'z'},           {U'\u00C9', U'\u00E9'},
        {U'\u0416', U'\u0436'}, {U'\u0391', U'\u03B1'}, {U'\U00010400', U'\U00010428'},
        {U'1', U'1'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::FoldCase(c.in), c.out) << std::hex << unsigned(c.in);
    }
}
