// What the filters show in their settings controls (ui/FilterSettingsControls.h) and write as
// XML attributes.
#pragma once

#include "platform/base/MacTypes.h"
#include "ui/FilterSettingsControls.h"

class TextWriter;

// The number a settings control shows for a filter value: truncated, 0 for not-a-number and
// kept within int.
int ShownFilterValue(double value);

// Writes " type=" (closing the attribute before it and opening this one) and the keyword of the
// noise type: 0 "uniform", 1 "gaussian", 2 "mult_gaussian", 3 "impulse", 4 "laplacian",
// 5 "poisson"; for any other type the keyword is left out. No filter here has a noise type.
bool WriteNoiseTypeAttribute(SInt32 noiseType, TextWriter& stream);
