// The global hot keys and the one Carbon event handler on the application target.
#include "app/CaptureApp.h"
#include "app/Settings.h"

#include "foundation/MacUtilities.h"
#include "platform/process/Processes.h"
#include "ui/Control.h"

namespace {

constexpr OSType kHotKeySignature = 'hkBN';
// The pressed event carries this ID back, which is how the two hot keys are told apart.
constexpr UInt32 kCaptureHotKeyId = 1;
constexpr UInt32 kEmergencyExitHotKeyId = 2;
// These are virtual key codes, which name keys and not characters; Return and keypad Enter differ,
// so the handler tests for both.
constexpr UInt32 kKeypadEnter = kVK_ANSI_KeypadEnter;
constexpr UInt32 kReturn = kVK_Return;
constexpr UInt32 kEscape = kVK_Escape;

// A null ref means that no hot key is held. The combination is kept beside it so that a repeated
// request can be recognised.
struct HotKeySlot {
    EventHotKeyRef ref = nullptr;
    UInt32 keyCode = 0;
    UInt32 modifiers = 0;
};

HotKeySlot g_captureHotKey;
HotKeySlot g_emergencyHotKey;
// Borrowed, not owned: the reporter must outlive its use here. While it is null, refusals go
// unreported.
MessageReporter* g_hotKeyMessages = nullptr;

// The slot is written only on success, so after a refusal it still describes the hot key held
// before. RegisterCaptureHotKey relies on this.
OSStatus Register(HotKeySlot* slot, UInt32 keyCode, UInt32 modifiers, UInt32 id) {
    EventHotKeyID hotKeyId = {kHotKeySignature, id};
    EventHotKeyRef ref = nullptr;
    OSStatus status =
        RegisterEventHotKey(keyCode, modifiers, hotKeyId, GetApplicationEventTarget(), 0, &ref);
    if (status == noErr) {
        *slot = HotKeySlot{ref, keyCode, modifiers};
    }
    return status;
}

} // namespace

void SetHotKeyMessageReporter(MessageReporter* reporter) {
    g_hotKeyMessages = reporter;
}

bool RegisterCaptureHotKey(UInt32 keyCode, UInt32 modifiers, bool report) {
    // A copy, because a successful Register overwrites the slot and the old ref is still needed to
    // give up the old hot key.
    HotKeySlot previous = g_captureHotKey;
    if (previous.ref && previous.keyCode == keyCode && previous.modifiers == modifiers) {
        return true; // already the hot key
    }
    // The new combination is taken before the old one is given up, so a refusal leaves the
    // hot key the user had.
    if (Register(&g_captureHotKey, keyCode, modifiers, kCaptureHotKeyId) != noErr) {
        // The text depends on whether an earlier hot key is still working or there is none at all.
        if (report && g_hotKeyMessages) {
            g_hotKeyMessages->ShowError(kCaptureErrorTitle,
                                        previous.ref ? kMessageHotKeyKept : kMessageHotKeyRefused);
        }
        return false;
    }
    if (previous.ref) {
        UnregisterEventHotKey(previous.ref);
    }
    return true;
}

StartupHotKey RegisterStartupCaptureHotKey(Settings& settings) {
    if (RegisterCaptureHotKey(UInt32(settings.hot_key), UInt32(settings.hot_key_modifier), false)) {
        return StartupHotKey::kStored;
    }
    // When the stored combination is the default one, it has just been refused, so it is not tried
    // a second time.
    const bool isDefault = settings.hot_key == Settings::kDefaultHotKey &&
                           settings.hot_key_modifier == Settings::kDefaultHotKeyModifier;
    if (isDefault || !RegisterCaptureHotKey(UInt32(Settings::kDefaultHotKey),
                                            UInt32(Settings::kDefaultHotKeyModifier), false)) {
        return StartupHotKey::kNone;
    }
    // The settings change only once the default is held; when both combinations are refused, they
    // keep the stored one.
    settings.SetHotKey(Settings::kDefaultHotKey);
    settings.hot_key_modifier = Settings::kDefaultHotKeyModifier;
    return StartupHotKey::kDefault;
}

