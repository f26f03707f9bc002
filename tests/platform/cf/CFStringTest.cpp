/*
 * Exercises string creation, conversion between encodings, comparison, copying, appending and the
 * handling of null arguments. Strings are mostly built from UTF-8 and read back as UTF-16 units,
 * because lengths, indexes and ranges count those units and not characters or bytes. A small owner
 * type releases created strings at the end of a scope, while CFSTR constants are used without one.
 * Tables of cases drive the encoding and comparison tests.
 */
#include "platform/cf/CFString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns a reference for the length of a test.
struct Ref {
    // May be null, as after a refused creation; the destructor then does nothing. Copying is
    // disabled because two owners of one reference would release it twice.
    CFStringRef s;
    explicit Ref(CFStringRef string) : s(string) {}
    ~Ref() {
        if (s) {
            CFRelease(s);
        }
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

CFStringRef Utf8(const char* text) {
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// The length in units sizes the buffer first, so the whole string fits. A character beyond the
// basic plane takes two places in the result.
std::u16string Units(CFStringRef s) {
    std::u16string units(CFStringGetLength(s), u'\0');
    CFStringGetCharacters(s, CFRangeMake(0, units.size()),
                          reinterpret_cast<UniChar*>(units.data()));
    return units;
}

} // namespace

TEST(CFString, CreateWithCharactersKeepsUnits) {
    // Four units but three characters: 0xD83D and 0xDE00 together are U+1F600. The length must be
    // 4, and index 3 must reach 0xE9.
    const UniChar units[] = {'h', 0xD83D, 0xDE00, 0xE9};
    Ref s(CFStringCreateWithCharacters(nullptr, units, 4));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(CFGetTypeID(s.s), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetLength(s.s), 4);
    EXPECT_EQ(Units(s.s), std::u16string(u"h\xD83D\xDE00\u00E9"));
    EXPECT_EQ(CFStringGetCharacterAtIndex(s.s, 3), 0xE9);
}

TEST(CFString, CreateWithBytesInEachEncoding) {
    // The bytes are held in a std::string with an explicit length where they contain zeros, which
    // would otherwise end the literal early. In the UTF-32 case the eight bytes are U+0416 and
    // U+1F600, and the second becomes a surrogate pair, giving three units.
    struct Case {
        std::string bytes;
        CFStringEncoding encoding;
        std::u16string expected;
    } cases[] = {
        {"caf\x8E", kCFStringEncodingMacRoman, u"caf\u00E9"},
        {"caf\xC3\xA9", kCFStringEncodingUTF8, u"caf\u00E9"},
        {std::string("\x16\x04\x00\x00\x00\xF6\x01\x00", 8), kCFStringEncodingUTF32LE,
         u"\u0416\xD83D\xDE00"},
        {std::string("\x00\x41", 2), kCFStringEncodingUTF16BE, u"A"},
        {"", kCFStringEncodingUTF8, u""},
    };
    for (const Case& c : cases) {
        Ref s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                      c.bytes.size(), c.encoding, false));
        ASSERT_NE(s.s, nullptr) << c.bytes;
        EXPECT_EQ(Units(s.s), c.expected) << c.bytes;
    }
}

TEST(CFString, CreateWithBytesRefusesInvalidInput) {
    // The bytes are 0xD800 in little-endian order, half of a surrogate pair, which is no valid
    // character in UTF-32.
    const std::string surrogate("\x00\xD8\x00\x00", 4);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(surrogate.data()), 4,
                                      kCFStringEncodingUTF32LE, false),
              nullptr);
    // 0xC3 opens a two-byte sequence that never gets its second byte.
    const std::string badUtf8("a\xC3");
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(badUtf8.data()), 2,
                                      kCFStringEncodingUTF8, false),
              nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, GetCStringConvertsOrRefuses) {
    Ref s(Utf8("caf\xC3\xA9"));
    char buffer[16];
    ASSERT_TRUE(CFStringGetCString(s.s, buffer, sizeof buffer, kCFStringEncodingMacRoman));
    EXPECT_EQ(std::string(buffer), "caf\x8E");
    ASSERT_TRUE(CFStringGetCString(s.s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(buffer), "caf\xC3\xA9");
    // Five bytes of UTF-8 and a terminator do not fit in five.
    EXPECT_FALSE(CFStringGetCString(s.s, buffer, 5, kCFStringEncodingUTF8));
    // A refused conversion leaves an empty string, not the start of the text or the result of the
    // previous call.
    EXPECT_EQ(buffer[0], '\0');
    // U+0416 is a Cyrillic letter with no place in MacRoman, so the conversion fails instead of
    // replacing it.
    Ref cyrillic(Utf8("\xD0\x96"));
    EXPECT_FALSE(CFStringGetCString(cyrillic.s, buffer, sizeof buffer, kCFStringEncodingMacRoman));
    EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8));
}

