/*
 * Builds colour ramps from stops sorted by position and paints them into 32-bit pixels. BuildTable
 * turns the stops into an array of colours, and the renderers index it by a pixel's rounded
 * distance from a line or a centre. Draw locks an offscreen, clips the rectangle, picks the
 * renderer and unlocks again. Colours hold red in the low byte, then green, then blue.
 */
#include "imaging/Gradient.h"

#include "foundation/MacUtilities.h"
#include "platform/quickdraw/QuickDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

UInt8 Red(UInt32 c) {
    return UInt8(c & 0xFF);
}
UInt8 Green(UInt32 c) {
    return UInt8((c >> 8) & 0xFF);
}
UInt8 Blue(UInt32 c) {
    return UInt8((c >> 16) & 0xFF);
}

// The first byte of a pixel is set to 255, then come red, green and blue: 0x0000FF is stored as
// 255, 255, 0, 0. Nothing is clipped here, so x and y must lie inside the buffer.
void PutPixel(UInt8* pixels, long rowBytes, int x, int y, UInt32 color) {
    UInt8* p = pixels + long(y) * rowBytes + long(x) * 4;
    p[0] = 255;
    p[1] = Red(color);
    p[2] = Green(color);
    p[3] = Blue(color);
}

} // namespace

Gradient::Gradient() {
    AddStop(0.0f, 0x000000);
    AddStop(1.0f, 0xFFFFFF);
}

Gradient::~Gradient() = default;

GradientStop* Gradient::AddStop(float position, UInt32 color) {
    for (auto& stop : stops_) {
        // An equal position recolours the stop in place, so no two stops share one.
        if (stop->position == position) {
            stop->color = color;
            return stop.get();
        }
    }
    auto stop = std::make_unique<GradientStop>();
    stop->position = position;
    stop->color = color;
    // Taken before the move empties stop. Sorting moves only the owning pointers, so the returned
    // address holds until Clear.
    GradientStop* added = stop.get();
    stops_.push_back(std::move(stop));
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
    return added;
}

void Gradient::Clear() {
    stops_.clear();
}

void Gradient::SetColors(UInt32 start, UInt32 end) {
    Clear();
    AddStop(0.0f, start);
    AddStop(1.0f, end);
}

const GradientStop* Gradient::GetStop(int index) const {
    return index >= 0 && index < int(stops_.size()) ? stops_[std::size_t(index)].get() : nullptr;
}

std::vector<UInt32> Gradient::BuildTable(int size, bool radial) const {
    std::vector<UInt32> table(std::size_t(std::max(size, 0)), 0);
    if (size <= 0 || stops_.empty()) {
        return table;
    }
    const UInt32 first = stops_.front()->color;
    const UInt32 last = stops_.back()->color;
    // Clamping here lets stops outside 0 to 1 stay harmless to the table's bounds.
    auto fill = [&](int from, int to, UInt32 color) {
        from = std::max(from, 0);
        to = std::min(to, size);
        for (int i = from; i < to; ++i) {
            table[std::size_t(i)] = color;
        }
    };
    int p = int(std::trunc(double(size) * stops_.front()->position + 0.5));
    fill(0, p, first);
    int end = p;
    for (std::size_t s = 1; s < stops_.size(); ++s) {
        const GradientStop& previous = *stops_[s - 1];
        const GradientStop& next = *stops_[s];
        const int q = int(std::trunc(double(size) * next.position + 0.5));
        const int dR = int(Red(next.color)) - Red(previous.color);
        const int dG = int(Green(next.color)) - Green(previous.color);
        const int dB = int(Blue(next.color)) - Blue(previous.color);
        // One step for each level of the channel that changes most. Black to white over 510
        // entries takes 255 steps of length 2, so step 3 fills entries 6 and 7 with level 3.
        int steps = std::max({std::abs(dR), std::abs(dG), std::abs(dB)});
        float stepLength = 1.0f;
        float incR = 0.0f, incG = 0.0f, incB = 0.0f;
        if (steps == 0) {
            // Equal colours have no levels to step through, so each entry is its own step.
            steps = q - p;
        } else {
            stepLength = float(q - p) / float(steps);
            incR = float(dR) / float(steps);
            incG = float(dG) / float(steps);
            incB = float(dB) / float(steps);
        }
        for (int j = 0; j < steps; ++j) {
            const UInt32 r = UInt32(int(std::trunc(Red(previous.color) + j * incR)));
            const UInt32 g = UInt32(int(std::trunc(Green(previous.color) + j * incG)));
            const UInt32 b = UInt32(int(std::trunc(Blue(previous.color) + j * incB)));
            const int from = p + int(std::trunc(j * stepLength + 0.5f));
            const int to = p + int(std::trunc((j + 1) * stepLength + 0.5f));
            fill(from, to, r | (g << 8) | (b << 16));
            end = std::max(end, to);
        }
        p = q;
    }
    // A last stop before the end leaves a tail in its colour: at 0.75 of 100 entries, that is 75
    // to 99.
    if (p < size) {
        fill(std::max(end, p), size, last);
    }
    // Rounding can miss the end colours: black to white over 100 entries starts at level 1 and
    // ends at 253. With a single entry the last colour wins.
    if (radial) {
        table[0] = first;
        table[std::size_t(size - 1)] = last;
    }
    return table;
}

