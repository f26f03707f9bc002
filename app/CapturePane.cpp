/*
 * Moves capture options between the stored settings and a window's controls, checking typed
 * numbers on the way. A derived pane calls BindShared first, since filling and reading need bound
 * controls, then FillShared, then UpdateSharedDependents, which reads the controls just filled.
 * Leaving a field checks it at once and RejectField puts back the stored value; the OK command
 * goes through Apply, which the derived pane builds from the Apply helpers here. The values last
 * written to the output fields are remembered, which tells typed numbers from derived ones. The
 * Apply and Leave helpers use app_ without testing it, so it must be set before they run.
 */
#include "app/CapturePane.h"

#include "app/CaptureApp.h"
#include "app/PreviewWindow.h"
#include "app/ThumbnailSettingsDialog.h"
#include "app/WatermarkSettingsDialog.h"
#include "ui/MessageBox.h"

#include <cerrno>
#include <climits>
#include <cwchar>

namespace {

// Pop-up items; the item index is the settings code, separators counted.
constexpr const wchar_t* kColorItems[] = {
    L"No Change",       nullptr, L"Black & White", L"Grayscale", L"256 Colors", L"Thousands Colors",
    L"Millions Colors",
};
// Drop Shadow is 2, the fades are 3 to 5 and the window shapes 7 to 9, with separators at 1 and 6.
// OnBorderChanged switches on these numbers and ApplyEffects stores them, so inserting or moving
// an item changes the meaning of both.
constexpr const wchar_t* kBorderItems[] = {
    L"No Change",     nullptr, L"Drop Shadow",   L"Fade to White", L"Fade to Black",
    L"Fade to Color", nullptr, L"Normal Window", L"Square Window", L"Rounded Window",
};

// N comes from the array itself, so a list can grow without a separate count. A null entry becomes
// a separator and still takes up an index, which keeps the selection equal to the array position.
template <std::size_t N> void FillPopup(PopupButton& popup, const wchar_t* const (&items)[N]) {
    popup.RemoveAll();
    for (const wchar_t* item : items) {
        if (item) {
            popup.AddItem(item);
        } else {
            popup.AddSeparator();
        }
    }
}

// Format codes whose writers take a quality: JPEG and SWF with a JPEG bitmap.
bool FormatHasQuality(int format) {
    // A pop-up without a selection gives a negative number, which matches neither code, so the
    // quality controls are then hidden.
    return format == 2 || format == 7;
}

// SideInRange and ScaleSide share these limits, so a side derived from the aspect ratio passes the
// same range check as a typed one.
constexpr int kMinSide = 1;
constexpr int kMaxSide = 10000;

} // namespace

long long ReadFieldNumber(EditField& field) {
    WideString text = field.GetText();
    if (text.empty()) {
        return 0;
    }
    errno = 0;
    // Parsing stops at the first character that is not part of a number, and text with no leading
    // number gives 0. Callers therefore see an empty or unreadable field as 0, which SideInRange
    // refuses.
    long long value = std::wcstoll(text.c_str(), nullptr, 10);
    // wcstoll saturates at the 64-bit limits and reports ERANGE; the saturated value stands.
    return value;
}

bool ScaleSide(long long numerator, long long denominator, long long other, int* out) {
    // On false, *out is left untouched, so callers must test the result before using it.
    if (denominator <= 0 || numerator < 0 || other < 0) {
        return false;
    }
    // With a selection 800 wide and 600 high and a typed width of 333, 600 / 800 * 333 + 0.5 is
    // 250.25, giving a height of 250. The limits are applied while the value is still a double,
    // because converting one too large for an int would be undefined.
    double scaled = double(numerator) / double(denominator) * double(other) + 0.5;
    if (scaled < kMinSide) {
        scaled = kMinSide;
    } else if (scaled > kMaxSide) {
        scaled = kMaxSide;
    }
    *out = int(scaled);
    return true;
}

// Saturates at the ends of the short range: 40000 becomes 32767, where a plain cast would usually
// give a negative coordinate.
short ClampCoordinate(long long value) {
    if (value < SHRT_MIN) {
        return SHRT_MIN;
    }
    if (value > SHRT_MAX) {
        return SHRT_MAX;
    }
    return short(value);
}

bool SideInRange(long long value) {
    return value >= kMinSide && value <= kMaxSide;
}

// The callback wrapper is made once and used again for each refocus timer that RejectField
// installs.
CapturePane::CapturePane() : refocusProc_(NewEventLoopTimerUPP(&CapturePane::OnRefocusTimer)) {}

