#include "app/ObjectsPane.h"

#include "app/CaptureApp.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/screen/Mouse.h"

#include <algorithm>
#include <cwchar>

ObjectsPane::ObjectsPane() = default;

bool ObjectsPane::OnInitDialog() {
    bool bound = BindShared();
    bound = BindControl('sSsw', &sizeLabel_) && bound;
    FillControls();
    return bound;
}

void ObjectsPane::FillControls() {
    if (!app_) {
        return;
    }
    const Settings& settings = app_->settings();
    ShowPickedSize();
    ShowOutputSize(settings.object_output_width, settings.object_output_height);
    FillShared();
    UpdateSharedDependents();
    OnKeepAspectChanged();
    OnMatchCaptureChanged();
}

void ObjectsPane::ShowPickedSize() {
    wchar_t text[64];
    std::swprintf(text, 64, L"%d x %d", pickedWidth_, pickedHeight_);
    sizeLabel_.SetText(text, true);
}

void ObjectsPane::OnSelectionChanged(const Rect& rect) {
    pickedWidth_ = rect.right - rect.left;
    pickedHeight_ = rect.bottom - rect.top;
    ShowPickedSize();
    // Nothing picked shows 0 x 0 there too: there is nothing to save (Apply says so). The next
    // window picked gives the fields its size again.
    if (pickedWidth_ <= 0 || pickedHeight_ <= 0) {
        ShowOutputSize(0, 0);
        return;
    }
    ShowOutputSize(pickedWidth_, pickedHeight_);
}

bool ObjectsPane::OnControlSwitch(ControlRef, ControlRef previous) {
    if (!app_ || !window_ || app_->state() != kCaptureObjectSelection || !previous) {
        return false;
    }
    if (IsField(outputWidthField_, previous) || IsField(outputHeightField_, previous)) {
        LeaveOutputSide(IsField(outputWidthField_, previous), true, pickedWidth_, pickedHeight_);
        return true;
    }
    LeaveSharedField(previous);
    return false;
}

bool ObjectsPane::Apply() {
    if (!app_) {
        return false;
    }
    // A click where no window is picks nothing: the user is told to pick one, and the pane
    // stays for it.
    if (pickedWidth_ <= 0 || pickedHeight_ <= 0) {
        ShowInputError(kMessageNoWindowPicked);
        return false;
    }
    // Return in a field commits what was typed there, checked as leaving the field checks it.
    if (!CommitFocusedField()) {
        return false;
    }
    if (!ApplyOutputSize(true)) {
        return false;
    }
    ApplyBoxes();
    return ApplyShared();
}

void ObjectsPane::OnKeepAspectChanged() {
    if (!app_) {
        return;
    }
    Settings& settings = app_->settings();
    settings.SetKeepAspectRatio(keepAspectBox_.IsChecked());
    if (!keepAspectBox_.IsChecked()) {
        return;
    }
    long long width = ReadFieldNumber(outputWidthField_);
    int side = 0;
    if (SideInRange(width) && settings.SetObjectOutputWidth(int(width), true) &&
        ScaleSide(pickedHeight_, pickedWidth_, width, &side)) {
        SetFieldNumber(outputHeightField_, side);
    }
}

void ObjectsPane::OnMatchCaptureChanged() {
    bool match = matchBox_.IsChecked();
    keepAspectBox_.Enable(!match);
    outputWidthField_.Enable(!match);
    outputHeightField_.Enable(!match);
    if (match) {
        ShowOutputSize(pickedWidth_, pickedHeight_);
    }
}

void ObjectsPane::PlaceOnScreen() {
    WindowRef window = GetWindowRef();
    Rect content{0, 0, 0, 0};
    Rect frame{0, 0, 0, 0};
    if (GetWindowBounds(window, kWindowContentRgn, &content) != noErr ||
        GetWindowBounds(window, kWindowStructureRgn, &frame) != noErr) {
        return;
    }
    // The frame a window manager adds is not known before the first show: room is left for a
    // title bar and borders of the common sizes.
    constexpr int kMargin = 16, kFrameRoom = 40;
    const int width = content.right - content.left + kFrameRoom;
    const int height = content.bottom - content.top + kFrameRoom;
    const Rect screen = GetMainScreenBounds();
    Point mouse{0, 0};
    GetMouse(&mouse);
    const int midX = (screen.left + screen.right) / 2, midY = (screen.top + screen.bottom) / 2;
    const int left = mouse.h < midX ? screen.right - width - kMargin : screen.left + kMargin;
    const int top = mouse.v < midY ? screen.bottom - height - kMargin : screen.top + kMargin;
    MoveWindow(window, short(std::max<int>(screen.left, left)),
               short(std::max<int>(screen.top, top)), false);
}
