/*
 * Draws rectangles, lines and patterns into a 12 by 10 offscreen world and compares the pixels
 * with results worked out by hand. SetUp makes that world current and whitens it, so drawing calls
 * that take no port argument land there. Tests read back through w.Get for exact colours or
 * through Inked for coverage, with PointsOf building the expected coverage. Pen, clip and colours
 * stay in the port between calls, so later steps of a test inherit them unless they are set again.
 */
#include "QDTestUtil.h"

#include <set>
#include <utility>

using namespace qdtest;

namespace {

// The order is alpha, red, green, blue. Alpha is 0 here while copied ink gets 255, so even opaque
// white paint counts as ink.
const Px kWhite{0, 0xFF, 0xFF, 0xFF};

class Drawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(w.err, noErr);
        SetGWorld(w.gw, nullptr);
        w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    }
    // Points that differ from white.
    std::set<std::pair<int, int>> Inked() const {
        std::set<std::pair<int, int>> s;
        Rect b = w.bounds();
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                if (w.Get(x, y) != kWhite)
                    s.insert({x, y});
        return s;
    }
    // Right and bottom are excluded, so R(1, 1, 5, 4) gives 4 * 3 = 12 points. Overlapping
    // rectangles collapse in the set, and an empty one adds nothing.
    static std::set<std::pair<int, int>> PointsOf(std::initializer_list<Rect> rects) {
        std::set<std::pair<int, int>> s;
        for (const Rect& r : rects)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    s.insert({x, y});
        return s;
    }
    // Members are destroyed in reverse order, so w goes first and keep last.
    SavePort keep;
    World w{32, R(0, 0, 12, 10)};
};

TEST_F(Drawing, PaintAndEraseUseTheColoursThroughTheClip) {
    RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    Rect paint = R(1, 1, 5, 4);
    PaintRect(&paint);
    EXPECT_EQ(Inked(), PointsOf({paint}));
    EXPECT_EQ(w.Get(1, 1), (Px{255, 0xFF, 0, 0}));
    Rect clip = R(3, 0, 12, 10);
    ClipRect(&clip);
    Rect erase = R(0, 0, 12, 2);
    EraseRect(&erase); // only the part right of x = 3
    EXPECT_EQ(w.Get(2, 0), kWhite);
    EXPECT_EQ(w.Get(3, 0), (Px{255, 0, 0, 0xFF}));
    EXPECT_EQ(w.Get(2, 1), (Px{255, 0xFF, 0, 0}));
    EXPECT_EQ(w.Get(4, 1), (Px{255, 0, 0, 0xFF}));
    // Beyond the bounds nothing is touched (ASan would see it).
    Rect huge = R(-100, -100, 100, 100);
    Rect wide = R(-32767, -32767, 32767, 32767);
    // Replaces the earlier clip instead of narrowing it; otherwise columns 0 to 2 would stay out
    // of reach and the count below 12 * 10 = 120.
    ClipRect(&wide);
    PaintRect(&huge);
    EXPECT_EQ(Inked().size(), 120u);
}

TEST_F(Drawing, ShapesInSixteenAndEightBitWorlds) {
    World w16(16, R(0, 0, 4, 4)), w8(8, R(0, 0, 4, 4));
    RGBColor c{0x3333, 0x6666, 0x9999};
    Rect r = R(1, 1, 3, 3);
    SetGWorld(w16.gw, nullptr);
    RGBForeColor(&c);
    PaintRect(&r);
    // Five bits per channel: 0x33, 0x66 and 0x99 become 6, 12 and 19, packed as 0x1993.
    EXPECT_EQ(w16.Get16(1, 1), UInt16((0x33 >> 3) << 10 | (0x66 >> 3) << 5 | (0x99 >> 3)));
    EXPECT_EQ(w16.Get16(0, 0), 0);
    SetGWorld(w8.gw, nullptr);
    // Colours belong to the port, so the foreground must be set again after the switch to w8.
    RGBForeColor(&c);
    PaintRect(&r);
    EXPECT_EQ(*w8.At(2, 2), 164); // the table's 0x336699
    EraseRect(&r);
    EXPECT_EQ(*w8.At(2, 2), 0); // white
}

