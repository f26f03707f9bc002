// The dialog that chooses the watermark picture and how it is laid over captures: its size
// (optionally keeping the picture's proportions), its position (by alignment or by offsets),
// its opacity and a transparent key colour, with a preview of the picture. OK stores everything
// in the settings; Cancel stores nothing.
#pragma once

#include "app/WatermarkPreview.h"
#include "foundation/WideString.h"
#include "platform/events/CarbonEvents.h"
#include "ui/Control.h"
#include "ui/EditField.h"
#include "ui/Window.h"

class CaptureApp;
class Settings;

constexpr const wchar_t* kWatermarkSettingsNibName = L"IDD_WATERMARK_SETTINGS";
constexpr int kWatermarkSettingsDialogNumber = 1102;

enum : int {
    kMessageWatermarkWidthRange = 119,  // title 10001
    kMessageWatermarkHeightRange = 120, // title 10001
    kMessageWatermarkNotAPicture = 141, // title 10001, the file's name
};

class WatermarkSettingsDialog : public Window {
public:
    WatermarkSettingsDialog(CaptureApp& app, Settings& settings);
    ~WatermarkSettingsDialog() override;

    bool OnInitDialog() override;
    bool OnCommand(UInt32 command, EventRef* event) override;
    // Leaving a size field checks it (message, refocus and, when refused, the value the field
    // last held that was not refused).
    bool OnControlSwitch(ControlRef hit, ControlRef previous) override;
    // False (after the message, dialog open) when a size is refused.
    bool Apply();

    // Opens the picture and shows it; with adoptSize the size fields take its size. False (the
    // prompt shown, the controls disabled) when it cannot be read.
    bool LoadPicture(const WideString& path, bool adoptSize);

    const WideString& PicturePath() const { return picturePath_; }
    WatermarkPreview& Preview() { return preview_; }
    EditField& WidthField() { return width_; }
    EditField& HeightField() { return height_; }
    EditField& XField() { return x_; }
    EditField& YField() { return y_; }

private:
    void SelectHorizontal(RadioButton* button);
    void SelectVertical(RadioButton* button);
    void RecomputeOffsets();
    void UpdateAlignmentMode();
    void EnableControls(bool on);
    void ApplyProportions(bool fromWidth);
    // Puts a size in the width or height field as one that is not refused.
    void SetSizeField(bool width, int value);
    // Commits the width or height field holding the keyboard; false when its value was refused.
    bool CommitFocusedSizeField();
    bool LeaveSizeField(bool width);
    void ChoosePicture();
    static void OnFieldCommit(EditField* field, void* dialog);
    // A Tab that left a refused field moves the focus on after the check: the focus is put back
    // from a timer that fires once the key has been handled.
    void RefocusLater(ControlRef control);
    void RemoveRefocusTimer();
    static void OnRefocusTimer(EventLoopTimerRef timer, void* dialog);

    Settings& settings_;
    CaptureApp& app_;
    StaticText pathText_;
    EditField width_;
    EditField height_;
    CheckBox keepRatioBox_;
    CheckBox alignedBox_;
    EditField x_;
    EditField y_;
    RadioButton left_;
    RadioButton centreH_;
    RadioButton right_;
    RadioButton top_;
    RadioButton centreV_;
    RadioButton bottom_;
    Slider alpha_;
    CheckBox transparentBox_;
    ColorButton transparentColor_;
    WatermarkPreview preview_;
    PushButton browseButton_;
    WideString picturePath_;
    int pictureWidth_ = 1;
    int pictureHeight_ = 1;
    // What the size fields last held that was not refused: the stored size at opening, then a
    // chosen picture's size, a side its proportions gave or a size typed and accepted. A refused
    // size is replaced by it, so that a picture chosen in this dialog keeps its size.
    int acceptedWidth_ = 0;
    int acceptedHeight_ = 0;
    EventLoopTimerRef refocusTimer_ = nullptr;
    ControlRef refocusControl_ = nullptr;
};
