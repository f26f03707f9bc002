#include "capture/WindowList.h"

#include "platform/screen/MemoryScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class WindowListTest : public ::testing::Test {
protected:
    MemoryScreen screen{200, 100};
    const UInt32 me = UInt32(getpid());
    const CGWindowLevel desktop = CGWindowLevelForKey(kCGDesktopWindowLevelKey);
    const CGWindowLevel floating = CGWindowLevelForKey(kCGFloatingWindowLevelKey);
    const CGWindowLevel dock = CGWindowLevelForKey(kCGDockWindowLevelKey);
    void SetUp() override { SetScreenBackend(&screen); }
    void TearDown() override { SetScreenBackend(nullptr); }

    UInt32 IdAt(WindowList& list, short x, short y) {
        const WindowRecord* r = list.WindowAtPoint(Point{y, x});
        return r ? r->id : 0;
    }
};

TEST_F(WindowListTest, PicksByWorkspaceOrderThenByProcessLevel) {
    // Front to back: a floating palette of ours, two overlapping normal windows of another
    // program, a dock of ours, then the desktop.
    screen.windows = {
        {1, me, floating, 10, 10, 30, 30}, {2, 0, 0, 20, 20, 50, 50},
        {3, 0, 0, 40, 40, 50, 50},         {4, me, dock, 150, 0, 50, 100},
        {5, 0, desktop, 0, 0, 140, 100},
    };
    WindowList list;
    ASSERT_TRUE(list.Refresh());
    ASSERT_EQ(list.Workspace().size(), 3u); // 2, 3 and the desktop
    EXPECT_EQ(list.Workspace()[0].id, 2u);
    EXPECT_EQ(list.Workspace()[2].level, desktop);

    struct Case {
        short x, y;
        UInt32 expected;
    } cases[] = {
        {45, 45, 2},  // both normal windows: the front one
        {80, 80, 3},  // only the back one
        {12, 12, 5},  // the floating palette is not in the workspace; the desktop is
        {160, 50, 4}, // outside every workspace window: the dock, through our process
        {70, 20, 2},  // the right edge (x = 20 + 50) belongs to the window
        {71, 20, 5},  // one further does not
        {145, 50, 0}, // between the desktop and the dock: nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdAt(list, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(WindowListTest, AmongProcessWindowsTheHighestLevelAndThenTheLastWins) {
    screen.windows = {
        {1, me, floating, 0, 0, 50, 50},
        {2, me, floating, 0, 0, 50, 50},
        {3, me, dock, 40, 40, 20, 20},
    };
    WindowList list;
    list.Refresh();
    ASSERT_EQ(list.Processes().size(), 1u);
    EXPECT_EQ(list.Processes()[0].windows.size(), 3u);
    EXPECT_EQ(IdAt(list, 10, 10), 2u); // equal levels: the one listed later
    EXPECT_EQ(IdAt(list, 45, 45), 3u); // the higher level
}

TEST_F(WindowListTest, WindowsOfOtherProcessesAboveTheNormalLevelAreFoundThroughTheirProcess) {
    // Process 1 always exists; its floating window is not in the workspace list.
    screen.windows = {{1, 1, floating, 0, 0, 50, 50}, {2, 0, floating, 60, 0, 50, 50}};
    WindowList list;
    list.Refresh();
    EXPECT_TRUE(list.Workspace().empty());
    EXPECT_EQ(IdAt(list, 10, 10), 1u);
    EXPECT_EQ(IdAt(list, 70, 10), 0u); // no process owns it
    bool listed = false;
    for (const ProcessWindows& p : list.Processes())
        listed = listed || (p.process.lowLongOfPSN == 1 && p.windows.size() == 1);
    EXPECT_TRUE(listed);
}

TEST_F(WindowListTest, KeepsRectanglesReachingOffTheScreen) {
    screen.windows = {{8, 0, 0, -30, -10, 60, 200}};
    WindowList list;
    list.Refresh();
    const WindowRecord* r = list.WindowAtPoint(Point{5, 5});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rect.origin.x, -30);
    EXPECT_EQ(r->rect.origin.y, -10);
    EXPECT_EQ(r->rect.size.height, 200);
}

TEST_F(WindowListTest, RefreshAndClearReplaceTheSnapshot) {
    screen.windows = {{8, 0, 0, 0, 0, 10, 10}};
    WindowList list;
    list.Refresh();
    EXPECT_EQ(IdAt(list, 5, 5), 8u);
    screen.windows = {};
    EXPECT_EQ(IdAt(list, 5, 5), 8u); // a snapshot, until refreshed
    list.Refresh();
    EXPECT_EQ(IdAt(list, 5, 5), 0u);
    screen.windows = {{9, me, 0, 0, 0, 10, 10}};
    list.Refresh();
    EXPECT_EQ(IdAt(list, 5, 5), 9u);
    list.Clear();
    EXPECT_TRUE(list.Workspace().empty());
    EXPECT_TRUE(list.Processes().empty());
    EXPECT_EQ(IdAt(list, 5, 5), 0u);
}

} // namespace
