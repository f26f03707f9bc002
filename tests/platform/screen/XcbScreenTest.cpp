// The X screen backend against a real X server (a private Xvfb per test, at the depth the test
// needs): the grab through shared memory and through GetImage, the conversion of 16-bit and
// 8-bit screens, the window list with and without a window manager, and the XFixes cursor.
#include "XServerFixture.h"

#include "capture/WindowList.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/XcbScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 200;

struct Grabbed {
    std::vector<UInt8> bytes;
    UInt32 At(int x, int y) const {
        const UInt8* p = bytes.data() + (size_t(y) * kW + x) * 4;
        return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    }
};

Grabbed Grab(XcbScreen& screen) {
    Grabbed g;
    g.bytes.assign(size_t(kW) * kH * 4, 0);
    EXPECT_EQ(screen.Grab(g.bytes.data(), kW * 4, kW, kH), 0);
    return g;
}

// Compares the window's area of the grab with the colours expected at each pattern position.
template <typename F> void ExpectArea(const Grabbed& g, int x0, int y0, int w, int h, F expected) {
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (g.At(x0 + x, y0 + y) != expected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                              << g.At(x0 + x, y0 + y) << " != " << expected(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

#define REQUIRE_SERVER(server)                                                                     \
    if (!(server).Running())                                                                       \
    GTEST_SKIP() << "Xvfb could not be started"

TEST(XcbScreen, TrueColourScreenIsGrabbedExactlyWithAndWithoutSharedMemory) {
    XServer x(kW, kH, 24);
    REQUIRE_SERVER(x);
    const int w = 40, h = 30;
    std::vector<uint32_t> pattern(size_t(w) * h);
    auto colour = [](int c, int r) {
        return UInt32(((c * 6) << 16) | ((r * 8) << 8) | ((c ^ r) * 3 & 0xFF));
    };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            pattern[size_t(r) * w + c] = colour(c, r);
    x.MapPatternWindow(100, 60, w, h, pattern, false);

    XcbScreen screen;
    int sw = 0, sh = 0, bpp = 0;
    ASSERT_TRUE(screen.Size(&sw, &sh, &bpp));
    EXPECT_EQ(sw, kW);
    EXPECT_EQ(sh, kH);
    EXPECT_EQ(bpp, 32);
    auto expected = [&](int c, int r) { return 0xFF000000u | colour(c, r); };
    Grabbed shared = Grab(screen);
    EXPECT_TRUE(screen.UsedSharedMemory());
    ExpectArea(shared, 100, 60, w, h, expected);
    // Outside the window: the root's black background.
    EXPECT_EQ(shared.At(99, 60), 0xFF000000u);

    screen.SetSharedMemoryAllowed(false);
    Grabbed plain = Grab(screen);
    EXPECT_FALSE(screen.UsedSharedMemory());
    EXPECT_EQ(plain.bytes, shared.bytes);
    EXPECT_EQ(screen.GrabRaw(), 0); // the raw grab needs shared memory
    screen.SetSharedMemoryAllowed(true);
    EXPECT_EQ(screen.GrabRaw(), long(kW) * kH * 4);

    // Sizes beyond the screen are refused.
    std::vector<UInt8> big(size_t(kW + 1) * kH * 4);
    EXPECT_NE(screen.Grab(big.data(), (kW + 1) * 4, kW + 1, kH), 0);
}

// The shared-memory grab comes in bands: on a screen whose height splits into uneven bands, a
// pattern over the whole screen is read exactly, whole and in part (the top-left corner into
// rows longer than it), as the plain GetImage path reads it.
TEST(XcbScreen, GrabInBandsReadsEveryRowOnce) {
    const int w = 301, h = 457;
    XServer x(w, h, 24);
    REQUIRE_SERVER(x);
    auto colour = [](int c, int r) {
        return UInt32(((c * 5 + r) & 0xFF) << 16 | ((r * 3) & 0xFF) << 8 | ((c ^ (r >> 2)) & 0xFF));
    };
    std::vector<uint32_t> pattern(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            pattern[size_t(r) * w + c] = colour(c, r);
    x.MapPatternWindow(0, 0, w, h, pattern, false);

    XcbScreen screen;
    struct Case {
        int width, height;
        long rowBytes;
        bool shared;
    } cases[] = {{w, h, 4L * w, true}, {w, h, 4L * w, false}, {123, 301, 4L * 123 + 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.shared ? " shared" : " plain"));
        screen.SetSharedMemoryAllowed(c.shared);
        std::vector<UInt8> out(size_t(c.rowBytes) * c.height + 4, 0x77);
        ASSERT_EQ(screen.Grab(out.data(), c.rowBytes, c.width, c.height), 0);
        EXPECT_EQ(screen.UsedSharedMemory(), c.shared);
        int wrong = 0;
        for (int r = 0; r < c.height; ++r) {
            for (int col = 0; col < c.width; ++col) {
                const UInt8* p = out.data() + r * c.rowBytes + 4 * col;
                const UInt32 got =
                    UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
                if (got != (0xFF000000u | colour(col, r)) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << col << "," << r << ": " << std::hex << got;
            }
            // The bytes between the rows are not written.
            for (long i = 4L * c.width; i < c.rowBytes; ++i)
                if (out[size_t(r * c.rowBytes + i)] != 0x77 && ++wrong <= 5)
                    ADD_FAILURE() << "padding of row " << r << " written";
        }
        EXPECT_EQ(wrong, 0);
    }
    screen.SetSharedMemoryAllowed(true);
}

TEST(XcbScreen, SixteenBitScreenIsWidenedThroughItsMasks) {
    XServer x(kW, kH, 16);
    REQUIRE_SERVER(x);
    const int w = 32, h = 64;
    std::vector<uint32_t> pattern(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            pattern[size_t(r) * w + c] = uint32_t((c << 11) | (r << 5) | (31 - c));
    x.MapPatternWindow(10, 20, w, h, pattern, false);
    XcbScreen screen;
    int bpp = 0;
    ASSERT_TRUE(screen.Size(nullptr, nullptr, &bpp));
    EXPECT_EQ(bpp, 16);
    Grabbed g = Grab(screen);
    // A 5-bit value v stands for v/31 of full scale, a 6-bit value for v/63; rounded to 8 bits.
    auto scale = [](int v, int max) { return UInt32((v * 255 + max / 2) / max); };
    ExpectArea(g, 10, 20, w, h, [&](int c, int r) {
        return 0xFF000000u | (scale(c, 31) << 16) | (scale(r, 63) << 8) | scale(31 - c, 31);
    });
    // The ends of the scale exactly.
    EXPECT_EQ(g.At(10 + 31, 20 + 63), 0xFFFFFF00u);
    EXPECT_EQ(g.At(10, 20), 0xFF0000FFu);
}

TEST(XcbScreen, IndexedScreenIsReadThroughItsColourTable) {
    XServer x(kW, kH, 8);
    REQUIRE_SERVER(x);
    xcb_connection_t* c = x.Connection();
    const uint16_t wanted[3][3] = {{0xFFFF, 0, 0}, {0x1234, 0x8000, 0xFFFF}, {0, 0x4000, 0x2000}};
    std::vector<uint32_t> pixels;
    std::vector<UInt32> colours;
    for (const auto& rgb : wanted) {
        xcb_alloc_color_reply_t* r = xcb_alloc_color_reply(
            c, xcb_alloc_color(c, x.Screen()->default_colormap, rgb[0], rgb[1], rgb[2]), nullptr);
        ASSERT_NE(r, nullptr);
        pixels.push_back(r->pixel);
        colours.push_back(0xFF000000u | (UInt32(r->red >> 8) << 16) | (UInt32(r->green >> 8) << 8) |
                          UInt32(r->blue >> 8));
        std::free(r);
    }
    const int w = 30, h = 10;
    std::vector<uint32_t> pattern(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int col = 0; col < w; ++col)
            pattern[size_t(r) * w + col] = pixels[size_t(col / 10)];
    x.MapPatternWindow(50, 50, w, h, pattern, false);
    XcbScreen screen;
    Grabbed g = Grab(screen);
    ExpectArea(g, 50, 50, w, h, [&](int col, int) { return colours[size_t(col / 10)]; });
    EXPECT_EQ(colours[0], 0xFFFF0000u);
}

TEST(XcbScreen, WithoutWindowManagerTheWindowTreeGivesTheWindowsFrontToBack) {
    XServer x(kW, kH, 24);
    REQUIRE_SERVER(x);
    std::vector<uint32_t> grey(size_t(50) * 40, 0x808080);
    xcb_window_t back = x.MapPatternWindow(10, 10, 50, 40, grey, false);
    xcb_window_t front = x.MapPatternWindow(30, 20, 50, 40, grey, false);
    xcb_window_t menu = x.MapPatternWindow(200, 100, 50, 40, grey, true);
    xcb_window_t hidden = xcb_generate_id(x.Connection());
    xcb_create_window(x.Connection(), XCB_COPY_FROM_PARENT, hidden, x.Screen()->root, 0, 0, 5, 5, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.Screen()->root_visual, 0, nullptr);
    x.Sync();

    XcbScreen screen;
    std::vector<ScreenWindow> windows;
    ASSERT_TRUE(screen.Windows(&windows));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].id, menu);
    EXPECT_EQ(windows[0].level, CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey));
    EXPECT_EQ(windows[1].id, front);
    EXPECT_EQ(windows[2].id, back);
    EXPECT_EQ(windows[1].level, 0);
    EXPECT_EQ(windows[1].x, 30);
    EXPECT_EQ(windows[1].y, 20);
    EXPECT_EQ(windows[1].width, 50);
    EXPECT_EQ(windows[1].height, 40);

    // Through the window-server functions, as window picking sees it.
    SetScreenBackend(&screen);
    WindowList list;
    list.Refresh();
    const WindowRecord* hit = list.WindowAtPoint(Point{25, 35});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, front);
    EXPECT_EQ(hit->rect.origin.x, 30);
    hit = list.WindowAtPoint(Point{15, 15});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, back);
    EXPECT_EQ(list.WindowAtPoint(Point{120, 220}), nullptr); // the menu is above the normal level
    SetScreenBackend(nullptr);
}

