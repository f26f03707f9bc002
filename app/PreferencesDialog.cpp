/*
 * Edits the preferences in a modal dialog, working on copies until the user confirms. Fill loads
 * the settings into the controls and into one row per creator table entry; the file-type pop-up
 * picks a row, and the application pop-up shows that row's candidates. Apply checks the input and
 * writes the settings, and a refusal keeps the dialog open. RunPreferences wraps all this: it
 * remembers the old hot key, runs the dialog, and registers the new combination afterwards, since
 * that can still fail.
 */
#include "app/PreferencesDialog.h"

#include "app/CaptureApp.h"
#include "app/Settings.h"
#include "app/ThumbnailSettingsDialog.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"
#include "foundation/SiblingToolLocator.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <algorithm>

namespace {

// The file-type pop-up: one item per row of the creator table, the separator included.
constexpr const wchar_t* kFileTypeItems[] = {
    L"BMP",
    L"GIF",
    L"JPEG",
    L"PDF",
    L"PICT",
    L"PNG",
    L"Photoshop",
    L"SWF",
    L"Targa",
    L"TIFF",
    nullptr,
    L"AVI",
    L"DV Stream",
    L"FLC",
    L"Image Sequence",
    L"MPEG-4",
    L"QuickTime Movie",
};

struct ApplicationItem {
    OSType creator;
    const wchar_t* name;
};
// Only creators listed here can be offered; ShowApplications skips a candidate that has no name in
// this table.
constexpr ApplicationItem kApplications[] = {
    {'8BIM', L"Adobe Photoshop"},
    {'prvw', L"Preview"},
    {'TVOD', L"QuickTime"},
    {'SWF2', L"Macromedia Flash Player"},
};

// These bits are combined in hot_key_modifier: Command with Shift is 0x100 | 0x200 = 0x300.
constexpr int kCommandBit = 0x100;
constexpr int kShiftBit = 0x200;
constexpr int kOptionBit = 0x800;
constexpr int kControlBit = 0x1000;

// Returns a pointer into the settings' table, which keeps ownership. Type 0 marks a row without a
// file type, such as the separator's, and never matches; empty table slots are skipped.
const CreatorTypeEntry* EntryOf(const Settings& settings, OSType fileType) {
    if (fileType == 0) {
        return nullptr;
    }
    for (const auto& entry : settings.creator_table) {
        if (entry && entry->file_type == fileType) {
            return entry.get();
        }
    }
    return nullptr;
}

} // namespace

const wchar_t* ApplicationName(OSType creator) {
    for (const ApplicationItem& item : kApplications) {
        if (item.creator == creator) {
            return item.name;
        }
    }
    return nullptr;
}

// Once a folder is chosen, path is overwritten even if the plug-in is not found there and the
// result is false. Apply therefore tests the path again before storing it. The cancelled pointer
// is optional and tells a dismissed chooser from a folder without the plug-in.
bool LocateProtectionTool(WideString& path, WindowRef parent, bool* cancelled) {
    FileDialog dialog;
    dialog.InitChooseFolder();
    CFStringHolder localized;
    WideString title;
    if (localized.LoadLocalized(kStringChoosePluginFolder)) {
        title = localized.ToWide();
    }
    FileDialogOptions options;
    // Only a pointer is handed over, so title has to stay alive and unchanged until Run returns.
    options.title = title.c_str();
    FileDialogResult result;
    const bool chosen = dialog.Run(&result, parent, &options) && !result.path.empty();
    if (cancelled) {
        *cancelled = !chosen;
    }
    if (!chosen) {
        return false;
    }
    path = ProtectionPluginInFolder(result.path);
    return PathExists(path);
}

int RunPreferences(CaptureApp& app, NibHandle* nib, WindowRef parent, bool report) {
    Settings& settings = app.settings();
    // Apply writes straight into the settings, so the old combination must be copied before the
    // dialog runs.
    const int hotKey = settings.hot_key;
    const int modifiers = settings.hot_key_modifier;
    int result = 0;
    {
        // The inner block destroys the dialog and ends the scope before the hot key is registered.
        CaptureApp::DialogScope scope(app);
        PreferencesDialog dialog(app);
        result = dialog.DoModal(nib, kPreferencesNibName, parent, kPreferencesDialogNumber);
    }
    if (result != int(kHICommandOK)) {
        return result;
    }
    // An unchanged combination is registered again only when no capture hot key is held at the
    // moment.
    const bool changed = settings.hot_key != hotKey || settings.hot_key_modifier != modifiers;
    if ((changed || !HasCaptureHotKey()) &&
        !RegisterCaptureHotKey(UInt32(settings.hot_key), UInt32(settings.hot_key_modifier),
                               report)) {
        // A combination another program holds is not kept: saved, it would leave the next
        // start without a capture hot key.
        settings.SetHotKey(hotKey);
        // The result remains OK: only the hot key goes back, while the other confirmed preferences
        // stay.
        settings.hot_key_modifier = modifiers;
    }
    return result;
}

