// A window server without any of its private functions: every wrapper answers its fallback and
// the window list and cursor recorder stay empty-handed. This program runs alone, because the
// wrappers resolve each function once per run.
#include "capture/CursorRecorder.h"
#include "capture/WindowList.h"
#include "capture/WindowServerCalls.h"
#include "platform/screen/MemoryScreen.h"

#include <gtest/gtest.h>

namespace {

const char* const kNames[] = {
    "_CGSDefaultConnection",      "CGSNewConnection",          "CGSReleaseConnection",
    "CGSGetGlobalCursorDataSize", "CGSGetGlobalCursorData",    "CGSGetCurrentCursorLocation",
    "CGSCurrentCursorSeed",       "CGSGetConnectionIDForPSN",  "CGSGetOnScreenWindowCount",
    "CGSGetOnScreenWindowList",   "CGSGetWorkspace",           "CGSGetWorkspaceWindowCount",
    "CGSGetWorkspaceWindowList",  "CGSGetScreenRectForWindow", "CGSGetWindowLevel"};

// Installed before any wrapper runs in this process.
MemoryScreen& Screen() {
    // Static, so both tests share one screen and it outlives every use of it as the backend.
    static MemoryScreen screen(32, 32);
    static bool ready = false;
    if (!ready) {
        for (const char* n : kNames)
            screen.missingFunctions.insert(n);
        // A 10 by 10 window at the origin does exist, so an empty window list below comes from the
        // missing functions and not from an empty screen.
        screen.windows = {{5, 0, 0, 0, 0, 10, 10}};
        ready = true;
    }
    return screen;
}

TEST(MissingWindowServer, EveryWrapperReturnsItsFallback) {
    MemoryScreen& s = Screen();
    SetScreenBackend(&s);

    // 77 is a marker that no fallback returns, so it shows whether a failed wrapper wrote to its
    // output.
    CGSConnection c = 77;
    int n = 77;
    UInt8 image[16];
    CGRect rect{};
    CGPoint point{};
    CGWindowLevel level = 0;
    CGSWorkspace w = 0;
    CGSWindow ids[2];
    ProcessSerialNumber psn{0, kCurrentProcess};
    // These two return their value directly and fall back to 0. The others return a status and
    // fall back to 1000.
    EXPECT_EQ(_CGSDefaultConnection(), 0);
    EXPECT_EQ(CGSCurrentCursorSeed(), 0);
    EXPECT_EQ(CGSNewConnection(0, &c), 1000);
    EXPECT_EQ(c, 77); // untouched
    EXPECT_EQ(CGSReleaseConnection(c), 1000);
    EXPECT_EQ(CGSGetGlobalCursorDataSize(c, &n), 1000);
    EXPECT_EQ(CGSGetGlobalCursorData(c, image, &n, &n, &rect, &point, &n, &n, &n), 1000);
    EXPECT_EQ(CGSGetCurrentCursorLocation(c, &point), 1000);
    EXPECT_EQ(CGSGetConnectionIDForPSN(0, &psn, &c), 1000);
    EXPECT_EQ(CGSGetOnScreenWindowCount(c, c, &n), 1000);
    EXPECT_EQ(CGSGetOnScreenWindowList(c, c, 2, ids, &n), 1000);
    EXPECT_EQ(CGSGetWorkspace(c, &w), 1000);
    EXPECT_EQ(CGSGetWorkspaceWindowCount(c, w, &n), 1000);
    EXPECT_EQ(CGSGetWorkspaceWindowList(c, w, 2, ids, &n), 1000);
    EXPECT_EQ(CGSGetScreenRectForWindow(c, 5, &rect), 1000);
    EXPECT_EQ(CGSGetWindowLevel(c, 5, &level), 1000);

    // Functions that appear later are not looked up again.
    s.missingFunctions.clear();
    // The first call above already stored the failed lookup, so the name being available now makes
    // no difference.
    EXPECT_EQ(_CGSDefaultConnection(), 0);
    // Puts the shared screen back as it was, so the next test meets the same missing names whether
    // it runs after this one or alone.
    for (const char* name : kNames)
        s.missingFunctions.insert(name);
    SetScreenBackend(nullptr);
}

TEST(MissingWindowServer, WindowListAndCursorRecorderFindNothing) {
    SetScreenBackend(&Screen());
    WindowList list;
    // Refreshing succeeds even though nothing could be listed: missing functions give an empty
    // list, not an error.
    EXPECT_TRUE(list.Refresh());
    EXPECT_TRUE(list.Workspace().empty());
    EXPECT_TRUE(list.Processes().empty());
    // The point lies inside the screen's window, which the list has no means of learning about.
    EXPECT_EQ(list.WindowAtPoint(Point{1, 1}), nullptr);

    CursorRecorder recorder;
    recorder.SetConnection(0);
    recorder.Start();
    recorder.Sample();
    // A sample is recorded even when no cursor image can be read, so callers must check HasImage
    // before using one.
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_FALSE(recorder.At(0).HasImage());
    CursorSample copy;
    // With just an imageless sample recorded, the lookup finds nothing and the caller's copy stays
    // without an image.
    EXPECT_EQ(recorder.FindAt(1000000, &copy), nullptr);
    EXPECT_FALSE(copy.HasImage());
    SetScreenBackend(nullptr);
}

} // namespace
