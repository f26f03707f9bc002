// The font record: defaults from the system font, the 28-byte style record, and family lookup.
#include "foundation/FontRecord.h"

#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Asks fontconfig directly which family a generic name stands for, so the expected names follow
// the fonts installed on the machine instead of being fixed in the tests.
std::wstring FcMatch(const char* pattern) {
    int status = 0;
    std::string out =
        plist_oracle::Run(std::string("fc-match -f '%{family[0]}' '") + pattern + "'", &status);
    return std::wstring(out.begin(), out.end()); // family names here are ASCII
}

TEST(FontRecord, NewRecordIsTheSystemFontAtTwelvePointsPlain) {
    FontRecord font;
    EXPECT_EQ(std::wstring(font.GetName()), FcMatch("sans-serif"));
    EXPECT_NE(font.GetFamily(), 0);
    EXPECT_EQ(font.GetSize(), 12);
    EXPECT_EQ(font.GetFace(), 0);
    FontStyleRecord style;
    // Filling the record with a nonzero pattern first shows that GetStyle writes all seven words,
    // including the ones that are zero.
    std::memset(&style, 0xAB, sizeof style);
    font.GetStyle(&style);
    // Word 0 is the size and word 4 is the face.
    const SInt32 expected[7] = {12, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(style.words, expected, sizeof expected), 0);
}

TEST(FontRecord, UnknownFamilyChangesNothing) {
    FontRecord font;
    std::wstring before = font.GetName();
    SInt16 family = font.GetFamily();
    EXPECT_FALSE(font.SetFontName(L"No Such Family 12345"));
    EXPECT_FALSE(font.SetFontName(L""));
    EXPECT_FALSE(font.SetFontName(nullptr));
    EXPECT_EQ(font.GetName(), before);
    EXPECT_EQ(font.GetFamily(), family);
}

TEST(FontRecord, SetFontTakesSizeFaceAndFamily) {
    std::wstring mono = FcMatch("monospace");
    ASSERT_FALSE(mono.empty());
    FontRecord font;
    // 0x10001 masked to 16 bits is 1, which is the face expected below.
    FontStyleRecord style = {{18, 0, 0, 0, 0x10001, 0, 0}}; // only the low 16 bits are the face
    EXPECT_TRUE(font.SetFont(mono.c_str(), style));
    EXPECT_EQ(font.GetSize(), 18);
    EXPECT_EQ(font.GetFace(), 1);
    EXPECT_EQ(std::wstring(font.GetName()), mono);
    FontRecord other;
    EXPECT_TRUE(other.SetFontName(mono.c_str()));
    EXPECT_EQ(font.GetFamily(), other.GetFamily());

    // An unknown name keeps the new size and face with the old family.
    SInt16 family = font.GetFamily();
    FontStyleRecord bigger = {{24, 0, 0, 0, 2, 0, 0}};
    // SetFont reports success here although SetFontName returns false for the same name, so its
    // result does not tell whether the family was found.
    EXPECT_TRUE(font.SetFont(L"No Such Family 12345", bigger));
    EXPECT_EQ(font.GetSize(), 24);
    EXPECT_EQ(font.GetFace(), 2);
    EXPECT_EQ(font.GetFamily(), family);
    EXPECT_EQ(std::wstring(font.GetName()), mono);
}

TEST(FontRecord, SettingItsOwnNameAgainIsSafe) {
    FontRecord font;
    std::wstring before = font.GetName();
    // The argument comes from the record itself, so setting the name must not destroy the text it
    // is still reading.
    EXPECT_TRUE(font.SetFontName(font.GetName()));
    EXPECT_EQ(font.GetName(), before);
    FontStyleRecord style = {{9, 0, 0, 0, 4, 0, 0}};
    EXPECT_TRUE(font.SetFont(font.GetName(), style));
    EXPECT_EQ(font.GetName(), before);
    EXPECT_TRUE(font.SetSize(30));
    font.GetStyle(&style);
    EXPECT_EQ(style.words[0], 30);
    EXPECT_EQ(style.words[4], 4);
}

// The width of a text drawn in the record's port.
short WidthInPort(const FontRecord& font) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(font.GetPort());
    // The first byte is the Pascal length: 0x0C is 12, the number of characters in "measure this".
    const unsigned char text[] = "\x0Cmeasure this";
    short width = StringWidth(text);
    // The caller's port is put back, because the current port is shared state and the test
    // compares it before and after.
    SetPort(saved);
    return width;
}

TEST(FontRecord, ItsPortFollowsTheRecordAndTheCurrentPortIsKept) {
    FontRecord font;
    ASSERT_NE(font.GetPort(), nullptr);
    GrafPtr before = nullptr;
    GetPort(&before);
    short at12 = WidthInPort(font);
    EXPECT_TRUE(font.SetSize(24));
    GrafPtr after = nullptr;
    GetPort(&after);
    EXPECT_EQ(after, before) << "applying the font leaves the current port alone";
    short at24 = WidthInPort(font);
    EXPECT_GT(at12, 0);
    // Doubling the size should about double the width. The margin of 2 allows for rounding: a
    // width of 70 at 12 points accepts 138 to 142 at 24.
    EXPECT_GE(at24, at12 * 2 - 2);
    EXPECT_LE(at24, at12 * 2 + 2);
    font.ReleasePort();
    // Releasing clears the port, so later size changes have nothing to apply to and update the
    // stored values alone.
    EXPECT_EQ(font.GetPort(), nullptr);
    EXPECT_TRUE(font.SetSize(12)) << "without a port the record still keeps its values";
    EXPECT_EQ(font.GetSize(), 12);
}

} // namespace