CapturePane::~CapturePane() {
    // A pending timer holds a raw pointer to this pane and uses refocusProc_, so it has to go
    // before the members are destroyed.
    RemoveRefocusTimer();
}

bool CapturePane::OnClose() {
    if (app_) {
        app_->CancelCapture();
    }
    return true;
}

bool CapturePane::BindShared() {
    // Each BindControl call stands to the left of && so that it runs even after an earlier one
    // failed. With the operands swapped, the first missing control would leave all later ones
    // unbound.
    bool bound = BindControl('cCur', &cursorBox_);
    bound = BindControl('cRat', &keepAspectBox_) && bound;
    bound = BindControl('cMat', &matchBox_) && bound;
    bound = BindControl('eOuw', &outputWidthField_) && bound;
    bound = BindControl('eOuh', &outputHeightField_) && bound;
    bound = BindControl('mFtp', &formatPopup_) && bound;
    bound = BindControl('sQul', &qualityLabel_) && bound;
    bound = BindControl('eQul', &qualityField_) && bound;
    bound = BindControl('mCol', &colorPopup_) && bound;
    bound = BindControl('mBor', &borderPopup_) && bound;
    bound = BindControl('eBor', &borderSizeField_) && bound;
    bound = BindControl('sBsz', &borderSizeLabel_) && bound;
    bound = BindControl('sBgc', &backgroundLabel_) && bound;
    bound = BindControl('bBor', &borderColor_) && bound;
    bound = BindControl('bBrc', &backgroundColor_) && bound;
    bound = BindControl('cMrk', &watermarkBox_) && bound;
    bound = BindControl('bMrk', &watermarkButton_) && bound;
    bound = BindControl('cThm', &thumbnailBox_) && bound;
    bound = BindControl('bThm', &thumbnailButton_) && bound;
    for (EditField* field :
         {&outputWidthField_, &outputHeightField_, &qualityField_, &borderSizeField_}) {
        field->SetFilterMode(kEditFilterDigits);
        field->SetCommitCallback(&CapturePane::OnFieldCommit, this);
    }
    // Sized by the last format code, so each name sits at the index that FillShared selects and
    // ApplyShared stores.
    const wchar_t* formats[kImageFormatTiff + 1];
    for (SInt32 format = 0; format <= kImageFormatTiff; ++format) {
        formats[format] = OutputFormatName(format);
    }
    FillPopup(formatPopup_, formats);
    FillPopup(colorPopup_, kColorItems);
    FillPopup(borderPopup_, kBorderItems);
    return bound;
}

// Sets values only. Which controls are visible or enabled is left to UpdateSharedDependents, which
// has to run afterwards.
void CapturePane::FillShared() {
    if (!app_) {
        return;
    }
    const Settings& settings = app_->settings();
    cursorBox_.SetChecked(settings.show_cursor, true);
    keepAspectBox_.SetChecked(settings.keep_aspect_ratio, true);
    matchBox_.SetChecked(settings.match_capture_dimensions, true);
    formatPopup_.SetSelection(settings.image_format);
    qualityField_.SetInt(settings.image_quality, true);
    colorPopup_.SetSelection(settings.color_change);
    borderPopup_.SetSelection(settings.border);
    borderSizeField_.SetInt(settings.border_size, true);
    borderColor_.SetColor(settings.border_color, true);
    backgroundColor_.SetColor(settings.border_bg_color, true);
    watermarkBox_.SetChecked(settings.watermark, true);
    thumbnailBox_.SetChecked(settings.thumbnail, true);
}

void CapturePane::UpdateSharedDependents() {
    ShowQualityByFormat();
    OnBorderChanged();
    watermarkButton_.Enable(watermarkBox_.IsChecked());
    thumbnailButton_.Enable(thumbnailBox_.IsChecked());
}

void CapturePane::ShowQualityByFormat() {
    bool shown = FormatHasQuality(formatPopup_.GetSelection(nullptr, false));
    qualityLabel_.Show(shown);
    qualityField_.Show(shown);
}

// Visibility matters beyond looks: ApplyEffects reports a refused border size only while the size
// field is visible, so this must run after each change of the pop-up's selection.
void CapturePane::OnBorderChanged() {
    bool size = false;
    bool colour = false;
    bool background = false;
    switch (borderPopup_.GetSelection(nullptr, false)) {
    case 2: // drop shadow and the window shapes: the canvas colour
    case 7:
    case 8:
    case 9:
        background = true;
        break;
    case 3: // fade to white or black: the width of the fade
    case 4:
        size = true;
        break;
    case 5: // fade to a colour: its width and the colour
        size = true;
        colour = true;
        break;
    // No Change, or no selection at all, hides all five border controls.
    default:
        break;
    }
    borderSizeField_.Show(size);
    borderSizeLabel_.Show(size);
    borderColor_.Show(colour);
    backgroundColor_.Show(background);
    backgroundLabel_.Show(background);
}

