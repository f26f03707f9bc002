/*
 * Tests the window server, display and screen grab functions against a screen held in memory,
 * whose pixels, windows and cursor each test sets directly. The fixture installs that screen as
 * the backend before a test and removes it afterwards. Private functions are fetched by name and
 * called through typed pointers, so the tests reach the implementation without the wrappers that
 * remember earlier lookups. Outputs are read after the returned status has been checked, where 0
 * means success.
 */
#include "platform/screen/WindowServer.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/MemoryScreen.h"
#include "platform/screen/ScreenGrab.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

// The cast is unchecked: Proc must be the type that belongs to the name, or the call has undefined
// behaviour. An unknown name gives a null pointer.
template <typename Proc> Proc Get(const char* name) {
    return reinterpret_cast<Proc>(WindowServerFunctionForName(name));
}

class WindowServerTest : public ::testing::Test {
protected:
    // A new fixture object is built for each test, so changes to windows, cursor or missing
    // functions do not carry over. TearDown runs before this member is destroyed, so the backend
    // is removed while the screen still exists.
    MemoryScreen screen{64, 48};
    void SetUp() override { SetScreenBackend(&screen); }
    void TearDown() override { SetScreenBackend(nullptr); }
};

TEST_F(WindowServerTest, DisplayQueriesAnswerFromTheScreen) {
    CGDirectDisplayID d = CGMainDisplayID();
    ASSERT_NE(d, kCGNullDirectDisplay);
    EXPECT_EQ(CGDisplayPixelsWide(d), 64u);
    EXPECT_EQ(CGDisplayPixelsHigh(d), 48u);
    EXPECT_EQ(CGDisplayBitsPerPixel(d), 32u);
    EXPECT_EQ(CGDisplayUsesOpenGLAcceleration(d), 0);
    // An id that is not the main display answers 0 instead of the main display's size.
    EXPECT_EQ(CGDisplayPixelsWide(d + 1), 0u);
}

TEST_F(WindowServerTest, MainScreenIsPublishedToQuickDraw) {
    ASSERT_TRUE(PublishMainScreen());
    GDHandle device = GetMainDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ((*device)->gdRect.right, 64);
    EXPECT_EQ((*device)->gdRect.bottom, 48);
    EXPECT_EQ((*(*device)->gdPMap)->pixelSize, 32);
    MemoryScreen sixteen(10, 20, 16);
    SetScreenBackend(&sixteen);
    // The main device follows the backend at the time of publishing, so it has to be published
    // again after the switch to show a depth of 16.
    ASSERT_TRUE(PublishMainScreen());
    EXPECT_EQ((*(*GetMainDevice())->gdPMap)->pixelSize, 16);
}

TEST_F(WindowServerTest, GrabGivesArgbBytesAndRefusesSizesBeyondTheScreen) {
    screen.SetPixel(3, 2, 0xFF102030);
    // Each row has 8 bytes more than its 64 pixels need, which makes a stride of 264. A grab that
    // ignored the stride would put row 2 in the wrong place.
    std::vector<UInt8> buffer((64 * 4 + 8) * 48, 0);
    ASSERT_EQ(GrabMainScreen(buffer.data(), 64 * 4 + 8, 64, 48), 0);
    // Pixel (3, 2) starts at 2 * 264 + 3 * 4 = 540. The bytes come in the order A, R, G, B
    // whatever the host's byte order.
    const UInt8* p = buffer.data() + 2 * (64 * 4 + 8) + 3 * 4;
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x10);
    EXPECT_EQ(p[2], 0x20);
    EXPECT_EQ(p[3], 0x30);
    // One column more than the screen's 64 is refused, not clipped or padded.
    EXPECT_NE(GrabMainScreen(buffer.data(), 65 * 4, 65, 48), 0);
    EXPECT_NE(GrabMainScreen(buffer.data(), 4, 64, 48), 0); // rows too short
}

