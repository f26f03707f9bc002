// The system colour picker, and a scripted answerer for tests.
#pragma once

#include "platform/quickdraw/QuickDraw.h"

#include <functional>
#include <string>

// Runs a modal colour chooser starting on inColor with the prompt (a Pascal string); true when
// the user confirmed, with the choice in outColor. A `where` of (-1, -1) is the default place.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);

namespace hitoolbox::testing {
// While set, GetColor asks the answerer instead of showing a chooser: it receives the prompt and
// the start colour, and returns true with a colour to confirm, false to cancel.
using ColorAnswerer =
    std::function<bool(const std::string& prompt, const RGBColor& start, RGBColor* chosen)>;
void SetColorAnswerer(ColorAnswerer answerer);
} // namespace hitoolbox::testing