bool CapturePane::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'ok  ':
        // The capture is committed only once Apply has accepted the input. After a refusal the
        // command still counts as handled, and the user can correct the field.
        if (app_ && Apply()) {
            app_->CommitCapture();
        }
        return true;
    case 'not!':
        OnClose();
        return true;
    case 'cRat':
        OnKeepAspectChanged();
        return true;
    case 'cMat':
        OnMatchCaptureChanged();
        return true;
    case 'bPrv':
        ShowPreview();
        return true;
    case 'bMrk':
        ShowWatermarkSettings();
        return true;
    case 'bThm':
        ShowThumbnailSettings();
        return true;
    case 'mFtp':
        ShowQualityByFormat();
        return true;
    case 'mBor':
        OnBorderChanged();
        return true;
    case 'cMrk':
        watermarkButton_.Enable(watermarkBox_.IsChecked());
        return true;
    case 'cThm':
        thumbnailButton_.Enable(thumbnailBox_.IsChecked());
        return true;
    default:
        return false;
    }
}

void CapturePane::ShowPreview() {
    // Apply runs before the preview is made so that it reflects what the controls show now. The
    // settings are therefore changed even if the user later cancels.
    if (!app_ || !Apply() || !previewMaker_) {
        return;
    }
    WideString path;
    if (!previewMaker_->MakePreview(path)) {
        return;
    }
    // Declared before the preview window, so it is destroyed after it and covers the window's
    // whole life.
    CaptureApp::DialogScope scope(*app_);
    // The window deletes the file when it goes; `path` outlives it.
    PreviewWindow preview(path);
    preview.DoModal(GetMainNibRef(), kPreviewNibName, window_.get(), 0);
}

void CapturePane::ShowWatermarkSettings() {
    if (!app_) {
        return;
    }
    // Apply is not called here, so changes in the pane that have not been applied yet are not in
    // the settings the dialog receives.
    CaptureApp::DialogScope scope(*app_);
    WatermarkSettingsDialog dialog(*app_, app_->settings());
    dialog.DoModal(GetMainNibRef(), kWatermarkSettingsNibName, window_.get(),
                   kWatermarkSettingsDialogNumber);
}

void CapturePane::ShowThumbnailSettings() {
    if (!app_) {
        return;
    }
    // The dialog sizes its percentages from the output size typed in the pane.
    auto side = [](long long value) { return SideInRange(value) ? int(value) : 1; };
    ThumbnailSettingsDialog dialog(app_->settings(), side(ReadFieldNumber(outputWidthField_)),
                                   side(ReadFieldNumber(outputHeightField_)));
    CaptureApp::DialogScope scope(*app_);
    dialog.DoModal(GetMainNibRef(), kThumbnailSettingsNibName, window_.get(),
                   kThumbnailSettingsDialogNumber);
}

bool CapturePane::ApplyOutputSize(bool objects, bool recompute) {
    Settings& settings = app_->settings();
    long long width = ReadFieldNumber(outputWidthField_);
    // The range test comes first so that the cast to int cannot wrap; the setter may still refuse
    // a side that passed.
    if (!SideInRange(width) || !(objects ? settings.SetObjectOutputWidth(int(width), recompute)
                                         : settings.SetOutputWidth(int(width), recompute))) {
        ShowInputError(kMessageOutputWidthRange);
        return false;
    }
    // The width is already stored at this point, so a refused height leaves the new width in the
    // settings.
    long long height = ReadFieldNumber(outputHeightField_);
    if (!SideInRange(height) || !(objects ? settings.SetObjectOutputHeight(int(height), recompute)
                                          : settings.SetOutputHeight(int(height), recompute))) {
        ShowInputError(kMessageOutputHeightRange);
        return false;
    }
    return true;
}

void CapturePane::ApplyBoxes() {
    Settings& settings = app_->settings();
    settings.SetKeepAspectRatio(keepAspectBox_.IsChecked());
    settings.SetMatchCaptureDimensions(matchBox_.IsChecked());
    settings.SetShowCursor(cursorBox_.IsChecked());
}

