// A colour ramp defined by stops, rendered into a rectangle of a 32-bit offscreen linearly
// (across the rectangle at an angle) or radially (from its centre). The watermark preview paints
// its backdrop with it.
#pragma once

#include "imaging/Image.h"
#include "platform/base/MacTypes.h"

#include <memory>
#include <vector>

struct GradientStop {
    float position = 0.0f; // 0.0 .. 1.0
    UInt32 color = 0;      // 0x00BBGGRR
};

class Gradient {
public:
    // Black at 0.0, white at 1.0.
    Gradient();
    ~Gradient();
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;

    // Replaces the colour of a stop at exactly that position, else adds one (kept sorted).
    GradientStop* AddStop(float position, UInt32 color);
    void Clear();
    void SetColors(UInt32 start, UInt32 end);
    int GetStopCount() const { return int(stops_.size()); }
    const GradientStop* GetStop(int index) const;

    // The rectangle (inside the offscreen) is filled: linearly left to right when the linear
    // flag is set or forceLinear, else radially from its centre.
    void Draw(GWorldPtr offscreen, const Rect& rect, bool forceLinear) const;
    void RenderLinear(UInt8* pixels, long rowBytes, const Rect& rect, float angle, float scale,
                      int offsetX, int offsetY) const;
    void RenderRadial(UInt8* pixels, long rowBytes, const Rect& rect, int centreX, int centreY,
                      float scale) const;
    // The colour table of a ramp of `size` entries (both renderers build one).
    std::vector<UInt32> BuildTable(int size, bool radial) const;

    bool linear = false;

private:
    std::vector<std::unique_ptr<GradientStop>> stops_;
};
