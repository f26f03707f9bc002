// Colours of the current port, the built-in colour tables and nearest-colour matching.

#include "platform/quickdraw/QDInternal.h"

#include "platform/resources/MacMemory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace qd {
namespace {

ColorTable MakeDefaultTable() {
    // The standard 256-colour table: the 6 x 6 x 6 cube from white down (without black), then
    // ten-step ramps of red, green, blue and grey on the levels between the cube's, then black.
    ColorTable t{};
    t.ctSeed = 8;
    t.ctFlags = 0;
    t.ctSize = 255;
    auto set = [&](int i, unsigned r, unsigned g, unsigned b) {
        t.ctTable[i].value = short(i);
        t.ctTable[i].rgb = RGBColor{Channel16(UInt8(r)), Channel16(UInt8(g)), Channel16(UInt8(b))};
    };
    for (int i = 0; i < 215; ++i)
        set(i, (5 - i / 36) * 0x33u, (5 - i / 6 % 6) * 0x33u, (5 - i % 6) * 0x33u);
    const unsigned ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int k = 0; k < 10; ++k) {
        set(215 + k, ramp[k], 0, 0);
        set(225 + k, 0, ramp[k], 0);
        set(235 + k, 0, 0, ramp[k]);
        set(245 + k, ramp[k], ramp[k], ramp[k]);
    }
    set(255, 0, 0, 0);
    return t;
}

ColorTable MakeGreyTable() {
    ColorTable t{};
    t.ctSeed = 40;
    t.ctFlags = 0;
    t.ctSize = 255;
    for (int i = 0; i < 256; ++i) {
        unsigned short v = Channel16(UInt8(255 - i));
        t.ctTable[i].value = short(i);
        t.ctTable[i].rgb = RGBColor{v, v, v};
    }
    return t;
}

int Dist2(int dr, int dg, int db) {
    return dr * dr + dg * dg + db * db;
}

// Squared distance from v to the interval [lo, hi] on one axis, and the farthest one.
int NearAxis(int v, int lo, int hi) {
    return v < lo ? lo - v : v > hi ? v - hi : 0;
}
int FarAxis(int v, int lo, int hi) {
    return std::max(std::abs(v - lo), std::abs(v - hi));
}

} // namespace

const ColorTable& DefaultColorTable() {
    static const ColorTable table = MakeDefaultTable();
    return table;
}

ColorMatcher::ColorMatcher(const ColorTable& table) {
    count_ = std::clamp(int(table.ctSize) + 1, 1, 256);
    for (int i = 0; i < 256; ++i) {
        const RGBColor& c = table.ctTable[i < count_ ? i : 0].rgb;
        entries_[i] = Rgba{Channel8(c.red), Channel8(c.green), Channel8(c.blue), 255};
    }
    cellStart_.assign(32768, -1);
    cellCount_.assign(32768, 0);
}

// The candidates of a cell of 8 x 8 x 8 colours: every entry that can be the nearest to some
// colour of the cell, that is whose nearest distance to the cell is not beyond the smallest
// farthest distance of any entry. Searching only those gives the exact answer.
void ColorMatcher::BuildCell(unsigned cell) {
    int r0 = int(cell >> 10) << 3, g0 = int((cell >> 5) & 31) << 3, b0 = int(cell & 31) << 3;
    int best = 1 << 30;
    for (int i = 0; i < count_; ++i) {
        const Rgba& e = entries_[i];
        int far =
            Dist2(FarAxis(e.r, r0, r0 + 7), FarAxis(e.g, g0, g0 + 7), FarAxis(e.b, b0, b0 + 7));
        best = std::min(best, far);
    }
    cellStart_[cell] = int(candidates_.size());
    int n = 0;
    for (int i = 0; i < count_; ++i) {
        const Rgba& e = entries_[i];
        int near =
            Dist2(NearAxis(e.r, r0, r0 + 7), NearAxis(e.g, g0, g0 + 7), NearAxis(e.b, b0, b0 + 7));
        if (near <= best) {
            candidates_.push_back(UInt8(i));
            ++n;
        }
    }
    cellCount_[cell] = UInt8(n & 0xFF);
}

