/*
 * Checks region operations against a slow but obvious model: the set of points a shape contains.
 * Each case builds two regions from rectangles and the matching point sets, runs a region call and
 * a set operation side by side, and compares the results point by point. Bounds, equality, offsets
 * and the plain rectangle helpers are checked with fixed numbers. Regions are handles freed by
 * hand, so each test disposes what it makes.
 */
#include "QDTestUtil.h"

#include <functional>
#include <set>
#include <utility>

using namespace qdtest;

namespace {

using PointSet = std::set<std::pair<int, int>>;

// Right and bottom are excluded, so an empty rectangle gives an empty set. The pairs are (x, y).
PointSet PointsOf(const Rect& r) {
    PointSet s;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            s.insert({x, y});
    return s;
}

// Probes -2 to 13 both ways, a margin around the 0 to 10 used by the cases, so that stray points
// just outside a result show up too.
PointSet PointsOf(RgnHandle rgn) {
    PointSet s;
    for (int y = -2; y < 14; ++y)
        for (int x = -2; x < 14; ++x)
            if (PtInRgn(Point{short(y), short(x)}, rgn))
                s.insert({x, y});
    return s;
}

// Starts from the empty region NewRgn gives and adds one rectangle at a time; an empty list
// therefore yields an empty region. The caller disposes the result.
RgnHandle RegionOfRects(std::initializer_list<Rect> rects) {
    RgnHandle result = NewRgn(), part = NewRgn();
    for (const Rect& r : rects) {
        RectRgn(part, &r);
        UnionRgn(result, part, result);
    }
    DisposeRgn(part);
    return result;
}

PointSet PointsOfRects(std::initializer_list<Rect> rects) {
    PointSet s;
    for (const Rect& r : rects) {
        PointSet p = PointsOf(r);
        s.insert(p.begin(), p.end());
    }
    return s;
}

TEST(Regions, SetOperationsMatchPointSets) {
    // In the last case a bar two columns wide crosses strips at rows 4, 5 and 7, so the
    // intersection has 2 * 3 = 6 points in two separate pieces.
    struct Case {
        std::initializer_list<Rect> a, b;
    } cases[] = {
        {{R(0, 0, 6, 6)}, {R(3, 3, 9, 9)}},
        {{R(0, 0, 4, 10), R(4, 6, 10, 10)}, {R(2, 2, 8, 8)}},
        {{R(1, 1, 3, 3), R(6, 6, 8, 8)}, {R(0, 0, 10, 10)}},
        {{R(0, 0, 5, 5)}, {R(5, 0, 10, 5)}}, // touching, not overlapping
        {{R(0, 0, 5, 5)}, {}},
        {{R(2, 0, 4, 10)}, {R(0, 4, 10, 6), R(0, 7, 10, 8)}},
    };
    for (const Case& c : cases) {
        RgnHandle a = RegionOfRects(c.a), b = RegionOfRects(c.b), out = NewRgn();
        PointSet pa = PointsOfRects(c.a), pb = PointsOfRects(c.b);
        // Tests the operand itself first; if it were wrong, the comparisons below would mean
        // nothing.
        ASSERT_EQ(PointsOf(a), pa);
        PointSet want;
        SectRgn(a, b, out);
        want.clear();
        for (auto& p : pa)
            if (pb.count(p))
                want.insert(p);
        EXPECT_EQ(PointsOf(out), want);
        UnionRgn(a, b, out);
        want = pa;
        want.insert(pb.begin(), pb.end());
        EXPECT_EQ(PointsOf(out), want);
        DiffRgn(a, b, out);
        want.clear();
        for (auto& p : pa)
            if (!pb.count(p))
                want.insert(p);
        EXPECT_EQ(PointsOf(out), want);
        XorRgn(a, b, out);
        // Exclusive or is built as a without b, then b without a.
        want.clear();
        for (auto& p : pa)
            if (!pb.count(p))
                want.insert(p);
        for (auto& p : pb)
            if (!pa.count(p))
                want.insert(p);
        EXPECT_EQ(PointsOf(out), want);
        // The result may be its own operand.
        UnionRgn(a, b, a);
        want = pa;
        want.insert(pb.begin(), pb.end());
        EXPECT_EQ(PointsOf(a), want);
        DisposeRgn(a);
        DisposeRgn(b);
        DisposeRgn(out);
    }
}

TEST(Regions, BoundsEmptinessAndEquality) {
    // An L: a column two wide and six high, with a foot along rows 4 and 5.
    RgnHandle l = RegionOfRects({R(0, 0, 2, 6), R(0, 4, 6, 6)});
    Rect b;
    GetRegionBounds(l, &b);
    // The cast makes the temporary an lvalue whose address can be taken; it lives until the end of
    // the statement.
    EXPECT_TRUE(EqualRect(&b, &(const Rect&)R(0, 0, 6, 6)));
    EXPECT_FALSE(IsRegionRectangular(l));
    EXPECT_FALSE(EmptyRgn(l));
    // probe lies within the bounds but in the notch of the L, so testing the bounds alone would
    // wrongly accept it. hit shares only column 1 with the L, and that is enough.
    Rect probe = R(3, 1, 5, 3), hit = R(1, 1, 3, 3);
    EXPECT_FALSE(RectInRgn(&probe, l));
    EXPECT_TRUE(RectInRgn(&hit, l));

    // The same L cut into other rectangles: equality goes by area, not by how the region was
    // built.
    RgnHandle same = RegionOfRects({R(0, 4, 6, 6), R(0, 0, 2, 4)});
    EXPECT_TRUE(EqualRgn(l, same));
    RgnHandle square = RegionOfRects({R(0, 0, 3, 6), R(3, 0, 6, 6)});
    EXPECT_TRUE(IsRegionRectangular(square));

    // The corner at (0, 0) moves to h = 3, v = -2, written v first in the Point below.
    OffsetRgn(l, 3, -2);
    EXPECT_TRUE(PtInRgn(Point{-2, 3}, l));
    EXPECT_FALSE(PtInRgn(Point{0, 0}, l));
    SetEmptyRgn(l);
    EXPECT_TRUE(EmptyRgn(l));
    GetRegionBounds(l, &b);
    EXPECT_TRUE(EmptyRect(&b));
    DisposeRgn(l);
    DisposeRgn(same);
    DisposeRgn(square);
}

TEST(Rects, Helpers) {
    Rect a = R(0, 0, 10, 10), b = R(5, 5, 15, 15), out;
    EXPECT_TRUE(SectRect(&a, &b, &out));
    EXPECT_TRUE(EqualRect(&out, &(const Rect&)R(5, 5, 10, 10)));
    Rect c = R(10, 0, 20, 10); // touches a along an edge only
    // With no overlap the output must be zeroed, not left with the earlier result.
    EXPECT_FALSE(SectRect(&a, &c, &out));
    EXPECT_TRUE(EqualRect(&out, &(const Rect&)R(0, 0, 0, 0)));
    UnionRect(&a, &b, &out);
    EXPECT_TRUE(EqualRect(&out, &(const Rect&)R(0, 0, 15, 15)));

    struct PtCase {
        short h, v;
        bool in;
    } pts[] = {{0, 0, true}, {9, 9, true}, {10, 5, false}, {5, 10, false}, {-1, 5, false}};
    for (const PtCase& p : pts)
        EXPECT_EQ(bool(PtInRect(Point{p.v, p.h}, &a)), p.in) << p.h << "," << p.v;

    Rect d = R(0, 0, 10, 10);
    InsetRect(&d, 2, 3);
    EXPECT_TRUE(EqualRect(&d, &(const Rect&)R(2, 3, 8, 7)));
    InsetRect(&d, -2, -3);
    EXPECT_TRUE(EqualRect(&d, &a));
    // Insetting 5 from both sides uses up the width of 10; the whole rectangle becomes zero
    // although 8 rows would remain.
    InsetRect(&d, 5, 1); // nothing left
    EXPECT_TRUE(EqualRect(&d, &(const Rect&)R(0, 0, 0, 0)));
    Rect e = R(1, 2, 3, 4);
    OffsetRect(&e, -1, 10);
    EXPECT_TRUE(EqualRect(&e, &(const Rect&)R(0, 12, 2, 14)));
    Rect f = R(0, 32760, 4, 32767);
    // 32767 + 100 does not fit a short, and wrapping would make bottom negative.
    OffsetRect(&f, 0, 100); // pinned, not wrapped
    EXPECT_EQ(f.bottom, 32767);
    EXPECT_TRUE(EmptyRect(&(const Rect&)R(3, 0, 3, 5)));
    EXPECT_TRUE(EmptyRect(&(const Rect&)R(4, 0, 3, 5)));
    EXPECT_FALSE(EmptyRect(&(const Rect&)R(0, 0, 1, 1)));
    Rect g;
    // Given as (v, h) pairs with the lower right corner first; the result must still be left 2,
    // top 1, right 8, bottom 5.
    Pt2Rect(Point{5, 8}, Point{1, 2}, &g);
    EXPECT_TRUE(EqualRect(&g, &(const Rect&)R(2, 1, 8, 5)));
}

} // namespace