TEST_F(Drawing, FrameIsABandInsideTheRectangle) {
    PenSize(2, 1);
    Rect r = R(1, 1, 8, 6);
    FrameRect(&r);
    // The pen is 2 wide and 1 high, so the band takes rows 1 and 5 and columns 1, 2, 6 and 7.
    EXPECT_EQ(Inked(), PointsOf({R(1, 1, 8, 2), R(1, 5, 8, 6), R(1, 2, 3, 5), R(6, 2, 8, 5)}));
    // A rectangle too small for the band is filled.
    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    PenSize(3, 3);
    Rect small = R(0, 0, 4, 4);
    // Two bands of 3 pixels need 6, but the side is 4, so they leave no interior.
    FrameRect(&small);
    EXPECT_EQ(Inked(), PointsOf({small}));
}

TEST_F(Drawing, XorFramesAndLinesCancelWhenDrawnTwice) {
    // A patterned background so that inversion is visible everywhere.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            w.Set(x, y, 0x40, UInt8(x * 20), UInt8(y * 25), 0x5A);
    World before(32, R(0, 0, 12, 10));
    Rect all = R(0, 0, 12, 10);
    // The snapshot must follow the pattern and precede the first xor, since later checks compare
    // against it.
    CopyBits(w.bits(), before.bits(), &all, &all, srcCopy, nullptr);

    PenMode(patXor);
    Rect r = R(2, 2, 9, 8);
    FrameRect(&r);
    // Every pixel of the band is inverted exactly once, corners included; alpha is kept.
    EXPECT_EQ(w.Get(2, 2), (Px{0x40, UInt8(~(2 * 20)), UInt8(~(2 * 25)), 0xA5}));
    EXPECT_EQ(w.Get(5, 5), before.Get(5, 5));
    FrameRect(&r);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(w.Get(x, y), before.Get(x, y)) << x << "," << y;

    // A handle outline as the selection overlay draws it: MoveTo and four LineTo.
    auto handle = [] {
        MoveTo(3, 3);
        LineTo(11, 3);
        LineTo(11, 9);
        LineTo(3, 9);
        LineTo(3, 3);
    };
    handle();
    EXPECT_NE(w.Get(6, 3), before.Get(6, 3));
    // Each LineTo inverts on its own, so the corners where two lines meet come back.
    EXPECT_EQ(w.Get(11, 3), before.Get(11, 3));
    handle();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(w.Get(x, y), before.Get(x, y)) << x << "," << y;

    // A wide pen inverts the union of its positions once.
    PenSize(2, 2);
    MoveTo(0, 0);
    // The pen passes (0, 0), (1, 1) and (2, 2), and the first two of its 2 by 2 squares share
    // pixel (1, 1). Inverting per position would cancel there.
    LineTo(2, 2);
    EXPECT_NE(w.Get(1, 1), before.Get(1, 1));
    PenMode(patCopy);
}

TEST_F(Drawing, LinesIncludeBothEndsAndHangBelowRight) {
    MoveTo(1, 1);
    LineTo(4, 1);
    EXPECT_EQ(Inked(), PointsOf({R(1, 1, 5, 2)}));
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 4);
    EXPECT_EQ(pen.v, 1);

    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    PenSize(2, 3);
    MoveTo(1, 1);
    LineTo(4, 1);
    // The pen hangs right and down from its position, so columns reach 4 + 1 and rows 1 + 2.
    EXPECT_EQ(Inked(), PointsOf({R(1, 1, 6, 4)}));

    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    PenNormal();
    MoveTo(0, 0);
    Line(3, 3);
    EXPECT_EQ(Inked(), PointsOf({R(0, 0, 1, 1), R(1, 1, 2, 2), R(2, 2, 3, 3), R(3, 3, 4, 4)}));

    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    MoveTo(7, 7);
    LineTo(7, 7); // a single point
    EXPECT_EQ(Inked(), PointsOf({R(7, 7, 8, 8)}));

    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    // Zero width covers no pixels whatever the height.
    PenSize(0, 4);
    LineTo(1, 1);
    EXPECT_TRUE(Inked().empty());
    // A steep line moves one row at a time.
    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    PenNormal();
    MoveTo(2, 0);
    LineTo(3, 6);
    auto ink = Inked();
    // Seven pixels over rows 0 to 6 means one per row; where the column changes from 2 to 3 is
    // left open.
    EXPECT_EQ(ink.size(), 7u);
    for (int y = 0; y <= 6; ++y)
        EXPECT_TRUE(ink.count({2, y}) || ink.count({3, y})) << y;
}

