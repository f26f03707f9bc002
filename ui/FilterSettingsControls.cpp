/*
 * Lays out and fills the three controls with which the user sets one number for a filter. Create
 * has to come before TakeFieldValue, because it stores the upper limit that the later clamp works
 * with; the slider gets the same limit as its range. Destroy takes the controls down but leaves
 * the window at its enlarged height.
 */
#include "ui/FilterSettingsControls.h"

#include "ui/Window.h"

#include <algorithm>

namespace {

constexpr int kGrowBy = 100;

// Rect from left, top, right, bottom.
Rect MakeRect(int left, int top, int right, int bottom) {
    // Rect stores top before left, so MakeRect(10, 20, 68, 36) gives {20, 10, 36, 68}.
    return Rect{short(top), short(left), short(bottom), short(right)};
}

} // namespace

bool FilterSettingsControls::Create(Window* window, Point origin,
                                    EditField::CommitCallback onCommit, void* argument, int maximum,
                                    int value) {
    if (!window || !window->SetHeight(short(window->GetHeight() + kGrowBy))) {
        return false;
    }
    maximum_ = maximum;
    const int v = origin.v;
    const int h = origin.h;
    const Rect labelBounds = MakeRect(h, v, h + 58, v + 16);
    const Rect fieldBounds = MakeRect(h + 133, v, h + 162, v + 16);
    const Rect sliderBounds = MakeRect(h, v + 24, h + 208, v + 36);
    if (!label.Create(window, kFilterLabelId, &labelBounds, L"Threshold:") ||
        !field.Create(window, kFilterFieldId, &fieldBounds, L"") ||
        !slider.Create(window, kFilterSliderId, &sliderBounds, L"")) {
        return false;
    }
    field.SetFilterMode(kEditFilterDigits);
    field.SetCommitCallback(onCommit, argument);
    field.SetInt(value, true);
    slider.SetRange(0, maximum, false);
    slider.SetValue(value, true);
    return true;
}

int FilterSettingsControls::TakeFieldValue() {
    const int value = field.GetInt();
    // With a maximum of 255, a typed 300 becomes 255. The maximum must not be negative, or clamp
    // is undefined.
    const int taken = std::clamp(value, 0, maximum_);
    if (taken != value) {
        field.SetInt(taken, true);
    }
    return taken;
}

bool FilterSettingsControls::Destroy() {
    label.Destroy();
    field.Destroy();
    slider.Destroy();
    return true;
}
