// Pens, lines and rectangles drawn into the current port.

#include "platform/quickdraw/PictureRecorder.h"
#include "platform/quickdraw/QDInternal.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace qd {
namespace {

// Every bit is set, so each pixel takes the foreground under patCopy and each pixel flips under
// patXor.
constexpr Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Takes the pattern modes as one unbroken range. PenMode and SetPenState use it to drop other
// values and keep the mode already in the port.
bool IsPatternMode(short mode) {
    return mode >= patCopy && mode <= notPatBic;
}

bool PatternBit(const Pattern& pat, const Rect& bounds, int x, int y) {
    int row = (y - bounds.top) & 7, col = (x - bounds.left) & 7;
    return (pat.pat[row] >> (7 - col)) & 1;
}

Rgba ToRgba(const RGBColor& c) {
    return Rgba{Channel8(c.red), Channel8(c.green), Channel8(c.blue), 255};
}

// Fills a shape (disjoint rectangles) in a pattern mode.
void FillShape(Port& port, const Region& shape, short mode, const Pattern& pat) {
    PixelMap map;
    if (!MakePixelMap(&port.pixMap, &map))
        return;
    // The shape is clipped before the loops, so the raw reads and writes below stay inside the
    // pixel map's bounds.
    Region area = Intersect(shape, DrawableRegion(port));
    // The four notPat modes lie 4 above their plain partners, so notPatOr less 4 is patOr with the
    // pattern bits flipped. The switch then needs four cases for eight modes.
    bool inverted = mode >= notPatCopy;
    short base = short(inverted ? mode - 4 : mode);
    UInt32 fg = map.Encode(ToRgba(port.fg)), bg = map.Encode(ToRgba(port.bg));
    UInt32 bits = map.ColorBits();
    // An all-ones pattern gives the same bit at every pixel, so the lookup per pixel can be
    // skipped.
    bool solid = std::all_of(pat.pat, pat.pat + 8, [](UInt8 b) { return b == 0xFF; });
    const Rect& bounds = port.pixMap.bounds;
    for (const Rect& r : area.rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // Comparing with inverted flips the bit for the notPat modes. A solid pattern in
                // notPatCopy gives true != true, which is false, so every pixel gets the
                // background.
                bool bit = (solid ? true : PatternBit(pat, bounds, x, y)) != inverted;
                switch (base) {
                case patCopy:
                    map.WriteRaw(x, y, bit ? fg : bg);
                    break;
                case patOr:
                    if (bit)
                        map.WriteRaw(x, y, fg);
                    break;
                case patBic:
                    if (bit)
                        map.WriteRaw(x, y, bg);
                    break;
                // Flips the colour bits where the pattern is set, so the same shape drawn twice
                // restores what was there.
                case patXor:
                    if (bit)
                        map.WriteRaw(x, y, map.ReadRaw(x, y) ^ bits);
                    break;
                }
            }
}

// pnVis is a nesting count and not a flag: HidePen takes one off, ShowPen adds one, and drawing
// resumes once the count is back to 0.
bool Visible(const Port& port) {
    return port.pnVis >= 0;
}

// The pixels a line covers with the pen, as one rectangle per row.
Region LineShape(Point from, Point to, Point pnSize) {
    Region shape;
    // A pen without width or height covers no pixels, so the shape stays empty.
    if (pnSize.h <= 0 || pnSize.v <= 0)
        return shape;
    // Merging by row keeps the rectangles disjoint, as FillShape needs: under patXor a pixel
    // visited twice would flip back. The map also hands the rows out from top to bottom.
    std::map<int, std::pair<int, int>> rows; // y -> [x0, x1)
    // Stamps the pen with its top-left corner at (x, y), widening the span of each row it touches.
    // A pen 2 wide stamped at x 3 and then 4 on one row gives [3, 5) and then [3, 6). Successive
    // stamps are at most one pixel apart, so a span has no gaps.
    auto cover = [&](int x, int y) {
        for (int dy = 0; dy < pnSize.v; ++dy) {
            auto [it, fresh] = rows.try_emplace(y + dy, x, x + pnSize.h);
            if (!fresh) {
                it->second.first = std::min(it->second.first, x);
                it->second.second = std::max(it->second.second, x + pnSize.h);
            }
        }
    };
    int x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
    // Bresenham's line with dy held negative, so one error term serves every direction. From (0,
    // 0) to h 3, v 1: dx is 3, dy -1, err 2, and the points visited as (h, v) are (0, 0), (1, 0),
    // (2, 1) and (3, 1).
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        cover(x0, y0);
        // Tested after the stamp, so the end point is covered and a line of no length still leaves
        // one pen mark.
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests use the error from before the step. Either axis or both can then move, which
        // gives the diagonal steps.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    for (const auto& [y, span] : rows) {
        // The pen can reach past the 16-bit range when a line ends near its edge. Clamping makes
        // such a row empty instead of letting it wrap round: row 32767 gets top and bottom 32767
        // and is dropped below.
        Rect r{short(std::clamp(y, -32768, 32767)), short(std::clamp(span.first, -32768, 32767)),
               short(std::clamp(y + 1, -32768, 32767)),
               short(std::clamp(span.second, -32768, 32767))};
        if (!IsEmpty(r))
            shape.rects.push_back(r);
    }
    return shape;
}

} // namespace

