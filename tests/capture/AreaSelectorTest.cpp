// The selection overlay on an in-memory screen with known pixels, windows and cursor, driven by
// Carbon mouse events sent to the overlay's window and by a scripted mouse for the drags.
#include "capture/AreaSelector.h"

#include "platform/screen/MemoryScreen.h"
#include "platform/screen/OverlayWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;

// A screen colour that differs at every pixel of the area the tests look at.
UInt32 ScreenColour(int x, int y) {
    return 0xFF000000u | (UInt32((x * 5 + 17) & 0xFF) << 16) | (UInt32((y * 3 + 40) & 0xFF) << 8) |
           UInt32((x + y) & 0xFF);
}

UInt32 PixelOf(GWorldPtr world, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect b;
    GetPixBounds(pm, &b);
    const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) +
                     (y - b.top) * GetPixRowBytes(pm) + (x - b.left) * 4;
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

std::vector<UInt32> AllPixels(GWorldPtr world) {
    Rect b;
    GetPortBounds(world, &b);
    std::vector<UInt32> out;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            out.push_back(PixelOf(world, x, y) | 0xFF000000u);
    return out;
}

// Half brightness as blending onto black with weight 0x7FFF of 0xFFFF gives it, truncated.
UInt32 Dimmed(UInt32 c) {
    auto half = [](UInt32 v) { return (v * 0x7FFF) / 0xFFFF; };
    return 0xFF000000u | (half((c >> 16) & 0xFF) << 16) | (half((c >> 8) & 0xFF) << 8) |
           half(c & 0xFF);
}

UInt32 Inverted(UInt32 c) {
    return c ^ 0x00FFFFFFu;
}

struct Owner {
    bool dim = true;
    std::vector<std::string> calls;
    std::vector<UInt32> kinds;
    std::vector<Rect> changes;

    AreaSelectorOwner Table() {
        AreaSelectorOwner o;
        o.app = this;
        o.dimSelection = [](void* app) { return static_cast<Owner*>(app)->dim; };
        o.hideCurrentPane = [](void* app) { static_cast<Owner*>(app)->calls.push_back("hide"); };
        o.showCurrentPane = [](void* app) { static_cast<Owner*>(app)->calls.push_back("show"); };
        o.setCursorKind = [](void* app, UInt32 kind, UInt32) {
            static_cast<Owner*>(app)->kinds.push_back(kind);
        };
        return o;
    }
    static void Changed(const Rect& r, void* context) {
        Owner* self = static_cast<Owner*>(context);
        self->changes.push_back(r);
        self->calls.push_back("change");
    }
};

bool Same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Rect from left, top, right, bottom.
Rect R(int l, int t, int r, int b) {
    return Rect{short(t), short(l), short(b), short(r)};
}

class AreaSelectorTest : public ::testing::Test {
protected:
    MemoryScreen screen{kWidth, kHeight};
    Owner owner;
    AreaSelector selector{owner.Table()};

    void SetUp() override {
        screen.Paint(ScreenColour);
        screen.mouseX = 390;
        screen.mouseY = 290;
        SetScreenBackend(&screen);
        selector.SetChangeCallback(&Owner::Changed, &owner);
    }
    void TearDown() override {
        selector.Close();
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetScreenBackend(nullptr);
    }

    void OpenWith(const Rect& selection, SInt32 mode = kSelectionModeRectangle) {
        ASSERT_TRUE(selector.Open());
        Rect r = selection;
        selector.SetSelection(&r);
        selector.SetMode(mode);
    }

    GWorldPtr Port() { return GetOverlayPort(selector.GetWindow()); }

    void Send(UInt32 kind, int x, int y) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassMouse, kind, 0, 0, &e);
        Point p{short(y), short(x)};
        SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof p, &p);
        EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(selector.GetWindow())), noErr);
        ReleaseEvent(e);
    }

    // Presses at (x, y), moves through the points and releases at the last one.
    void Drag(int x, int y, std::vector<std::pair<int, int>> path) {
        screen.mouseX = x;
        screen.mouseY = y;
        for (size_t i = 0; i < path.size(); ++i)
            screen.script.push_back({path[i].first, path[i].second,
                                     i + 1 == path.size() ? kScreenMouseUp : kScreenMouseDragged});
        Send(kEventMouseDown, x, y);
    }

    // What the overlay shows after a full redraw of the same selection.
    std::vector<UInt32> Redrawn() {
        Rect r = selector.GetSelection();
        selector.SetSelection(&r);
        selector.DrawContent();
        return AllPixels(Port());
    }
};

