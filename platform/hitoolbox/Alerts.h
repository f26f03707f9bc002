// Standard alerts (application-modal) and sheets (attached to a window) with an icon, a message,
// an explanation and up to three buttons; and a scripted answerer for tests.
#pragma once

#include "platform/hitoolbox/MacWindows.h"

#include <functional>
#include <string>

struct OpaqueDialogRef;
using DialogRef = OpaqueDialogRef*;
using DialogItemIndex = SInt16;
using AlertType = SInt16;

enum : AlertType {
    kAlertStopAlert = 0,
    kAlertNoteAlert = 1,
    kAlertCautionAlert = 2,
    kAlertPlainAlert = 3,
};

enum : DialogItemIndex {
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
};

enum : UInt32 {
    kHICommandOther = 'othr',
};

enum : UInt32 {
    kStdCFStringAlertVersionOne = 1,
};

enum : UInt16 {
    kWindowDefaultPosition = 0,
};

struct AlertStdCFStringAlertParamRec {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText; // null: no button; kAlertDefaultOKText: "OK"
    CFStringRef cancelText;
    CFStringRef otherText;
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;
    OptionBits flags;
};

// Stand for the system's own button texts.
extern const CFStringRef kAlertDefaultOKText;
extern const CFStringRef kAlertDefaultCancelText;
extern const CFStringRef kAlertDefaultOtherText;

using ModalFilterUPP = void*;

// The defaults: movable, no help button, an "OK" default button and no other buttons.
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version);
// A hidden alert window; null params use the defaults.
OSStatus CreateStandardAlert(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert);
// Shows the alert, runs it modally until a button is pressed and disposes it. The item hit is
// 1 for the default button, 2 for the cancel button, 3 for the other one.
OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filter, DialogItemIndex* outItemHit);
// A hidden sheet; its buttons carry the commands 'ok  ', 'not!' and 'othr' and raise control hits
// on the sheet's window. Show it with ShowSheetWindow.
OSStatus CreateStandardSheet(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param,
                             EventTargetRef notifyTarget, DialogRef* outSheet);
WindowRef GetDialogWindow(DialogRef dialog);
void DisposeDialog(DialogRef dialog);

namespace hitoolbox::testing {

struct AlertSeen {
    bool sheet = false;
    AlertType type = kAlertPlainAlert;
    std::string message;
    std::string explanation;
    std::string buttons[3]; // default, cancel, other ("" when absent)
    WindowRef window = nullptr; // the box's window while it is shown
};

// While set, every alert and sheet, once it is shown, is answered by pressing the button that the
// answerer returns (1, 2 or 3; 0 presses nothing and leaves the alert to the user).
using AlertAnswerer = std::function<int(const AlertSeen& alert)>;
void SetAlertAnswerer(AlertAnswerer answerer);

} // namespace hitoolbox::testing
