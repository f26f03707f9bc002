// The Preferences dialog: the capture hot key and its modifiers, interface sounds, dimming of
// the frozen screen, the start-up message, the base of automatic file names, the application
// saved files of each type open with, and where the sibling tool's plug-in lies. OK copies the
// controls into the settings; Cancel leaves them untouched.
#pragma once

#include "foundation/WideString.h"
#include "ui/Control.h"
#include "ui/EditField.h"
#include "ui/Window.h"

#include <memory>
#include <vector>

class CaptureApp;
class Settings;

constexpr const wchar_t* kPreferencesNibName = L"IDD_PREFS";
constexpr int kPreferencesDialogNumber = 1100;

enum : int {
    kMessageNoHotKeyModifier = 112, // title 10001
    kMessageBaseNameTooLong = 10046, // title 10001; the most characters that fit
    kMessagePluginNotFound = 140,   // title 10000
    kStringChoosePluginFolder = 123,
};

// Lets the user pick the folder that holds the sibling tool's plug-in. Cancelled: false, path
// unchanged, and *cancelled (when given) true. Confirmed: path = the folder joined with the
// plug-in's name; returns whether it exists there.
bool LocateProtectionTool(WideString& path, WindowRef parent, bool* cancelled = nullptr);

// The name under which an application is offered; null for a code the dialog does not offer.
const wchar_t* ApplicationName(OSType creator);

// Runs the Preferences dialog over `parent` (null: on its own, as at start-up) with both dialog
// flags of the application set. After OK a changed capture hot key is registered at once; when
// another program holds the new combination the settings keep the one they had (the refusal is
// reported when `report`). Returns the dialog's result.
int RunPreferences(CaptureApp& app, NibHandle* nib, WindowRef parent, bool report);

class PreferencesDialog : public Window {
public:
    explicit PreferencesDialog(CaptureApp& app);
    ~PreferencesDialog() override;

    bool OnInitDialog() override;
    bool OnCommand(UInt32 command, EventRef* event) override;
    bool OnControlSwitch(ControlRef hit, ControlRef previous) override;
    // Copies the controls into the settings; false (the message shown, the dialog open) when no
    // modifier is chosen. The application choices are stored before that check.
    bool Apply();

    const WideString& PluginPath() const { return pluginPath_; }
    PopupButton& ApplicationPopup() { return applicationPopup_; }

private:
    struct Row {
        OSType fileType = 0;
        OSType creator = 0;
    };
    void Fill();
    void RefreshSample();
    void ShowPluginFolder();
    void StoreApplicationChoice();
    void ShowApplications();
    static void OnNameCommit(EditField* field, void* dialog);

    std::vector<std::unique_ptr<Row>> rows_;
    Row* currentRow_ = nullptr;
    // The candidates that got an item in the application pop-up, in item order.
    std::vector<OSType> shownCandidates_;
    CaptureApp& app_;
    Settings& settings_;
    HotKeyField hotKey_;
    CheckBox commandBox_;
    CheckBox controlBox_;
    CheckBox shiftBox_;
    CheckBox optionBox_;
    StaticText pluginFolder_;
    CheckBox soundsBox_;
    CheckBox dimBox_;
    EditField nameField_;
    StaticText sampleName_;
    PopupButton fileTypePopup_;
    PopupButton applicationPopup_;
    CheckBox startupBox_;
    WideString pluginPath_;
};
