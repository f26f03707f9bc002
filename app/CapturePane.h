// What the two option panes of a capture share: the cursor, aspect and match boxes, the output
// size fields, the format with its quality, the colour change, the border with its size and
// colours, and the watermark and thumbnail options. The screen pane adds the selection fields and
// the delay; the objects pane the size of the picked window.
#pragma once

#include "foundation/WideString.h"
#include "platform/Owners.h"
#include "ui/Control.h"
#include "ui/EditField.h"
#include "ui/Window.h"

class CaptureApp;

// Writes the preview file of the current selection, post-processed like the capture.
class PreviewMaker {
public:
    virtual ~PreviewMaker() = default;
    virtual bool MakePreview(WideString& path) = 0;
};

// Message numbers of the panes' input checks (title 10001).
enum : int {
    kMessageQualityRange = 105,
    kMessageOutputWidthRange = 106,
    kMessageOutputHeightRange = 107,
    kMessageSelectionWidthRange = 108,
    kMessageSelectionHeightRange = 109,
    kMessageDelayRange = 130,
    kMessageBorderSizeRange = 142,
    kMessageNoWindowPicked = 10070, // an object capture with only the desktop under the click
};

// The value of a number field, read in 64 bits so that no text typed into it can wrap: an empty
// field is 0, a value beyond the 64-bit range saturates.
long long ReadFieldNumber(EditField& field);
// `other` scaled by numerator / denominator, rounded as the panes round (add 0.5, truncate) and
// kept within 1..10000; false when the denominator is not positive.
bool ScaleSide(long long numerator, long long denominator, long long other, int* out);
// A 64-bit value narrowed to a QuickDraw coordinate without wrapping.
short ClampCoordinate(long long value);
// An output or selection side the settings accept: 1..10000.
bool SideInRange(long long value);

class CapturePane : public Window {
public:
    CapturePane();
    ~CapturePane() override;

    void SetApp(CaptureApp* app) { app_ = app; }
    void SetPreviewMaker(PreviewMaker* maker) { previewMaker_ = maker; }
    // The rectangle of the overlay changed.
    virtual void OnSelectionChanged(const Rect& rect) = 0;
    // Copies the controls into the settings; false (after the message) when a check failed.
    virtual bool Apply() = 0;
    // Places the new pane's window on the main screen before it is first shown: centred.
    virtual void PlaceOnScreen();
    virtual void OnKeepAspectChanged() = 0;
    virtual void OnMatchCaptureChanged() = 0;

    // The controls, for the windows that drive the pane and for tests.
    CheckBox& CursorBox() { return cursorBox_; }
    CheckBox& KeepAspectBox() { return keepAspectBox_; }
    CheckBox& MatchBox() { return matchBox_; }
    EditField& OutputWidthField() { return outputWidthField_; }
    EditField& OutputHeightField() { return outputHeightField_; }
    PopupButton& FormatPopup() { return formatPopup_; }
    StaticText& QualityLabel() { return qualityLabel_; }
    EditField& QualityField() { return qualityField_; }
    PopupButton& ColorPopup() { return colorPopup_; }
    PopupButton& BorderPopup() { return borderPopup_; }
    EditField& BorderSizeField() { return borderSizeField_; }
    StaticText& BorderSizeLabel() { return borderSizeLabel_; }
    StaticText& BackgroundColorLabel() { return backgroundLabel_; }
    ColorButton& BorderColorButton() { return borderColor_; }
    ColorButton& BackgroundColorButton() { return backgroundColor_; }
    CheckBox& WatermarkBox() { return watermarkBox_; }
    PushButton& WatermarkButton() { return watermarkButton_; }
    CheckBox& ThumbnailBox() { return thumbnailBox_; }
    PushButton& ThumbnailButton() { return thumbnailButton_; }

    bool OnClose() override;
    // The commands both panes answer alike.
    bool OnCommand(UInt32 command, EventRef* event) override;

protected:
    // Binds the shared controls, sets their filters and commit callbacks and fills the pop-ups;
    // false when a control is missing from the window.
    bool BindShared();
    // Shows the shared settings in the controls (the output size is the subclass's).
    void FillShared();
    // Quality by format, border controls by border, the two buttons by their boxes.
    void UpdateSharedDependents();

    void ShowQualityByFormat();
    void OnBorderChanged();
    // The output size fields into the area's (or, for objects, the picked window's) output
    // size, with the aspect recomputation only when asked; false after the message when one is
    // refused.
    bool ApplyOutputSize(bool objects, bool recompute = false);
    // The keep-aspect, match and cursor boxes.
    void ApplyBoxes();
    // The last steps of Apply: pop-ups, border size and colours, watermark, thumbnail, quality.
    bool ApplyShared();
    // The colour change, the border with its size and colours, and the watermark with its
    // position.
    // False (after the message) when the fade's size is refused.
    bool ApplyEffects();
    // Leaving an output size field: the setter with the aspect recomputation, or the message and
    // the stored value; then the fields follow the match and keep-aspect boxes for a selection
    // of the given size. A field that still holds what the pane put there changes nothing.
    // True when a typed side was taken.
    bool LeaveOutputSide(bool width, bool objects, long long selectionWidth,
                         long long selectionHeight);
    void ShowOutputSize(long long width, long long height);
    // Leaving the quality field: true when the control was that field (whatever the outcome).
    // Leaving the quality or the fade size field checks it; true when previous was one of them.
    bool LeaveSharedField(ControlRef previous);

    // An input-check message on this pane, with both dialog flags set while it shows.
    void ShowInputError(int textNumber);
    // A rejected field: the message, the keyboard focus back on the field, its stored value.
    void RejectField(EditField& field, int textNumber, long long storedValue);
    // Return or Enter while a field is being edited: the field is left first, as Tab would leave
    // it; false when its value was refused (the message was shown and the field reset).
    bool CommitFocusedField();
    // Every number the pane puts into a field goes through here, so that the output fields
    // know what they showed before the user typed.
    void SetFieldNumber(EditField& field, long long value);
    bool IsField(EditField& field, ControlRef control) const;
    // Return, Enter or Tab in a field: the field is left (OnControlSwitch with no new control).
    static void OnFieldCommit(EditField* field, void* pane);

    CaptureApp* app_ = nullptr;
    PreviewMaker* previewMaker_ = nullptr;

    CheckBox cursorBox_;
    CheckBox keepAspectBox_;
    CheckBox matchBox_;
    EditField outputWidthField_;
    EditField outputHeightField_;
    PopupButton formatPopup_;
    StaticText qualityLabel_;
    EditField qualityField_;
    PopupButton colorPopup_;
    PopupButton borderPopup_;
    EditField borderSizeField_;
    StaticText borderSizeLabel_; // shown with the border size field
    StaticText backgroundLabel_; // shown with the background colour
    ColorButton borderColor_;
    ColorButton backgroundColor_;
    CheckBox watermarkBox_;
    PushButton watermarkButton_;
    CheckBox thumbnailBox_;
    PushButton thumbnailButton_;

private:
    static void OnRefocusTimer(EventLoopTimerRef timer, void* pane);
    void ShowPreview();
    void ShowThumbnailSettings();
    void ShowWatermarkSettings();
    void RemoveRefocusTimer();

    EventLoopTimerUPPOwner refocusProc_;
    EventLoopTimerRef refocusTimer_ = nullptr;
    ControlRef refocusControl_ = nullptr;
    // What the pane last put into the output fields.
    long long shownOutputWidth_ = -1;
    long long shownOutputHeight_ = -1;
    int rejections_ = 0; // fields refused so far (CommitFocusedField looks at the count)
};
