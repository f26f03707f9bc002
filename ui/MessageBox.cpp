/*
 * Turns a title, a format and its arguments into a standard alert or a sheet and maps the button
 * pressed to one answer code. The variadic entries format their text through FormatVariadic and
 * FormatMessageText and pass it to ShowFormattedMessage, which picks RunSheet when there is a
 * parent window and RunAlert otherwise. Both runners fill a Buttons object, block until the user
 * answers and translate the result by the button set in use. A dialog that cannot be created
 * answers as Cancel, so callers have no separate error path.
 */
#include "ui/MessageBox.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"
#include "foundation/WideTextBuffer.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/Controls.h"

#include <cwchar>
#include <vector>

namespace {

// No text the program shows comes near this; a format that still fails is not a lack of room.
constexpr std::size_t kMaxMessageLength = 1 << 20;

// The icon bits are tested from stop down to note, so 0x300 (stop and caution) shows the stop
// icon.
AlertType IconOf(UInt32 flags) {
    if (flags & kMessageStop) {
        return kAlertStopAlert;
    }
    if (flags & kMessageCaution) {
        return kAlertCautionAlert;
    }
    if (flags & kMessageNote) {
        return kAlertNoteAlert;
    }
    return kAlertPlainAlert;
}

// A localized button text, or null when the strings table has none.
CFStringRef LocalizedButton(int number) {
    CFStringHolder text;
    if (!text.LoadLocalized(number)) {
        return nullptr;
    }
    CFStringRef ref = text.Get();
    // The extra reference keeps the string alive once the holder is gone; it belongs to the
    // caller, who must release it.
    CFRetain(ref);
    return ref;
}

// Texts for up to three buttons: 0 default, 1 cancel, 2 other. The raw references go into the
// alert parameters, while the owners keep those that have to be released, so the object must
// outlive the creation of the alert. The toolkit's constant kAlertDefaultOKText is set without
// ownership, because it must not be released.
struct Buttons {
    CFStringRef texts[3] = {nullptr, nullptr, nullptr};
    CFOwner<CFStringRef> owned[3];
    void Set(int i, CFStringRef text, bool own) {
        texts[i] = text;
        owned[i].reset(own ? text : nullptr);
    }
    void Localized(int i, int number) { Set(i, LocalizedButton(number), true); }
    void Fixed(int i, const char* text) {
        Set(i, CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8), true);
    }
};

// The buttons of an alert by the first button bit found.
UInt32 AlertButtons(UInt32 flags, Buttons& buttons) {
    // The lowest bit wins: flags 0x118 hold both 0x8 and 0x10, and the result is 0x8. Without a
    // button bit the set stays 0 and the default case shows OK.
    static const UInt32 kOrder[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40};
    UInt32 set = 0;
    for (UInt32 bit : kOrder) {
        if (flags & bit) {
            set = bit;
            break;
        }
    }
    switch (set) {
    case 0x2:
        buttons.Localized(0, 10018);
        buttons.Localized(1, 10019);
        break;
    case 0x4:
        buttons.Fixed(0, "Retry");
        buttons.Localized(1, 10019);
        break;
    case 0x8:
        // No sits in the cancel slot here, so cancelling from the keyboard also means No.
        buttons.Localized(0, 10020);
        buttons.Localized(1, 10021);
        break;
    case 0x10:
        buttons.Localized(0, 10020);
        buttons.Localized(1, 10019);
        buttons.Localized(2, 10021);
        break;
    case 0x20:
        buttons.Fixed(0, "Save");
        buttons.Fixed(1, "Cancel");
        buttons.Fixed(2, "Don't Save");
        break;
    case 0x40:
        buttons.Fixed(0, "Retry");
        buttons.Fixed(1, "Ignore");
        buttons.Fixed(2, "Abort");
        break;
    default:
        buttons.Set(0, kAlertDefaultOKText, false);
        break;
    }
    return set;
}

// RunStandardAlert reports the button by number: 1 for the default, 2 for cancel, 3 for the other
// one. That number and the button set together give the answer. The call also disposes of the
// dialog, so nothing is released here.
UInt32 RunAlert(UInt32 flags, CFStringRef title, CFStringRef text) {
    Buttons buttons;
    UInt32 set = AlertButtons(flags, buttons);
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.movable = true;
    param.defaultText = buttons.texts[0];
    param.cancelText = buttons.texts[1];
    param.otherText = buttons.texts[2];
    param.defaultButton = kAlertStdAlertOKButton;
    param.cancelButton = buttons.texts[1] ? kAlertStdAlertCancelButton : 0;
    DialogRef alert = nullptr;
    if (CreateStandardAlert(IconOf(flags), title, text, &param, &alert) != noErr) {
        return kMessageAnswerCancel;
    }
    DialogItemIndex item = 0;
    if (RunStandardAlert(alert, nullptr, &item) != noErr) {
        return kMessageAnswerCancel;
    }
    switch (set) {
    case 0x1:
        return kMessageAnswerOK;
    case 0x8:
        return item == 1 ? kMessageAnswerOK : item == 2 ? kMessageAnswerNo : kMessageAnswerCancel;
    case 0x10:
    case 0x20:
    case 0x40:
        return item == 1   ? kMessageAnswerOK
               : item == 2 ? kMessageAnswerCancel
               : item == 3 ? kMessageAnswerNo
                           : kMessageAnswerCancel;
    default:
        // Covers OK and Cancel, Retry and Cancel, and flags without a button bit: only the first
        // button counts as OK.
        return item == 1 ? kMessageAnswerOK : kMessageAnswerCancel;
    }
}

