/*
 * Turns a movie description and the current settings into the display texts of a panel. Fill does
 * nothing without a movie; without an application it still sets the texts, taking the colours from
 * the movie's depth, and leaves the format pop-up alone.
 */
#include "app/MovieInfoPanel.h"

#include "app/CaptureApp.h"
#include "foundation/CFStringUtils.h"

#include <cmath>
#include <cwchar>

namespace {

// The colour texts by the colour change of the settings (2 to 6), which the movie then has.
const wchar_t* ColorChangeText(int colorChange) {
    switch (colorChange) {
    case 2:
        return L"Black & White";
    case 3:
        return L"Grayscale";
    case 4:
        return L"256 colors";
    case 5:
        return L"Thousands of colors";
    case 6:
        return L"Millions of colors";
    default:
        return nullptr;
    }
}

// Used when the settings name no colour change; a depth not listed, such as 4, gives N/A.
const wchar_t* DepthText(int depth) {
    switch (depth) {
    case 8:
        return L"256 colors";
    case 16:
        return L"Thousands of colors";
    case 24:
    case 32:
        return L"Millions of colors";
    default:
        return L"N/A";
    }
}

} // namespace

UInt64 DurationToMilliseconds(const MovieDescription& movie) {
    // A duration of -2500 means 2500 microseconds, so 2,500,000 nanoseconds, which the division
    // cuts to 2.
    return AbsoluteToNanoseconds(DurationToAbsolute(movie.duration)) / 1000000u;
}

void MovieInfoPanel::Fill() {
    if (!movie_) {
        return;
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%d x %d", movie_->width, movie_->height);
    sizeText_.SetText(text, true);

    // Truncated toward zero; a rate the integer cannot hold is shown at its limit.
    const double fps = std::trunc(movie_->framesPerSecond);
    // NaN fails both comparisons and becomes 0, so the cast only sees values an int can hold.
    const int shown = fps >= 2147483647.0 ? 2147483647 : (fps > -2147483648.0 ? int(fps) : 0);
    std::swprintf(text, 64, L"%d fps", shown);
    frameRateText_.SetText(text, true);

    const wchar_t* colors = app_ ? ColorChangeText(app_->settings().color_change) : nullptr;
    colorText_.SetText(colors ? colors : DepthText(movie_->depth), true);

    const UInt64 ms = DurationToMilliseconds(*movie_);
    // Capped before narrowing: 4294967296 ms would otherwise wrap to 0.
    durationText_.SetText(FormatMilliseconds(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : UInt32(ms)).c_str(),
                          true);

    if (!app_) {
        return;
    }
    const OSType format = app_->settings().movie_format;
    // The index found here is used as the pop-up's, so both lists must keep the same order,
    // separators included.
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i].type == format) {
            formatPopup_.SetSelection(int(i));
            return;
        }
    }
}