void CapturePane::ShowOutputSize(long long width, long long height) {
    SetFieldNumber(outputWidthField_, width);
    SetFieldNumber(outputHeightField_, height);
}

bool CapturePane::LeaveOutputSide(bool width, bool objects, long long selectionWidth,
                                  long long selectionHeight) {
    Settings& settings = app_->settings();
    EditField& field = width ? outputWidthField_ : outputHeightField_;
    long long value = ReadFieldNumber(field);
    // A field left as the pane last filled it was not typed in: the other side, maybe derived
    // from this one, stays as shown (deriving it back could round it off by one).
    if (value == (width ? shownOutputWidth_ : shownOutputHeight_)) {
        // With a selection of 1000 by 300, a typed width of 501 gives a height of 150. Deriving
        // the width back from 150 would give 500 and overwrite what the user typed.
        return false;
    }
    bool taken = false;
    if (SideInRange(value)) {
        int side = int(value);
        if (objects) {
            taken = width ? settings.SetObjectOutputWidth(side, true)
                          : settings.SetObjectOutputHeight(side, true);
        } else {
            taken =
                width ? settings.SetOutputWidth(side, true) : settings.SetOutputHeight(side, true);
        }
    }
    if (!taken) {
        // Read after the setter has refused, so the field goes back to the value the settings
        // really hold.
        long long stored =
            objects ? (width ? settings.object_output_width : settings.object_output_height)
                    : (width ? settings.output_width : settings.output_height);
        RejectField(field, width ? kMessageOutputWidthRange : kMessageOutputHeightRange, stored);
        return false;
    }
    if (width) {
        // Remembering the accepted value makes a second leave without typing, such as Return
        // followed by Tab, end at the comparison above.
        shownOutputWidth_ = value;
    } else {
        shownOutputHeight_ = value;
    }
    int side = 0;
    // Match wins when both boxes are checked: both fields show the selection size, replacing the
    // typed side.
    if (matchBox_.IsChecked()) {
        ShowOutputSize(selectionWidth, selectionHeight);
    } else if (keepAspectBox_.IsChecked()) {
        // For a selection of 800 by 600, a typed width of 400 gives height 300, and a typed height
        // of 150 gives width 200. If the selection side used as divisor is 0, ScaleSide returns
        // false and the other field keeps its number.
        if (width && ScaleSide(selectionHeight, selectionWidth, value, &side)) {
            SetFieldNumber(outputHeightField_, side);
        } else if (!width && ScaleSide(selectionWidth, selectionHeight, value, &side)) {
            SetFieldNumber(outputWidthField_, side);
        }
    }
    return true;
}

bool CapturePane::ApplyShared() {
    Settings& settings = app_->settings();
    int format = formatPopup_.GetSelection(nullptr, false);
    // A negative index means nothing is selected; the stored format then stays as it is.
    if (format >= 0) {
        settings.SetImageFormat(format);
    }
    if (!ApplyEffects()) {
        return false;
    }
    settings.SetThumbnail(thumbnailBox_.IsChecked());
    // Quality comes last, so a refusal here leaves the format, effects and thumbnail choice
    // already stored. An empty field reads as 0, which passes this range test and leaves the
    // decision to the setter.
    long long quality = ReadFieldNumber(qualityField_);
    if (quality < 0 || quality > 100 || !settings.SetImageQuality(int(quality))) {
        ShowInputError(kMessageQualityRange);
        return false;
    }
    return true;
}

bool CapturePane::ApplyEffects() {
    Settings& settings = app_->settings();
    int colour = colorPopup_.GetSelection(nullptr, false);
    if (colour >= 0) {
        settings.SetColorChange(colour);
    }
    int border = borderPopup_.GetSelection(nullptr, false);
    if (border >= 0) {
        settings.SetBorder(border);
    }
    // The setter takes sizes in its range only. A refused size matters only to a fade, the one
    // kind of border that shows its field.
    const long long size = ReadFieldNumber(borderSizeField_);
    // The upper limit is tested in 64 bits before the cast. Otherwise 4294967301 would typically
    // wrap to 5 and could be accepted.
    const bool stored = size <= Settings::kMaxBorderSize && settings.SetBorderSize(int(size));
    if (!stored && IsControlVisible(borderSizeField_.GetControlRef())) {
        ShowInputError(kMessageBorderSizeRange);
        return false;
    }
    settings.SetBorderColor(borderColor_.GetColor());
    settings.SetBorderBgColor(backgroundColor_.GetColor());
    settings.SetWatermark(watermarkBox_.IsChecked());
    // This call is given no values, so whatever it needs from the settings has to be stored before
    // it.
    settings.UpdateWatermarkPosition();
    return true;
}

