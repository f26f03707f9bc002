// Regions as lists of disjoint rectangles. The operations keep the rectangles disjoint, so a
// pixel is in a region exactly when it is in one of its rectangles.

#include "platform/quickdraw/QDInternal.h"

#include <algorithm>
#include <new>
#include <unordered_set>

struct OpaqueRgnHandle {
    static constexpr UInt32 kMagic = 0x51445267; // "QDRg"
    // Set while the object lives and cleared by DisposeRgn. Whether a handle is valid is decided
    // by LiveRegions, not by this field.
    UInt32 magic = kMagic;
    qd::Region region;
};

namespace qd {
namespace {

// Handles that NewRgn has given out and DisposeRgn has not yet taken back. RegionOf looks an
// address up here, so a pointer that is not in the set is turned down without being read through.
std::unordered_set<OpaqueRgnHandle*>& LiveRegions() {
    static std::unordered_set<OpaqueRgnHandle*> regions;
    return regions;
}

// The parts of r outside cut (at most four rectangles).
void SubtractRect(const Rect& r, const Rect& cut, std::vector<Rect>& out) {
    Rect s = Intersect(r, cut);
    // Nothing in common, so r survives whole.
    if (IsEmpty(s)) {
        out.push_back(r);
        return;
    }
    // The strips above and below take the full width of r, those at the sides just the height of
    // the overlap, so no two of them share a pixel. With r = {0,0,10,10} and cut = {2,3,6,8} (top,
    // left, bottom, right) the parts are {0,0,2,10}, {6,0,10,10}, {2,0,6,3} and {2,8,6,10}: 80
    // pixels, which is 100 less the 20 cut out.
    if (s.top > r.top)
        out.push_back(Rect{r.top, r.left, s.top, r.right});
    if (s.bottom < r.bottom)
        out.push_back(Rect{s.bottom, r.left, r.bottom, r.right});
    if (s.left > r.left)
        out.push_back(Rect{s.top, r.left, s.bottom, s.left});
    if (s.right < r.right)
        out.push_back(Rect{s.top, s.right, s.bottom, r.right});
}

// Adding up the rectangles gives the pixel count because they are disjoint; an overlap would be
// counted twice.
long Area(const Region& r) {
    long a = 0;
    for (const Rect& x : r.rects)
        a += long(x.right - x.left) * (x.bottom - x.top);
    return a;
}

} // namespace

Rect RegionBounds(const Region& r) {
    if (r.rects.empty())
        return Rect{0, 0, 0, 0};
    // Starts from a real rectangle, since starting from zeros would pull the origin into the
    // bounds.
    Rect b = r.rects.front();
    for (const Rect& x : r.rects) {
        b.top = std::min(b.top, x.top);
        b.left = std::min(b.left, x.left);
        b.bottom = std::max(b.bottom, x.bottom);
        b.right = std::max(b.right, x.right);
    }
    return b;
}

// An empty rectangle becomes a region with no rectangles, which is the form EmptyRgn tests for.
Region RectRegion(const Rect& r) {
    Region g;
    if (!IsEmpty(r))
        g.rects.push_back(r);
    return g;
}

// Intersects each pair. The results stay disjoint because two different pairs differ in a
// rectangle of a or of b, and those are disjoint themselves.
Region Intersect(const Region& a, const Region& b) {
    Region g;
    for (const Rect& x : a.rects)
        for (const Rect& y : b.rects) {
            Rect s = Intersect(x, y);
            if (!IsEmpty(s))
                g.rects.push_back(s);
        }
    return g;
}

// Each rectangle of b cuts what the earlier ones left over. The work is done on a copy of a's
// list, so a is unchanged.
Region Subtract(const Region& a, const Region& b) {
    std::vector<Rect> current = a.rects, next;
    for (const Rect& cut : b.rects) {
        next.clear();
        for (const Rect& r : current)
            SubtractRect(r, cut, next);
        current.swap(next);
    }
    return Region{current};
}

// Appending b whole would list the shared pixels twice, so just its part outside a is added. For a
// = {0,0,10,10} and b = {0,5,10,15} that part is {0,10,10,15}.
Region Unite(const Region& a, const Region& b) {
    Region g = a;
    Region rest = Subtract(b, a);
    g.rects.insert(g.rects.end(), rest.rects.begin(), rest.rects.end());
    return g;
}

Region* RegionOf(RgnHandle rgn) {
    if (!rgn || !LiveRegions().count(rgn))
        return nullptr;
    return &rgn->region;
}

} // namespace qd

RgnHandle NewRgn() {
    auto* rgn = new (std::nothrow) OpaqueRgnHandle;
    if (rgn)
        qd::LiveRegions().insert(rgn);
    return rgn;
}

