// The texts of a movie-description panel: size, frame rate, colours and duration of a movie, and
// the movie format chosen in the settings. Nothing in the program shows the panel.
#pragma once

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"
#include "platform/process/Timing.h"
#include "ui/Control.h"

#include <vector>

class CaptureApp;

// The movie a panel describes.
struct MovieDescription {
    int depth = 0; // bits per pixel
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0;
    Duration duration = 0; // milliseconds, or microseconds when negative
};

// One entry of the format pop-up; entries of type '----' are its separators.
struct MovieFormatEntry {
    OSType type = 0;
    WideString name;
};

class MovieInfoPanel {
public:
    static constexpr OSType kSeparator = '----';

    MovieInfoPanel(CaptureApp* app, const MovieDescription* movie) : app_(app), movie_(movie) {}

    // Sets the four texts and selects the settings' movie format in the pop-up (the selection
    // stays when no entry has that format).
    void Fill();

    std::vector<MovieFormatEntry>& Formats() { return formats_; }
    StaticText& SizeText() { return sizeText_; }
    StaticText& FrameRateText() { return frameRateText_; }
    StaticText& ColorText() { return colorText_; }
    StaticText& DurationText() { return durationText_; }
    PopupButton& FormatPopup() { return formatPopup_; }

private:
    std::vector<MovieFormatEntry> formats_;
    StaticText sizeText_;
    StaticText frameRateText_;
    StaticText colorText_;
    StaticText durationText_;
    PopupButton formatPopup_;
    CaptureApp* app_;
    const MovieDescription* movie_;
};

// The movie's duration in milliseconds.
UInt64 DurationToMilliseconds(const MovieDescription& movie);
