// The options pane of an area capture (IDD_SCREEN): the selection as numbers the user may type,
// the output size, the delay, and the shared format and effect options.
#pragma once

#include "app/CapturePane.h"
#include "app/CaptureParts.h"

class ScreenPane : public CapturePane {
public:
    static constexpr int kDialogNumber = 1000;

    ScreenPane();

    bool OnInitDialog() override;
    bool OnCommand(UInt32 command, EventRef* event) override;
    bool OnControlSwitch(ControlRef hit, ControlRef previous) override;
    void OnSelectionChanged(const Rect& rect) override;
    bool Apply() override;

    void FillControls();
    void OnKeepAspectChanged() override;
    void OnMatchCaptureChanged() override;
    void SelectAll();

    EditField& XField() { return xField_; }
    EditField& YField() { return yField_; }
    EditField& WidthField() { return widthField_; }
    EditField& HeightField() { return heightField_; }
    CheckBox& DelayBox() { return delayBox_; }
    EditField& DelayField() { return delayField_; }

protected:
    // The capture state in which leaving a field acts on the selection.
    virtual CaptureState PaneState() const { return kCaptureAreaSelection; }
    // The rectangle the four selection fields describe, every side kept within the coordinate
    // range (left = x, top = y, right = x + width, bottom = y + height).
    Rect FieldRect();
    void ShowSelection(const Rect& rect);

private:
    // After the overlay took or corrected a typed rectangle.
    void LeaveSelectionSide(bool width);
    // Hands the rectangle to the overlay. One it had to correct is shown in the fields; one it
    // could only make empty (a position beyond the screen) is refused with the selection's
    // message, the overlay and the fields keep `previous`, and `field` gets the focus back with
    // `storedValue`. False when refused.
    bool TakeSelection(const Rect& rect, const Rect& previous, EditField& field,
                       long long storedValue);
    void LeaveDelayField();
    // With keep-aspect on, one output side stays as the user set it and the other follows the
    // selection's proportion. The side that stays is the output field typed last; until one is
    // typed, the first change of the selection chooses it (a typed width keeps the output width,
    // a typed height or a drag the output height) and it stays for the later changes, so a side
    // that was only derived from one step never becomes the base of the next.
    enum class OutputSide { None, Width, Height };
    // The output fields after the selection became `width` by `height`.
    void FollowSelection(long long width, long long height, OutputSide first);
    // The selection the overlay made of a typed one (kept within the screen) in the selection
    // fields, and the output fields following it.
    void ShowCorrectedSelection(OutputSide first);

    EditField xField_;
    EditField yField_;
    EditField widthField_;
    EditField heightField_;
    CheckBox delayBox_;
    EditField delayField_;
    OutputSide heldOutputSide_ = OutputSide::None;
};
