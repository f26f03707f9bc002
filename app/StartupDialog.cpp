#include "app/StartupDialog.h"

#include "app/Settings.h"
#include "ui/EditField.h"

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

StartupDialog::StartupDialog(Settings& settings) : settings_(settings) {}

StartupDialog::~StartupDialog() = default;

bool StartupDialog::OnInitDialog() {
    BindControl('sKey', &keyText_);
    BindControl('cShw', &dontShowBox_);
    SetTitleById(kStringProgramName);
    WideString text = HotKeyText(settings_.hot_key_modifier, UInt16(settings_.hot_key));
    keyText_.SetText(text.c_str(), true);
    dontShowBox_.SetChecked(!settings_.show_startup_message, true);
    return true;
}

bool StartupDialog::OnCommand(UInt32 command, EventRef*) {
    if (command != 'ok  ') {
        return false;
    }
    settings_.SetShowStartupMessage(!dontShowBox_.IsChecked());
    EndDialog('ok  ');
    return true;
}
