/*
 * Checks how numbered texts are loaded from the main bundle, through two classes that treat a
 * missing entry differently. CFStringHolder reports failure and becomes empty, while
 * WideTextBuffer succeeds and shows the number itself as text. The main bundle is global state, so
 * tests that set its path reset it at the end.
 */
#include "foundation/CFStringUtils.h"
#include "foundation/WideTextBuffer.h"

#include "tests/foundation/TestBundle.h"

#include <gtest/gtest.h>

TEST(LocalizedString, HolderFailsForAMissingEntry) {
    TestBundle bundle({{"10000", "Error"}, {"-3", "Negative"}, {"42", "042"}});
    CFStringHolder holder;
    ASSERT_TRUE(holder.LoadLocalized(10000));
    EXPECT_EQ(holder.ToWide(), L"Error");
    ASSERT_TRUE(holder.LoadLocalized(-3));
    EXPECT_EQ(holder.ToWide(), L"Negative");
    // The holder still has the text of the previous load; a failed load must clear it.
    EXPECT_FALSE(holder.LoadLocalized(10018));
    EXPECT_TRUE(holder.IsEmpty());
    // An entry that reads as its own number cannot be told from a missing one.
    EXPECT_FALSE(holder.LoadLocalized(42));
}

TEST(LocalizedString, BufferFallsBackToTheNumber) {
    TestBundle bundle({{"10001", "Invalid Input"}, {"300", "\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80"}});
    struct Case {
        int number;
        const wchar_t* text;
    } cases[] = {
        {10001, L"Invalid Input"},
        {300, L"\u00C9t\u00E9 \U0001F600"},
        {10018, L"10018"},
        {-7, L"-7"},
        {0, L"0"},
    };
    for (const Case& c : cases) {
        // Loading into an existing buffer and constructing one from the number have to give the
        // same text, including the fallback for negative numbers and zero.
        WideTextBuffer buffer;
        ASSERT_TRUE(buffer.LoadLocalized(c.number)) << c.number;
        EXPECT_STREQ(buffer.Get(), c.text) << c.number;
        WideTextBuffer constructed(c.number);
        EXPECT_STREQ(constructed.Get(), c.text) << c.number;
    }
}

TEST(LocalizedString, WithoutABundleTheNumberIsTheText) {
    CFBundleSetMainBundlePath("/nonexistent/None.app");
    WideTextBuffer buffer(10000);
    EXPECT_STREQ(buffer.Get(), L"10000");
    CFStringHolder holder;
    EXPECT_FALSE(holder.LoadLocalized(10000));
    CFBundleSetMainBundlePath(nullptr);
}

TEST(LocalizedString, TheBuiltBundleHasTheButtonTexts) {
    // Uses the bundle made by the build rather than entries written by the test, so it checks the
    // texts that are really supplied.
    CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
    for (auto [number, text] : {std::pair{10018, L"OK"}, {10019, L"Cancel"}, {10000, L"Error"}}) {
        CFStringHolder holder;
        ASSERT_TRUE(holder.LoadLocalized(number)) << number;
        EXPECT_EQ(holder.ToWide(), text);
    }
    CFBundleSetMainBundlePath(nullptr);
}