void DisposeRgn(RgnHandle rgn) {
    // Null, unknown and already disposed handles are ignored, so a second disposal of a handle
    // finds nothing to delete.
    if (!qd::RegionOf(rgn))
        return;
    qd::LiveRegions().erase(rgn);
    rgn->magic = 0;
    delete rgn;
}

void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
    qd::Region* s = qd::RegionOf(srcRgn);
    qd::Region* d = qd::RegionOf(dstRgn);
    // With either handle not live, the destination keeps its old contents.
    if (s && d)
        *d = *s;
}

void SetEmptyRgn(RgnHandle rgn) {
    if (qd::Region* r = qd::RegionOf(rgn))
        r->rects.clear();
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    if (qd::Region* r = qd::RegionOf(rgn))
        *r = qd::RectRegion(Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* rect) {
    if (qd::Region* r = qd::RegionOf(rgn); r && rect)
        *r = qd::RectRegion(*rect);
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
    if (qd::Region* r = qd::RegionOf(rgn)) {
        qd::Region moved;
        for (Rect x : r->rects) {
            OffsetRect(&x, dh, dv);
            // A rectangle that comes out of the move empty is dropped, so an empty list remains
            // the sign of an empty region.
            if (!qd::IsEmpty(x))
                moved.rects.push_back(x);
        }
        *r = moved;
    }
}

void InsetRgn(RgnHandle rgn, short dh, short dv) {
    qd::Region* r = qd::RegionOf(rgn);
    if (!r || r->rects.size() != 1)
        return;
    Rect x = r->rects.front();
    // If the inset leaves nothing of the rectangle, RectRegion makes the region empty.
    InsetRect(&x, dh, dv);
    *r = qd::RectRegion(x);
}

// The result is built as a separate region and then assigned, so dst may be the same handle as a
// or b. This holds for UnionRgn, DiffRgn and XorRgn too.
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    qd::Region *ra = qd::RegionOf(a), *rb = qd::RegionOf(b), *rd = qd::RegionOf(dst);
    if (ra && rb && rd)
        *rd = qd::Intersect(*ra, *rb);
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    qd::Region *ra = qd::RegionOf(a), *rb = qd::RegionOf(b), *rd = qd::RegionOf(dst);
    if (ra && rb && rd)
        *rd = qd::Unite(*ra, *rb);
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    qd::Region *ra = qd::RegionOf(a), *rb = qd::RegionOf(b), *rd = qd::RegionOf(dst);
    if (ra && rb && rd)
        *rd = qd::Subtract(*ra, *rb);
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    qd::Region *ra = qd::RegionOf(a), *rb = qd::RegionOf(b), *rd = qd::RegionOf(dst);
    if (ra && rb && rd)
        *rd = qd::Unite(qd::Subtract(*ra, *rb), qd::Subtract(*rb, *ra));
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
    if (qd::Region* r = qd::RegionOf(rgn))
        for (const Rect& x : r->rects)
            if (PtInRect(pt, &x))
                return true8;
    return false8;
}

Boolean RectInRgn(const Rect* rect, RgnHandle rgn) {
    qd::Region* r = qd::RegionOf(rgn);
    if (!r || !rect)
        return false8;
    for (const Rect& x : r->rects)
        if (!qd::IsEmpty(qd::Intersect(x, *rect)))
            return true8;
    return false8;
}

// A handle that is not live counts as empty.
Boolean EmptyRgn(RgnHandle rgn) {
    qd::Region* r = qd::RegionOf(rgn);
    return !r || r->rects.empty() ? true8 : false8;
}

// The same pixels can be cut into rectangles in different ways, so the lists cannot be compared
// directly. Both differences are needed: when a lies inside a larger b, a minus b alone is already
// empty.
Boolean EqualRgn(RgnHandle a, RgnHandle b) {
    qd::Region *ra = qd::RegionOf(a), *rb = qd::RegionOf(b);
    if (!ra || !rb)
        return false8;
    return qd::Area(qd::Subtract(*ra, *rb)) == 0 && qd::Area(qd::Subtract(*rb, *ra)) == 0 ? true8
                                                                                          : false8;
}

Boolean IsRegionRectangular(RgnHandle rgn) {
    qd::Region* r = qd::RegionOf(rgn);
    if (!r)
        return false8;
    // An empty region counts as rectangular, like a single rectangle.
    if (r->rects.size() <= 1)
        return true8;
    // Several rectangles may still fill their bounds exactly.
    return qd::Area(*r) == qd::Area(qd::RectRegion(qd::RegionBounds(*r))) ? true8 : false8;
}

// Returns the pointer it was given, filled with zeros when the handle is not live or the region is
// empty.
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
    if (!bounds)
        return nullptr;
    qd::Region* r = qd::RegionOf(rgn);
    *bounds = r ? qd::RegionBounds(*r) : Rect{0, 0, 0, 0};
    return bounds;
}
