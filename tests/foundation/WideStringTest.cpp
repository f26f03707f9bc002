/*
 * Pins down how WideString takes null text, text from its own buffer, embedded zeros and
 * characters beyond the basic plane.
 */
#include "foundation/WideString.h"

#include <gtest/gtest.h>

TEST(WideString, NullTextIsEmpty) {
    WideString s(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(s.empty());
    WideString t(L"abc");
    t.Assign(nullptr);
    EXPECT_TRUE(t.empty());
}

TEST(WideString, AssigningPartOfItselfIsSafe) {
    WideString s(L"/folder/file.png");
    // "/folder/" is 8 characters, so the source lies inside the buffer being replaced.
    s.Assign(s.c_str() + 8);
    EXPECT_EQ(s, L"file.png");
}

TEST(WideString, CopyStopsAtFirstZero) {
    // The explicit length keeps the zero inside the string.
    std::wstring withZero(L"ab\0cd", 5);
    WideString copy(withZero);
    EXPECT_EQ(copy, L"ab");
    EXPECT_EQ(WideString(std::wstring(withZero)), L"ab");
}

TEST(WideString, HoldsCharactersBeyondTheBasicPlane) {
    WideString s(L"\U0001F600x");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(s[0]), 0x1F600u);
}
