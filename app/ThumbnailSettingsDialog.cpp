#include "app/ThumbnailSettingsDialog.h"

#include "app/CapturePane.h"
#include "app/Settings.h"
#include "app/StillOutputFiles.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"
#include "ui/MessageBox.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The pop-up: "Custom", a separator, then the percentages. A zero code marks the separator.
struct SizeItem {
    const wchar_t* text;
    int code;
};
constexpr std::array<SizeItem, 14> kSizeItems{{
    {L"Custom", 0},
    {nullptr, 0},
    {L"10%", 10},
    {L"20%", 20},
    {L"25%", 25},
    {L"30%", 30},
    {L"40%", 40},
    {L"50%", 50},
    {L"60%", 60},
    {L"70%", 70},
    {L"75%", 75},
    {L"80%", 80},
    {L"90%", 90},
    {L"100%", 100},
}};
constexpr int kSeparatorItem = 1;

// A side scaled by a percentage, rounded half up; never below 1 so that a tiny source still
// gives a thumbnail the settings accept.
int ScaledSide(int source, int percent) {
    if (percent >= 100) {
        return source;
    }
    double scaled = std::trunc(double(source) * (percent / 100.0) + 0.5);
    if (scaled < 1.0) {
        return source > 0 ? 1 : 0;
    }
    return int(scaled);
}

} // namespace

ThumbnailSettingsDialog::ThumbnailSettingsDialog(Settings& settings, int sourceWidth,
                                                 int sourceHeight)
    : settings_(settings), sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {}

ThumbnailSettingsDialog::~ThumbnailSettingsDialog() = default;

int ThumbnailSettingsDialog::ScaleTypeOfItem(int item) {
    if (item == kSeparatorItem) {
        return 100;
    }
    if (item < 0 || item >= int(kSizeItems.size())) {
        return 0;
    }
    return kSizeItems[std::size_t(item)].code;
}

int ThumbnailSettingsDialog::ItemOfScaleType(int scaleType) {
    for (std::size_t i = 2; i < kSizeItems.size(); ++i) {
        if (kSizeItems[i].code == scaleType) {
            return int(i);
        }
    }
    return 0;
}

bool ThumbnailSettingsDialog::OnInitDialog() {
    BindControl('ePre', &prefix_);
    BindControl('eSuf', &suffix_);
    BindControl('sNam', &sample_);
    BindControl('eThw', &width_);
    BindControl('eThh', &height_);
    BindControl('sThw', &widthLabel_);
    BindControl('sThh', &heightLabel_);
    BindControl('mDim', &size_);
    for (EditField* field : {&prefix_, &suffix_, &width_, &height_}) {
        field->SetCommitCallback(&ThumbnailSettingsDialog::OnFieldCommit, this);
    }
    width_.SetFilterMode(kEditFilterDigits);
    height_.SetFilterMode(kEditFilterDigits);
    for (const SizeItem& item : kSizeItems) {
        if (item.text) {
            size_.AddItem(item.text);
        } else {
            size_.AddSeparator();
        }
    }

    prefix_.SetText(settings_.thumbnail_prefix.c_str(), true);
    suffix_.SetText(settings_.thumbnail_suffix.c_str(), true);
    width_.SetInt(settings_.thumbnail_width, true);
    height_.SetInt(settings_.thumbnail_height, true);
    size_.SetSelection(ItemOfScaleType(settings_.thumbnail_scale_type));
    RefreshSample();
    UpdateSizeFields();
    return true;
}

bool ThumbnailSettingsDialog::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'mDim':
        UpdateSizeFields();
        return true;
    case 'ok  ':
        if (Apply()) {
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

bool ThumbnailSettingsDialog::OnControlSwitch(ControlRef, ControlRef) {
    // Any switch, also a click away from a field the keyboard reached with Tab (the click's
    // previous control is then not that field): the sample follows both fields.
    RefreshSample();
    return false;
}

void ThumbnailSettingsDialog::OnFieldCommit(EditField* field, void* dialog) {
    auto* self = static_cast<ThumbnailSettingsDialog*>(dialog);
    if (self && field) {
        self->OnControlSwitch(nullptr, field->GetControlRef());
    }
}

void ThumbnailSettingsDialog::RefreshSample() {
    // The name the thumbnail of the first automatic name gets, as the saver makes it: prefix,
    // the output name, suffix, then the output's extension.
    WideString output = NumberedName(settings_.base_filename, 1, settings_.OutputExtension());
    WideString sample;
    if (!MakeThumbnailPath(output, prefix_.GetText(), suffix_.GetText(), sample)) {
        sample = output;
    }
    sample_.SetText(GetFileName(sample, false).c_str(), true);
}

void ThumbnailSettingsDialog::UpdateSizeFields() {
    int item = size_.GetSelection(nullptr, false);
    if (item <= 0) {
        width_.Enable(true);
        height_.Enable(true);
        return;
    }
    int percent = ScaleTypeOfItem(item);
    width_.SetInt(ScaledSide(sourceWidth_, percent), true);
    height_.SetInt(ScaledSide(sourceHeight_, percent), true);
    width_.Enable(false);
    height_.Enable(false);
}

bool ThumbnailSettingsDialog::Apply() {
    // Without a prefix or a suffix the thumbnail's name is the capture's own, and every save of
    // its thumbnail would fail on the capture it belongs to.
    if (prefix_.GetText().empty() && suffix_.GetText().empty()) {
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageThumbnailNameIsCapture);
        return false;
    }
    // The thumbnail's names must fit the file system, with the base name they surround.
    const WideString parts = prefix_.GetText() + suffix_.GetText();
    const long room = FileNameRoom(settings_.base_filename, prefix_.GetText(), suffix_.GetText());
    if (room < 0) {
        const long fits = std::max(0L, long(WideToUtf8(parts).size()) + room);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageThumbnailNameTooLong,
                         int(fits));
        return false;
    }
    if (!settings_.SetThumbnailPrefix(prefix_.GetText().c_str()) ||
        !settings_.SetThumbnailSuffix(suffix_.GetText().c_str())) {
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageNamePartWithSlash);
        return false;
    }
    // Read in 64 bits: a long run of digits must be refused, not wrapped into range.
    long long width = ReadFieldNumber(width_);
    if (!SideInRange(width) || !settings_.SetThumbnailWidth(int(width))) {
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageThumbnailWidthRange);
        return false;
    }
    long long height = ReadFieldNumber(height_);
    if (!SideInRange(height) || !settings_.SetThumbnailHeight(int(height))) {
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageThumbnailHeightRange);
        return false;
    }
    settings_.SetThumbnailScaleType(ScaleTypeOfItem(size_.GetSelection(nullptr, false)));
    return true;
}
