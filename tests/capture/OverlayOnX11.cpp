// The area selector on a real X server (a private Xvfb): a window with a known pattern is frozen,
// picked from the window list and cut out pixel for pixel; the overlay is put on the screen over
// it and a screenshot of it is kept in the build folder (test-artifacts/overlay.png). Each test
// runs in a process of its own (as CTest runs them): the program's X connections stay with the
// first server they reached.
#include "../platform/screen/XServerFixture.h"

#include "capture/AreaSelector.h"
#include "platform/screen/OverlayWindow.h"
#include "platform/screen/ScreenGrab.h"

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kWinX = 120, kWinY = 80, kWinW = 200, kWinH = 150;
constexpr UInt32 kRootGrey = 0x808080;

UInt32 Pattern(int x, int y) {
    return UInt32(((x * 7) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | ((x ^ y) & 0xFF));
}

UInt32 PixelOf(GWorldPtr world, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const UInt8* p =
        reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
    return (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

struct Owner {
    std::vector<Rect> changes;
    static void Changed(const Rect& r, void* context) {
        static_cast<Owner*>(context)->changes.push_back(r);
    }
};

bool Dim(void*) {
    return true;
}

class OverlayX11Test : public ::testing::Test {
protected:
    XServer x{kW, kH, 24};
    xcb_window_t window = 0;

    void SetUp() override {
        if (!x.Running())
            GTEST_SKIP() << "Xvfb could not be started";
        xcb_connection_t* c = x.Connection();
        const uint32_t grey = kRootGrey;
        xcb_change_window_attributes(c, x.Screen()->root, XCB_CW_BACK_PIXEL, &grey);
        xcb_clear_area(c, 0, x.Screen()->root, 0, 0, 0, 0);
        std::vector<uint32_t> pixels(size_t(kWinW) * kWinH);
        for (int r = 0; r < kWinH; ++r)
            for (int col = 0; col < kWinW; ++col)
                pixels[size_t(r) * kWinW + col] = Pattern(col, r);
        window = x.MapPatternWindow(kWinX, kWinY, kWinW, kWinH, pixels, false);
        // The pointer over the window, so the cursor lies over what is captured.
        xcb_warp_pointer(c, XCB_NONE, x.Screen()->root, 0, 0, 0, 0, kWinX + 30, kWinY + 20);
        x.Sync();
    }

    // Waits until the screen shows the colour at (px, py) or the time is up.
    bool WaitForScreen(int px, int py, UInt32 rgb, std::vector<UInt8>* shot) {
        QElapsedTimer timer;
        timer.start();
        shot->assign(size_t(kW) * kH * 4, 0);
        while (timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            x.Sync();
            if (GrabMainScreen(shot->data(), kW * 4, kW, kH) == noErr) {
                const UInt8* p = shot->data() + (size_t(py) * kW + px) * 4;
                if (((UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]) == rgb)
                    return true;
            }
        }
        return false;
    }
};

TEST_F(OverlayX11Test, FrozenWindowIsPickedAndCutOutExactlyAndTheOverlayIsShownOverIt) {
    Owner owner;
    AreaSelectorOwner table;
    table.app = &owner;
    table.dimSelection = &Dim;
    AreaSelector selector(table);
    selector.SetChangeCallback(&Owner::Changed, &owner);
    ASSERT_TRUE(selector.Open());

    // The window list of the freeze has the window with its rectangle.
    const WindowRecord* found = selector.WindowAtPoint(Point{kWinY + 5, kWinX + 5});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, window);
    EXPECT_EQ(found->rect.origin.x, kWinX);
    EXPECT_EQ(found->rect.origin.y, kWinY);
    EXPECT_EQ(found->rect.size.width, kWinW);
    EXPECT_EQ(found->rect.size.height, kWinH);

    // Picking with the mouse over it selects exactly the window.
    selector.SetMode(kSelectionModeWindow);
    ASSERT_EQ(owner.changes.size(), 1u);
    const Rect picked = owner.changes[0];
    EXPECT_EQ(picked.left, kWinX);
    EXPECT_EQ(picked.top, kWinY);
    EXPECT_EQ(picked.right, kWinX + kWinW);
    EXPECT_EQ(picked.bottom, kWinY + kWinH);

    // Without the cursor the cut-out is the window's pattern pixel for pixel; with it, the
    // cursor's opaque pixels show where it was.
    GWorldPtr without = nullptr, with = nullptr;
    ASSERT_TRUE(selector.CopySelection(&without, false));
    ASSERT_TRUE(selector.CopySelection(&with, true));
    int wrong = 0, cursorPixels = 0;
    for (int r = 0; r < kWinH; ++r) {
        for (int col = 0; col < kWinW; ++col) {
            if (PixelOf(without, col, r) != Pattern(col, r))
                ++wrong;
            if (PixelOf(with, col, r) != Pattern(col, r))
                ++cursorPixels;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(cursorPixels, 0);
    const Rect cursor = selector.GetCursorRect();
    EXPECT_LE(cursor.left, kWinX + 30);
    EXPECT_LE(cursor.top, kWinY + 20);
    DisposeGWorld(without);
    DisposeGWorld(with);

    // The overlay over the window in rectangle mode: the rest of the screen dimmed, the window
    // undimmed inside the frame.
    Rect r = picked;
    selector.SetSelection(&r);
    selector.SetMode(kSelectionModeRectangle);
    selector.Show(true);
    const UInt32 dimmedGrey = 0x3F3F3F; // 0x80 blended onto black with weight 0x7FFF / 0xFFFF
    std::vector<UInt8> shot;
    ASSERT_TRUE(WaitForScreen(10, 10, dimmedGrey, &shot)) << "the overlay did not appear";
    auto at = [&](int px, int py) {
        const UInt8* p = shot.data() + (size_t(py) * kW + px) * 4;
        return (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    };
    EXPECT_EQ(at(kWinX + 100, kWinY + 70), Pattern(100, 70));
    EXPECT_EQ(at(kWinX + 10, kWinY), Pattern(10, 0) ^ 0xFFFFFFu); // the top edge of the frame
    EXPECT_EQ(at(kW - 1, kH - 1), dimmedGrey);

    QImage rgb(kW, kH, QImage::Format_RGB32);
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px)
            rgb.setPixel(px, py, 0xFF000000u | at(px, py));
    const QString dir = QString(CORVANEL_BINARY_DIR) + "/test-artifacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(rgb.save(dir + "/overlay.png"));

    selector.Show(false);
    selector.Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The overlay's native window is made at start-up and kept from one session to the next: made
// ahead, it shows nothing; each session shows its own freeze, never the one before, and is
// shown above the windows mapped since the native window was made; once closed, the screen
// shows what is really there.
TEST_F(OverlayX11Test, EachSessionShowsItsOwnFreezeAndThePreparedWindowShowsNothing) {
    const Rect whole{0, 0, kH, kW};
    ASSERT_EQ(PrepareOverlayWindow(&whole), noErr);
    QCoreApplication::processEvents();
    x.Sync();
    std::vector<UInt8> shot;
    ASSERT_TRUE(WaitForScreen(10, 10, kRootGrey, &shot));
    auto at = [&](int px, int py) {
        const UInt8* p = shot.data() + (size_t(py) * kW + px) * 4;
        return (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    };
    EXPECT_EQ(at(kWinX + 100, kWinY + 70), Pattern(100, 70)) << "the prepared window shows";
    EXPECT_EQ(at(kW - 1, kH - 1), kRootGrey) << "the prepared window shows";

    Owner owner;
    AreaSelectorOwner table;
    table.app = &owner;
    table.dimSelection = &Dim;
    AreaSelector selector(table);
    // Each session's screen has a window of its own colour; the freeze shows it dimmed (each
    // component blended onto black with weight 0x7FFF / 0xFFFF).
    struct Session {
        UInt32 colour, dimmed;
    };
    const Session sessions[] = {{0xFF0000, 0x7F0000}, {0x00FF80, 0x007F3F}, {0x8000FF, 0x3F007F}};
    constexpr int kSpotX = 450, kSpotY = 350;
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.colour);
        const std::vector<uint32_t> solid(size_t(100) * 80, session.colour);
        x.MapPatternWindow(kSpotX - 50, kSpotY - 40, 100, 80, solid, false);
        ASSERT_TRUE(WaitForScreen(kSpotX, kSpotY, session.colour, &shot));

        ASSERT_TRUE(selector.Open());
        selector.Show(true);
        // Without a window manager the overlay is on the screen once it is shown: its first
        // paint does not wait for an event loop.
        shot.assign(size_t(kW) * kH * 4, 0);
        ASSERT_EQ(GrabMainScreen(shot.data(), kW * 4, kW, kH), noErr);
        EXPECT_EQ(at(kSpotX, kSpotY), session.dimmed) << "not painted when shown";
        ASSERT_TRUE(WaitForScreen(kSpotX, kSpotY, session.dimmed, &shot))
            << "the overlay shows another freeze than this session's: " << std::hex
            << at(kSpotX, kSpotY);
        EXPECT_EQ(at(10, 10), 0x3F3F3Fu);

        selector.Show(false);
        selector.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(WaitForScreen(kSpotX, kSpotY, session.colour, &shot))
            << "the overlay stays after it was closed";
    }
}

// Real pointer input through the X server: a press on the overlay, a drag and a release move
// the selection, and a drag of the right edge resizes it, through the event core's mouse events
// and the tracking loop.
TEST_F(OverlayX11Test, DragsWithTheDesktopsPointerMoveAndResizeTheSelection) {
    Owner owner;
    AreaSelectorOwner table;
    table.app = &owner;
    table.dimSelection = &Dim;
    AreaSelector selector(table);
    selector.SetChangeCallback(&Owner::Changed, &owner);
    ASSERT_TRUE(selector.Open());
    Rect r{kWinY, kWinX, kWinY + kWinH, kWinX + kWinW};
    selector.SetSelection(&r);
    selector.SetMode(kSelectionModeRectangle);
    selector.Show(true);
    std::vector<UInt8> shot;
    ASSERT_TRUE(WaitForScreen(10, 10, 0x3F3F3F, &shot)) << "the overlay did not appear";

    xcb_connection_t* c = x.Connection();
    const xcb_window_t root = x.Screen()->root;
    auto motion = [&](int px, int py) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(px),
                            int16_t(py), 0);
    };
    auto button = [&](bool press) {
        xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    };
    auto waitForChanges = [&](size_t n) {
        QElapsedTimer timer;
        timer.start();
        while (owner.changes.size() < n && timer.elapsed() < 5000) {
            x.Sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return owner.changes.size() >= n;
    };

    // Move: from the middle, by (40, 30) in two steps.
    motion(kWinX + 100, kWinY + 70);
    x.Sync();
    QCoreApplication::processEvents();
    button(true);
    motion(kWinX + 110, kWinY + 75);
    motion(kWinX + 140, kWinY + 100);
    button(false);
    x.Sync();
    ASSERT_TRUE(waitForChanges(1)) << "no change reported";
    Rect moved = owner.changes[0];
    EXPECT_EQ(moved.left, kWinX + 40);
    EXPECT_EQ(moved.top, kWinY + 30);
    EXPECT_EQ(moved.right, kWinX + kWinW + 40);
    EXPECT_EQ(moved.bottom, kWinY + kWinH + 30);

    // Resize: the right edge's handle (its middle row) 60 pixels to the right.
    const int edgeX = moved.right, midY = moved.top + (moved.bottom - moved.top) / 2;
    motion(edgeX, midY);
    x.Sync();
    QCoreApplication::processEvents();
    button(true);
    motion(edgeX + 30, midY + 7);
    motion(edgeX + 60, midY + 9);
    button(false);
    x.Sync();
    ASSERT_TRUE(waitForChanges(2)) << "no change reported";
    Rect resized = owner.changes[1];
    EXPECT_EQ(resized.left, moved.left);
    EXPECT_EQ(resized.top, moved.top);
    EXPECT_EQ(resized.bottom, moved.bottom);
    EXPECT_EQ(resized.right, moved.right + 60);

    selector.Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
