/*
 * Tests a set of helpers for geometry, icon sizes, system version, resources, icons, offscreen
 * drawing and cursors. Many of them work on process-wide state such as the main bundle, the
 * current resource file, the current port and the Gestalt values. The tests therefore save that
 * state or reset it afterwards, and check that the helpers leave it as they found it. Output
 * arguments often start with a bogus value, to show whether a failing call clears them or leaves
 * them alone.
 */
#include "foundation/MacUtilities.h"

#include "platform/cf/CFBundleTesting.h"
#include "platform/hitoolbox/CursorsTesting.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/process/Gestalt.h"
#include "platform/process/Processes.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/ResourceFileInternal.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// For tests that need the resources of the built bundle. Passing null afterwards removes the
// override, so other tests do not depend on the order in which they run.
class MacUtilities : public testing::Test {
protected:
    void SetUp() override { CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR); }
    void TearDown() override { CFBundleSetMainBundlePath(nullptr); }
};

// The sign tells the side: positive is left of the direction from a to b, with y pointing up. For
// the line from (0,0) to (0,10), the point (3,4) gives -3 and (-3,4) gives 3. When a and b
// coincide there is no direction, and the result is the plain distance, so (-1,-1) to (2,3) gives
// the root of 9 + 16, which is 5.
TEST(DistanceToLine, SignedDistanceWithSinglePrecisionRoot) {
    struct Case {
        double px, py, ax, ay, bx, by, want;
    } cases[] = {
        {0, 1, 0, 0, 1, 0, 1.0},
        {0, -1, 0, 0, 1, 0, -1.0},
        {5, 1, 0, 0, 1, 0, 1.0},   // anywhere along the line
        {3, 4, 0, 0, 0, 10, -3.0}, // right of an upward line
        {-3, 4, 0, 0, 0, 10, 3.0},
        {2, 2, 0, 0, 4, 4, 0.0},                           // on the line
        {0, 1, 0, 0, 1, 1, 1.0 / double(std::sqrt(2.0f))}, // the root in single precision
        {3, 4, 0, 0, 0, 0, 5.0},                           // no line: the distance from the point
        {-1, -1, 2, 3, 2, 3, 5.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DistanceToLine(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.want)
            << c.px << "," << c.py << " from " << c.ax << "," << c.ay << "-" << c.bx << "," << c.by;
    // Guards the single precision root: computing it in double would change the result slightly.
    EXPECT_NE(DistanceToLine(0, 1, 0, 0, 1, 1), 1.0 / std::sqrt(2.0)); // not the double root
}

TEST(IconSize, SizesByIndex) {
    const SInt32 sizes[5] = {8, 16, 24, 32, 64};
    for (int i = 0; i < 5; ++i) {
        SInt32 w = -1, h = -1, e1 = -1, e2 = -1;
        GetIconSize(&w, &h, &e1, &e2, i);
        EXPECT_EQ(w, sizes[i]);
        EXPECT_EQ(h, sizes[i]);
        EXPECT_EQ(e1, 0);
        EXPECT_EQ(e2, 0);
    }
    // An index outside 0 to 4 leaves width and height untouched, while the two extra outputs are
    // still set to zero. Callers have to give width and height a value beforehand.
    for (int i : {-1, 5, 100}) {
        SInt32 w = 7, h = 9, e1 = -1, e2 = -1;
        GetIconSize(&w, &h, &e1, &e2, i);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 9);
        EXPECT_EQ(e1, 0);
        EXPECT_EQ(e2, 0);
    }
}

TEST(SystemVersion, ChecksFollowGestalt) {
    EXPECT_GT(GetSystemVersion(), 0x100Fu);
    EXPECT_TRUE(IsSystemVersion10OrLater());
    SInt32 original = 0;
    // The real value is kept because replacing it affects the whole process; it is put back at the
    // end of the test.
    ASSERT_EQ(Gestalt(gestaltSystemVersion, &original), noErr);
    struct Case {
        SInt32 version;
        bool tenOrLater;
    } cases[] = {{0x0922, false}, {0x0FFF, false}, {0x1000, true}, {0x1010, true}};
    // The limit is 0x1000 itself: 0x0FFF is still below it, and 0x1000 is the first value that
    // counts as 10 or later.
    for (const Case& c : cases) {
        ReplaceGestaltValue(gestaltSystemVersion, c.version);
        EXPECT_EQ(GetSystemVersion(), UInt32(c.version));
        EXPECT_EQ(IsSystemVersion10OrLater(), c.tenOrLater) << c.version;
        EXPECT_FALSE(HasQuartzExtreme()); // below 0x1020
    }
    ReplaceGestaltValue(gestaltSystemVersion, original);
    EXPECT_FALSE(HasQuartzExtreme()); // no display here is drawn through OpenGL
}

TEST_F(MacUtilities, CursorLoadingLeavesTheCurrentFileAsFound) {
    // A file of our own current, then the cursor found and not found.
    std::vector<UInt8> empty(16 + 30, 0);
    empty[3] = 16;  // data offset
    empty[7] = 16;  // map offset
    empty[15] = 30; // map length
    // The type list starts 28 bytes into the map. It begins with the number of types minus one, so
    // 0xFFFF stands for none.
    empty[16 + 25] = 28;
    empty[16 + 28] = 0xFF; // no types
    empty[16 + 29] = 0xFF;
    short own = resources::OpenResourceBytes(empty);
    ASSERT_GT(own, 0);
    CursHandle cursor = nullptr;
    EXPECT_TRUE(LoadCursorResource(&cursor, 1002));
    EXPECT_NE(cursor, nullptr);
    EXPECT_EQ(CurResFile(), own);
    // Starts as a bogus non-null value to show that a failed load sets the handle to null.
    CursHandle none = reinterpret_cast<CursHandle>(1);
    EXPECT_FALSE(LoadCursorResource(&none, 999));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CurResFile(), own);
    EXPECT_EQ((*cursor)->hotSpot.h, 7);

    EXPECT_TRUE(ReleaseCursorResource(&cursor));
    EXPECT_EQ(cursor, nullptr);
    // The handle was cleared by the first release, so a second one reports failure.
    // ReleaseAppResource differs here and accepts a null handle.
    EXPECT_FALSE(ReleaseCursorResource(&cursor));
    EXPECT_FALSE(ReleaseCursorResource(nullptr));
    CloseResFile(own);

    // Without a bundle nothing loads, and the current file stays.
    short before = CurResFile();
    CFBundleSetMainBundlePath("/nonexistent/Corvanel.app");
    EXPECT_FALSE(LoadCursorResource(&cursor, 1002));
    EXPECT_EQ(CurResFile(), before);
}

