// Inside QuickDraw: the port record, regions as rectangle lists, pixel access and colour
// matching. Not for use outside platform/quickdraw.
#pragma once

#include "platform/quickdraw/QuickDraw.h"

#include <memory>
#include <vector>

namespace qd {

// A region: disjoint rectangles, none empty.
struct Region {
    std::vector<Rect> rects;
};

Rect RegionBounds(const Region& r);
Region RectRegion(const Rect& r);
Region Intersect(const Region& a, const Region& b);
Region Subtract(const Region& a, const Region& b);
Region Unite(const Region& a, const Region& b);
Region* RegionOf(RgnHandle rgn); // null for null or a stale handle

Rect Intersect(const Rect& a, const Rect& b); // (0,0,0,0) when they do not meet
bool IsEmpty(const Rect& r);

class PictureRecorder;
struct Port;

// The shape operations a picture records and replays.
enum class ShapeVerb { Frame, Paint, Erase, Invert };

// Draws in the current port exactly as the public calls do, without recording; pictures
// replay through these.
void DrawShape(Port& port, ShapeVerb verb, const Rect& r);
void DrawLine(Port& port, Point from, Point to);

// The zeroed pixel memory of an offscreen. Large maps come straight from the system, and their
// memory goes back to the system when the world is disposed.
class PixelMemory {
public:
    PixelMemory() = default;
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    // False when the memory cannot be had.
    bool Allocate(std::size_t bytes);
    UInt8* get() const { return data_; }

private:
    void Release();
    UInt8* data_ = nullptr;
    std::size_t mapped_ = 0; // the mapping's length; 0 for memory from calloc
};

struct Port {
    static constexpr UInt32 kMagic = 0x51445072; // "QDPr"
    UInt32 magic = kMagic;
    PixMap pixMap{};
    PixMapPtr pixMapPtr = nullptr; // PixMapHandle points here
    GDevice device{};
    GDPtr devicePtr = nullptr;
    PixelMemory pixels;
    Region visRgn;
    Region clipRgn;
    RGBColor fg{0, 0, 0};
    RGBColor bg{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor op{0, 0, 0};
    Point pnLoc{0, 0};
    Point pnSize{1, 1};
    short pnMode = patCopy;
    Pattern pnPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    int pnVis = 0; // drawing shows while 0 or above
    short txFont = systemFont;
    short txFace = normal;
    short txSize = 0;
    short txMode = 1; // srcOr
    GWorldFlags pixState = 0;
    PortFlushProc flush = nullptr;
    void* flushContext = nullptr;
    PictureRecorder* picture = nullptr;
};

Port* PortOf(CGrafPtr port); // null for null or a stale port
// Whether bits is the pixel map of a live port or of the main screen (only those are read).
bool IsKnownPixMap(const BitMap* bits);
Port* CurrentPort();
void SetQDError(OSErr err);

// The clip, visible and bounds rectangle of a port combined.
Region DrawableRegion(const Port& port);

// 8-bit channels of a colour (and alpha).
struct Rgba {
    UInt8 r, g, b, a;
};

inline UInt8 Channel8(unsigned short c) {
    return UInt8(c >> 8);
}
inline unsigned short Channel16(UInt8 v) {
    return (unsigned short)(v * 257u);
}
inline UInt8 Expand5(unsigned v) {
    return UInt8((v << 3) | (v >> 2));
}

// Finds the nearest entry of a colour table for 8-bit colours: exact, the lowest index on a tie.
class ColorMatcher {
public:
    explicit ColorMatcher(const ColorTable& table);
    UInt8 Match(UInt8 r, UInt8 g, UInt8 b);
    Rgba Color(UInt8 index) const { return entries_[index]; }

private:
    void BuildCell(unsigned cell);
    Rgba entries_[256];
    int count_;
    std::vector<int> cellStart_;   // offset into candidates_, -1 until built
    std::vector<UInt8> cellCount_; // number of candidates (1..255, 0 means 256)
    std::vector<UInt8> candidates_;
};

// A shared matcher for a table (cached by content).
std::shared_ptr<ColorMatcher> MatcherFor(const ColorTable* table);
const ColorTable& DefaultColorTable();

// Reading and writing pixels of a pixel map by depth.
struct PixelMap {
    const PixMap* pm;
    int depth;
    std::shared_ptr<ColorMatcher> matcher; // for 8-bit maps
    UInt8* Row(int y) const {
        return reinterpret_cast<UInt8*>(pm->baseAddr) + long(y - pm->bounds.top) * pm->rowBytes;
    }
    Rgba Read(int x, int y) const;
    void Write(int x, int y, Rgba c) const;
    // The raw pixel value for a colour in this map (index, 16-bit word or ARGB word).
    UInt32 Encode(Rgba c) const;
    Rgba Decode(UInt32 raw) const;
    UInt32 ReadRaw(int x, int y) const;
    void WriteRaw(int x, int y, UInt32 v) const;
    // The bits that hold colour: 0xFF, 0x7FFF or 0x00FFFFFF.
    UInt32 ColorBits() const { return depth == 8 ? 0xFFu : depth == 16 ? 0x7FFFu : 0xFFFFFFu; }
};

bool MakePixelMap(const BitMap* bits, PixelMap* out);

} // namespace qd