// Paints straight into pixels and does not look at an open picture. The choice between recording
// and drawing is made by the callers, and DrawPicture relies on that to replay shapes.
void DrawShape(Port& port, ShapeVerb verb, const Rect& r) {
    if (!Visible(port) || IsEmpty(r))
        return;
    switch (verb) {
    case ShapeVerb::Paint:
        FillShape(port, RectRegion(r), port.pnMode, port.pnPat);
        break;
    case ShapeVerb::Erase: {
        // The background colour whatever the pen: patCopy of an all-zero pattern.
        Pattern white{};
        FillShape(port, RectRegion(r), patCopy, white);
        break;
    }
    // Uses a solid pattern in patXor, so the port's own pen mode and pattern have no influence.
    case ShapeVerb::Invert:
        FillShape(port, RectRegion(r), patXor, kBlack);
        break;
    case ShapeVerb::Frame: {
        Rect inner = r;
        // The frame is what remains of r once the inner rectangle is taken out, so it lies wholly
        // inside r. A 10 by 10 rectangle with a 1 by 1 pen leaves an 8 by 8 hole and a ring of 36
        // pixels.
        InsetRect(&inner, port.pnSize.h, port.pnSize.v);
        if (port.pnSize.h <= 0 || port.pnSize.v <= 0)
            return;
        FillShape(port, Subtract(RectRegion(r), RectRegion(inner)), port.pnMode, port.pnPat);
        break;
    }
    }
}

// Leaves pnLoc alone; LineTo moves the pen itself.
void DrawLine(Port& port, Point from, Point to) {
    if (Visible(port))
        FillShape(port, LineShape(from, to, port.pnSize), port.pnMode, port.pnPat);
}

} // namespace qd

using qd::Port;

void PenSize(short width, short height) {
    // Point holds v before h, so the height goes first.
    if (Port* p = qd::CurrentPort())
        p->pnSize = Point{height, width};
}

void PenMode(short mode) {
    if (Port* p = qd::CurrentPort(); p && qd::IsPatternMode(mode))
        p->pnMode = mode;
}

// Resets size, mode and pattern, but leaves the pen's place and its hide count as they are.
void PenNormal() {
    if (Port* p = qd::CurrentPort()) {
        p->pnSize = Point{1, 1};
        p->pnMode = patCopy;
        p->pnPat = qd::kBlack;
    }
}

void PenPat(const Pattern* pat) {
    if (Port* p = qd::CurrentPort(); p && pat)
        p->pnPat = *pat;
}

void GetPenState(PenState* pnState) {
    Port* p = qd::CurrentPort();
    if (!p || !pnState)
        return;
    *pnState = PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
}

