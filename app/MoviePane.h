// The options pane of a movie capture (IDD_MOVIE): the capture area as numbers, the movie's size,
// frame rate and camera, the colour change, border, cursor, watermark and microphone. It works as
// the screen pane does on the selection and the output size, in the movie selection state; it
// has no format, quality, thumbnail or delay. Nothing in the program opens it.
#pragma once

#include "app/ScreenPane.h"

class MoviePane : public ScreenPane {
public:
    static constexpr int kDialogNumber = 1002;

    MoviePane();

    bool OnInitDialog() override;
    bool OnCommand(UInt32 command, EventRef* event) override;
    void OnSelectionChanged(const Rect& rect) override;
    bool Apply() override;

    void FillControls();
    // The platform's sound input settings on the session's microphone recorder; a confirmed
    // dialog's format goes into the settings.
    void ShowSoundSettings();

    PopupButton& FrameRatePopup() { return frameRatePopup_; }
    PopupButton& CameraPopup() { return cameraPopup_; }
    CheckBox& MicrophoneBox() { return microphoneBox_; }
    PushButton& MicrophoneButton() { return microphoneButton_; }

protected:
    CaptureState PaneState() const override { return kCaptureMovieSelection; }

private:
    PopupButton frameRatePopup_;
    PopupButton cameraPopup_;
    CheckBox microphoneBox_;
    PushButton microphoneButton_;
};