TEST_F(WindowServerTest, WorkspaceListsWindowsFrontToBackWithRectanglesAndLevels) {
    screen.windows = {{7, 100, 0, 1, 2, 30, 40}, {9, 100, 3, -5, 0, 10, 10}};
    auto count = Get<CGSGetWorkspaceWindowCountProc>("CGSGetWorkspaceWindowCount");
    auto list = Get<CGSGetWorkspaceWindowListProc>("CGSGetWorkspaceWindowList");
    auto rect = Get<CGSGetScreenRectForWindowProc>("CGSGetScreenRectForWindow");
    auto level = Get<CGSGetWindowLevelProc>("CGSGetWindowLevel");
    auto workspace = Get<CGSGetWorkspaceProc>("CGSGetWorkspace");
    ASSERT_TRUE(count && list && rect && level && workspace);
    CGSWorkspace w = -1;
    ASSERT_EQ(workspace(1, &w), 0);
    // Starts at -1 so that the check below proves the call stored a count.
    int n = -1;
    ASSERT_EQ(count(1, w, &n), 0);
    ASSERT_EQ(n, 2);
    // A capacity below the count delivers only that many.
    CGSWindow ids[2] = {0, 0};
    int got = 0;
    ASSERT_EQ(list(1, w, 1, ids, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(ids[0], 7);
    // Still the initial 0: nothing was written beyond the capacity of 1.
    EXPECT_EQ(ids[1], 0);
    ASSERT_EQ(list(1, w, 2, ids, &got), 0);
    EXPECT_EQ(ids[1], 9);
    CGRect r{};
    ASSERT_EQ(rect(1, 9, &r), 0);
    EXPECT_EQ(r.origin.x, -5);
    EXPECT_EQ(r.size.width, 10);
    CGWindowLevel l = 0;
    ASSERT_EQ(level(1, 9, &l), 0);
    EXPECT_EQ(l, 3);
    // An unknown window id is an error for both queries, so callers must check the status before
    // they use the output.
    EXPECT_NE(rect(1, 12345, &r), 0);
    EXPECT_NE(level(1, 12345, &l), 0);
}

TEST_F(WindowServerTest, ProcessWindowsAreFoundThroughTheProcessConnection) {
    const UInt32 me = UInt32(getpid());
    // The middle window belongs to another process and the third has a different level, so the
    // filter has to go by owner and ignore the level.
    screen.windows = {{1, me, 0, 0, 0, 5, 5}, {2, me + 1, 0, 0, 0, 5, 5}, {3, me, 20, 0, 0, 5, 5}};
    auto forPsn = Get<CGSGetConnectionIDForPSNProc>("CGSGetConnectionIDForPSN");
    auto count = Get<CGSGetOnScreenWindowCountProc>("CGSGetOnScreenWindowCount");
    auto list = Get<CGSGetOnScreenWindowListProc>("CGSGetOnScreenWindowList");
    auto wsCount = Get<CGSGetWorkspaceWindowCountProc>("CGSGetWorkspaceWindowCount");
    int total = 0;
    ASSERT_EQ(wsCount(1, 1, &total), 0);
    // kCurrentProcess is a placeholder that must resolve to the running process. Its connection
    // number turns out to be the process id.
    ProcessSerialNumber current{0, kCurrentProcess};
    CGSConnection c = 0;
    ASSERT_EQ(forPsn(0, &current, &c), 0);
    EXPECT_EQ(c, CGSConnection(me));
    ProcessSerialNumber other{0, me + 1};
    CGSConnection o = 0;
    ASSERT_EQ(forPsn(0, &other, &o), 0);
    int k = 0;
    // The first argument is the caller's connection and the second the one whose windows are
    // wanted. Here they are the same; the later call with o asks about the other process.
    ASSERT_EQ(count(c, c, &k), 0);
    EXPECT_EQ(k, 2);
    CGSWindow ids[4] = {};
    int got = 0;
    ASSERT_EQ(list(c, c, 4, ids, &got), 0);
    ASSERT_EQ(got, 2);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
    ASSERT_EQ(count(c, o, &k), 0);
    EXPECT_EQ(k, 1);
    // A serial number of zero names no process and must fail.
    ProcessSerialNumber none{0, 0};
    EXPECT_NE(forPsn(0, &none, &o), 0);
}

TEST_F(WindowServerTest, CursorDataComesAsLittleEndianWordsWithItsGeometry) {
    screen.cursor.width = 2;
    screen.cursor.height = 1;
    screen.cursor.hotX = 1;
    screen.cursor.hotY = 0;
    screen.cursor.pixels = {0x80112233, 0x00000000};
    screen.mouseX = 10;
    screen.mouseY = 11;
    auto size = Get<CGSGetGlobalCursorDataSizeProc>("CGSGetGlobalCursorDataSize");
    auto data = Get<CGSGetGlobalCursorDataProc>("CGSGetGlobalCursorData");
    auto location = Get<CGSGetCurrentCursorLocationProc>("CGSGetCurrentCursorLocation");
    int n = 0;
    ASSERT_EQ(size(1, &n), 0);
    // 2 x 1 pixels of 4 bytes each.
    ASSERT_EQ(n, 8);
    UInt8 small[4];
    // The capacity is both input and output: the buffer's size going in, the number of bytes
    // delivered coming back. 4 is less than the 8 needed, so the call is refused.
    int capacity = 4;
    int rowBytes = 0, depth = 0, components = 0, bpc = 0;
    CGRect rect{};
    CGPoint hot{};
    EXPECT_NE(data(1, small, &capacity, &rowBytes, &rect, &hot, &depth, &components, &bpc), 0);
    UInt8 image[8];
    // Set again because the call may write to it.
    capacity = 8;
    ASSERT_EQ(data(1, image, &capacity, &rowBytes, &rect, &hot, &depth, &components, &bpc), 0);
    EXPECT_EQ(capacity, 8);
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(rect.size.width, 2);
    EXPECT_EQ(rect.size.height, 1);
    EXPECT_EQ(hot.x, 1);
    // 0x80112233 with its lowest byte first. Alpha therefore comes last, unlike in a screen grab,
    // where it comes first.
    const UInt8 expected[4] = {0x33, 0x22, 0x11, 0x80};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image[i], expected[i]);
    CGPoint at{};
    ASSERT_EQ(location(1, &at), 0);
    // The location is the mouse position itself, without the hot spot subtracted: 10, not 10 - 1.
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 11);
}