bool CapturePane::LeaveSharedField(ControlRef previous) {
    Settings& settings = app_->settings();
    if (IsField(borderSizeField_, previous)) {
        const long long size = ReadFieldNumber(borderSizeField_);
        // An empty field reads as 0 and is refused. A valid size is only checked here and is
        // stored later by ApplyEffects, whereas the quality below is stored as soon as its field
        // is left.
        if (size < 1 || size > Settings::kMaxBorderSize) {
            RejectField(borderSizeField_, kMessageBorderSizeRange, settings.border_size);
        }
        return true;
    }
    if (!IsField(qualityField_, previous)) {
        return false;
    }
    long long quality = ReadFieldNumber(qualityField_);
    if (quality < 0 || quality > 100 || !settings.SetImageQuality(int(quality))) {
        RejectField(qualityField_, kMessageQualityRange, settings.image_quality);
    }
    return true;
}

void CapturePane::ShowInputError(int textNumber) {
    if (app_) {
        // The scope needs an app to refer to, hence the two branches; the message is shown either
        // way and the scope ends once the call returns.
        CaptureApp::DialogScope scope(*app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, textNumber);
    } else {
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, textNumber);
    }
}

bool CapturePane::CommitFocusedField() {
    ControlRef focus = FocusedControl();
    if (!focus) {
        return true;
    }
    // The outcome is found by comparing the refusal count before and after: if it goes from 2 to 3
    // while the field is being left, the value was refused and the result is false.
    const int before = rejections_;
    OnControlSwitch(nullptr, focus);
    return rejections_ == before;
}

void CapturePane::RejectField(EditField& field, int textNumber, long long storedValue) {
    ++rejections_;
    ShowInputError(textNumber);
    // Tested after the message, so the refusal is counted and reported even when there is no
    // window left to put the focus in.
    if (!window_) {
        return;
    }
    // Going through SetFieldNumber also records the restored number as shown, so leaving an output
    // field again without typing is not taken as new input.
    SetFieldNumber(field, storedValue);
    SetKeyboardFocus(window_.get(), field.GetControlRef(), kControlFocusNextPart);
    // A Tab that left the field moves the focus on once this handler returns: the focus is put
    // back again right after that.
    RemoveRefocusTimer();
    refocusControl_ = field.GetControlRef();
    // Delay 0 fires the timer on a later pass of the event loop, and interval 0 makes it fire just
    // once. Any earlier timer was removed above, so at most one is pending.
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0, refocusProc_.get(), this, &refocusTimer_);
}

void CapturePane::OnRefocusTimer(EventLoopTimerRef, void* pane) {
    auto* self = static_cast<CapturePane*>(pane);
    // The timer has fired, but its reference is still set; clearing it keeps the destructor or the
    // next RejectField from removing it again.
    self->RemoveRefocusTimer();
    if (self->window_ && self->refocusControl_) {
        SetKeyboardFocus(self->window_.get(), self->refocusControl_, kControlFocusNextPart);
    }
    self->refocusControl_ = nullptr;
}

void CapturePane::RemoveRefocusTimer() {
    if (refocusTimer_) {
        RemoveEventLoopTimer(refocusTimer_);
        refocusTimer_ = nullptr;
    }
}

void CapturePane::SetFieldNumber(EditField& field, long long value) {
    // SetInt takes an int, so a larger number is pinned instead of wrapping: 5000000000 becomes
    // 2147483647.
    const int number = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : int(value));
    field.SetInt(number, true);
    if (&field == &outputWidthField_) {
        // The pinned number is recorded, not the original value, because LeaveOutputSide compares
        // it with what it reads back from the field.
        shownOutputWidth_ = number;
    } else if (&field == &outputHeightField_) {
        shownOutputHeight_ = number;
    }
}

bool CapturePane::IsField(EditField& field, ControlRef control) const {
    // A null control matches no field, not even one whose own reference is null.
    return control && field.GetControlRef() == control;
}

void CapturePane::OnFieldCommit(EditField* field, void* pane) {
    // The pointer is the one BindShared registered with each field. Return and Tab therefore run
    // the same OnControlSwitch checks as CommitFocusedField.
    auto* self = static_cast<CapturePane*>(pane);
    if (self && field) {
        self->OnControlSwitch(nullptr, field->GetControlRef());
    }
}

void CapturePane::PlaceOnScreen() {
    RepositionWindow(GetWindowRef(), nullptr, kWindowCenterOnMainScreen);
}