TEST_F(AreaSelectorTest, SetSelectionNormalisesAndClampsIntoTheScreen) {
    ASSERT_TRUE(selector.Open());
    struct Case {
        Rect in, out;
        bool unchanged;
    } cases[] = {
        {R(500 - 400, 20, 100 - 90, 60), R(10, 20, 100, 60), false}, // left > right
        {R(10, 80, 50, 20), R(10, 20, 50, 80), false},               // top > bottom
        {R(-5, 10, 450, 320), R(0, 10, 400, 300), false},            // beyond the screen
        {R(20, 30, 120, 90), R(20, 30, 120, 90), true},              // already valid
        {R(0, 0, 400, 300), R(0, 0, 400, 300), true},                // the whole screen
    };
    for (const Case& c : cases) {
        Rect r = c.in;
        EXPECT_EQ(selector.SetSelection(&r), c.unchanged) << Text(c.in);
        EXPECT_TRUE(Same(r, c.out)) << Text(c.in) << " gave " << Text(r);
        EXPECT_TRUE(Same(selector.GetSelection(), c.out));
    }
    EXPECT_EQ(selector.GetMode(), kSelectionModeNone);
    EXPECT_TRUE(owner.changes.empty());
}

TEST_F(AreaSelectorTest, HitZonesGiveTheirCursorKinds) {
    struct Case {
        Rect selection;
        int x, y;
        UInt32 kind;
    } cases[] = {
        // 100 x 60 at (100, 100): the zones are 9 pixels square around the handles.
        {R(100, 100, 200, 160), 96, 96, 4},   // top-left corner of the top-left zone
        {R(100, 100, 200, 160), 103, 104, 4}, // its last column before left + 4
        {R(100, 100, 200, 160), 104, 100, 1}, // ... after which the top edge is the move area
        {R(100, 100, 200, 160), 150, 98, 2},  // top
        {R(100, 100, 200, 160), 204, 96, 5},  // top-right
        {R(100, 100, 200, 160), 200, 130, 3}, // right
        {R(100, 100, 200, 160), 204, 134, 3}, // right, far corner of the zone
        {R(100, 100, 200, 160), 200, 160, 4}, // bottom-right
        {R(100, 100, 200, 160), 150, 164, 2}, // bottom
        {R(100, 100, 200, 160), 100, 160, 5}, // bottom-left
        {R(100, 100, 200, 160), 97, 130, 3},  // left, 3 pixels outside the edge
        {R(100, 100, 200, 160), 150, 130, 1}, // inside
        {R(100, 100, 200, 160), 95, 130, 0},  // 5 pixels outside: outside
        {R(100, 100, 200, 160), 205, 130, 0},
        {R(100, 100, 200, 160), 150, 165, 0},
        // An odd width puts the right-hand zones one pixel in from the edge, and the last
        // column of the reach belongs to no zone.
        {R(100, 100, 201, 160), 196, 130, 3},
        {R(100, 100, 201, 160), 205, 130, 1},
        // Tiny selections: the zones overlap and the first in order wins.
        {R(100, 100, 104, 104), 101, 101, 4},
        {R(100, 100, 104, 104), 104, 100, 2},
        {R(100, 100, 100, 100), 103, 103, 4},
        {R(100, 100, 100, 100), 104, 104, 2},
        {R(100, 100, 100, 100), 105, 100, 0},
    };
    ASSERT_TRUE(selector.Open());
    for (const Case& c : cases) {
        Rect r = c.selection;
        selector.SetSelection(&r);
        selector.SetMode(kSelectionModeRectangle);
        Send(kEventMouseMoved, c.x, c.y);
        ASSERT_FALSE(owner.kinds.empty());
        EXPECT_EQ(owner.kinds.back(), c.kind) << Text(c.selection) << " at " << c.x << "," << c.y;
    }
    // Outside the rectangle mode every position is the arrow.
    selector.SetMode(kSelectionModeWindow);
    Send(kEventMouseMoved, 150, 130);
    EXPECT_EQ(owner.kinds.back(), 0u);
}

