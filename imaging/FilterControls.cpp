// The filters' settings controls and their settings as XML attributes.
#include "foundation/TextWriter.h"
#include "foundation/XmlNode.h"
#include "imaging/FilterSettingsControls.h"
#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"
#include "ui/Window.h"

#include <climits>
#include <cmath>
#include <iterator>

namespace {

constexpr int kMaxThreshold = 255;
constexpr int kMaxFieldRadius = 10;

// Control hits of the slider and the field reach the filter's handlers; other ids are not the
// filter's.
template <typename Filter>
bool DispatchControl(UInt32 controlId, Filter* filter, void (Filter::*onSlider)(),
                     void (Filter::*onEdited)()) {
    // Member pointers let one switch serve both filters; false tells the caller that the hit was
    // not handled here.
    switch (controlId) {
    case kFilterSliderId:
        (filter->*onSlider)();
        return true;
    case kFilterFieldId:
        (filter->*onEdited)();
        return true;
    default:
        return false;
    }
}

} // namespace

bool ImageFilter::GrowWindow(Window* window, int n) {
    if (!window) {
        return false;
    }
    // n is added to the present height, so a negative n shrinks the window.
    return window->SetHeight(short(window->GetHeight() + n));
}

int ShownFilterValue(double value) {
    // Converting not-a-number or an out-of-range double to int is undefined in C++, so those cases
    // are taken before the cast. Not-a-number must go first, because it fails both comparisons
    // below. The cast drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= double(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= double(INT_MIN)) {
        return INT_MIN;
    }
    return int(value);
}

// Black and white.

BlackWhiteFilter::~BlackWhiteFilter() = default;

bool BlackWhiteFilter::CreateControls(Window* window, Point origin) {
    // The callback captures nothing; the filter travels as the untyped pointer, so the cast must
    // name the class that this has here.
    return controls_->Create(
        window, origin,
        [](EditField*, void* filter) {
            static_cast<BlackWhiteFilter*>(filter)->OnThresholdEdited();
        },
        this, kMaxThreshold, threshold_);
}

bool BlackWhiteFilter::DisposeControls() {
    return controls_->Destroy();
}

bool BlackWhiteFilter::HandleControl(UInt32 controlId) {
    return DispatchControl(controlId, this, &BlackWhiteFilter::OnThresholdSlider,
                           &BlackWhiteFilter::OnThresholdEdited);
}

void BlackWhiteFilter::OnThresholdEdited() {
    const int value = controls_->TakeFieldValue();
    // An unchanged value sends no notice. A new one is stored before NotifyAll, so a listener that
    // reads the filter finds it already in place.
    if (value != threshold_) {
        threshold_ = value;
        GetNotifier().NotifyAll(this);
    }
    controls_->slider.SetValue(threshold_, true);
}

void BlackWhiteFilter::OnThresholdSlider() {
    const int value = controls_->slider.GetValue();
    if (value != threshold_) {
        threshold_ = value;
        GetNotifier().NotifyAll(this);
    }
    controls_->field.SetInt(threshold_, true);
}

bool BlackWhiteFilter::ReadXmlAttributes(void*, const XmlNode& element) {
    XmlNode attribute;
    // Without the attribute the threshold keeps its present value, and the read still succeeds.
    if (element.FindAttribute("threshold", &attribute)) {
        threshold_ = attribute.GetInt(0);
    }
    return true;
}

bool BlackWhiteFilter::WriteXmlAttributes(TextWriter& stream) {
    // The leading quote closes the attribute before, and this one's closing quote is left to
    // whatever is written next: 128 appends " threshold="128.
    stream.WriteWide(L"\" threshold=\"").WriteLong(threshold_);
    return stream.GetStream().good();
}

// Fast blur.

FastBlurFilter::~FastBlurFilter() = default;

bool FastBlurFilter::CreateControls(Window* window, Point origin) {
    return controls_->Create(
        window, origin,
        [](EditField*, void* filter) { static_cast<FastBlurFilter*>(filter)->OnRadiusEdited(); },
        this, kMaxFieldRadius, ShownFilterValue(radius_));
}

bool FastBlurFilter::DisposeControls() {
    return controls_->Destroy();
}

bool FastBlurFilter::HandleControl(UInt32 controlId) {
    return DispatchControl(controlId, this, &FastBlurFilter::OnRadiusSlider,
                           &FastBlurFilter::OnRadiusEdited);
}

void FastBlurFilter::OnRadiusEdited() {
    SetRadius(double(controls_->TakeFieldValue()));
    // The slider is set from radius_ and not from the typed number, so it shows what SetRadius
    // kept.
    controls_->slider.SetValue(ShownFilterValue(radius_), true);
}

void FastBlurFilter::OnRadiusSlider() {
    SetRadius(double(controls_->slider.GetValue()));
    controls_->field.SetInt(ShownFilterValue(radius_), true);
}

bool FastBlurFilter::ReadXmlAttributes(void*, const XmlNode& element) {
    XmlNode attribute;
    if (element.FindAttribute("radius", &attribute)) {
        // The value goes straight into radius_, bypassing SetRadius.
        radius_ = attribute.GetDouble(0.0);
    }
    return true;
}

bool FastBlurFilter::WriteXmlAttributes(TextWriter& stream) {
    // The double itself is written, not the whole number that the controls show.
    stream.WriteWide(L"\" radius=\"").WriteDouble(radius_);
    return stream.GetStream().good();
}

bool WriteNoiseTypeAttribute(SInt32 noiseType, TextWriter& stream) {
    static const wchar_t* const kNames[] = {L"uniform", L"gaussian",  L"mult_gaussian",
                                            L"impulse", L"laplacian", L"poisson"};
    stream.WriteWide(L"\" type=\"");
    // The type is the index into kNames, so the order of the names is part of the format.
    if (noiseType >= 0 && noiseType < SInt32(std::size(kNames))) {
        stream.WriteWide(kNames[noiseType]);
    }
    return true;
}
