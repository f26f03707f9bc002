/*
 * Edits the watermark's picture, size, position, opacity and key colour, with a live preview.
 * Opening the dialog fills the controls from the settings and loads the picture; without a
 * readable picture the editing controls are disabled. A size field is checked when it is left,
 * after which the other side may follow the picture's proportions and the aligned offsets are
 * worked out again. Changes stay in the controls and the preview until OK commits the focused size
 * field and Apply writes the settings. Cancel therefore has nothing to undo.
 */
#include "app/WatermarkSettingsDialog.h"

#include "app/CaptureApp.h"
#include "app/CapturePane.h"
#include "app/Settings.h"
#include "foundation/Paths.h"
#include "imaging/Image.h"
#include "media/QuickTimeMovie.h"
#include "platform/hitoolbox/MacWindows.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <climits>

namespace {

constexpr const wchar_t* kChooseImagePrompt = L"Choose an image for the watermark";
constexpr const wchar_t* kChooseImageTitle = L"Choose an image";

// Offsets are worked out in 64 bits. A difference such as 640 - 3000000000 becomes INT_MIN here
// instead of wrapping to an unrelated number.
int ClampToInt(long long value) {
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

WatermarkSettingsDialog::WatermarkSettingsDialog(CaptureApp& app, Settings& settings)
    : settings_(settings), app_(app) {}

WatermarkSettingsDialog::~WatermarkSettingsDialog() {
    // The timer holds a plain pointer to this dialog, so it must not outlive it.
    RemoveRefocusTimer();
}

// Sets the focus once more from the main event loop, after the event now being handled has
// finished. An earlier pending request is dropped, so at most one timer exists and the latest
// control wins.
void WatermarkSettingsDialog::RefocusLater(ControlRef control) {
    RemoveRefocusTimer();
    refocusControl_ = control;
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0, &WatermarkSettingsDialog::OnRefocusTimer, this,
                          &refocusTimer_);
}

void WatermarkSettingsDialog::RemoveRefocusTimer() {
    if (refocusTimer_) {
        RemoveEventLoopTimer(refocusTimer_);
        refocusTimer_ = nullptr;
    }
}

void WatermarkSettingsDialog::OnRefocusTimer(EventLoopTimerRef, void* dialog) {
    auto* self = static_cast<WatermarkSettingsDialog*>(dialog);
    // The timer fires once, but its reference still has to be removed, which also clears
    // refocusTimer_ for the next request.
    self->RemoveRefocusTimer();
    if (self->window_ && self->refocusControl_) {
        SetKeyboardFocus(self->window_.get(), self->refocusControl_, kControlFocusNextPart);
    }
}

// Binds the controls first, then fills them from the settings. The order of filling matters: the
// sizes and the aligned box must be set before the radio buttons, because selecting one recomputes
// the offsets from them.
bool WatermarkSettingsDialog::OnInitDialog() {
    BindControl('sPth', &pathText_);
    BindControl('eMkw', &width_);
    BindControl('eMkh', &height_);
    BindControl('cRat', &keepRatioBox_);
    BindControl('cAln', &alignedBox_);
    BindControl('eMkx', &x_);
    BindControl('eMky', &y_);
    BindControl('bLft', &left_);
    BindControl('bCnh', &centreH_);
    BindControl('bRit', &right_);
    BindControl('bTop', &top_);
    BindControl('bCnv', &centreV_);
    BindControl('bBot', &bottom_);
    BindControl('lAlp', &alpha_);
    BindControl('cTra', &transparentBox_);
    BindControl('bTra', &transparentColor_);
    BindControl('uImg', &preview_);
    BindControl('bBrw', &browseButton_);

    width_.SetFilterMode(kEditFilterDigits);
    height_.SetFilterMode(kEditFilterDigits);
    x_.SetFilterMode(kEditFilterDigitsAndMinus);
    y_.SetFilterMode(kEditFilterDigitsAndMinus);
    for (EditField* field : {&width_, &height_, &x_, &y_}) {
        field->SetCommitCallback(&WatermarkSettingsDialog::OnFieldCommit, this);
    }
    left_.SetIcon(3100, 'iIal');
    centreH_.SetIcon(3101, 'iIac');
    right_.SetIcon(3102, 'iIar');
    top_.SetIcon(3103, 'iIat');
    centreV_.SetIcon(3104, 'iIav');
    bottom_.SetIcon(3105, 'iIab');
    transparentColor_.SetLinkedWindow(parent_);
    alpha_.SetRange(0, 255, false);

    picturePath_ = MakeAbsolutePath(settings_.watermark_path);
    // Going through SetSizeField also records the stored sizes as the accepted ones, to which a
    // refused entry returns.
    SetSizeField(true, settings_.watermark_width);
    SetSizeField(false, settings_.watermark_height);
    // These stored offsets last only when the aligned box is off; otherwise the selections below
    // replace them.
    x_.SetInt(settings_.watermark_x, true);
    y_.SetInt(settings_.watermark_y, true);
    keepRatioBox_.SetChecked(settings_.watermark_keep_aspect_ratio, true);
    alignedBox_.SetChecked(settings_.watermark_aligned, true);
    switch (settings_.watermark_halign) {
    case 1:
        SelectHorizontal(&centreH_);
        break;
    case 2:
        SelectHorizontal(&right_);
        break;
    default:
        SelectHorizontal(&left_);
        break;
    }
    switch (settings_.watermark_valign) {
    case 1:
        SelectVertical(&centreV_);
        break;
    case 2:
        SelectVertical(&bottom_);
        break;
    default:
        SelectVertical(&top_);
        break;
    }
    alpha_.SetValue(settings_.watermark_alpha, true);
    transparentBox_.SetChecked(settings_.watermark_use_transparent_color, true);
    transparentColor_.SetColor(settings_.watermark_transparent_color, true);
    UpdateAlignmentMode();
    // The stored size is kept, not replaced by the picture's own. This call comes last because its
    // result decides which controls are enabled.
    LoadPicture(picturePath_, false);
    return true;
}

// Selects one button of the horizontal group and clears the other two, then moves the offsets to
// match. SelectVertical does the same for the other axis.
void WatermarkSettingsDialog::SelectHorizontal(RadioButton* button) {
    for (RadioButton* b : {&left_, &centreH_, &right_}) {
        b->SetValue(b == button, true);
    }
    RecomputeOffsets();
}

void WatermarkSettingsDialog::SelectVertical(RadioButton* button) {
    for (RadioButton* b : {&top_, &centreV_, &bottom_}) {
        b->SetValue(b == button, true);
    }
    RecomputeOffsets();
}

// Derives the offsets from the output size, the typed size and the selected buttons; left and top
// give 0. For a 640 by 480 output and a 101 by 50 watermark, right and bottom give 539 and 430,
// and the centres give 320 - 50 = 270 and 240 - 25 = 215. With the aligned box off it leaves the
// typed offsets alone.
void WatermarkSettingsDialog::RecomputeOffsets() {
    if (!alignedBox_.IsChecked()) {
        return;
    }
    const long long outputWidth = settings_.output_width;
    const long long outputHeight = settings_.output_height;
    const long long w = ReadFieldNumber(width_);
    const long long h = ReadFieldNumber(height_);
    long long x = 0;
    if (centreH_.IsSelected()) {
        x = (outputWidth >> 1) - (w >> 1);
    } else if (right_.IsSelected()) {
        x = outputWidth - w;
    }
    long long y = 0;
    if (centreV_.IsSelected()) {
        y = (outputHeight >> 1) - (h >> 1);
    } else if (bottom_.IsSelected()) {
        y = outputHeight - h;
    }
    x_.SetInt(ClampToInt(x), true);
    y_.SetInt(ClampToInt(y), true);
}

// Either the offset fields or the alignment buttons are open to the user, not both. Turning
// alignment off leaves the last computed offsets in the fields as a starting point.
void WatermarkSettingsDialog::UpdateAlignmentMode() {
    const bool aligned = alignedBox_.IsChecked();
    x_.Enable(!aligned);
    y_.Enable(!aligned);
    for (RadioButton* b : {&left_, &centreH_, &right_, &top_, &centreV_, &bottom_}) {
        b->Enable(aligned);
    }
    RecomputeOffsets();
}

// Turning the controls on still respects the two check boxes that govern others: alignment for the
// offsets and buttons, transparency for the colour button. The browse button is left out, so a
// picture can be chosen while the rest is disabled.
void WatermarkSettingsDialog::EnableControls(bool on) {
    width_.Enable(on);
    height_.Enable(on);
    keepRatioBox_.Enable(on);
    alignedBox_.Enable(on);
    const bool aligned = alignedBox_.IsChecked();
    x_.Enable(on && !aligned);
    y_.Enable(on && !aligned);
    for (RadioButton* b : {&left_, &centreH_, &right_, &top_, &centreV_, &bottom_}) {
        b->Enable(on && aligned);
    }
    alpha_.Enable(on);
    transparentBox_.Enable(on);
    transparentColor_.Enable(on && transparentBox_.IsChecked());
}

// Reads the frame at time 0 as a 24-bit image and hands it to the preview. If any step fails, the
// prompt replaces the file name and the controls are disabled, while the preview and the
// remembered picture size stay as they were. It does not touch picturePath_; the caller sets that
// according to the result.
bool WatermarkSettingsDialog::LoadPicture(const WideString& path, bool adoptSize) {
    QuickTimeMovie movie;
    Image image;
    if (path.empty() || !movie.OpenFile(path) || !movie.GrabFrame(0, image, nullptr, 24) ||
        !image.HasPixels()) {
        pathText_.SetText(kChooseImagePrompt, true);
        EnableControls(false);
        return false;
    }
    movie.Close();
    // Both sides are at least 1, so the ratio used by ApplyProportions never contains a zero.
    pictureWidth_ = std::max<int>(1, int(image.GetWidth()));
    pictureHeight_ = std::max<int>(1, int(image.GetHeight()));
    // The three settings are passed without redrawing, and SetImage then draws once with all of
    // them in place.
    preview_.SetOpacity(alpha_.GetValue(), false);
    preview_.SetTransparentColor(transparentColor_.GetColor(), false);
    preview_.SetUseTransparentColor(transparentBox_.IsChecked(), false);
    preview_.SetImage(image);
    if (adoptSize) {
        SetSizeField(true, pictureWidth_);
        SetSizeField(false, pictureHeight_);
    }
    WideString name = GetFileName(path, false);
    pathText_.SetText(name.c_str(), true);
    EnableControls(true);
    return true;
}

// Derives one side from the other using the loaded picture's own ratio, not the ratio of the
// current fields, so repeated edits do not add up rounding errors. For a 400 by 300 picture, a
// width of 200 goes with a height of 150. The other field stays as it is when ScaleSide returns
// false.
void WatermarkSettingsDialog::ApplyProportions(bool fromWidth) {
    if (!keepRatioBox_.IsChecked()) {
        return;
    }
    int derived = 0;
    if (fromWidth) {
        if (ScaleSide(pictureHeight_, pictureWidth_, ReadFieldNumber(width_), &derived)) {
            SetSizeField(false, derived);
        }
    } else if (ScaleSide(pictureWidth_, pictureHeight_, ReadFieldNumber(height_), &derived)) {
        SetSizeField(true, derived);
    }
}

// Sets a size field together with its accepted value, so that a later refusal returns to what was
// last shown.
void WatermarkSettingsDialog::SetSizeField(bool width, int value) {
    (width ? width_ : height_).SetInt(value, true);
    (width ? acceptedWidth_ : acceptedHeight_) = value;
}

// Checks a size field that is being left. Returns false when the value is accepted and true when
// it was refused and the focus sent back.
bool WatermarkSettingsDialog::LeaveSizeField(bool width) {
    EditField& field = width ? width_ : height_;
    const long long value = ReadFieldNumber(field);
    const bool valid =
        width ? value >= Settings::GetMinOutputWidth() && value <= Settings::GetMaxOutputWidth()
              : value >= Settings::GetMinOutputHeight() && value <= Settings::GetMaxOutputHeight();
    if (valid) {
        (width ? acceptedWidth_ : acceptedHeight_) = int(value);
        // The proportions go first, since the offsets depend on both sides.
        ApplyProportions(width);
        RecomputeOffsets();
        return false;
    }
    {
        CaptureApp::DialogScope scope(app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck,
                         width ? kMessageWatermarkWidthRange : kMessageWatermarkHeightRange);
    }
    // The last accepted value comes back, and the focus is set now and again from the timer, in
    // case the switch in progress moves it on afterwards.
    field.SetInt(width ? acceptedWidth_ : acceptedHeight_, true);
    SetKeyboardFocus(window_.get(), field.GetControlRef(), kControlFocusNextPart);
    RefocusLater(field.GetControlRef());
    return true;
}

// Only the two size fields are checked on leaving. The offsets may be any number, including a
// negative one, and are limited to the int range in Apply.
bool WatermarkSettingsDialog::OnControlSwitch(ControlRef, ControlRef previous) {
    if (!previous) {
        return false;
    }
    if (previous == width_.GetControlRef()) {
        return LeaveSizeField(true);
    }
    if (previous == height_.GetControlRef()) {
        return LeaveSizeField(false);
    }
    return false;
}

bool WatermarkSettingsDialog::CommitFocusedSizeField() {
    // Leaving the focused control as a click elsewhere would: true unless a size was refused.
    ControlRef focus = FocusedControl();
    // With no focused control there is nothing to commit, which counts as success.
    return !focus || !OnControlSwitch(nullptr, focus);
}

// Sends a commit from within a field down the same path as a switch to another control, so both
// get the same check.
void WatermarkSettingsDialog::OnFieldCommit(EditField* field, void* dialog) {
    auto* self = static_cast<WatermarkSettingsDialog*>(dialog);
    if (self && field) {
        self->OnControlSwitch(nullptr, field->GetControlRef());
    }
}

// Lets the user pick a picture file. The full-screen window, the overlay, the parent and this
// dialog are hidden while the file dialog runs, and are brought back even when it is cancelled.
void WatermarkSettingsDialog::ChoosePicture() {
    FileFilterList filters;
    filters.AddImageFilters();
    FileDialogOptions options;
    options.filters = &filters;
    options.title = kChooseImageTitle;
    // It opens beside the current picture, or in the pictures folder.
    const WideString folder =
        picturePath_.empty() ? GetPicturesFolderPath() : GetParentPath(picturePath_, false);
    options.folder = folder.c_str();
    FileDialog dialog;
    dialog.InitWithMode(kFileDialogOpen);

    app_.ShowFullScreenWindow(false);
    app_.ShowOverlay(false);
    HideWindow(window_.get());
    if (parent_) {
        HideWindow(parent_);
    }
    FileDialogResult result;
    const bool chosen = dialog.Run(&result, window_.get(), &options) && !result.path.empty();
    app_.ShowFullScreenWindow(true);
    app_.ShowOverlay(true);
    if (parent_) {
        ShowWindow(parent_);
    }
    // Shown and selected after the parent, so that this dialog ends up in front of it.
    ShowWindow(window_.get());
    SelectWindow(window_.get());
    if (!chosen) {
        return;
    }
    // A file that cannot be read as a picture is named in a message and keeps the path and
    // picture chosen before.
    const WideString previous = picturePath_;
    // A new picture brings its own size into the fields, and the path changes only once the
    // picture has loaded.
    if (LoadPicture(result.path, true)) {
        picturePath_ = result.path;
        return;
    }
    {
        CaptureApp::DialogScope scope(app_);
        const WideString name = GetFileName(result.path, false);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageWatermarkNotAPicture,
                         name.c_str());
    }
    // The failed load has put up the prompt and disabled the controls, so the earlier picture is
    // loaded again to restore them. The sizes in the fields are kept.
    if (LoadPicture(previous, false)) {
        picturePath_ = previous;
    }
}

