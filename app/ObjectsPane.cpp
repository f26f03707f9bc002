#include "app/ObjectsPane.h"

#include "app/CaptureApp.h"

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
    outputWidthField_.SetInt(settings.object_output_width, true);
    outputHeightField_.SetInt(settings.object_output_height, true);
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
    outputWidthField_.SetInt(pickedWidth_, true);
    outputHeightField_.SetInt(pickedHeight_, true);
}

bool ObjectsPane::OnControlSwitch(ControlRef, ControlRef previous) {
    if (!app_ || !window_ || app_->state() != kCaptureObjectSelection || !previous) {
        return false;
    }
    if (IsField(outputWidthField_, previous) || IsField(outputHeightField_, previous)) {
        LeaveOutputSide(IsField(outputWidthField_, previous), true, pickedWidth_, pickedHeight_);
        return true;
    }
    LeaveQualityField(previous);
    return false;
}

bool ObjectsPane::Apply() {
    if (!app_) {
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
        outputHeightField_.SetInt(side, true);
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
