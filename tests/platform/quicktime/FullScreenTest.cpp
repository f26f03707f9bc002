#include <gtest/gtest.h>

#include "platform/quicktime/FullScreen.h"

namespace {

TEST(FullScreen, BeginGivesAStateAndNoWindowEndReleasesIt) {
    Ptr state = nullptr;
    WindowRef window = reinterpret_cast<WindowRef>(1);
    short width = 0, height = 0; // 0: no size change asked for, so they stay 0
    ASSERT_EQ(
        BeginFullScreen(&state, nullptr, &width, &height, &window, nullptr, fullScreenAllowEvents),
        noErr);
    EXPECT_NE(state, nullptr);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(EndFullScreen(state, 0), noErr); // the state is released (leak check)
    EXPECT_EQ(EndFullScreen(nullptr, 0), paramErr);
    EXPECT_EQ(BeginFullScreen(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), paramErr);
}

} // namespace
