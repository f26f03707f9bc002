// Every message the program shows goes through here: a standard alert (no parent) or a sheet on
// the parent window, with a title, a text formatted with wide printf rules, an icon and a button
// set, answered with a four-character code.
#pragma once

#include "foundation/WideString.h"
#include "platform/hitoolbox/MacWindows.h"

#include <cstdarg>

// Flags: icon bits and one button-set bit.
enum : UInt32 {
    kMessageStop = 0x100,
    kMessageCaution = 0x200,
    kMessageNote = 0x400,
    kMessageOK = 0x1,
    kMessageOKCancel = 0x2,
    kMessageRetryCancel = 0x4,
    kMessageYesNo = 0x8,
    kMessageYesCancelNo = 0x10,
    kMessageSaveCancelDontSave = 0x20,
    kMessageRetryIgnoreAbort = 0x40,
};

// Answers.
enum : UInt32 {
    kMessageAnswerOK = 'ok  ',     // the default button: OK, Yes, Save or Retry
    kMessageAnswerCancel = 'not!', // the cancel button, a failure, or anything else
    kMessageAnswerNo = 'No!!',     // No, Don't Save or Abort
};

// Localized title numbers.
enum : int {
    kMessageTitleError = 10000,
    kMessageTitleInputCheck = 10001,
};

UInt32 ShowMessageBox(WindowRef parent, UInt32 flags, const wchar_t* title, const wchar_t* format,
                      ...);
// The localized title and text (formatted with the arguments), a stop icon and OK.
UInt32 ShowErrorMessage(WindowRef parent, int titleNumber, int textNumber, ...);
UInt32 ShowStopMessage(WindowRef parent, const wchar_t* title, const wchar_t* format, ...);
UInt32 ShowLocalizedMessage(WindowRef parent, UInt32 flags, int titleNumber, int formatNumber, ...);
UInt32 ShowErrorCode(WindowRef parent, int code);

// The text of a format applied to the arguments (wide printf rules). The buffer starts at
// `initialSize` characters and doubles while the text does not fit, up to a bound; a format the
// rules cannot apply gives the format itself.
WideString FormatMessageText(const wchar_t* format, std::size_t initialSize, va_list arguments);

// Shows an already formatted text: the last stage of every entry above.
UInt32 ShowFormattedMessage(WindowRef parent, UInt32 flags, const wchar_t* title,
                            const wchar_t* text);