bool WatermarkSettingsDialog::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'bLft':
        SelectHorizontal(&left_);
        return true;
    case 'bCnh':
        SelectHorizontal(&centreH_);
        return true;
    case 'bRit':
        SelectHorizontal(&right_);
        return true;
    case 'bTop':
        SelectVertical(&top_);
        return true;
    case 'bCnv':
        SelectVertical(&centreV_);
        return true;
    case 'bBot':
        SelectVertical(&bottom_);
        return true;
    case 'cAln':
        UpdateAlignmentMode();
        return true;
    case 'cRat':
        // When the box is ticked the width leads and the height follows it.
        ApplyProportions(true);
        RecomputeOffsets();
        return true;
    case 'cTra':
        // The preview changes at once, but the setting itself waits for OK.
        preview_.SetUseTransparentColor(transparentBox_.IsChecked(), true);
        transparentColor_.Enable(transparentBox_.IsChecked());
        return true;
    case 'bTra':
        preview_.SetTransparentColor(transparentColor_.GetColor(), true);
        return true;
    case 'lAlp':
        preview_.SetOpacity(alpha_.GetValue(), true);
        return true;
    case 'bBrw':
        ChoosePicture();
        return true;
    case 'ok  ':
        // Return in a size field confirms the dialog without leaving the field: the field is
        // committed first, as Tab would, so the kept proportions follow the typed side.
        if (CommitFocusedSizeField() && Apply()) {
            EndDialog('ok  ');
        }
        return true;
    case 'not!':
        EndDialog('not!');
        return true;
    default:
        return false;
    }
}