bool HasCaptureHotKey() {
    return g_captureHotKey.ref != nullptr;
}

bool RegisterEmergencyExitHotKey() {
    // A repeated call keeps the first registration, whose ref would otherwise be overwritten and
    // could no longer be unregistered.
    if (g_emergencyHotKey.ref) {
        return true;
    }
    return Register(&g_emergencyHotKey, kKeypadEnter, cmdKey | shiftKey | optionKey | controlKey,
                    kEmergencyExitHotKeyId) == noErr;
}

// Takes an event of any kind: class and kind are checked before the parameter is read, and the ID
// is compared only if that read succeeded.
bool IsEmergencyExitHotKey(EventRef event) {
    EventHotKeyID id{};
    return GetEventClass(event) == kEventClassKeyboard &&
           GetEventKind(event) == kEventHotKeyPressed &&
           GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id,
                             nullptr, &id) == noErr &&
           id.id == kEmergencyExitHotKeyId;
}

// The slots are emptied as well, so a second call does nothing and HasCaptureHotKey turns false.
void UnregisterHotKeys() {
    for (HotKeySlot* slot : {&g_captureHotKey, &g_emergencyHotKey}) {
        if (slot->ref) {
            UnregisterEventHotKey(slot->ref);
        }
        *slot = HotKeySlot{};
    }
}

bool IsColorPickerOpen() {
    return ColorButton::s_pickerOpen;
}

const EventTypeSpec kAppEventTypes[6] = {
    {kEventClassCommand, kEventCommandProcess},   {kEventClassApplication, kEventAppQuit},
    {kEventClassKeyboard, kEventHotKeyPressed},   {kEventClassKeyboard, kEventRawKeyDown},
    {kEventClassApplication, kEventAppActivated}, {kEventClassApplication, kEventAppDeactivated},
};

// Can be entered again while a call is still running: OnCaptureHotKey may run a whole session in a
// nested event loop, whose key events come back here and reach CommitCapture or CancelCapture.
// Only a consumed key stops here; every other event that returns goes on to the next handler.
OSStatus AppEventHandler(EventHandlerCallRef nextHandler, EventRef event, void* userData) {
    auto* app = static_cast<CaptureApp*>(userData);
    UInt32 eventClass = GetEventClass(event);
    UInt32 kind = GetEventKind(event);
    if (app && eventClass == kEventClassKeyboard && kind == kEventHotKeyPressed) {
        EventHotKeyID id{};
        if (IsEmergencyExitHotKey(event)) {
            ExitToShell(); // at once: nothing is saved, nothing released
        }
        // ExitToShell does not return, so only a hot key other than the emergency exit gets this
        // far.
        if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id,
                              nullptr, &id) == noErr) {
            app->OnCaptureHotKey();
        }
    } else if (app && eventClass == kEventClassKeyboard && kind == kEventRawKeyDown) {
        UInt32 keyCode = 0;
        if (GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode,
                              nullptr, &keyCode) != noErr) {
            // Zero matches none of the three keys tested below, so an unreadable key is simply
            // passed on.
            keyCode = 0;
        }
        bool consumed = false;
        if (keyCode == kReturn || keyCode == kKeypadEnter) {
            consumed = app->CommitCapture();
        } else if (keyCode == kEscape) {
            consumed = app->CancelCapture();
        }
        // Both calls give false while their dialog flag is set, and the key then travels on to the
        // open dialog.
        if (consumed) {
            return noErr;
        }
    } else if (eventClass == kEventClassApplication && kind == kEventAppDeactivated) {
        // While the colour picker is open, losing the front position is answered by taking it
        // back; the event is still passed on.
        if (IsColorPickerOpen()) {
            BringAppToFront();
        }
    }
    return CallNextEventHandler(nextHandler, event);
}
