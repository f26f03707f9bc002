// Font families over fontconfig, checked against what fc-match and fc-list report.
#include "platform/fonts/Fonts.h"

#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The exit status is read and dropped, so a failed command shows only in its output. The callers
// guard against that by refusing an empty name or by requiring that at least one family was
// checked.
std::string Command(const char* command) {
    int status = 0;
    return plist_oracle::Run(command, &status);
}

std::string Name(FMFontFamily family) {
    Str255 name = {0};
    if (FMGetFontFamilyName(family, name) != noErr) {
        return "<none>";
    }
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// The text may be at most 255 bytes long: the length has to fit in one byte, and Str255 has room
// for no more after it.
void Pascal(const std::string& text, Str255 out) {
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

TEST(Fonts, SystemFontIsFontconfigsSansSerif) {
    std::string expected = Command("fc-match -f '%{family[0]}' sans-serif");
    ASSERT_FALSE(expected.empty()) << "fontconfig finds no font";
    SInt16 system = GetSysFont();
    ASSERT_NE(system, 0);
    EXPECT_EQ(Name(system), expected);
    Str255 viaGetFontName = {0};
    GetFontName(system, viaGetFontName);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(viaGetFontName + 1), viaGetFontName[0]),
              expected);
    TextEncoding encoding = 0;
    EXPECT_EQ(FMGetFontFamilyTextEncoding(system, &encoding), noErr);
}

TEST(Fonts, EveryListedFamilyHasANumberThatNamesItBack) {
    std::string listed = Command("fc-list -f '%{family[0]}\\n'");
    size_t start = 0;
    int checked = 0;
    while (start < listed.size()) {
        size_t end = listed.find('\n', start);
        std::string family = listed.substr(start, end - start);
        // When the last line has no newline, end is npos: substr stops at the end of the text by
        // itself, and start is set to the size so that the loop ends.
        start = end == std::string::npos ? listed.size() : end + 1;
        if (family.empty() || family.size() > 255) {
            continue;
        }
        Str255 name;
        Pascal(family, name);
        SInt16 number = 0;
        GetFNum(name, &number);
        EXPECT_NE(number, 0) << family;
        EXPECT_EQ(FMGetFontFamilyFromName(name), number) << family;
        EXPECT_EQ(Name(number), family);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(Fonts, NamesMatchWithoutRegardToCaseAndUnknownOnesGiveZero) {
    std::string system = Name(GetSysFont());
    std::string upper = system;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    Str255 name;
    Pascal(upper, name);
    EXPECT_EQ(FMGetFontFamilyFromName(name), GetSysFont());
    for (const char* unknown : {"No Such Family 12345", ""}) {
        Pascal(unknown, name);
        // Starts at a value other than 0, so that the 0 expected below can only come from GetFNum
        // writing it.
        SInt16 number = 7;
        GetFNum(name, &number);
        EXPECT_EQ(number, 0) << unknown;
        EXPECT_EQ(FMGetFontFamilyFromName(name), 0) << unknown;
    }
    // The length byte starts at 5 to show that a refused lookup still clears the name.
    Str255 out = {5, 'x'};
    EXPECT_EQ(FMGetFontFamilyName(0, out), kFMInvalidFontFamilyErr);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(FMGetFontFamilyName(32000, out), kFMInvalidFontFamilyErr);
}

} // namespace