// Checks and stores the controls in turn. A refused size shows its message and returns false,
// which keeps the dialog open. The width is already stored when the height is checked, and the
// settings after the sizes are written only when both pass.
bool WatermarkSettingsDialog::Apply() {
    const long long width = ReadFieldNumber(width_);
    // The range is checked on the 64-bit value, before the cast: 4294967396 would otherwise turn
    // into 100 and be accepted.
    if (width < Settings::kMinSize || width > Settings::kMaxSize ||
        !settings_.SetWatermarkWidth(int(width))) {
        CaptureApp::DialogScope scope(app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageWatermarkWidthRange);
        return false;
    }
    const long long height = ReadFieldNumber(height_);
    if (height < Settings::kMinSize || height > Settings::kMaxSize ||
        !settings_.SetWatermarkHeight(int(height))) {
        CaptureApp::DialogScope scope(app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageWatermarkHeightRange);
        return false;
    }
    // With no path, or one whose file is gone, the path already in the settings stays.
    if (!picturePath_.empty() && PathExists(picturePath_)) {
        settings_.SetWatermarkPath(picturePath_);
    }
    // The codes 0, 1 and 2 match those OnInitDialog uses to select the buttons.
    if (left_.IsSelected()) {
        settings_.SetWatermarkHAlign(0);
    } else if (centreH_.IsSelected()) {
        settings_.SetWatermarkHAlign(1);
    } else if (right_.IsSelected()) {
        settings_.SetWatermarkHAlign(2);
    }
    if (top_.IsSelected()) {
        settings_.SetWatermarkVAlign(0);
    } else if (centreV_.IsSelected()) {
        settings_.SetWatermarkVAlign(1);
    } else if (bottom_.IsSelected()) {
        settings_.SetWatermarkVAlign(2);
    }
    // Stored even when alignment is on; the fields then hold the computed offsets.
    settings_.SetWatermarkX(ClampToInt(ReadFieldNumber(x_)));
    settings_.SetWatermarkY(ClampToInt(ReadFieldNumber(y_)));
    settings_.SetWatermarkAligned(alignedBox_.IsChecked());
    settings_.SetWatermarkKeepAspectRatio(keepRatioBox_.IsChecked());
    settings_.SetWatermarkAlpha(alpha_.GetValue());
    settings_.SetWatermarkUseTransparentColor(transparentBox_.IsChecked());
    settings_.SetWatermarkTransparentColor(transparentColor_.GetColor());
    return true;
}
