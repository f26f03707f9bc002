// Rectangles and points. Coordinates are 16-bit; sums that leave the range are pinned to it.

#include "platform/quickdraw/QDInternal.h"

#include <algorithm>

namespace {

// Takes a long so callers can add two shorts without wrapping first: 32760 + 20 arrives as 32780
// and becomes 32767.
short Pin(long v) {
    return short(std::clamp(v, -32768L, 32767L));
}

} // namespace

namespace qd {

bool IsEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    // Rectangles that only share an edge, such as right 10 against left 10, end up here as empty.
    if (IsEmpty(r))
        return Rect{0, 0, 0, 0};
    return r;
}

} // namespace qd

void SetRect(Rect* r, short left, short top, short right, short bottom) {
    if (r)
        *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, short dh, short dv) {
    if (!r)
        return;
    // Each edge is pinned separately, so a rectangle pushed past the range shrinks: left 32760,
    // right 32766 moved by 10 both become 32767, and moving back does not restore the width.
    r->left = Pin(long(r->left) + dh);
    r->right = Pin(long(r->right) + dh);
    r->top = Pin(long(r->top) + dv);
    r->bottom = Pin(long(r->bottom) + dv);
}

void InsetRect(Rect* r, short dh, short dv) {
    if (!r)
        return;
    // Negative amounts grow the rectangle. A width of 10 inset by 5 makes left equal right, which
    // counts as empty.
    Rect n{Pin(long(r->top) + dv), Pin(long(r->left) + dh), Pin(long(r->bottom) - dv),
           Pin(long(r->right) - dh)};
    // A rectangle inset into nothing becomes the empty rectangle, as QuickDraw does.
    *r = qd::IsEmpty(n) ? Rect{0, 0, 0, 0} : n;
}

Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
    if (!src1 || !src2 || !dstRect)
        return false8;
    *dstRect = qd::Intersect(*src1, *src2);
    return qd::IsEmpty(*dstRect) ? false8 : true8;
}

// An empty (0,0,0,0) still pulls the result out to the origin. dstRect may be one of the sources,
// since the result is complete before it is stored.
void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
    if (!src1 || !src2 || !dstRect)
        return;
    *dstRect = Rect{std::min(src1->top, src2->top), std::min(src1->left, src2->left),
                    std::max(src1->bottom, src2->bottom), std::max(src1->right, src2->right)};
}

Boolean PtInRect(Point pt, const Rect* r) {
    if (!r)
        return false8;
    // Right and bottom are exclusive, so adjoining rectangles never both claim a point.
    return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom ? true8
                                                                                    : false8;
}

Boolean EqualRect(const Rect* r1, const Rect* r2) {
    if (!r1 || !r2)
        return false8;
    // Compares edges only: two empty rectangles at different places are unequal.
    return r1->top == r2->top && r1->left == r2->left && r1->bottom == r2->bottom &&
                   r1->right == r2->right
               ? true8
               : false8;
}

Boolean EmptyRect(const Rect* r) {
    // Null counts as empty.
    return !r || qd::IsEmpty(*r) ? true8 : false8;
}

void Pt2Rect(Point pt1, Point pt2, Rect* dstRect) {
    // Points sharing a row or column give an empty rectangle.
    if (dstRect)
        *dstRect = Rect{std::min(pt1.v, pt2.v), std::min(pt1.h, pt2.h), std::max(pt1.v, pt2.v),
                        std::max(pt1.h, pt2.h)};
}

void SetPt(Point* pt, short h, short v) {
    if (pt)
        *pt = Point{v, h};
}
