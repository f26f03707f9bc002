// Filters whose result at a pixel depends on its neighbourhood: edge fade, stack blur, sharpen.
#pragma once

#include "imaging/ImageFilter.h"

// Fades the border of the picture into a colour.
class FadeEdgeFilter : public ImageFilter {
public:
    FadeEdgeFilter();
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
    // Packed 0xBBGGRR; red until set.
    void SetColor(UInt32 colour) { colour_ = colour; }
    UInt32 GetColor() const { return colour_; }
    // The width of the faded band in pixels (20 until set): the edge mask's band is 0.4 of it and
    // its blur radius 0.6 (at most the stack blur's largest), each at least 1.
    void SetBandWidth(int width) { bandWidth_ = width; }
    int GetBandWidth() const { return bandWidth_; }

private:
    int bandWidth_ = 20;
    UInt32 colour_ = 255;
};

// Blurs the whole picture with a stack blur of the radius truncated to 0..24.
class FastBlurFilter : public ImageFilter {
public:
    FastBlurFilter();
    ~FastBlurFilter() override;
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
    bool QueryFlag2() const override { return false; }
    // Notifies the listeners when the radius changes.
    void SetRadius(double radius);
    double GetRadius() const { return radius_; }

    // The label, field and slider of BlackWhiteFilter for the radius (slider 0..10), showing it
    // truncated to an integer.
    bool CreateControls(Window* window, Point origin) override;
    bool DisposeControls() override;
    bool HandleControl(UInt32 controlId) override;
    // The field's number, brought into 0..10, becomes the radius; the slider follows.
    void OnRadiusEdited();
    // The slider's value becomes the radius; the field follows.
    void OnRadiusSlider();
    // The attribute "radius", when the element has it, becomes the radius (0 when it is not a
    // number). The blur clamps what it cannot use.
    bool ReadXmlAttributes(void* context, const XmlNode& element) override;
    // Writes " radius=" and the radius.
    bool WriteXmlAttributes(TextWriter& stream) override;

private:
    double radius_ = 5.0;
    std::unique_ptr<FilterSettingsControls> controls_;
};

// Sharpens with a fixed 5 x 5 kernel derived from exp(-(u^2 + v^2)).
class SharpenFilter : public ImageFilter {
public:
    SharpenFilter();
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
};

// The largest radius StackBlur takes; larger radii are clamped to it.
constexpr int kMaxStackBlurRadius = 24;

// Blurs 1 or 3 interleaved byte channels of width x height values in place, first along every
// row, then along every column: out[x] = sum over k = -r..r of (r + 1 - |k|) x in[x + k], divided
// by (r + 1)^2 with integer division, edge values repeated. The radius is clamped to 0..24.
void StackBlur(UInt8* values, UInt32 width, UInt32 height, int radius, int channels);
// width x height bytes: 255 within band pixels of an edge, then blurred (band and radius from the
// band width); a new[] array owned by the caller, null when the size is 0 or too large.
UInt8* MakeEdgeMask(UInt32 width, UInt32 height, int bandWidth);
// 2 x ceil(radius) + 1.
int SharpenKernelWidth(double radius);
// Convolves the 24-bit image in place with an n x n kernel (rows of doubles), normalised by its
// sum; positions outside the image read the nearest edge pixel. False, with the image
// unchanged, when n is even, below 1, or larger than the image's width or height.
bool ConvolveImage(Image& image, int n, const double* kernel);
