// A watermark settings form: the controls that edit a watermark, and the operations that carry
// the form's choices into a working watermark and then into the target.
#pragma once

#include "imaging/Watermark.h"
#include "ui/Control.h"
#include "ui/EditField.h"

// Items of the alignment pop-up: 0 none; three rows of left, centre and right (top 2 to 4,
// centre 6 to 8, bottom 10 to 12); 1, 5 and 9 separate the rows.
enum : int {
    kWatermarkAlignNone = 0,
    kWatermarkAlignTopLeft = 2,
    kWatermarkAlignCentre = 7,
    kWatermarkAlignBottomRight = 12,
};

struct WatermarkSettingsForm {
    Watermark* target = nullptr;
    Watermark working;
    EditField width;
    EditField height;
    CheckBox keepRatio;
    EditField x;
    EditField y;
    PopupButton alignment;
    Slider opacity;
    CheckBox useTransparent;
    ColorButton colour;
};

// With "none" chosen nothing changes and the result is false. Otherwise (no item chosen counts
// as an item without alignment) the working watermark takes the chosen alignments across and
// down the target's frame for a picture of the size in the width and height fields, and the
// offsets they give, which the x and y fields then show; true.
bool ApplyWatermarkAlignmentChoice(WatermarkSettingsForm& form);
// The target takes the working watermark, then the size, enabled flag (off only for "none"),
// alignments, offsets, keep-ratio, opacity, use-transparent flag and transparent colour of the
// form. False, when the size is refused, with the rest not taken.
bool CopyDialogToWatermark(WatermarkSettingsForm& form);