TEST_F(MacUtilities, AppResourcesAndTheirRelease) {
    Handle h = nullptr;
    long size = 0;
    ASSERT_TRUE(LoadAppResource('GfXX', 128, &h, &size));
    // The resource is expected to hold the picture file unchanged, so the size of the source file
    // is the reference.
    auto png =
        std::filesystem::file_size(std::string(CORVANEL_SOURCE_DIR) + "/resources/rsrc/about.png");
    EXPECT_EQ(size, long(png));
    EXPECT_EQ(GetHandleSize(h), Size(png));
    Handle again = nullptr;
    ASSERT_TRUE(LoadAppResource('GfXX', 128, &again, nullptr));
    // Loading a resource that is already in memory gives the same handle, not a second copy.
    EXPECT_EQ(again, h);
    EXPECT_TRUE(ReleaseAppResource(&h));
    EXPECT_EQ(h, nullptr); // cleared, so it cannot be released twice
    EXPECT_TRUE(ReleaseAppResource(&h));
    EXPECT_FALSE(LoadAppResource('snd ', 1, &h, &size));
    EXPECT_TRUE(LoadAppResource('snd ', 129, &h, nullptr));
    ReleaseAppResource(&h);
}

TEST_F(MacUtilities, IconsRegisterUnderTheirCreator) {
    IconRef screen = nullptr;
    ASSERT_TRUE(RegisterAppIcon(3000, 'iCpw', &screen));
    ASSERT_NE(screen, nullptr);
    IconRef found = nullptr;
    // The icon is registered under the given creator with the type 'TEMP', and looking it up
    // returns the same reference.
    ASSERT_EQ(GetIconRef(0, 'iCpw', 'TEMP', &found), noErr);
    EXPECT_EQ(found, screen);
    // The lookup added a reference of its own, which has to be released separately from the
    // registration.
    ReleaseIconRef(found);
    std::vector<UInt8> px(32 * 32 * 4);
    // The buffer holds 32 rows of 32 four-byte pixels, so a row takes 128 bytes.
    EXPECT_TRUE(hitoolbox::RenderIcon(screen, 32, px.data(), 32 * 4));
    EXPECT_TRUE(UnregisterAppIcon('iCpw', &screen));
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(GetIconRef(0, 'iCpw', 'TEMP', &found), noSuchIconErr);

    // Creator 0: each call gets a fresh creator, so two icons do not share a registration.
    IconRef a = nullptr, b = nullptr;
    ASSERT_TRUE(RegisterAppIcon(3100, 0, &a));
    ASSERT_TRUE(RegisterAppIcon(3105, 0, &b));
    EXPECT_NE(a, b);
    ReleaseIconRef(a);
    ReleaseIconRef(b);
    EXPECT_FALSE(RegisterAppIcon(4242, 'iNon', &a));
}