// The hide count is not part of a PenState, so it survives a restore. A mode outside the pattern
// modes is skipped while the other fields are still applied.
void SetPenState(const PenState* pnState) {
    Port* p = qd::CurrentPort();
    if (!p || !pnState)
        return;
    p->pnLoc = pnState->pnLoc;
    p->pnSize = pnState->pnSize;
    if (qd::IsPatternMode(pnState->pnMode))
        p->pnMode = pnState->pnMode;
    p->pnPat = pnState->pnPat;
}

void HidePen() {
    if (Port* p = qd::CurrentPort())
        --p->pnVis;
}

void ShowPen() {
    if (Port* p = qd::CurrentPort())
        ++p->pnVis;
}

void GetPen(Point* pt) {
    if (Port* p = qd::CurrentPort(); p && pt)
        *pt = p->pnLoc;
}

void MoveTo(short h, short v) {
    if (Port* p = qd::CurrentPort())
        p->pnLoc = Point{v, h};
}

void Move(short dh, short dv) {
    // The sums are worked out as int and cut back to 16 bits.
    if (Port* p = qd::CurrentPort())
        p->pnLoc = Point{short(p->pnLoc.v + dv), short(p->pnLoc.h + dh)};
}

// An open picture takes the line in place of the pixels. The pen ends at the new point in either
// case, even when a hidden pen painted nothing, so a chain of lines stays connected.
void LineTo(short h, short v) {
    Port* p = qd::CurrentPort();
    if (!p)
        return;
    Point to{v, h};
    if (p->picture)
        p->picture->Line(*p, p->pnLoc, to);
    else
        qd::DrawLine(*p, p->pnLoc, to);
    p->pnLoc = to;
}

// Goes through LineTo with an absolute end point, so it records and moves the pen in the same way.
void Line(short dh, short dv) {
    if (Port* p = qd::CurrentPort())
        LineTo(short(p->pnLoc.h + dh), short(p->pnLoc.v + dv));
}

namespace {

// The common way in for the four rectangle calls: with a picture open the shape is recorded and no
// pixels change, otherwise it is drawn at once.
void Shape(qd::ShapeVerb verb, const Rect* r) {
    Port* p = qd::CurrentPort();
    if (!p || !r)
        return;
    if (p->picture)
        p->picture->Shape(*p, verb, *r);
    else
        qd::DrawShape(*p, verb, *r);
}

} // namespace

void PaintRect(const Rect* r) {
    Shape(qd::ShapeVerb::Paint, r);
}
void EraseRect(const Rect* r) {
    Shape(qd::ShapeVerb::Erase, r);
}
void FrameRect(const Rect* r) {
    Shape(qd::ShapeVerb::Frame, r);
}
void InvertRect(const Rect* r) {
    Shape(qd::ShapeVerb::Invert, r);
}

// Takes its pattern from the caller and works in patCopy, so of the pen's state only the hide
// count matters. With a picture open it does nothing.
void FillRect(const Rect* r, const Pattern* pat) {
    Port* p = qd::CurrentPort();
    if (!p || !r || !pat || p->picture || !qd::Visible(*p))
        return;
    qd::FillShape(*p, qd::RectRegion(*r), patCopy, *pat);
}

// Calls FillShape directly, so it has to make the pen visibility test that DrawShape makes for
// rectangles.
void PaintRgn(RgnHandle rgn) {
    Port* p = qd::CurrentPort();
    qd::Region* r = qd::RegionOf(rgn);
    if (p && r && !p->picture && qd::Visible(*p))
        qd::FillShape(*p, *r, p->pnMode, p->pnPat);
}

void EraseRgn(RgnHandle rgn) {
    Port* p = qd::CurrentPort();
    qd::Region* r = qd::RegionOf(rgn);
    // The empty pattern has no bits set, so patCopy writes the background colour throughout.
    if (p && r && !p->picture && qd::Visible(*p))
        qd::FillShape(*p, *r, patCopy, Pattern{});
}
