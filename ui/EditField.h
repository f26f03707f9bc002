// The edit field (a text control with a per-mode key filter, a commit callback on Return, Enter
// and Tab, and integer access) and the hot-key field (captures one key and shows its name).
#pragma once

#include "foundation/ListenerList.h"
#include "platform/Owners.h"
#include "ui/Control.h"

// Key filter modes of EditField.
enum : int {
    kEditFilterAll = 0,
    kEditFilterLetters = 2,
    kEditFilterDigitsAndMinus = 3,
    kEditFilterDigits = 4,
    kEditFilterSignedDecimal = 5,
    kEditFilterUnsignedDecimal = 6,
    kEditFilterIdentifier = 7,
};

class EditField : public Control {
public:
    using CommitCallback = void (*)(EditField* field, void* argument);

    EditField();
    ~EditField() override;

    bool Create(Window* window, OSType signature, const Rect* bounds, const wchar_t* text) override;
    bool OnAttach() override;

    void SetFilterMode(int mode) { filterMode_ = mode; }
    int GetFilterMode() const { return filterMode_; }
    // Return, Enter and Tab in the field call the callback.
    void SetCommitCallback(CommitCallback callback, void* argument);

    bool SetText(const wchar_t* text, bool redraw);
    bool SetInt(int value, bool redraw);
    // The field's text: at most capacity - 1 characters and a terminator; returns the count.
    int GetText(wchar_t* buffer, int capacity);
    WideString GetText();
    // The text read as a base-10 integer (leading spaces, sign, digits); 0 for an empty field.
    int GetInt();

    // The filter the control calls for each typed key.
    static ControlKeyFilterResult KeyFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                            EventModifiers* modifiers);
    static OSStatus KeyDownHandler(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    ControlKeyFilterUPPOwner keyFilterProc_;
    ControlKeyFilterUPP previousKeyFilter_ = nullptr;
    bool savedPreviousFilter_ = false;
    EventHandlerUPPOwner keyDownProc_;
    EventHandlerRef keyDownHandler_ = nullptr;
    ListenerList listeners_; // nothing notifies it
    CommitCallback commitCallback_ = nullptr;
    void* callbackArgument_ = nullptr;
    int filterMode_ = kEditFilterAll;

private:
    ControlKeyFilterResult Filter(SInt16 charCode, EventModifiers modifiers);
    void Commit();
    void InstallKeyDownHandler();
};

class HotKeyField : public Control {
public:
    HotKeyField();
    ~HotKeyField() override;

    bool Create(Window* window, OSType signature, const Rect* bounds, const wchar_t* text) override;
    bool OnAttach() override;

    bool SetKey(UInt16 keyCode);
    UInt16 GetKey() const { return keyCode_; }
    bool SetText(const wchar_t* text, bool redraw);
    bool SetSelection(short start, short end);
    bool SelectAll();

    static ControlKeyFilterResult KeyFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                            EventModifiers* modifiers);
    static OSStatus KeyDownHandler(EventHandlerCallRef call, EventRef event, void* userData);

    // Read directly by the field's owner.
    UInt16 keyCode_ = 0;

    // Return and keypad Enter become the key only after the user clicked into the field (until
    // the next key it takes); otherwise they, and Escape always, act on the window.
    bool IsArmed() const { return armed_; }

protected:
    bool armed_ = false;
    ControlKeyFilterUPPOwner keyFilterProc_;
    ControlKeyFilterUPP previousKeyFilter_ = nullptr;
    bool savedPreviousFilter_ = false;
    EventHandlerUPPOwner keyDownProc_;
    EventHandlerRef keyDownHandler_ = nullptr;
};

// The name of a virtual key code: "Return", "F5", "Left Arrow", ..., or the character the key
// types on the current keyboard layout.
WideString GetKeyName(UInt16 keyCode);