PreferencesDialog::PreferencesDialog(CaptureApp& app) : app_(app), settings_(app.settings()) {}

PreferencesDialog::~PreferencesDialog() {
    rows_.clear();
}

bool PreferencesDialog::OnInitDialog() {
    BindControl('eHky', &hotKey_);
    BindControl('cCmd', &commandBox_);
    BindControl('cCtl', &controlBox_);
    BindControl('cShf', &shiftBox_);
    BindControl('cOpt', &optionBox_);
    BindControl('sGmk', &pluginFolder_);
    BindControl('cSnd', &soundsBox_);
    BindControl('cDim', &dimBox_);
    BindControl('eNam', &nameField_);
    BindControl('sNam', &sampleName_);
    BindControl('mFty', &fileTypePopup_);
    BindControl('mCre', &applicationPopup_);
    BindControl('cMs0', &startupBox_);
    nameField_.SetCommitCallback(&PreferencesDialog::OnNameCommit, this);
    for (const wchar_t* item : kFileTypeItems) {
        if (item) {
            fileTypePopup_.AddItem(item);
        } else {
            // The separator takes up an index as well, which keeps pop-up positions equal to
            // positions in rows_.
            fileTypePopup_.AddSeparator();
        }
    }
    Fill();
    // The hot-key field takes every key it gets: the keyboard starts in the name field, so that
    // Return confirms and Escape cancels the dialog as it stands.
    if (window_) {
        SetKeyboardFocus(window_.get(), nameField_.GetControlRef(), kControlFocusNextPart);
    }
    return true;
}

void PreferencesDialog::Fill() {
    rows_.clear();
    // The row it pointed to has just been freed; ShowApplications, called at the end, would
    // otherwise store a choice through it.
    currentRow_ = nullptr;
    for (const auto& entry : settings_.creator_table) {
        // An empty slot gets a row too, because rows are found by pop-up index and skipping one
        // would shift all that follow.
        auto row = std::make_unique<Row>();
        if (entry && entry->file_type != 0) {
            row->fileType = entry->file_type;
            row->creator = settings_.GetDefaultCreator(entry->file_type);
        }
        rows_.push_back(std::move(row));
    }
    hotKey_.SetKey(UInt16(settings_.hot_key));
    const int modifiers = settings_.hot_key_modifier;
    commandBox_.SetChecked(modifiers & kCommandBit, true);
    controlBox_.SetChecked(modifiers & kControlBit, true);
    optionBox_.SetChecked(modifiers & kOptionBit, true);
    shiftBox_.SetChecked(modifiers & kShiftBit, true);
    soundsBox_.SetChecked(settings_.interface_sounds, true);
    dimBox_.SetChecked(settings_.dim_selection, true);
    startupBox_.SetChecked(settings_.show_startup_message, true);
    nameField_.SetText(settings_.base_filename.c_str(), true);
    // The sample is built from the field, not the settings, so it comes after the field is set.
    RefreshSample();
    pluginPath_ = settings_.gmk_path;
    ShowPluginFolder();
    fileTypePopup_.SetSelection(0);
    ShowApplications();
}

// Shows what an output name looks like: the base name "Shot" gives "Shot001.jpg".
void PreferencesDialog::RefreshSample() {
    WideString sample = nameField_.GetText();
    sample += L"001.jpg";
    sampleName_.SetText(sample.c_str(), true);
}

void PreferencesDialog::ShowPluginFolder() {
    // pluginPath_ holds the full path of the plug-in; only its folder is displayed.
    WideString folder = GetParentPath(pluginPath_, false);
    pluginFolder_.SetText(folder.c_str(), true);
}

// Moves the pop-up's choice into the current row, not yet into the settings. The index counts in
// shownCandidates_, so this must run while that list still matches the pop-up.
void PreferencesDialog::StoreApplicationChoice() {
    if (!currentRow_ || !EntryOf(settings_, currentRow_->fileType)) {
        return;
    }
    const int selected = applicationPopup_.GetSelection(nullptr, false);
    if (selected >= 0 && selected < int(shownCandidates_.size())) {
        currentRow_->creator = shownCandidates_[std::size_t(selected)];
    }
}