// Writes the command of the pressed button into the answer variable of RunSheet, which ends the
// waiting loop there. A control with some other command writes 0, and the loop goes on.
OSStatus SheetHit(EventHandlerCallRef, EventRef event, void* data) {
    auto* answer = static_cast<UInt32*>(data);
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control,
                      nullptr, &control);
    UInt32 command = 0;
    if (control && GetControlCommandID(control, &command) == noErr && command != 0) {
        *answer =
            (command == kHICommandOK || command == kHICommandCancel || command == kHICommandOther)
                ? command
                : 0;
    }
    return noErr;
}

// Shows the message as a sheet and runs a nested event loop until it is answered. Only 0x8, 0x10
// and 0x20 have buttons of their own here, tested in that order; other flags give a single OK
// button.
UInt32 RunSheet(WindowRef parent, UInt32 flags, CFStringRef title, CFStringRef text) {
    Buttons buttons;
    UInt32 set = 0;
    if (flags & 0x8) {
        set = 0x8;
        buttons.Localized(0, 10020);
        buttons.Localized(1, 10021);
    } else if (flags & 0x10) {
        set = 0x10;
        buttons.Localized(0, 10020);
        buttons.Localized(1, 10019);
        buttons.Localized(2, 10021);
    } else if (flags & 0x20) {
        set = 0x20;
        buttons.Fixed(0, "Save");
        buttons.Fixed(1, "Cancel");
        buttons.Fixed(2, "Don't Save");
    } else {
        buttons.Set(0, kAlertDefaultOKText, false);
    }
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.defaultText = buttons.texts[0];
    param.cancelText = buttons.texts[1];
    param.otherText = buttons.texts[2];
    param.cancelButton = buttons.texts[1] ? kAlertStdAlertCancelButton : 0;

    DialogOwner sheet;
    if (CreateStandardSheet(IconOf(flags), title, text, &param, GetWindowEventTarget(parent),
                            sheet.out()) != noErr) {
        return kMessageAnswerCancel;
    }
    WindowRef sheetWindow = GetDialogWindow(sheet.get());
    // SheetHit gets the address of this local, so the handler must not outlive the function.
    UInt32 answer = 0;
    EventHandlerUPPOwner proc(NewEventHandlerUPP(&SheetHit));
    EventHandlerRef handler = nullptr;
    EventTypeSpec type{kEventClassControl, kEventControlHit};
    InstallEventHandler(GetWindowEventTarget(sheetWindow), proc.get(), 1, &type, &answer,
                        &handler);
    if (ShowSheetWindow(sheetWindow, parent) == noErr) {
        // The sheet's own loop: wait for events and dispatch them until a button was pressed,
        // or the sheet or its parent is gone, or the program is quitting.
        while (answer == 0 && IsValidWindowPtr(sheetWindow) && IsValidWindowPtr(parent)) {
            EventOwner event;
            // The quarter-second limit lets the loop test its conditions again even when no event
            // arrives. A timeout is not noErr, so nothing is dispatched for it.
            OSStatus status = ReceiveNextEvent(0, nullptr, 0.25, true, event.out());
            if (status == eventLoopQuitErr) {
                break;
            }
            if (status == noErr && event) {
                SendEventToEventTarget(event.get(), GetEventDispatcherTarget());
            }
        }
    } else {
        sheet.reset();
        DialogRef alert = nullptr;
        if (CreateStandardAlert(IconOf(flags), title, text, &param, &alert) == noErr) {
            DialogItemIndex item = 0;
            RunStandardAlert(alert, nullptr, &item);
            // Item numbers 1 to 3 become the commands SheetHit would have stored, so the
            // translation at the end serves both the sheet and the alert.
            static const UInt32 kAnswers[] = {0, kHICommandOK, kHICommandCancel, kHICommandOther};
            answer = item >= 1 && item <= 3 ? kAnswers[item] : 0;
        }
    }
    if (handler) {
        RemoveEventHandler(handler);
    }
    // The procedure pointer can go only after the handler that calls through it has been removed.
    proc.reset();
    if (sheet) {
        if (IsValidWindowPtr(sheetWindow)) {
            HideSheetWindow(sheetWindow);
        }
        sheet.reset();
    }
    // An answer of 0 means that no button was pressed, for instance because the parent went away.
    // It counts as No for 0x8 and as Cancel otherwise, never as OK.
    switch (set) {
    case 0x8:
        return answer == kHICommandOK ? kMessageAnswerOK : kMessageAnswerNo;
    case 0x10:
    case 0x20:
        return answer == kHICommandOK      ? kMessageAnswerOK
               : answer == kHICommandOther ? kMessageAnswerNo
                                           : kMessageAnswerCancel;
    default:
        return answer == kHICommandOK ? kMessageAnswerOK : kMessageAnswerCancel;
    }
}

