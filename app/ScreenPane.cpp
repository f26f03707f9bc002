/*
 * Connects the number fields of the selection, the output size and the delay with the
 * application's settings. FillControls copies the settings into the fields; a field that loses the
 * focus goes through OnControlSwitch, which checks it and either stores it or puts the stored
 * value back. Apply repeats these checks for the whole pane before a capture. The selection is
 * always handed over through SetCaptureRect, which may correct it, so the fields are then shown
 * again from the settings. The shared heldOutputSide_ remembers which output side stays put while
 * the other follows the selection.
 */
#include "app/ScreenPane.h"

#include "app/CaptureApp.h"
#include "platform/hitoolbox/MacWindows.h"

namespace {

// The division rounds down, so a number of seconds within this bound, multiplied by 1000, cannot
// pass the maximum in milliseconds.
constexpr long long kMaxDelaySeconds = Settings::kMaxTimedScreenshotDelay / 1000;

} // namespace

ScreenPane::ScreenPane() = default;

bool ScreenPane::OnInitDialog() {
    bool bound = BindShared();
    // The call stands left of && so that each control is still bound after an earlier one failed;
    // the other order would skip the rest.
    bound = BindControl('eSsx', &xField_) && bound;
    bound = BindControl('eSsy', &yField_) && bound;
    bound = BindControl('eSsw', &widthField_) && bound;
    bound = BindControl('eSsh', &heightField_) && bound;
    bound = BindControl('cTim', &delayBox_) && bound;
    bound = BindControl('eTim', &delayField_) && bound;
    // A position may be negative, a width, height or delay may not, so only x and y let a minus
    // sign through.
    xField_.SetFilterMode(kEditFilterDigitsAndMinus);
    yField_.SetFilterMode(kEditFilterDigitsAndMinus);
    widthField_.SetFilterMode(kEditFilterDigits);
    heightField_.SetFilterMode(kEditFilterDigits);
    delayField_.SetFilterMode(kEditFilterDigits);
    for (EditField* field : {&xField_, &yField_, &widthField_, &heightField_, &delayField_}) {
        field->SetCommitCallback(&CapturePane::OnFieldCommit, this);
    }
    FillControls();
    return bound;
}

// The fields must be filled before the two change handlers run, because those read the output
// width and the selection back from the fields. With match-capture on, the stored output size
// shown here is then replaced by the selection's size.
void ScreenPane::FillControls() {
    if (!app_) {
        return;
    }
    const Settings& settings = app_->settings();
    ShowSelection(settings.capture_rect);
    delayBox_.SetChecked(settings.timed_screenshot, true);
    delayField_.SetInt(settings.timed_screenshot_delay / 1000, true);
    ShowOutputSize(settings.output_width, settings.output_height);
    FillShared();
    UpdateSharedDependents();
    delayField_.Enable(delayBox_.IsChecked());
    OnKeepAspectChanged();
    OnMatchCaptureChanged();
    // A freshly filled pane has no side typed by the user, so the next change of the selection
    // chooses the held side anew.
    heldOutputSide_ = OutputSide::None;
}

bool ScreenPane::OnCommand(UInt32 command, EventRef* event) {
    switch (command) {
    case 'bSal':
        SelectAll();
        return true;
    case 'cTim':
        delayField_.Enable(delayBox_.IsChecked());
        return true;
    default:
        return CapturePane::OnCommand(command, event);
    }
}

// Reads the fields only and stores nothing. With x 100 and width 300 the right side is 400; a sum
// beyond the coordinate range is pulled back to its limit, so the result can be narrower than the
// typed width. Callers that judge a typed size therefore test the raw number.
Rect ScreenPane::FieldRect() {
    long long x = ReadFieldNumber(xField_);
    long long y = ReadFieldNumber(yField_);
    long long width = ReadFieldNumber(widthField_);
    long long height = ReadFieldNumber(heightField_);
    // Each sum is formed from values already kept within the coordinate range, so it cannot
    // overflow, and is narrowed only after it was clamped too.
    short left = ClampCoordinate(x);
    short top = ClampCoordinate(y);
    Rect rect;
    rect.left = left;
    rect.top = top;
    rect.right = ClampCoordinate(left + (long long)ClampCoordinate(width));
    rect.bottom = ClampCoordinate(top + (long long)ClampCoordinate(height));
    return rect;
}

void ScreenPane::ShowSelection(const Rect& rect) {
    xField_.SetInt(rect.left, true);
    yField_.SetInt(rect.top, true);
    widthField_.SetInt(rect.right - rect.left, true);
    heightField_.SetInt(rect.bottom - rect.top, true);
}

void ScreenPane::OnSelectionChanged(const Rect& rect) {
    ShowSelection(rect);
    FollowSelection(rect.right - rect.left, rect.bottom - rect.top, OutputSide::Height);
}

