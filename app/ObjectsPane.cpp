#include "app/ObjectsPane.h"

#include "app/CaptureApp.h"

#include <cwchar>

namespace {

bool SideInRange(long long value) {
    return value >= Settings::kMinSize && value <= Settings::kMaxSize;
}

} // namespace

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

bool ObjectsPane::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'ok  ':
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
    default:
        return OnSharedCommand(command);
    }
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
    if (IsField(outputWidthField_, previous)) {
        LeaveOutputSide(true);
        return true;
    }
    if (IsField(outputHeightField_, previous)) {
        LeaveOutputSide(false);
        return true;
    }
    LeaveQualityField(previous);
    return false;
}

void ObjectsPane::LeaveOutputSide(bool width) {
    Settings& settings = app_->settings();
    EditField& field = width ? outputWidthField_ : outputHeightField_;
    long long value = ReadFieldNumber(field);
    bool taken = SideInRange(value) && (width ? settings.SetObjectOutputWidth(int(value), true)
                                              : settings.SetObjectOutputHeight(int(value), true));
    if (!taken) {
        RejectField(field, width ? kMessageOutputWidthRange : kMessageOutputHeightRange,
                    width ? settings.object_output_width : settings.object_output_height);
        return;
    }
    int side = 0;
    if (matchBox_.IsChecked()) {
        outputWidthField_.SetInt(pickedWidth_, true);
        outputHeightField_.SetInt(pickedHeight_, true);
    } else if (keepAspectBox_.IsChecked()) {
        if (width && ScaleSide(pickedHeight_, pickedWidth_, value, &side)) {
            outputHeightField_.SetInt(side, true);
        } else if (!width && ScaleSide(pickedWidth_, pickedHeight_, value, &side)) {
            outputWidthField_.SetInt(side, true);
        }
    }
}

bool ObjectsPane::Apply() {
    if (!app_) {
        return false;
    }
    Settings& settings = app_->settings();
    long long outWidth = ReadFieldNumber(outputWidthField_);
    if (!SideInRange(outWidth) || !settings.SetObjectOutputWidth(int(outWidth), false)) {
        ShowInputError(kMessageOutputWidthRange);
        return false;
    }
    long long outHeight = ReadFieldNumber(outputHeightField_);
    if (!SideInRange(outHeight) || !settings.SetObjectOutputHeight(int(outHeight), false)) {
        ShowInputError(kMessageOutputHeightRange);
        return false;
    }
    settings.SetKeepAspectRatio(keepAspectBox_.IsChecked());
    settings.SetMatchCaptureDimensions(matchBox_.IsChecked());
    settings.SetShowCursor(cursorBox_.IsChecked());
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
        outputWidthField_.SetInt(pickedWidth_, true);
        outputHeightField_.SetInt(pickedHeight_, true);
    }
}