WideString FormatVariadic(const wchar_t* format, std::size_t initialSize, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    WideString text = FormatMessageText(format, initialSize, copy);
    va_end(copy);
    return text;
}

} // namespace

WideString FormatMessageText(const wchar_t* format, std::size_t initialSize, va_list arguments) {
    if (!format) {
        return WideString();
    }
    // The lower bound matters for an initial size of 0, which doubling would never enlarge.
    std::size_t size = std::max<std::size_t>(initialSize, 16);
    std::vector<wchar_t> buffer;
    // vswprintf gives a negative value for a full buffer and for a bad format alike, so both are
    // retried with twice the room. From 256 characters this makes 13 attempts, the last with
    // 1048576, before the format itself is returned.
    while (size <= kMaxMessageLength) {
        buffer.assign(size, L'\0');
        // Each attempt formats from a fresh copy of the arguments.
        va_list attempt;
        va_copy(attempt, arguments);
        int written = std::vswprintf(buffer.data(), size, format, attempt);
        va_end(attempt);
        if (written >= 0) {
            return WideString(buffer.data(), std::size_t(written));
        }
        size *= 2;
    }
    return WideString(format);
}

UInt32 ShowFormattedMessage(WindowRef parent, UInt32 flags, const wchar_t* title,
                            const wchar_t* text) {
    CFStringHolder titleString(title ? title : L"");
    CFStringHolder textString(text ? text : L"");
    if (!titleString.Get() || !textString.Get()) {
        return kMessageAnswerCancel;
    }
    if (parent) {
        return RunSheet(parent, flags, titleString.Get(), textString.Get());
    }
    return RunAlert(flags, titleString.Get(), textString.Get());
}

UInt32 ShowMessageBox(WindowRef parent, UInt32 flags, const wchar_t* title, const wchar_t* format,
                      ...) {
    va_list arguments;
    va_start(arguments, format);
    // A format of 20 characters starts with room for 2 * 20 + 256 = 296.
    std::size_t initial = 2 * (format ? std::wcslen(format) : 0) + 256;
    WideString text = FormatVariadic(format, initial, arguments);
    va_end(arguments);
    return ShowFormattedMessage(parent, flags, title, text.c_str());
}

// The word Error stands in for a title or text that cannot be loaded, and without the text the
// arguments are left unread. The conversions in the localized format must match the arguments
// passed.
UInt32 ShowErrorMessage(WindowRef parent, int titleNumber, int textNumber, ...) {
    WideTextBuffer title;
    WideString titleText =
        title.LoadLocalized(titleNumber) ? WideString(title.Get()) : WideString(L"Error");
    WideTextBuffer format;
    WideString text;
    if (format.LoadLocalized(textNumber)) {
        va_list arguments;
        va_start(arguments, textNumber);
        text = FormatVariadic(format.Get(), 256, arguments);
        va_end(arguments);
    } else {
        text = L"Error";
    }
    return ShowFormattedMessage(parent, kMessageStop | kMessageOK, titleText.c_str(), text.c_str());
}

UInt32 ShowStopMessage(WindowRef parent, const wchar_t* title, const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WideString text = FormatVariadic(format, 256, arguments);
    va_end(arguments);
    return ShowFormattedMessage(parent, kMessageStop | kMessageOK, title, text.c_str());
}

UInt32 ShowLocalizedMessage(WindowRef parent, UInt32 flags, int titleNumber, int formatNumber,
                            ...) {
    WideTextBuffer title;
    if (!title.LoadLocalized(titleNumber)) {
        title.Assign(L"");
    }
    WideTextBuffer format;
    if (!format.LoadLocalized(formatNumber)) {
        format.Assign(L"");
    }
    va_list arguments;
    va_start(arguments, formatNumber);
    WideString text = FormatVariadic(format.Get(), 256, arguments);
    va_end(arguments);
    return ShowFormattedMessage(parent, flags, title.Get(), text.c_str());
}

UInt32 ShowErrorCode(WindowRef parent, int code) {
    // The longest int, -2147483648, takes 11 characters, so the title needs at most 17 with its
    // terminator and the text 18.
    wchar_t title[32];
    std::swprintf(title, 32, L"Err: %d", code);
    wchar_t text[64];
    std::swprintf(text, 64, L"Type: %d", code);
    return ShowFormattedMessage(parent, kMessageStop | kMessageOK, title, text);
}
