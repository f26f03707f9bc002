/*
 * Adds frame rate, camera and microphone to what the screen pane already does with the selection,
 * output size and effects. OnInitDialog binds the controls and fills the two pop-ups before
 * FillControls selects in them, since a selection needs its item to exist. While the pane is open
 * the settings are the source and the controls the working copy; Apply writes the controls back
 * step by step and stops at the first step that refuses its input.
 */
#include "app/MoviePane.h"

#include "app/CaptureApp.h"

#include <string>

namespace {

constexpr int kMaxFramesPerSecond = 30;
constexpr const wchar_t* kCameraItems[] = {L"Fixed", L"Follow Cursor"};

} // namespace

MoviePane::MoviePane() = default;

bool MoviePane::OnInitDialog() {
    // The shared controls this window lacks (format, quality, thumbnail) stay unbound; the ones
    // it has must be there.
    BindShared();
    // The result of BindShared is of no use here, so the shared controls this pane needs are
    // checked one by one for a bound control.
    bool bound = true;
    for (Control* control : std::initializer_list<Control*>{
             &cursorBox_, &keepAspectBox_, &matchBox_, &outputWidthField_, &outputHeightField_,
             &colorPopup_, &borderPopup_, &borderSizeField_, &borderColor_, &backgroundColor_,
             &watermarkBox_, &watermarkButton_}) {
        bound = control->GetControlRef() != nullptr && bound;
    }
    // The bind call stands left of the && so that it runs even after an earlier failure; the other
    // way round, one absent control would leave all later ones unbound.
    bound = BindControl('eMvx', &XField()) && bound;
    bound = BindControl('eMvy', &YField()) && bound;
    bound = BindControl('eMvw', &WidthField()) && bound;
    bound = BindControl('eMvh', &HeightField()) && bound;
    bound = BindControl('mFps', &frameRatePopup_) && bound;
    bound = BindControl('mCam', &cameraPopup_) && bound;
    bound = BindControl('cMic', &microphoneBox_) && bound;
    bound = BindControl('bMic', &microphoneButton_) && bound;
    // A position may be negative, as on a screen left of or above the main one; a width or height
    // may not.
    XField().SetFilterMode(kEditFilterDigitsAndMinus);
    YField().SetFilterMode(kEditFilterDigitsAndMinus);
    WidthField().SetFilterMode(kEditFilterDigits);
    HeightField().SetFilterMode(kEditFilterDigits);
    for (EditField* field : {&XField(), &YField(), &WidthField(), &HeightField()}) {
        field->SetCommitCallback(&CapturePane::OnFieldCommit, this);
    }
    frameRatePopup_.RemoveAll();
    // Item 0 is 1 fps, so index and rate differ by one: 15 fps is item 14. FillControls subtracts
    // the one and Apply adds it back.
    for (int fps = 1; fps <= kMaxFramesPerSecond; ++fps) {
        frameRatePopup_.AddItem(std::to_wstring(fps).c_str());
    }
    cameraPopup_.RemoveAll();
    for (const wchar_t* item : kCameraItems) {
        cameraPopup_.AddItem(item);
    }
    FillControls();
    return bound;
}

void MoviePane::FillControls() {
    if (!app_) {
        return;
    }
    const Settings& settings = app_->settings();
    frameRatePopup_.SetSelection(settings.movie_fps - 1);
    cameraPopup_.SetSelection(settings.camera_mode);
    microphoneBox_.SetChecked(settings.record_mic, true);
    // The selection, output size, boxes, colour and border, and the steps that follow them.
    ScreenPane::FillControls();
    // Enabling is not stored anywhere; it is derived from the box, here after filling and in
    // OnCommand after each click.
    microphoneButton_.Enable(microphoneBox_.IsChecked());
}

bool MoviePane::OnCommand(UInt32 command, EventRef* event) {
    switch (command) {
    case 'bMic':
        ShowSoundSettings();
        return true;
    case 'cMic':
        microphoneButton_.Enable(microphoneBox_.IsChecked());
        return true;
    default:
        return ScreenPane::OnCommand(command, event);
    }
}

void MoviePane::OnSelectionChanged(const Rect& rect) {
    // A selection that belongs to another capture mode must not overwrite the numbers in this
    // pane's fields.
    if (app_ && app_->state() == PaneState()) {
        ScreenPane::OnSelectionChanged(rect);
    }
}

void MoviePane::ShowSoundSettings() {
    if (!app_) {
        return;
    }
    CaptureApp::DialogScope scope(*app_);
    SoundRecorder& recorder = app_->capture_session().Sound();
    // Only a confirmed dialog changes the stored sound input.
    if (recorder.ShowSettingsDialog()) {
        recorder.GetInputSettings(app_->settings().sound_input);
    }
}

bool MoviePane::Apply() {
    if (!app_) {
        return false;
    }
    Settings& settings = app_->settings();
    settings.SetCaptureRect(FieldRect());
    // Unlike the screen pane, the movie's output size is stored with the aspect recomputation.
    if (!ApplyOutputSize(false, true)) {
        return false;
    }
    ApplyBoxes();
    const int fps = frameRatePopup_.GetSelection(nullptr, false);
    // A negative index means nothing is selected, and the stored rate stays; the camera below is
    // treated the same way.
    if (fps >= 0) {
        settings.SetMovieFps(fps + 1);
    }
    const int camera = cameraPopup_.GetSelection(nullptr, false);
    if (camera >= 0) {
        settings.SetCameraMode(camera);
    }
    if (!ApplyEffects()) {
        return false;
    }
    settings.SetRecordMic(microphoneBox_.IsChecked());
    return true;
}
