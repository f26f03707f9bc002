// The settings controls of a filter in its dialog window: a label, a number field and a slider.
#pragma once

#include "platform/base/MacTypes.h"
#include "ui/Control.h"
#include "ui/EditField.h"

class Window;

// Control ids (signatures) of the settings controls.
enum : UInt32 {
    kFilterLabelId = 1000,
    kFilterSliderId = 1001,
    kFilterFieldId = 1002,
};

struct FilterSettingsControls {
    StaticText label;
    EditField field;
    Slider slider;

    // Grows the window by 100 pixels and makes the label, digits-only field and slider (0 to
    // the maximum) at the origin (rectangles left, top, right, bottom:
    // label h, v, h + 58, v + 16; field h + 133, v, h + 162, v + 16; slider h, v + 24, h + 208,
    // v + 36), the field committing through the callback, both showing the value. False when a
    // control could not be made (for example while the controls exist already).
    bool Create(Window* window, Point origin, EditField::CommitCallback onCommit, void* argument,
                int maximum, int value);
    // The field's number brought into 0 to the maximum; the field shows the corrected number.
    int TakeFieldValue();
    bool Destroy();

private:
    int maximum_ = 0;
};