UInt8 ColorMatcher::Match(UInt8 r, UInt8 g, UInt8 b) {
    unsigned cell = (unsigned(r >> 3) << 10) | (unsigned(g >> 3) << 5) | unsigned(b >> 3);
    if (cellStart_[cell] < 0)
        BuildCell(cell);
    int start = cellStart_[cell];
    int n = cellCount_[cell] ? cellCount_[cell] : 256;
    int bestIndex = candidates_[std::size_t(start)];
    int bestDist = 1 << 30;
    for (int k = 0; k < n; ++k) {
        int i = candidates_[std::size_t(start + k)];
        const Rgba& e = entries_[i];
        int d = Dist2(int(e.r) - r, int(e.g) - g, int(e.b) - b);
        if (d < bestDist) { // candidates are in index order: the first of equals wins
            bestDist = d;
            bestIndex = i;
        }
    }
    return UInt8(bestIndex);
}

std::shared_ptr<ColorMatcher> MatcherFor(const ColorTable* table) {
    // Matchers are kept per table content; a program uses only a few tables.
    static std::map<std::string, std::shared_ptr<ColorMatcher>> cache;
    const ColorTable& t = table ? *table : DefaultColorTable();
    int count = std::clamp(int(t.ctSize) + 1, 1, 256);
    std::string key(reinterpret_cast<const char*>(t.ctTable), sizeof(ColorSpec) * count);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 32)
            cache.clear();
        it = cache.emplace(key, std::make_shared<ColorMatcher>(t)).first;
    }
    return it->second;
}

} // namespace qd

void RGBForeColor(const RGBColor* color) {
    if (qd::Port* p = qd::CurrentPort(); p && color)
        p->fg = *color;
}

void RGBBackColor(const RGBColor* color) {
    if (qd::Port* p = qd::CurrentPort(); p && color)
        p->bg = *color;
}

void GetForeColor(RGBColor* color) {
    if (!color)
        return;
    qd::Port* p = qd::CurrentPort();
    *color = p ? p->fg : RGBColor{0, 0, 0};
}

void GetBackColor(RGBColor* color) {
    if (!color)
        return;
    qd::Port* p = qd::CurrentPort();
    *color = p ? p->bg : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

namespace {

RGBColor ClassicColor(long color) {
    switch (color) {
    case whiteColor:
        return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case yellowColor:
        return RGBColor{0xFFFF, 0xFFFF, 0};
    case magentaColor:
        return RGBColor{0xFFFF, 0, 0xFFFF};
    case redColor:
        return RGBColor{0xFFFF, 0, 0};
    case cyanColor:
        return RGBColor{0, 0xFFFF, 0xFFFF};
    case greenColor:
        return RGBColor{0, 0xFFFF, 0};
    case blueColor:
        return RGBColor{0, 0, 0xFFFF};
    default:
        return RGBColor{0, 0, 0};
    }
}

} // namespace

void ForeColor(long color) {
    RGBColor c = ClassicColor(color);
    RGBForeColor(&c);
}

void BackColor(long color) {
    RGBColor c = ClassicColor(color);
    RGBBackColor(&c);
}

void OpColor(const RGBColor* color) {
    if (qd::Port* p = qd::CurrentPort(); p && color)
        p->op = *color;
}

CTabHandle GetCTable(short ctID) {
    ColorTable table;
    if (ctID == 8)
        table = qd::DefaultColorTable();
    else if (ctID == 40)
        table = qd::MakeGreyTable();
    else
        return nullptr;
    Handle h = NewHandle(sizeof(ColorTable));
    if (!h)
        return nullptr;
    std::memcpy(*h, &table, sizeof(ColorTable));
    return reinterpret_cast<CTabHandle>(h);
}

void DisposeCTable(CTabHandle cTable) {
    DisposeHandle(reinterpret_cast<Handle>(cTable));
}