TEST_F(WindowServerTest, SeedFollowsTheSerialAndIsNeverZero) {
    auto seed = Get<CGSCurrentCursorSeedProc>("CGSCurrentCursorSeed");
    screen.cursor.serial = 0;
    const int a = seed();
    // The wrapper for this function falls back to 0 when it is missing, so a real seed has to
    // differ from 0, even for serial 0.
    EXPECT_NE(a, 0);
    EXPECT_EQ(seed(), a);
    screen.cursor.serial = 5;
    const int b = seed();
    EXPECT_NE(b, a);
    screen.cursor.serial = 6;
    EXPECT_NE(seed(), b);
    // The largest serial is the edge case: a seed made by adding 1 in 32 bits would wrap round to
    // 0.
    screen.cursor.serial = 0xFFFFFFFFu;
    EXPECT_NE(seed(), 0);
}

TEST_F(WindowServerTest, ConnectionsAreReleasedOnce) {
    auto make = Get<CGSNewConnectionProc>("CGSNewConnection");
    auto release = Get<CGSReleaseConnectionProc>("CGSReleaseConnection");
    CGSConnection a = 0, b = 0;
    ASSERT_EQ(make(0, &a), 0);
    ASSERT_EQ(make(0, &b), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(release(a), 0);
    // A second release of the same connection is reported as an error, and b stays valid after it.
    EXPECT_NE(release(a), 0);
    EXPECT_EQ(release(b), 0);
}

TEST_F(WindowServerTest, MissingFunctionsAndUnknownNamesResolveToNull) {
    // Names in this set are hidden from the lookup, while other functions of the same server still
    // resolve.
    screen.missingFunctions = {"CGSGetWindowLevel"};
    EXPECT_EQ(WindowServerFunctionForName("CGSGetWindowLevel"), nullptr);
    EXPECT_NE(WindowServerFunctionForName("CGSGetScreenRectForWindow"), nullptr);
    EXPECT_EQ(WindowServerFunctionForName("CGSNoSuchFunction"), nullptr);
    EXPECT_EQ(WindowServerFunctionForName(nullptr), nullptr);
}

TEST(WindowLevels, KeysKeepTheirOrder) {
    const CGWindowLevelKey order[] = {
        kCGDesktopWindowLevelKey,  kCGBackstopMenuLevelKey,     kCGNormalWindowLevelKey,
        kCGFloatingWindowLevelKey, kCGModalPanelWindowLevelKey, kCGDockWindowLevelKey,
        kCGMainMenuWindowLevelKey, kCGPopUpMenuWindowLevelKey,  kCGScreenSaverWindowLevelKey};
    // Comparing neighbours is enough: if each level is below the next, the whole list is in
    // strictly rising order with no two equal.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        EXPECT_LT(CGWindowLevelForKey(order[i - 1]), CGWindowLevelForKey(order[i])) << i;
    // Normal windows sit at level 0, so the desktop's level has to be negative to stay behind
    // them.
    EXPECT_EQ(CGWindowLevelForKey(kCGNormalWindowLevelKey), 0);
    EXPECT_LT(CGWindowLevelForKey(kCGDesktopWindowLevelKey), 0);
}

} // namespace
