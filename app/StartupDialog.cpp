/*
 * Turns a modifier mask and key code into readable text, and uses it for the start-up hot-key
 * messages and the start-up dialog. TakeStartupHotKey registers the capture key first, then the
 * caller's second key, and only then shows a message, whose wording and return value depend on
 * which of the two are held. The dialog is independent of that path: it shows the combination in
 * the settings and writes back one flag when confirmed.
 */
#include "app/StartupDialog.h"

#include "app/CaptureApp.h"
#include "app/PreferencesDialog.h"
#include "app/Settings.h"
#include "foundation/CFStringUtils.h"
#include "ui/EditField.h"
#include "ui/MessageBox.h"

#include <cstdarg>
#include <cstdio>

namespace {
struct ModifierName {
    int bit;
    const wchar_t* name;
};
// The order in which the modifiers are named, with the names the keyboard gives them (the
// Preferences' check boxes use the same ones).
constexpr ModifierName kModifierNames[] = {
    {0x100, L"Super"},
    {0x1000, L"Control"},
    {0x800, L"Alt"},
    {0x200, L"Shift"},
};
} // namespace

WideString HotKeyText(int modifiers, UInt16 keyCode) {
    WideString text;
    for (const ModifierName& modifier : kModifierNames) {
        // Bits outside the table are ignored, so 0x300 gives "Super + Shift" whatever the order of
        // the bits.
        if (modifiers & modifier.bit) {
            if (!text.empty()) {
                text += L" + ";
            }
            text += modifier.name;
        }
    }
    if (!text.empty()) {
        text += L" + ";
    }
    text += GetKeyName(keyCode);
    return text;
}

namespace {

// 0x1000 + 0x800 + 0x200 + 0x100, so HotKeyText names all four modifiers before the key.
constexpr int kEmergencyExitModifiers = 0x1B00;
constexpr UInt16 kKeypadEnter = 76;

WideString Localized(int number) {
    CFStringHolder text;
    // A text that cannot be loaded becomes "Error", so callers always have a string to show.
    return text.LoadLocalized(number) ? text.ToWide() : WideString(L"Error");
}

// A stop message of the program's error title, with its text also on the standard error stream
// (the program's log); both dialog flags are set while it shows, so that its keys reach it.
UInt32 ShowHotKeyMessage(CaptureApp& app, UInt32 buttons, int textNumber, ...) {
    const WideString format = Localized(textNumber);
    va_list arguments;
    va_start(arguments, textNumber);
    const WideString text = FormatMessageText(format.c_str(), 256, arguments);
    va_end(arguments);
    std::fprintf(stderr, "corvanellite: %s\n", WideToUtf8(text).c_str());
    std::fflush(stderr);
    CaptureApp::DialogScope scope(app);
    return ShowFormattedMessage(nullptr, kMessageStop | buttons,
                                Localized(kMessageTitleError).c_str(), text.c_str());
}

} // namespace

StartupKeys TakeStartupHotKey(CaptureApp& app, NibHandle* nib, bool (*registerNext)()) {
    Settings& settings = app.settings();
    // Both texts are made before the registration is handed the settings, so the messages name the
    // combination that was asked for.
    const WideString stored = HotKeyText(settings.hot_key_modifier, UInt16(settings.hot_key));
    const WideString fallback =
        HotKeyText(Settings::kDefaultHotKeyModifier, UInt16(Settings::kDefaultHotKey));
    const StartupHotKey taken = RegisterStartupCaptureHotKey(settings);
    // Runs whatever became of the capture key; a null function counts as a key not held.
    const bool exitHeld = registerNext && registerNext();
    switch (taken) {
    case StartupHotKey::kStored:
        return StartupKeys::kCaptureHotKeyHeld;
    case StartupHotKey::kDefault:
        ShowHotKeyMessage(app, kMessageOK, kMessageHotKeyDefaultUsed, stored.c_str(),
                          fallback.c_str());
        return StartupKeys::kCaptureHotKeyHeld;
    case StartupHotKey::kNone:
        break;
    }
    // The message names the emergency exit only when this program holds it: when another copy
    // of the program holds it, it would end that copy.
    const WideString exitKeys = HotKeyText(kEmergencyExitModifiers, kKeypadEnter);
    UInt32 answer = 0;
    // With equal texts there is no separate default to name, so this message takes two arguments
    // and the other three; each must match its format.
    if (stored == fallback) {
        answer = ShowHotKeyMessage(app, kMessageYesNo,
                                   exitHeld ? kMessageNoHotKeyOfferPrefs : kMessageNoKeysOfferPrefs,
                                   stored.c_str(), exitKeys.c_str());
    } else {
        answer = ShowHotKeyMessage(app, kMessageYesNo,
                                   exitHeld ? kMessageNoHotKeyNorDefault : kMessageNoKeysNorDefault,
                                   stored.c_str(), fallback.c_str(), exitKeys.c_str());
    }
    // The order matters: Preferences opens only after a yes, and the hot key is tested only after
    // its OK. Cancelling Preferences ends the loop without another message.
    while (answer == kMessageAnswerOK &&
           RunPreferences(app, nib, nullptr, false) == int(kHICommandOK) && !HasCaptureHotKey()) {
        answer = ShowHotKeyMessage(app, kMessageYesNo,
                                   exitHeld ? kMessageChosenHotKeyRefused
                                            : kMessageChosenHotKeyRefusedEnd);
    }
    // Tested again because Preferences may have gained a key: without the exit key, a newly held
    // capture key still gives kReported.
    return exitHeld || HasCaptureHotKey() ? StartupKeys::kReported : StartupKeys::kEndProgram;
}

// Only a reference is kept, so the settings must outlive the dialog.
StartupDialog::StartupDialog(Settings& settings) : settings_(settings) {}

StartupDialog::~StartupDialog() = default;

bool StartupDialog::OnInitDialog() {
    // The controls are bound before the lines below fill them.
    BindControl('sKey', &keyText_);
    BindControl('cShw', &dontShowBox_);
    SetTitleById(kStringProgramName);
    WideString text = HotKeyText(settings_.hot_key_modifier, UInt16(settings_.hot_key));
    keyText_.SetText(text.c_str(), true);
    // The box is the inverse of the setting: checked means the message is off.
    dontShowBox_.SetChecked(!settings_.show_startup_message, true);
    return true;
}

bool StartupDialog::OnCommand(UInt32 command, EventRef*) {
    // Other commands are left unhandled and do not change the setting here.
    if (command != 'ok  ') {
        return false;
    }
    settings_.SetShowStartupMessage(!dontShowBox_.IsChecked());
    EndDialog('ok  ');
    return true;
}