void PreferencesDialog::ShowApplications() {
    // The choice for the type being left is saved first; the next two lines erase what it is read
    // from.
    StoreApplicationChoice();
    applicationPopup_.RemoveAll();
    shownCandidates_.clear();
    const int selected = fileTypePopup_.GetSelection(nullptr, false);
    // With no valid row the candidate list stays empty, so a later store finds no index in range
    // and changes nothing.
    if (selected < 0 || selected >= int(rows_.size())) {
        applicationPopup_.SetSelection(0);
        return;
    }
    currentRow_ = rows_[std::size_t(selected)].get();
    // The first item is selected if the row's creator has no item of its own.
    int index = 0;
    if (const CreatorTypeEntry* entry = EntryOf(settings_, currentRow_->fileType)) {
        for (OSType candidate : entry->candidates) {
            const wchar_t* name = ApplicationName(candidate);
            if (!name) {
                continue; // a code the dialog does not offer gets no item
            }
            applicationPopup_.AddItem(name);
            shownCandidates_.push_back(candidate);
            if (candidate == currentRow_->creator) {
                // Counted among the items shown, not the candidates: with '8BIM', an unnamed code
                // and 'prvw', 'prvw' gets index 1, not 2.
                index = int(shownCandidates_.size()) - 1;
            }
        }
    }
    applicationPopup_.SetSelection(index);
}

bool PreferencesDialog::OnCommand(UInt32 command, EventRef*) {
    switch (command) {
    case 'bPok':
        // A refused Apply has already shown its message, and the dialog stays open for a
        // correction.
        if (Apply()) {
            // This is the value of kHICommandOK, which RunPreferences compares the result with.
            EndDialog('ok  ');
        }
        return true;
    case 'not!':
        EndDialog('not!');
        return true;
    case 'bGmk': {
        // A cancelled chooser is the user's own choice and is not reported as a missing plug-in.
        bool cancelled = false;
        if (LocateProtectionTool(pluginPath_, window_.get(), &cancelled)) {
            ShowPluginFolder();
        } else if (!cancelled) {
            CaptureApp::DialogScope scope(app_);
            ShowErrorMessage(window_.get(), kMessageTitleError, kMessagePluginNotFound);
        }
        return true;
    }
    case 'mFty':
        ShowApplications();
        return true;
    default:
        return false;
    }
}

bool PreferencesDialog::OnControlSwitch(ControlRef, ControlRef previous) {
    if (previous && previous == nameField_.GetControlRef()) {
        RefreshSample();
    }
    return false;
}

void PreferencesDialog::OnNameCommit(EditField*, void* dialog) {
    // The pointer is the dialog itself, as passed to SetCommitCallback in OnInitDialog.
    if (auto* self = static_cast<PreferencesDialog*>(dialog)) {
        self->RefreshSample();
    }
}

bool PreferencesDialog::Apply() {
    // The type now displayed may have a choice that has not reached its row; the other rows got
    // theirs when the user switched away from them.
    StoreApplicationChoice();
    for (const auto& row : rows_) {
        if (row->fileType != 0) {
            settings_.SetCreator(row->fileType, row->creator);
        }
    }
    int mask = 0;
    if (commandBox_.IsChecked()) {
        mask |= kCommandBit;
    }
    if (shiftBox_.IsChecked()) {
        mask |= kShiftBit;
    }
    if (optionBox_.IsChecked()) {
        mask |= kOptionBit;
    }
    if (controlBox_.IsChecked()) {
        mask |= kControlBit;
    }
    // The hot key needs at least one modifier. This check and the two on the name come before the
    // hot key, boxes and name are stored, so a refusal leaves those settings untouched.
    if (mask == 0) {
        CaptureApp::DialogScope scope(app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageNoHotKeyModifier);
        return false;
    }
    WideString name = nameField_.GetText();
    // The base name is part of every output name: a '/' is refused with its message.
    if (name.find(L'/') != WideString::npos) {
        CaptureApp::DialogScope scope(app_);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageNamePartWithSlash);
        return false;
    }
    // Every name made from it must fit the file system: refused here, not at each capture.
    const long room =
        FileNameRoom(name, settings_.thumbnail_prefix, settings_.thumbnail_suffix);
    // Negative room is the number of bytes over the limit. An empty name is not tested, as it is
    // not stored either.
    if (!name.empty() && room < 0) {
        CaptureApp::DialogScope scope(app_);
        // Lengths count UTF-8 bytes, not characters: a name of 250 bytes with room -10 leaves 240.
        // The result is held at 0 when the other name parts alone use up the space.
        const long fits = std::max(0L, long(WideToUtf8(name).size()) + room);
        ShowErrorMessage(window_.get(), kMessageTitleInputCheck, kMessageBaseNameTooLong,
                         int(fits));
        return false;
    }
    // This only stores the combination; RunPreferences registers it once the dialog has closed.
    settings_.SetHotKey(hotKey_.GetKey());
    settings_.hot_key_modifier = mask;
    settings_.SetInterfaceSounds(soundsBox_.IsChecked());
    settings_.SetDimSelection(dimBox_.IsChecked());
    settings_.SetShowStartupMessage(startupBox_.IsChecked());
    // An empty field keeps the previous base name.
    if (!name.empty()) {
        settings_.SetBaseFilename(name.c_str());
    }
    // A path that no longer leads to a file is dropped, and the stored one stays.
    if (!pluginPath_.empty() && PathExists(pluginPath_)) {
        settings_.gmk_path = pluginPath_;
    }
    return true;
}