// With match-capture on or keep-aspect off the output simply takes the selection's size. Otherwise
// the held side is the base: a selection of 320 by 240 with an output width of 640 held gives an
// output height of 480.
void ScreenPane::FollowSelection(long long width, long long height, OutputSide first) {
    if (matchBox_.IsChecked() || !keepAspectBox_.IsChecked()) {
        ShowOutputSize(width, height);
        return;
    }
    // `first` counts only while no side is held; later calls keep the earlier choice until a reset
    // to None.
    if (heldOutputSide_ == OutputSide::None) {
        heldOutputSide_ = first;
    }
    // A selection without width or height gives no proportion: the output fields stay.
    int side = 0;
    if (heldOutputSide_ == OutputSide::Width) {
        if (ScaleSide(height, width, ReadFieldNumber(outputWidthField_), &side)) {
            SetFieldNumber(outputHeightField_, side);
        }
    } else if (ScaleSide(width, height, ReadFieldNumber(outputHeightField_), &side)) {
        SetFieldNumber(outputWidthField_, side);
    }
}

void ScreenPane::ShowCorrectedSelection(OutputSide first) {
    const Rect& taken = app_->settings().capture_rect;
    ShowSelection(taken);
    FollowSelection(taken.right - taken.left, taken.bottom - taken.top, first);
}

// Acts on the field being left, `previous`, and only while the application is in this pane's
// capture state; at other times the typed text is left unchecked.
bool ScreenPane::OnControlSwitch(ControlRef, ControlRef previous) {
    if (!app_ || !window_ || app_->state() != PaneState() || !previous) {
        return false;
    }
    if (IsField(xField_, previous) || IsField(yField_, previous)) {
        const bool x = IsField(xField_, previous);
        // A copy, not a reference: SetCaptureRect changes the stored rectangle, and TakeSelection
        // needs the old one to restore it.
        const Rect before = app_->settings().capture_rect;
        const Rect rect = FieldRect();
        TakeSelection(rect, before, x ? xField_ : yField_, x ? before.left : before.top);
        return false;
    }
    if (IsField(widthField_, previous)) {
        LeaveSelectionSide(true);
        return true;
    }
    if (IsField(heightField_, previous)) {
        LeaveSelectionSide(false);
        return true;
    }
    if (IsField(outputWidthField_, previous) || IsField(outputHeightField_, previous)) {
        Rect selection = FieldRect();
        const bool width = IsField(outputWidthField_, previous);
        // The side becomes the held one only when its value was accepted; a refused number leaves
        // the earlier choice in force.
        if (LeaveOutputSide(width, false, selection.right - selection.left,
                            selection.bottom - selection.top)) {
            heldOutputSide_ = width ? OutputSide::Width : OutputSide::Height;
        }
        return true;
    }
    if (IsField(delayField_, previous)) {
        LeaveDelayField();
        return true;
    }
    LeaveSharedField(previous);
    return false;
}

// There are three outcomes: taken as given, corrected but still usable (both true), or corrected
// to nothing (false, with the previous rectangle put back).
bool ScreenPane::TakeSelection(const Rect& rect, const Rect& previous, EditField& field,
                               long long storedValue) {
    if (app_->SetCaptureRect(rect)) {
        return true;
    }
    // After a false return the settings hold the corrected rectangle, which is what tells a usable
    // correction from an empty one.
    const Rect corrected = app_->settings().capture_rect;
    const bool noWidth = corrected.right <= corrected.left;
    if (noWidth || corrected.bottom <= corrected.top) {
        Rect kept = previous;
        app_->SetCaptureRect(kept);
        // The fields are restored before the message, so they show the kept selection again when
        // the focus returns to the refused field.
        ShowSelection(app_->settings().capture_rect);
        RejectField(field, noWidth ? kMessageSelectionWidthRange : kMessageSelectionHeightRange,
                    storedValue);
        return false;
    }
    ShowCorrectedSelection(OutputSide::Height);
    return true;
}

void ScreenPane::LeaveSelectionSide(bool width) {
    Settings& settings = app_->settings();
    EditField& field = width ? widthField_ : heightField_;
    long long value = ReadFieldNumber(field);
    // The typed number is tested before FieldRect clamps it; afterwards a side that is too large
    // could pass as a valid one.
    if (!SideInRange(value)) {
        RejectField(field, width ? kMessageSelectionWidthRange : kMessageSelectionHeightRange,
                    width ? settings.GetCaptureWidth() : settings.GetCaptureHeight());
        return;
    }
    Rect rect = FieldRect();
    if (app_->SetCaptureRect(rect)) {
        FollowSelection(rect.right - rect.left, rect.bottom - rect.top,
                        width ? OutputSide::Width : OutputSide::Height);
    } else {
        ShowCorrectedSelection(width ? OutputSide::Width : OutputSide::Height);
    }
    long long outWidth = ReadFieldNumber(outputWidthField_);
    long long outHeight = ReadFieldNumber(outputHeightField_);
    // Stores the output size that FollowSelection has just put in the fields. Adjust is false
    // because both sides are already settled: with true the settings would derive the height from
    // the width again, even when the height is the held side.
    if (SideInRange(outWidth) && SideInRange(outHeight)) {
        settings.SetOutputSize(int(outWidth), int(outHeight), false);
    }
}

