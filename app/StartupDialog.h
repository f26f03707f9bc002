// The message shown at start-up: which key combination starts a capture, and a box to stop
// showing it.
#pragma once

#include "foundation/WideString.h"
#include "ui/Control.h"
#include "ui/Window.h"

class Settings;

constexpr const wchar_t* kStartupNibName = L"IDD_STARTUP";
constexpr int kStartupDialogNumber = 1101;
// Localized string: the program's name, the dialog's title.
constexpr int kStringProgramName = 132;

// The hot key as the user presses it: the modifiers in the order Command, Control, Option,
// Shift joined by " + ", then " + " and the key's name; the name alone without modifiers.
WideString HotKeyText(int modifiers, UInt16 keyCode);

class StartupDialog : public Window {
public:
    explicit StartupDialog(Settings& settings);
    ~StartupDialog() override;

    bool OnInitDialog() override;
    // OK: the start-up message stays on unless "don't show again" is checked.
    bool OnCommand(UInt32 command, EventRef* event) override;

private:
    Settings& settings_;
    StaticText keyText_;
    CheckBox dontShowBox_;
};