TEST(XcbScreen, UnderAWindowManagerTheClientListAndFrameExtentsGiveTheFrames) {
    XServer x(kW, kH, 24);
    REQUIRE_SERVER(x);
    // What a window manager publishes: its check window, the stacking list (bottom to top), and
    // for each client its frame extents, type and state. Each client sits inside a frame.
    xcb_connection_t* c = x.Connection();
    xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, x.Screen()->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    x.SetProperty32(x.Screen()->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    x.SetProperty32(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});

    std::vector<uint32_t> grey(size_t(100) * 100, 0x404040);
    xcb_window_t frameA = x.MapPatternWindow(20, 30, 110, 85, grey, false);
    xcb_window_t clientA = x.MapPatternWindow(5, 20, 100, 60, grey, false, frameA);
    x.SetProperty32(clientA, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {5, 5, 20, 5});
    xcb_window_t frameB = x.MapPatternWindow(150, 0, 40, 200, grey, false);
    xcb_window_t clientB = x.MapPatternWindow(0, 0, 40, 200, grey, false, frameB);
    x.SetProperty32(clientB, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM,
                    {x.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
    xcb_window_t frameC = x.MapPatternWindow(60, 60, 30, 30, grey, false);
    xcb_window_t clientC = x.MapPatternWindow(0, 0, 30, 30, grey, false, frameC);
    x.SetProperty32(clientC, "_NET_WM_STATE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_STATE_ABOVE")});
    xcb_window_t frameD = x.MapPatternWindow(0, 0, 30, 30, grey, false);
    xcb_window_t clientD = x.MapPatternWindow(0, 0, 30, 30, grey, false, frameD);
    x.SetProperty32(clientD, "_NET_WM_STATE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_STATE_HIDDEN")});
    x.SetProperty32(x.Screen()->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW,
                    {clientD, clientA, clientB, clientC});

    XcbScreen screen;
    std::vector<ScreenWindow> windows;
    ASSERT_TRUE(screen.Windows(&windows));
    ASSERT_EQ(windows.size(), 3u); // the hidden client is not on screen
    EXPECT_EQ(windows[0].id, clientC);
    EXPECT_EQ(windows[0].level, CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    EXPECT_EQ(windows[1].id, clientB);
    EXPECT_EQ(windows[1].level, CGWindowLevelForKey(kCGDockWindowLevelKey));
    EXPECT_EQ(windows[2].id, clientA);
    EXPECT_EQ(windows[2].level, 0);
    // The client's rectangle grown by its extents is the frame's.
    EXPECT_EQ(windows[2].x, 20);
    EXPECT_EQ(windows[2].y, 30);
    EXPECT_EQ(windows[2].width, 110);
    EXPECT_EQ(windows[2].height, 85);
}

