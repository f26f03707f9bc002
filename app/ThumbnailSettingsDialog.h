// The dialog that sets how the thumbnail saved beside each capture is named (a prefix and a
// suffix around the output name) and sized (a custom size or a percentage of the output size).
// OK stores the choices in the settings; Cancel stores nothing.
#pragma once

#include "ui/Control.h"
#include "ui/EditField.h"
#include "ui/Window.h"

class Settings;

// Its nib window and dialog number.
constexpr const wchar_t* kThumbnailSettingsNibName = L"IDD_THUMBNAIL_SETTINGS";
constexpr int kThumbnailSettingsDialogNumber = 1103;

// Input-check messages (title 10001).
enum : int {
    kMessageThumbnailWidthRange = 117,
    kMessageThumbnailHeightRange = 118,
    // A name part holding '/' (the thumbnail's prefix or suffix, the base name).
    kMessageNamePartWithSlash = 10044,
    // An empty prefix with an empty suffix (the thumbnail would replace the capture).
    kMessageThumbnailNameIsCapture = 10045,
    kMessageThumbnailNameTooLong = 10047, // the most characters prefix and suffix may hold
};

class ThumbnailSettingsDialog : public Window {
public:
    // The source size is the output size currently typed in the opening pane.
    ThumbnailSettingsDialog(Settings& settings, int sourceWidth, int sourceHeight);
    ~ThumbnailSettingsDialog() override;

    bool OnInitDialog() override;
    bool OnCommand(UInt32 command, EventRef* event) override;
    bool OnControlSwitch(ControlRef hit, ControlRef previous) override;
    // Copies the controls into the settings; false (after the message, dialog still open) when
    // a size is refused. The prefix and suffix are stored before the sizes are checked; both
    // empty are refused before anything is stored.
    bool Apply();

    // The scale-type code of a pop-up item (0 custom, else a percentage) and the reverse.
    static int ScaleTypeOfItem(int item);
    static int ItemOfScaleType(int scaleType);

    EditField& PrefixField() { return prefix_; }
    EditField& SuffixField() { return suffix_; }
    StaticText& SampleText() { return sample_; }
    EditField& WidthField() { return width_; }
    EditField& HeightField() { return height_; }
    PopupButton& SizePopup() { return size_; }

private:
    void RefreshSample();
    void UpdateSizeFields();
    static void OnFieldCommit(EditField* field, void* dialog);

    Settings& settings_;
    EditField prefix_;
    EditField suffix_;
    StaticText sample_;
    EditField width_;
    EditField height_;
    StaticText widthLabel_;
    StaticText heightLabel_;
    PopupButton size_;
    int sourceWidth_;
    int sourceHeight_;
};