TEST(Offscreens, CreateCopyDispose) {
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    // The port and device are saved so they can be restored after drawing, and so that creating
    // the offscreens can be shown to leave the current port alone.
    GetGWorld(&before, &device);
    GWorldPtr a = nullptr, b = nullptr;
    ASSERT_TRUE(CreateOffscreen(&a, 5, 3, 32));
    ASSERT_TRUE(CreateOffscreen(&b, 5, 3, 16));
    CGrafPtr now = nullptr;
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, before);
    Rect r;
    GetPortBounds(a, &r);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 3);
    EXPECT_EQ(r.left, 0);
    SetGWorld(a, nullptr);
    RGBColor fg, bg;
    GetForeColor(&fg);
    GetBackColor(&bg);
    // Combining the channels with OR gives zero only when all are zero, which is black. The AND
    // below gives 0xFFFF only when all are full, which is white.
    EXPECT_EQ(fg.red | fg.green | fg.blue, 0);
    EXPECT_EQ(bg.red & bg.green & bg.blue, 0xFFFF);
    EraseRect(&r); // white
    SetGWorld(before, device);

    EXPECT_EQ(CopyPortBits(a, &r, b, &r), noErr);
    PixMapHandle pm = GetGWorldPixMap(b);
    auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    // White in a 16-bit pixel is five set bits per channel with the top bit clear, 0x7FFF, stored
    // with the high byte first.
    EXPECT_EQ(p[0], 0x7F);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(CopyPortBits(a, &r, nullptr, &r), paramErr);

    // A depth of 24 and a width of 0 are both refused, and the bogus pointer shows that failure
    // sets the output to null.
    GWorldPtr bad = reinterpret_cast<GWorldPtr>(1);
    EXPECT_FALSE(CreateOffscreen(&bad, 5, 3, 24));
    EXPECT_EQ(bad, nullptr);
    EXPECT_FALSE(CreateOffscreen(&bad, 0, 3, 32));
    EXPECT_TRUE(DisposeOffscreen(&a));
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(DisposeOffscreen(&b));
    EXPECT_TRUE(DisposeOffscreen(&a)); // null again: nothing to do
}

// Kept outside the test because the hook is a lambda that captures nothing.
int gFront = 0;

TEST(Front, BringAppToFrontRaisesThroughTheHook) {
    SetFrontProcessHook([] { ++gFront; });
    EXPECT_TRUE(BringAppToFront());
    EXPECT_EQ(gFront, 1);
    // The hook is global, so it is removed before other tests run.
    SetFrontProcessHook(nullptr);
}

TEST(CursorWrappers, ArrowAndWatch) {
    // Without a Qt application the cursor is kept in memory only.
    EXPECT_EQ(SetWatchCursor(), noErr);
    EXPECT_FALSE(hitoolbox::testing::CurrentCursor().onDisplay);
    // Theme 7 is the watch and theme 0 the arrow.
    EXPECT_EQ(hitoolbox::testing::CurrentCursor().theme, 7u);
    EXPECT_TRUE(RestoreArrowCursor());
    EXPECT_EQ(hitoolbox::testing::CurrentCursor().theme, 0u);
    EXPECT_EQ(SetWatchCursor(), noErr);
    // Both arrow calls have the same effect, but this one returns an error code where
    // RestoreArrowCursor returns a truth value.
    EXPECT_EQ(SetArrowCursor(), noErr);
    EXPECT_EQ(hitoolbox::testing::CurrentCursor().theme, 0u);
}

} // namespace