TEST(XcbScreen, CursorImageHotSpotAndPositionComeFromXFixes) {
    XServer x(kW, kH, 24);
    REQUIRE_SERVER(x);
    xcb_connection_t* c = x.Connection();
    // A 16 x 16 core cursor: the source bitmap's left half set, the mask's top half set, so the
    // top-left quarter shows the foreground, the top-right the background, the rest nothing.
    auto bitmap = [&](bool leftHalf) {
        std::vector<uint8_t> bits(16 * 4, 0); // rows padded to 32 bits, LSB first
        for (int r = 0; r < 16; ++r) {
            for (int col = 0; col < 16; ++col) {
                bool on = leftHalf ? col < 8 : r < 8;
                if (on)
                    bits[size_t(r) * 4 + col / 8] |= uint8_t(1 << (col % 8));
            }
        }
        xcb_pixmap_t p = xcb_generate_id(c);
        xcb_create_pixmap(c, 1, p, x.Screen()->root, 16, 16);
        xcb_gcontext_t gc = xcb_generate_id(c);
        // A bitmap's set bits are drawn in the foreground, its clear bits in the background.
        const uint32_t ink[] = {1, 0};
        xcb_create_gc(c, gc, p, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, ink);
        xcb_put_image(c, XCB_IMAGE_FORMAT_XY_BITMAP, p, gc, 16, 16, 0, 0, 0, 1,
                      uint32_t(bits.size()), bits.data());
        xcb_free_gc(c, gc);
        return p;
    };
    xcb_pixmap_t source = bitmap(true), mask = bitmap(false);
    xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, source, mask, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 3, 4);
    std::vector<uint32_t> grey(size_t(100) * 100, 0x808080);
    xcb_window_t w = x.MapPatternWindow(50, 50, 100, 100, grey, false);
    xcb_change_window_attributes(c, w, XCB_CW_CURSOR, &cursor);
    xcb_warp_pointer(c, XCB_NONE, x.Screen()->root, 0, 0, 0, 0, 70, 80);
    x.Sync();

    XcbScreen screen;
    ScreenCursor cur;
    ASSERT_TRUE(screen.Cursor(&cur, true));
    EXPECT_EQ(cur.width, 16);
    EXPECT_EQ(cur.height, 16);
    EXPECT_EQ(cur.hotX, 3);
    EXPECT_EQ(cur.hotY, 4);
    EXPECT_EQ(cur.x, 70);
    EXPECT_EQ(cur.y, 80);
    ASSERT_EQ(cur.pixels.size(), 256u);
    EXPECT_EQ(cur.pixels[2 * 16 + 2], 0xFFFF0000u);  // foreground red
    EXPECT_EQ(cur.pixels[2 * 16 + 12], 0xFF0000FFu); // background blue
    EXPECT_EQ(cur.pixels[12 * 16 + 2] >> 24, 0u);    // transparent
    EXPECT_EQ(cur.pixels[12 * 16 + 12] >> 24, 0u);

    int mx = 0, my = 0;
    bool down = true;
    ASSERT_TRUE(screen.Mouse(&mx, &my, &down));
    EXPECT_EQ(mx, 70);
    EXPECT_EQ(my, 80);
    EXPECT_FALSE(down);

    // The serial changes with the cursor image.
    const UInt32 serial = cur.serial;
    xcb_warp_pointer(c, XCB_NONE, x.Screen()->root, 0, 0, 0, 0, 5, 5);
    x.Sync();
    ScreenCursor outside;
    ASSERT_TRUE(screen.Cursor(&outside, false));
    EXPECT_NE(outside.serial, serial);
    EXPECT_TRUE(outside.pixels.empty());
}

} // namespace