TEST_F(AreaSelectorTest, DragScriptsGiveTheExpectedRectangle) {
    struct Case {
        const char* name;
        Rect start;
        int x, y;
        std::vector<std::pair<int, int>> path;
        Rect expected;
    } cases[] = {
        {"top-left past bottom-right",
         R(100, 100, 200, 160),
         98,
         98,
         {{150, 150}, {250, 200}},
         R(200, 160, 252, 202)},
        {"right edge beyond the screen",
         R(100, 100, 200, 160),
         200,
         130,
         {{500, 130}},
         R(100, 100, 400, 160)},
        {"bottom-left",
         R(100, 100, 200, 160),
         100,
         160,
         {{90, 170}, {80, 180}},
         R(80, 100, 200, 180)},
        {"left edge past the right edge",
         R(100, 100, 200, 160),
         97,
         130,
         {{260, 130}},
         R(200, 100, 263, 160)},
        {"move against the left edge",
         R(20, 50, 120, 100),
         70,
         75,
         {{40, 75}, {10, 75}},
         R(0, 50, 100, 100)},
        {"move against the bottom-right corner",
         R(20, 50, 120, 100),
         70,
         75,
         {{900, 900}},
         R(300, 250, 400, 300)},
        {"move and back", R(20, 50, 120, 100), 70, 75, {{80, 90}, {70, 75}}, R(20, 50, 120, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.calls.clear();
        owner.changes.clear();
        OpenWith(c.start);
        Drag(c.x, c.y, c.path);
        EXPECT_TRUE(Same(selector.GetSelection(), c.expected)) << Text(selector.GetSelection());
        ASSERT_EQ(owner.changes.size(), 1u);
        EXPECT_TRUE(Same(owner.changes[0], c.expected));
        EXPECT_EQ(owner.calls, (std::vector<std::string>{"hide", "show", "change"}));
        EXPECT_TRUE(screen.script.empty()); // the whole script was used, up to the release
        // What the drag left on the overlay is what a full redraw shows: no trails.
        const std::vector<UInt32> after = AllPixels(Port());
        EXPECT_TRUE(after == Redrawn());
    }
}

// The program handles the press late (a busy machine): the pointer has already moved on from
// where the button went down. That part of the move is part of the drag too.
TEST_F(AreaSelectorTest, ADragCountsFromWhereTheButtonWentDownWhenThePointerMovedOnBefore) {
    struct Case {
        const char* name;
        int x, y;
        Rect expected;
    } cases[] = {
        {"bottom-right corner", 200, 160, R(100, 100, 240, 190)},
        {"inside: a move", 150, 130, R(140, 130, 240, 190)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith(R(100, 100, 200, 160));
        screen.script.push_back({c.x + 40, c.y + 30, kScreenMouseUp});
        screen.mouseX = c.x + 20; // where the pointer is when the press is handled
        screen.mouseY = c.y + 15;
        Send(kEventMouseDown, c.x, c.y);
        EXPECT_TRUE(Same(selector.GetSelection(), c.expected)) << Text(selector.GetSelection());
        selector.Close();
    }
}

TEST_F(AreaSelectorTest, ClicksOutsideTheSelectionOrWithoutAModeOnlyBeep) {
    OpenWith(R(100, 100, 200, 160));
    Send(kEventMouseDown, 95, 130);
    EXPECT_EQ(screen.beeps, (std::vector<short>{0}));
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(screen.trackCalls, 0);
    EXPECT_TRUE(Same(selector.GetSelection(), R(100, 100, 200, 160)));
    selector.ClearSelection();
    Send(kEventMouseDown, 150, 130);
    EXPECT_EQ(screen.beeps, (std::vector<short>{0, 5}));
    EXPECT_TRUE(owner.changes.empty());
}

TEST_F(AreaSelectorTest, OverlayShowsDimmedOutsideUndimmedInsideWithFrameAndHandles) {
    OpenWith(R(100, 100, 200, 160));
    GWorldPtr port = Port();
    auto at = [&](int x, int y) { return PixelOf(port, x, y) | 0xFF000000u; };
    struct Case {
        const char* what;
        int x, y;
        UInt32 expected;
    } cases[] = {
        {"far outside", 10, 10, Dimmed(ScreenColour(10, 10))},
        {"inside", 150, 130, ScreenColour(150, 130)},
        {"top edge", 110, 100, Inverted(ScreenColour(110, 100))},
        {"left edge", 100, 110, Inverted(ScreenColour(100, 110))},
        {"bottom edge (outside the rectangle)", 110, 160, Inverted(Dimmed(ScreenColour(110, 160)))},
        {"right edge (outside the rectangle)", 200, 110, Inverted(Dimmed(ScreenColour(200, 110)))},
        {"gap in the top edge at the handle", 148, 100, ScreenColour(148, 100)},
        {"top-left handle, outer side", 96, 98, Inverted(Dimmed(ScreenColour(96, 98)))},
        {"top-left handle, inner side", 104, 102, Inverted(ScreenColour(104, 102))},
        {"top-left handle, inside it", 98, 98, Dimmed(ScreenColour(98, 98))},
        {"top-left handle, its corner (inverted twice)", 96, 96, Dimmed(ScreenColour(96, 96))},
        {"top handle", 146, 97, Inverted(Dimmed(ScreenColour(146, 97)))},
        {"top-right handle", 204, 98, Inverted(Dimmed(ScreenColour(204, 98)))},
        {"right handle", 198, 126, Inverted(ScreenColour(198, 126))},
        {"bottom-right handle", 202, 164, Inverted(Dimmed(ScreenColour(202, 164)))},
        {"bottom handle", 154, 162, Inverted(Dimmed(ScreenColour(154, 162)))},
        {"bottom-left handle", 96, 162, Inverted(Dimmed(ScreenColour(96, 162)))},
        {"left handle", 102, 134, Inverted(ScreenColour(102, 134))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.expected) << c.what;

    // With dimming off the outside shows the screen itself.
    owner.dim = false;
    selector.SetMode(kSelectionModeRectangle);
    selector.DrawContent();
    EXPECT_EQ(at(10, 10), ScreenColour(10, 10));
    EXPECT_EQ(at(110, 160), Inverted(ScreenColour(110, 160)));
}

TEST_F(AreaSelectorTest, WindowPickingSelectsTheWindowUnderTheMouse) {
    screen.windows = {{1, 0, 0, 50, 40, 100, 80}, {2, 0, 0, 300, 250, 200, 100}};
    screen.mouseX = 60;
    screen.mouseY = 50;
    OpenWith(R(10, 10, 20, 20), kSelectionModeWindow); // picks at once
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_TRUE(Same(owner.changes[0], R(50, 40, 150, 120)));
    GWorldPtr port = Port();
    // The picked window shows undimmed, without a frame; the rest stays dimmed.
    EXPECT_EQ(PixelOf(port, 50, 40) | 0xFF000000u, ScreenColour(50, 40));
    EXPECT_EQ(PixelOf(port, 149, 119) | 0xFF000000u, ScreenColour(149, 119));
    EXPECT_EQ(PixelOf(port, 150, 120) | 0xFF000000u, Dimmed(ScreenColour(150, 120)));
    // The old selection is dimmed again.
    EXPECT_EQ(PixelOf(port, 12, 12) | 0xFF000000u, Dimmed(ScreenColour(12, 12)));

    // A window reaching off the screen is picked as its part on the screen, and that part is cut
    // out with nothing but screen pixels in it.
    struct OffScreen {
        const char* what;
        ScreenWindow window;
        int mouseX, mouseY;
        Rect picked;
    };
    const OffScreen offScreen[] = {
        {"off the right and bottom",
         {2, 0, 0, 300, 250, 200, 100},
         350,
         280,
         R(300, 250, 400, 300)},
        {"off the left", {3, 0, 0, -150, 100, 336, 120}, 20, 150, R(0, 100, 186, 220)},
        {"off the top", {4, 0, 0, 200, -60, 80, 100}, 230, 10, R(200, 0, 280, 40)},
        {"over every edge", {5, 0, 0, -10, -20, 420, 330}, 250, 20, R(0, 0, 400, 300)},
    };
    for (const OffScreen& c : offScreen) {
        screen.windows = {{1, 0, 0, 50, 40, 100, 80}, c.window};
        selector.Close();
        owner.changes.clear();
        screen.mouseX = 60;
        screen.mouseY = 50;
        OpenWith(R(10, 10, 20, 20), kSelectionModeWindow);
        screen.mouseX = c.mouseX;
        screen.mouseY = c.mouseY;
        Send(kEventMouseDown, 0, 0); // the position is read from the mouse again
        ASSERT_EQ(owner.changes.size(), 2u) << c.what;
        EXPECT_TRUE(Same(owner.changes[1], c.picked)) << c.what;
        EXPECT_TRUE(Same(selector.GetSelection(), c.picked)) << c.what;
        GWorldPtr out = nullptr;
        ASSERT_TRUE(selector.CopySelection(&out, false)) << c.what;
        Rect b;
        GetPortBounds(out, &b);
        EXPECT_EQ(b.right - b.left, c.picked.right - c.picked.left) << c.what;
        EXPECT_EQ(b.bottom - b.top, c.picked.bottom - c.picked.top) << c.what;
        bool allScreen = true;
        for (int y = b.top; y < b.bottom && allScreen; ++y)
            for (int x = b.left; x < b.right && allScreen; ++x)
                allScreen = (PixelOf(out, x, y) | 0xFF000000u) ==
                            ScreenColour(c.picked.left + x, c.picked.top + y);
        EXPECT_TRUE(allScreen) << c.what;
        DisposeGWorld(out);
        Image image;
        ASSERT_TRUE(selector.CopySelection(&image, false)) << c.what;
        EXPECT_EQ(int(image.GetWidth()), c.picked.right - c.picked.left) << c.what;
        EXPECT_EQ(int(image.GetHeight()), c.picked.bottom - c.picked.top) << c.what;
    }
    // Back to the first two windows, with the one at the bottom right picked.
    screen.windows = {{1, 0, 0, 50, 40, 100, 80}, offScreen[0].window};
    selector.Close();
    owner.changes.clear();
    OpenWith(R(10, 10, 20, 20), kSelectionModeWindow);
    port = Port();
    screen.mouseX = 350;
    screen.mouseY = 280;
    Send(kEventMouseDown, 0, 0);

    // Over no window (the desktop): nothing is picked, the earlier pick is given up and shows
    // dimmed again, and no image can be cut out.
    screen.mouseX = 250;
    screen.mouseY = 20;
    Send(kEventMouseDown, 250, 20);
    ASSERT_EQ(owner.changes.size(), 3u);
    EXPECT_TRUE(EmptyRect(&owner.changes[2]));
    const Rect none = selector.GetSelection();
    EXPECT_TRUE(EmptyRect(&none));
    EXPECT_EQ(PixelOf(port, 310, 260) | 0xFF000000u, Dimmed(ScreenColour(310, 260)));
    Image nothing;
    EXPECT_FALSE(selector.CopySelection(&nothing, false));

    // With dimming off a pick changes nothing visible: the overlay shows the screen as it is.
    selector.Close();
    owner.dim = false;
    OpenWith(R(10, 10, 20, 20), kSelectionModeWindow);
    std::vector<UInt32> plain;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            plain.push_back(ScreenColour(x, y));
    EXPECT_TRUE(AllPixels(Port()) == plain);
    screen.mouseX = 350;
    screen.mouseY = 280;
    Send(kEventMouseDown, 0, 0);
    EXPECT_TRUE(Same(selector.GetSelection(), R(300, 250, 400, 300)));
    EXPECT_TRUE(AllPixels(Port()) == plain);
}

class CursorCaptureTest : public AreaSelectorTest {
protected:
    void SetUp() override {
        AreaSelectorTest::SetUp();
        // 4 x 4 with the hot spot at (1, 1): an opaque red row, a half-transparent green row, a
        // transparent row (white, which must not show) and an opaque blue row.
        screen.cursor.width = 4;
        screen.cursor.height = 4;
        screen.cursor.hotX = 1;
        screen.cursor.hotY = 1;
        screen.cursor.serial = 9;
        screen.cursor.pixels = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                0x8000FF00, 0x8000FF00, 0x8000FF00, 0x8000FF00,
                                0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    }

    // The cursor's colour over a screen colour: source weighted by alpha, truncated.
    static UInt32 Over(UInt32 cursor, UInt32 under) {
        const UInt32 a = cursor >> 24;
        auto mix = [a](UInt32 s, UInt32 d) { return (s * a + d * (255 - a)) / 255; };
        UInt32 out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= mix((cursor >> shift) & 0xFF, (under >> shift) & 0xFF) << shift;
        return out;
    }
};

TEST_F(CursorCaptureTest, CopySelectionWithAndWithoutTheCursorAcrossTheSelectionsEdge) {
    screen.mouseX = 51;
    screen.mouseY = 51; // cursor image at (50, 50)-(54, 54)
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(Same(selector.GetCursorRect(), R(50, 50, 54, 54)));
    Rect sel = R(52, 40, 100, 100); // starts in the middle of the cursor
    selector.SetSelection(&sel);

    GWorldPtr with = nullptr, without = nullptr;
    ASSERT_TRUE(selector.CopySelection(&with, true));
    ASSERT_TRUE(selector.CopySelection(&without, false));
    for (int y = 40; y < 100; ++y) {
        for (int x = 52; x < 100; ++x) {
            const UInt32 under = ScreenColour(x, y);
            UInt32 expected = under;
            if (x < 54 && y >= 50 && y < 54)
                expected = Over(screen.cursor.pixels[size_t(y - 50) * 4 + size_t(x - 50)], under);
            ASSERT_EQ(PixelOf(with, x - 52, y - 40) | 0xFF000000u, expected) << x << "," << y;
            ASSERT_EQ(PixelOf(without, x - 52, y - 40) | 0xFF000000u, under) << x << "," << y;
        }
    }
    // The rows as the cursor defines them: opaque, half, transparent, opaque.
    EXPECT_EQ(PixelOf(with, 0, 10) | 0xFF000000u, 0xFFFF0000u);
    EXPECT_NE(PixelOf(with, 0, 11) | 0xFF000000u, ScreenColour(52, 51));
    EXPECT_EQ(PixelOf(with, 0, 12) | 0xFF000000u, ScreenColour(52, 52));
    EXPECT_EQ(PixelOf(with, 0, 13) | 0xFF000000u, 0xFF0000FFu);
    DisposeGWorld(with);
    DisposeGWorld(without);
}

// The selection copied straight into an image has the pixels of its offscreen copy: with and
// without the cursor, with the cursor across the selection's edge or off the screen, and for a
// picked window reaching beyond the screen (black there).
TEST_F(CursorCaptureTest, TheImageCopyOfTheSelectionHasTheOffscreenCopysPixels) {
    struct Case {
        const char* name;
        int mouseX, mouseY;
        Rect selection;
        bool pick; // the selection is the picked window at the mouse
    };
    screen.windows = {{2, 0, 0, 300, 250, 200, 100}};
    const Case cases[] = {
        {"cursor across the left edge", 51, 51, R(52, 40, 100, 100), false},
        {"cursor inside", 61, 61, R(40, 40, 100, 100), false},
        {"cursor off the screen's corner", 0, 0, R(0, 0, 10, 10), false},
        {"window beyond the screen, cursor in it", 351, 281, R(0, 0, 1, 1), true},
    };
    for (const Case& c : cases) {
        for (bool withCursor : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withCursor ? ", with the cursor" : ", without"));
            screen.mouseX = c.mouseX;
            screen.mouseY = c.mouseY;
            OpenWith(c.selection, c.pick ? kSelectionModeWindow : kSelectionModeRectangle);
            GWorldPtr world = nullptr;
            ASSERT_TRUE(selector.CopySelection(&world, withCursor));
            Image image;
            ASSERT_TRUE(selector.CopySelection(&image, withCursor));
            Rect b;
            GetPortBounds(world, &b);
            ASSERT_EQ(int(image.GetWidth()), b.right - b.left);
            ASSERT_EQ(int(image.GetHeight()), b.bottom - b.top);
            ASSERT_EQ(image.GetBitsPerPixel(), 24);
            for (int y = 0; y < b.bottom; ++y)
                for (int x = 0; x < b.right; ++x) {
                    const UInt8* p = image.GetPixels() + size_t(y) * image.GetRowBytes() + x * 3;
                    const UInt32 rgb = 0xFF000000u | UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
                    ASSERT_EQ(rgb, PixelOf(world, x, y) | 0xFF000000u) << x << "," << y;
                }
            DisposeGWorld(world);
            selector.Close();
        }
    }
}

TEST_F(CursorCaptureTest, CursorReachingOffTheScreenIsPaintedAndRemovedWithinIt) {
    screen.mouseX = 0;
    screen.mouseY = 0; // cursor image at (-1, -1)-(3, 3)
    ASSERT_TRUE(selector.Open());
    Rect sel = R(0, 0, 10, 10);
    selector.SetSelection(&sel);
    GWorldPtr with = nullptr, without = nullptr;
    ASSERT_TRUE(selector.CopySelection(&with, true));
    ASSERT_TRUE(selector.CopySelection(&without, false));
    EXPECT_EQ(PixelOf(with, 0, 0) | 0xFF000000u, Over(0x8000FF00, ScreenColour(0, 0)));
    EXPECT_EQ(PixelOf(with, 2, 2) | 0xFF000000u, 0xFF0000FFu);
    EXPECT_EQ(PixelOf(with, 3, 3) | 0xFF000000u, ScreenColour(3, 3));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(PixelOf(without, x, y) | 0xFF000000u, ScreenColour(x, y)) << x << "," << y;
    DisposeGWorld(with);
    DisposeGWorld(without);
}

// The freeze's offscreen is kept between sessions; every session still shows the screen as it
// is then, with the cursor where it is then and nothing of the last session's left, and a
// screen of another size gets a freeze of its own size.
TEST_F(CursorCaptureTest, EachSessionFreezesTheScreenAsItIsThen) {
    screen.mouseX = 51;
    screen.mouseY = 51;
    ASSERT_TRUE(selector.Open());
    selector.DrawContent();
    ASSERT_TRUE(selector.Close());

    auto other = [](int x, int y) { return ScreenColour(y, x) ^ 0x00A5A5A5u; };
    screen.Paint(other);
    screen.mouseX = 201;
    screen.mouseY = 101; // cursor image at (200, 100)-(204, 104)
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(Same(selector.GetCursorRect(), R(200, 100, 204, 104)));
    GWorldPtr freeze = selector.GetFreeze();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool underCursor = x >= 200 && x < 204 && y >= 100 && y < 104;
            const UInt32 expected =
                underCursor
                    ? Over(screen.cursor.pixels[size_t(y - 100) * 4 + size_t(x - 200)], other(x, y))
                    : other(x, y);
            ASSERT_EQ(PixelOf(freeze, x, y) | 0xFF000000u, expected) << x << "," << y;
        }
    // The dimmed copy is made again from this freeze.
    selector.DrawContent();
    EXPECT_EQ(PixelOf(Port(), 10, 10) | 0xFF000000u, Dimmed(other(10, 10)));
    EXPECT_EQ(PixelOf(Port(), 52, 52) | 0xFF000000u, Dimmed(other(52, 52)));
    ASSERT_TRUE(selector.Close());

    MemoryScreen smaller(120, 90);
    smaller.Paint(ScreenColour);
    SetScreenBackend(&smaller);
    ASSERT_TRUE(selector.Open());
    Rect bounds;
    GetPortBounds(selector.GetFreeze(), &bounds);
    EXPECT_TRUE(Same(bounds, R(0, 0, 120, 90))) << Text(bounds);
    EXPECT_EQ(PixelOf(selector.GetFreeze(), 119, 89) | 0xFF000000u, ScreenColour(119, 89));
    selector.Close();
    SetScreenBackend(&screen);
}

// The freeze prepared at start-up opens nothing, and the first session still freezes the screen
// as it is when the session starts, not as it was when the freeze was prepared.
TEST_F(CursorCaptureTest, APreparedFreezeShowsTheScreenOfTheSessionNotOfThePreparation) {
    ASSERT_TRUE(selector.Prepare());
    EXPECT_FALSE(selector.IsOpen());
    EXPECT_EQ(selector.GetWindow(), nullptr);

    auto later = [](int x, int y) { return ScreenColour(x, y) ^ 0x005A5A5Au; };
    screen.Paint(later);
    screen.mouseX = 101;
    screen.mouseY = 61; // cursor image at (100, 60)-(104, 64)
    ASSERT_TRUE(selector.Open());
    GWorldPtr freeze = selector.GetFreeze();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool underCursor = x >= 100 && x < 104 && y >= 60 && y < 64;
            const UInt32 expected =
                underCursor
                    ? Over(screen.cursor.pixels[size_t(y - 60) * 4 + size_t(x - 100)], later(x, y))
                    : later(x, y);
            ASSERT_EQ(PixelOf(freeze, x, y) | 0xFF000000u, expected) << x << "," << y;
        }
    // The dimmed copy made ahead is the dimmed screen of this session, and so is the next
    // session's, made in the same memory again.
    selector.DrawContent();
    EXPECT_EQ(PixelOf(Port(), 10, 10) | 0xFF000000u, Dimmed(later(10, 10)));
    EXPECT_EQ(PixelOf(Port(), 150, 90) | 0xFF000000u, Dimmed(later(150, 90)));
    selector.Close();
    screen.Paint(ScreenColour);
    ASSERT_TRUE(selector.Open());
    selector.DrawContent();
    EXPECT_EQ(PixelOf(Port(), 10, 10) | 0xFF000000u, Dimmed(ScreenColour(10, 10)));
    EXPECT_EQ(PixelOf(Port(), 150, 90) | 0xFF000000u, Dimmed(ScreenColour(150, 90)));
    selector.Close();
}