TEST_F(Drawing, PatternsPenStateAndHiddenPen) {
    // The high bit is the leftmost pixel: 0xAA sets x = 0 and clears x = 1, and 0x55 swaps them in
    // the next row.
    Pattern checker{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    RGBColor green{0, 0xFFFF, 0};
    RGBBackColor(&green);
    PenPat(&checker);
    Rect r = R(0, 0, 4, 2);
    PaintRect(&r);
    EXPECT_EQ(w.Get(0, 0), (Px{255, 0, 0, 0}));    // bit set: foreground
    EXPECT_EQ(w.Get(1, 0), (Px{255, 0, 0xFF, 0})); // bit clear: background
    EXPECT_EQ(w.Get(0, 1), (Px{255, 0, 0xFF, 0}));
    EXPECT_EQ(w.Get(1, 1), (Px{255, 0, 0, 0}));

    PenState state;
    PenSize(3, 4);
    PenMode(patXor);
    GetPenState(&state);
    EXPECT_EQ(state.pnSize.h, 3);
    EXPECT_EQ(state.pnMode, patXor);
    PenMode(srcCopy); // not a pattern mode: ignored
    GetPenState(&state);
    EXPECT_EQ(state.pnMode, patXor);
    PenNormal();
    GetPenState(&state);
    EXPECT_EQ(state.pnSize.h, 1);
    EXPECT_EQ(state.pnSize.v, 1);
    EXPECT_EQ(state.pnMode, patCopy);

    w.FillAll(kWhite[0], kWhite[1], kWhite[2], kWhite[3]);
    HidePen();
    PaintRect(&r);
    EXPECT_TRUE(Inked().empty());
    ShowPen();
    PaintRect(&r);
    // All 4 * 2 = 8 pixels count whatever the pattern, since both black and green differ from
    // kWhite.
    EXPECT_EQ(Inked().size(), 8u);
}

TEST_F(Drawing, FlushProcReceivesTheChangedArea) {
    // Counts the calls and keeps the last rectangle. The callback captures nothing and reaches
    // this object through ctx.
    struct Seen {
        int calls = 0;
        Rect r{};
    } seen;
    SetPortFlushProc(
        w.gw,
        [](CGrafPtr, const Rect* changed, void* ctx) {
            auto* s = static_cast<Seen*>(ctx);
            ++s->calls;
            s->r = *changed;
        },
        &seen);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, -5, 2, 4, 6);
    QDFlushPortBuffer(w.gw, rgn);
    EXPECT_EQ(seen.calls, 1);
    // The cast binds the temporary to a const reference so its address can be taken; it lives
    // until the full expression ends, after EqualRect has returned.
    EXPECT_TRUE(EqualRect(&seen.r, &(const Rect&)R(0, 2, 4, 6))); // within the port
    QDFlushPortBuffer(w.gw, nullptr);
    EXPECT_TRUE(EqualRect(&seen.r, &(const Rect&)R(0, 0, 12, 10)));
    SetRectRgn(rgn, 50, 50, 60, 60);
    QDFlushPortBuffer(w.gw, rgn); // nothing of the port: no call
    EXPECT_EQ(seen.calls, 2);
    DisposeRgn(rgn);
}

} // namespace
