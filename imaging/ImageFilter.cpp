/*
 * Runs the change listeners of a filter and applies the simple per-pixel filters. The base class
 * supplies neutral answers, so a filter overrides just what it needs. Clones are built by the
 * constructor, which sets the name, and then receive the settings; listeners are not carried over.
 */
#include "imaging/ImageFilter.h"

#include "imaging/FilterSettingsControls.h"

bool ChangeNotifier::NotifyAll(ImageFilter* sender) {
    if (busy_ || !enabled_ || callbacks_.empty()) {
        return false;
    }
    // Set for the whole loop, so a callback that changes a setting and notifies again gets false
    // instead of recursing.
    busy_ = true;
    for (const Callback& callback : callbacks_) {
        callback(sender);
    }
    busy_ = false;
    return true;
}

bool ImageFilter::Apply(Image&) {
    return true;
}

bool ImageFilter::CreateControls(Window*, Point) {
    return true;
}

bool ImageFilter::DisposeControls() {
    return true;
}

bool ImageFilter::HandleControl(UInt32) {
    // False tells the caller that the control is not this filter's.
    return false;
}

bool ImageFilter::ReadXmlAttributes(void*, const XmlNode&) {
    return true;
}

bool ImageFilter::WriteXmlAttributes(TextWriter&) {
    return true;
}

BlackWhiteFilter::BlackWhiteFilter() : controls_(std::make_unique<FilterSettingsControls>()) {
    SetName(L"Black & White");
}

std::unique_ptr<ImageFilter> BlackWhiteFilter::Clone() const {
    auto clone = std::make_unique<BlackWhiteFilter>();
    clone->threshold_ = threshold_;
    return clone;
}

bool BlackWhiteFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        // Images of another depth pass through untouched and still count as success.
        return true;
    }
    UInt8* p = image.GetPixels();
    const std::size_t count = std::size_t(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        // The division truncates and the comparison is strict: with threshold 100, channels 100,
        // 101, 101 average to 100 and turn black, while an average of 101 turns white.
        const int average = (p[0] + p[1] + p[2]) / 3;
        const UInt8 value = average > threshold_ ? 255 : 0;
        p[0] = p[1] = p[2] = value;
    }
    return true;
}

GrayscaleFilter::GrayscaleFilter() {
    SetName(L"Grayscale");
}

std::unique_ptr<ImageFilter> GrayscaleFilter::Clone() const {
    return std::make_unique<GrayscaleFilter>();
}

bool GrayscaleFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24) {
        return true;
    }
    UInt8* p = image.GetPixels();
    const std::size_t count = std::size_t(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        // The weights add up to 9, so the result stays within 0..255: 90, 180, 45 gives (270 + 720
        // + 90) / 9 = 120.
        const UInt8 grey = UInt8((3 * p[0] + 4 * p[1] + 2 * p[2]) / 9);
        p[0] = p[1] = p[2] = grey;
    }
    return true;
}

ColorDepthFilter::ColorDepthFilter() {
    // The colour-depth filter has no name of its own on screen; it shares the grey one.
    SetName(L"Grayscale");
}

std::unique_ptr<ImageFilter> ColorDepthFilter::Clone() const {
    auto clone = std::make_unique<ColorDepthFilter>();
    clone->depth_ = depth_;
    return clone;
}

void ColorDepthFilter::SetDepth(UInt32 depth) {
    if (depth == 8 || depth == 16) {
        depth_ = depth;
    }
}