void ScreenPane::LeaveDelayField() {
    Settings& settings = app_->settings();
    // Checked in seconds before it is turned into milliseconds, so no typed value can wrap.
    long long seconds = ReadFieldNumber(delayField_);
    // The tests run from left to right, so the multiplication and the narrowing to int happen only
    // for seconds within the bound: 5 becomes 5000.
    if (seconds < 0 || seconds > kMaxDelaySeconds ||
        !settings.SetTimedScreenshotDelay(int(seconds * 1000))) {
        RejectField(delayField_, kMessageDelayRange, settings.timed_screenshot_delay / 1000);
    }
}

// The steps stop at the first refusal and return false; values stored by the steps before it
// remain stored.
bool ScreenPane::Apply() {
    if (!app_) {
        return false;
    }
    Settings& settings = app_->settings();
    // Return in a field commits what was typed there, checked as leaving the field checks it.
    if (!CommitFocusedField()) {
        return false;
    }
    // The selection is checked before anything else: a capture of an empty selection would
    // save nothing (or the old selection), and the output size follows the selection.
    const Rect rect = FieldRect();
    // When both sides are out of range the width is reported first, with the stored width as the
    // value to put back.
    const bool widthOk = SideInRange(ReadFieldNumber(widthField_));
    if (!widthOk || !SideInRange(ReadFieldNumber(heightField_))) {
        EditField& field = widthOk ? heightField_ : widthField_;
        const Rect& stored = settings.capture_rect;
        RejectField(field, widthOk ? kMessageSelectionHeightRange : kMessageSelectionWidthRange,
                    widthOk ? stored.bottom - stored.top : stored.right - stored.left);
        return false;
    }
    // What the overlay holds is what is captured.
    const Rect kept = settings.capture_rect;
    if (!TakeSelection(rect, kept, widthField_, kept.right - kept.left)) {
        return false;
    }
    // This must follow TakeSelection, which may have rewritten the output fields while correcting
    // the selection.
    if (!ApplyOutputSize(false)) {
        return false;
    }
    ApplyBoxes();
    settings.SetTimedScreenshot(delayBox_.IsChecked());
    long long seconds = ReadFieldNumber(delayField_);
    if (seconds < 0 || seconds > kMaxDelaySeconds ||
        !settings.SetTimedScreenshotDelay(int(seconds * 1000))) {
        ShowInputError(kMessageDelayRange);
        return false;
    }
    return ApplyShared();
}

// Keeps the typed output width and lets the settings derive the height from the stored selection.
// The flag has to be stored first, since SetOutputWidth leaves the height alone while keep-aspect
// is off.
void ScreenPane::OnKeepAspectChanged() {
    if (!app_) {
        return;
    }
    Settings& settings = app_->settings();
    settings.SetKeepAspectRatio(keepAspectBox_.IsChecked());
    if (keepAspectBox_.IsChecked() && !matchBox_.IsChecked()) {
        long long width = ReadFieldNumber(outputWidthField_);
        if (SideInRange(width) && settings.SetOutputWidth(int(width), true)) {
            SetFieldNumber(outputHeightField_, settings.output_height);
        }
    }
}

// While the output matches the selection its fields and the keep-aspect box are disabled. The size
// comes from the selection fields, not from the settings, so numbers typed but not yet committed
// count too.
void ScreenPane::OnMatchCaptureChanged() {
    bool match = matchBox_.IsChecked();
    keepAspectBox_.Enable(!match);
    outputWidthField_.Enable(!match);
    outputHeightField_.Enable(!match);
    if (match) {
        Rect selection = FieldRect();
        ShowOutputSize(selection.right - selection.left, selection.bottom - selection.top);
        // The output sides are now derived, so neither may serve as the user's choice once
        // matching is turned off.
        heldOutputSide_ = OutputSide::None;
    }
}

void ScreenPane::SelectAll() {
    Rect screen = GetMainScreenBounds();
    short width = short(screen.right - screen.left);
    short height = short(screen.bottom - screen.top);
    // A Rect lists top, left, bottom, right, hence the height before the width. The selection
    // starts at 0, 0 whatever the origin of the screen's bounds.
    ShowSelection(Rect{0, 0, height, width});
    ShowOutputSize(width, height);
    heldOutputSide_ = OutputSide::None;
    if (app_) {
        app_->SetCaptureRect(Rect{0, 0, height, width});
    }
}
