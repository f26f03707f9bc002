// The message shown at start-up: which key combination starts a capture, and a box to stop
// showing it.
#pragma once

#include "foundation/WideString.h"
#include "ui/Control.h"
#include "ui/Window.h"

class CaptureApp;
class Settings;

constexpr const wchar_t* kStartupNibName = L"IDD_STARTUP";
constexpr int kStartupDialogNumber = 1101;
// Localized string: the program's name, the dialog's title.
constexpr int kStringProgramName = 132;

// Messages of the start-up's capture hot key (title 10000).
enum : int {
    kMessageHotKeyDefaultUsed = 10060,  // the stored combination, the default one taken instead
    kMessageNoHotKeyOfferPrefs = 10061, // the stored (default) one, the emergency exit
    kMessageChosenHotKeyRefused = 10062,
    kMessageNoHotKeyNorDefault = 10063, // the stored one, the default one, the emergency exit
    // The same three when the emergency exit could not be held either: declining ends the
    // program, which no key would reach.
    kMessageNoKeysOfferPrefs = 10064, // the stored (default) one, the emergency exit
    kMessageNoKeysNorDefault = 10065, // the stored one, the default one, the emergency exit
    kMessageChosenHotKeyRefusedEnd = 10066,
};

// What became of the hot keys at start-up.
enum class StartupKeys {
    kCaptureHotKeyHeld, // the stored or the default combination is held
    kReported,          // none could be, and the user was told (a key may have been chosen since)
    kEndProgram,        // neither a capture hot key nor the emergency exit is held, and the user
                        // declined to choose one: nothing would reach the program
};

// The hot key as the user presses it: the modifiers in the order Super, Control, Alt, Shift
// joined by " + ", then " + " and the key's name; the name alone without modifiers.
WideString HotKeyText(int modifiers, UInt16 keyCode);

// Takes the capture hot key at start-up: the stored combination, else (said in a message) the
// default one. When other programs hold both, the message offers the Preferences, run on their
// own until a combination is held or the user declines. `registerNext` (the emergency-exit key's
// registration, true when it is held) runs right after the capture key's, before any message
// waits for the user. When the user declines, the program runs on with the emergency exit only
// if that is held; the message names it then. Otherwise the message says that the program ends,
// and kEndProgram is the answer.
StartupKeys TakeStartupHotKey(CaptureApp& app, NibHandle* nib, bool (*registerNext)());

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