void Gradient::RenderLinear(UInt8* pixels, long rowBytes, const Rect& rect, float angle,
                            float scale, int offsetX, int offsetY) const {
    const int width = rect.right - rect.left;
    const int size = int(float(width) * scale);
    if (!pixels || size <= 0) {
        return;
    }
    const std::vector<UInt32> table = BuildTable(size, false);
    const float ax = float(rect.left + offsetX);
    const float ay = float(rect.top + offsetY);
    // The line runs through the rectangle's offset corner. At angle 0 the tangent is huge, so the
    // line is all but vertical and the colour changes from left to right.
    const float t = std::tan(-((angle + 90.0f) * float(M_PI) / 180.0f));
    const float bx = ax + 100.0f;
    const float by = ay - 100.0f * t;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const double d = DistanceToLine(x, y, ax, ay, bx, by);
            // A distance of 3.7 gives entry 4; labs keeps the index from going negative on the
            // other side of the line.
            long i = std::labs(long(std::trunc(-(d + 0.5))));
            if (i >= size) {
                i = size - 1;
            }
            PutPixel(pixels, rowBytes, x, y, table[std::size_t(i)]);
        }
    }
}

void Gradient::RenderRadial(UInt8* pixels, long rowBytes, const Rect& rect, int centreX,
                            int centreY, float scale) const {
    const int width = rect.right - rect.left;
    const int size = int(float(width) * scale);
    if (!pixels || size <= 0) {
        return;
    }
    const std::vector<UInt32> table = BuildTable(size, true);
    const int cx = rect.left + centreX;
    const int cy = rect.top + centreY;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const float dx = float(cx - x);
            const float dy = float(cy - y);
            int r = int(std::trunc(std::sqrt(dx * dx + dy * dy) + 0.5f));
            // Pixels beyond the radius keep the last colour. Draw's half scale on a 200 x 100
            // rectangle gives 100 entries, and the top left corner, 112 away, takes entry 99.
            if (r >= size) {
                r = size - 1;
            }
            PutPixel(pixels, rowBytes, x, y, table[std::size_t(r)]);
        }
    }
}

void Gradient::Draw(GWorldPtr offscreen, const Rect& rect, bool forceLinear) const {
    PixMapHandle pixMap = offscreen ? GetGWorldPixMap(offscreen) : nullptr;
    if (!pixMap || !LockPixels(pixMap)) {
        return;
    }
    auto* pixels = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    // Only a rectangle inside the offscreen is drawn.
    Rect bounds{0, 0, 0, 0};
    GetPortBounds(offscreen, &bounds);
    Rect r{std::max(rect.top, bounds.top), std::max(rect.left, bounds.left),
           std::min(rect.bottom, bounds.bottom), std::min(rect.right, bounds.right)};
    // The ramp is fitted to the clipped rectangle: one 200 wide on an offscreen 100 wide shows the
    // whole linear ramp in 100 pixels. An empty overlap draws nothing but still reaches the
    // unlock.
    if (r.right > r.left && r.bottom > r.top) {
        if (linear || forceLinear) {
            RenderLinear(pixels, rowBytes, r, 0.0f, 1.0f, 0, 0);
        } else {
            RenderRadial(pixels, rowBytes, r, (r.right - r.left) / 2, (r.bottom - r.top) / 2, 0.5f);
        }
    }
    UnlockPixels(pixMap);
}