TEST(CFString, GetBytesMeasuresConvertsAndReplaces) {
    // The literal is split because a hex escape takes in all hex digits that follow, and "\x96b"
    // would be read as one escape.
    Ref s(Utf8("a\xD0\x96"
               "b"));
    CFIndex used = -1;
    // The return value counts the UTF-16 units converted, while used counts the bytes. Without a
    // buffer the call only measures: three units need 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(CFStringGetBytes(s.s, CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                               &used),
              3);
    EXPECT_EQ(used, 4);
    UInt8 buffer[8] = {};
    // Without a loss byte, conversion stops at the first character MacRoman lacks, so only "a" is
    // converted. With '?' as the loss byte the same range goes through whole as "a?b".
    EXPECT_EQ(CFStringGetBytes(s.s, CFRangeMake(0, 3), kCFStringEncodingMacRoman, 0, false, buffer,
                               8, &used),
              1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(CFStringGetBytes(s.s, CFRangeMake(0, 3), kCFStringEncodingMacRoman, '?', false,
                               buffer, 8, &used),
              3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), used), "a?b");
    // The range ends at 2 + 5 = 7, beyond the length of 3, and nothing is converted.
    EXPECT_EQ(
        CFStringGetBytes(s.s, CFRangeMake(2, 5), kCFStringEncodingUTF8, 0, false, buffer, 8, &used),
        0);
    // Two units become one four-byte UTF-32 character, so the two counts differ in the other
    // direction here.
    Ref pair(Utf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(CFStringGetBytes(pair.s, CFRangeMake(0, 2), kCFStringEncodingUTF32LE, 0, false,
                               buffer, 8, &used),
              2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), used),
              std::string("\x00\xF6\x01\x00", 4));
}

TEST(CFString, CompareOptions) {
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags options;
        CFComparisonResult expected;
    } cases[] = {
        {"abc", "abc", 0, kCFCompareEqualTo},
        {"abc", "abd", 0, kCFCompareLessThan},
        {"ab", "abc", 0, kCFCompareLessThan},
        {"B", "a", 0, kCFCompareLessThan},
        {"B", "a", kCFCompareCaseInsensitive, kCFCompareGreaterThan},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"\xD0\x96", "\xD0\xB6", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"file9", "file10", 0, kCFCompareGreaterThan},
        {"file9", "file10", kCFCompareNumerically, kCFCompareLessThan},
        {"10018", "10018", kCFCompareNumerically, kCFCompareEqualTo},
        {"007", "7", kCFCompareNumerically, kCFCompareEqualTo},
        {"a2b", "a2c", kCFCompareNumerically, kCFCompareLessThan},
        // Beyond the basic plane sorts after every BMP character, as code points do.
        {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", 0, kCFCompareGreaterThan},
    };
    // Each pair is compared both ways, and the second result must be the first negated; this works
    // because the three results are -1, 0 and 1. In the last case the first unit of U+1F600 is
    // 0xD83D, below 0xFFFD, so comparing plain units would give the wrong order. With numeric
    // comparison, "file9" sorts before "file10" because 9 is less than 10.
    for (const Case& c : cases) {
        Ref a(Utf8(c.a)), b(Utf8(c.b));
        EXPECT_EQ(CFStringCompare(a.s, b.s, c.options), c.expected)
            << c.a << " vs " << c.b << " options " << c.options;
        EXPECT_EQ(CFStringCompare(b.s, a.s, c.options), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CFString, CopyIsEqualAndIndependent) {
    Ref s(Utf8("text"));
    Ref copy(CFStringCreateCopy(nullptr, s.s));
    ASSERT_NE(copy.s, nullptr);
    EXPECT_TRUE(CFEqual(s.s, copy.s));
    EXPECT_EQ(CFHash(s.s), CFHash(copy.s));
    // The count stays at 1, so the copy holds no reference to its source.
    EXPECT_EQ(CFGetRetainCount(s.s), 1);
    Ref other(Utf8("texT"));
    EXPECT_FALSE(CFEqual(s.s, other.s));
}

TEST(CFString, MutableStringsAppend) {
    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    Ref owner(m);
    Ref tail(Utf8("\xC3\xA9"));
    CFStringAppendCString(m, "ab", kCFStringEncodingUTF8);
    CFStringAppend(m, tail.s);
    // Appending a string to itself must use its content as it was before the call: three units
    // become six, and the "z" makes seven.
    CFStringAppend(m, m);
    const UniChar z[] = {'z'};
    CFStringAppendCharacters(m, z, 1);
    EXPECT_EQ(Units(m), std::u16string(u"ab\u00E9ab\u00E9z"));
    Ref sub(CFStringCreateWithSubstring(nullptr, m, CFRangeMake(1, 2)));
    EXPECT_EQ(Units(sub.s), u"b\u00E9");
    // The range would end at 6 + 2 = 8, past the seven units, so no string is made. It is not cut
    // to fit.
    EXPECT_EQ(CFStringCreateWithSubstring(nullptr, m, CFRangeMake(6, 2)), nullptr);
}

TEST(CFString, ConstantStringsAreSharedAndLiveForever) {
    CFStringRef a = CFSTR("Localizable");
    CFStringRef b = CFSTR("Localizable");
    EXPECT_EQ(a, b);
    // These releases match no retain. An ordinary string would be gone afterwards, but a constant
    // must still be readable through b.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(CFStringGetLength(b), 11);
    EXPECT_TRUE(CFStringHasPrefix(b, CFSTR("Local")));
    EXPECT_TRUE(CFStringHasSuffix(b, CFSTR("able")));
    // The suffix asked for is longer than the string itself.
    EXPECT_FALSE(CFStringHasSuffix(CFSTR("ble"), b));
}

TEST(CFString, NullAndWrongTypeAreHarmless) {
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    UniChar buffer[2] = {7, 7};
    CFStringGetCharacters(nullptr, CFRangeMake(0, 1), buffer);
    // The preset 7 must survive, as a null string writes nothing to the buffer.
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(CFStringCompare(nullptr, nullptr, 0), kCFCompareEqualTo);
    // Null sorts before a string and equals another null.
    EXPECT_EQ(CFStringCompare(nullptr, CFSTR("a"), 0), kCFCompareLessThan);
}