// Once the freeze is given back, what the session still does (redraws, Close) finds no frozen
// pixels and does no harm; a copy then fails rather than pass a black picture off as the
// capture; and the next session freezes the screen anew.
TEST_F(AreaSelectorTest, AfterTheFreezeIsGivenBackTheSessionEndsCleanlyAndTheNextFreezesAnew) {
    OpenWith(R(10, 10, 60, 60));
    selector.ReleaseFreeze();
    selector.DrawContent();
    selector.ClearSelection();
    Image image;
    EXPECT_FALSE(selector.CopySelection(&image, false));
    GWorldPtr world = nullptr;
    EXPECT_FALSE(selector.CopySelection(&world, false));
    EXPECT_EQ(world, nullptr);
    EXPECT_TRUE(selector.Close());

    auto other = [](int x, int y) { return ScreenColour(y, x) ^ 0x00C3C3C3u; };
    screen.Paint(other);
    ASSERT_TRUE(selector.Open());
    EXPECT_EQ(PixelOf(selector.GetFreeze(), 30, 20) | 0xFF000000u, other(30, 20));
    selector.Close();
}

TEST_F(AreaSelectorTest, PrepareFailsWithoutAScreenAndOpenStillFailsCleanly) {
    screen.failGrab = true;
    EXPECT_FALSE(selector.Prepare());
    EXPECT_FALSE(selector.Open());
    EXPECT_FALSE(selector.IsOpen());
}

TEST_F(AreaSelectorTest, OpenFailsCleanlyWhenTheScreenCannotBeRead) {
    screen.failGrab = true;
    EXPECT_FALSE(selector.Open());
    EXPECT_FALSE(selector.IsOpen());
    EXPECT_EQ(selector.GetWindow(), nullptr);
    // Calls on the closed selector draw nothing and do not crash.
    Rect r = R(0, 0, 10, 10);
    selector.SetSelection(&r);
    selector.SetMode(kSelectionModeRectangle);
    selector.DrawContent();
    selector.ClearSelection();
    screen.failGrab = false;
    EXPECT_TRUE(selector.Open());
    EXPECT_NE(selector.GetWindow(), nullptr);
    EXPECT_TRUE(selector.Close());
    EXPECT_EQ(selector.GetWindow(), nullptr);
}

} // namespace
