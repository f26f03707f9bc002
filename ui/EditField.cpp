/*
 * Gives two kinds of edit-text control their keyboard behaviour through two hooks: a key filter
 * set in the control and a handler for raw key-down events. Attaching stores the object's address
 * as the control's reference, which is how the static filter finds its object; the handler gets it
 * as user data. EditField filters characters by mode and runs a commit callback, while HotKeyField
 * turns a key press into a stored key code and shows the key's name. The destructors unhook both
 * before the procedure pointers go.
 */
#include "ui/EditField.h"

#include "foundation/CFStringUtils.h"
#include "ui/Window.h"

#include <cwchar>
#include <cwctype>

namespace {

// Virtual key codes stand for physical keys, so they do not change with the keyboard layout. The
// unsigned ones are compared with the event's key code parameter, the SInt16 ones with the key
// code the filter receives.
constexpr UInt32 kKeyCodeTab = 48;
constexpr UInt32 kKeyCodeReturn = 36;
constexpr UInt32 kKeyCodeEnter = 76;
constexpr SInt16 kKeyCodeEscape = 53;
// Right Super (54) to Fn (63): the keys that only modify another key or lock a state.
constexpr SInt16 kFirstModifierKeyCode = 54;
constexpr SInt16 kLastModifierKeyCode = 63;

bool IsAlwaysPassed(SInt16 c) {
    return c == 28 || c == 29 || c == 8 || c == 127;
}
// The modes filter what is typed, not how the text is edited: control characters (Home, End,
// the arrows, Ctrl+A and the other shortcuts) and anything typed with Control held go on to the
// field.
bool IsEditingKey(SInt16 c, EventModifiers modifiers) {
    // The lower bound keeps a negative code, such as a sign-extended character above 127, from
    // counting as a control character.
    return (c >= 0 && c < 0x20) || (modifiers & controlKey) != 0;
}
bool IsDigit(SInt16 c) {
    return c >= '0' && c <= '9';
}

OSStatus InstallRawKeyDownHandler(ControlRef control, EventHandlerUPP proc, void* object,
                                  EventHandlerRef* out) {
    EventTypeSpec type{kEventClassKeyboard, kEventRawKeyDown};
    return InstallEventHandler(GetControlEventTarget(control), proc, 1, &type, object, out);
}

// The result stays 0xFFFF when the event carries no key code; none of the key constants has that
// value, so the handlers treat it as some other key.
UInt32 KeyCodeOf(EventRef event) {
    UInt32 keyCode = 0xFFFF;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr,
                      &keyCode);
    return keyCode;
}

// Saves the control's own key filter once and installs ours.
void InstallFilter(ControlRef control, ControlKeyFilterUPP filter, ControlKeyFilterUPP* previous,
                   bool* saved) {
    // Reading again on a later attach to the same control would return our own filter, and the
    // destructor would then put back a pointer about to be freed. The flag is set even if the read
    // fails: the previous filter stays null, and null is what gets restored.
    if (!*saved) {
        ControlKeyFilterUPP current = nullptr;
        if (GetControlData(control, 0, kControlEditTextKeyFilterTag, sizeof current, &current,
                           nullptr) == noErr) {
            *previous = current;
        }
        *saved = true;
    }
    SetControlData(control, 0, kControlEditTextKeyFilterTag, sizeof filter, &filter);
}

WideString ReadText(ControlRef control) {
    // The Unicode text first, so that characters MacRoman lacks survive.
    CFStringRef text = nullptr;
    if (GetControlData(control, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr) ==
            noErr &&
        text) {
        CFStringHolder holder(text);
        return holder.ToWide();
    }
    Size size = 0;
    if (GetControlDataSize(control, 0, kControlEditTextTextTag, &size) != noErr || size <= 0) {
        return WideString();
    }
    std::string bytes(std::size_t(size), '\0');
    if (GetControlData(control, 0, kControlEditTextTextTag, size, bytes.data(), &size) != noErr) {
        return WideString();
    }
    // The second call reports the size it delivered; without the cut, leftover zero fill would
    // become part of the text.
    bytes.resize(std::size_t(size));
    return NarrowToWide(bytes);
}

// An edit-text control in the window, as both kinds of field make it.
bool CreateTextField(Window* window, const Rect* bounds, const wchar_t* text, ControlRef* out,
                     OSStatus* status) {
    if (!window->GetWindowRef()) {
        return false;
    }
    CFStringHolder title(text ? text : L"");
    ControlFontStyleRec style{};
    style.flags = kControlUseSizeMask;
    style.size = 10;
    OSStatus result = CreateEditTextControl(window->GetWindowRef(), bounds, title.Get(), false,
                                            true, &style, out);
    // Create refuses to run while control_ is set, so the null control is what allows another try
    // after a failure.
    if (result != noErr) {
        *status = result;
        *out = nullptr;
        return false;
    }
    return true;
}

// Puts the control's own key filter back and removes the field's key handler; their procedure
// pointers go with the field.
void ReleaseFieldHooks(ControlRef control, bool savedPrevious, ControlKeyFilterUPP previous,
                       EventHandlerRef handler) {
    if (savedPrevious && control) {
        SetControlData(control, 0, kControlEditTextKeyFilterTag, sizeof previous, &previous);
    }
    if (handler) {
        RemoveEventHandler(handler);
    }
}

} // namespace

// ---- EditField -------------------------------------------------------------------------------

EditField::EditField() : keyFilterProc_(NewControlKeyFilterUPP(&EditField::KeyFilter)) {}

// The body runs before the members are destroyed, so neither hook can still call through
// keyFilterProc_ or keyDownProc_ when these are released.
EditField::~EditField() {
    ReleaseFieldHooks(control_, savedPreviousFilter_, previousKeyFilter_, keyDownHandler_);
}

bool EditField::Create(Window* window, OSType signature, const Rect* bounds, const wchar_t* text) {
    if (control_ || !window || !CreateTextField(window, bounds, text, &control_, &status_)) {
        return false;
    }
    OnAttach();
    return FinishCreate(window, signature);
}

bool EditField::OnAttach() {
    // KeyFilter is static and receives only the control, so the reference has to be in place
    // before the filter is. Without it, keys pass unfiltered.
    SetControlReference(control_, SRefCon(this));
    InstallFilter(control_, keyFilterProc_.get(), &previousKeyFilter_, &savedPreviousFilter_);
    // A field bound again (a pane opened once more) gets its Tab handler on the new control.
    if (commitCallback_) {
        InstallKeyDownHandler();
    }
    return true;
}

void EditField::InstallKeyDownHandler() {
    // A second handler on the same control would run the commit callback twice for one Tab.
    if (keyDownHandler_) {
        RemoveEventHandler(keyDownHandler_);
        keyDownHandler_ = nullptr;
    }
    if (!keyDownProc_) {
        keyDownProc_.reset(NewEventHandlerUPP(&EditField::KeyDownHandler));
    }
    // With no control yet, only the procedure pointer is made. OnAttach calls this method again if
    // a callback has been set by then.
    if (control_) {
        InstallRawKeyDownHandler(control_, keyDownProc_.get(), this, &keyDownHandler_);
    }
}

void EditField::SetCommitCallback(CommitCallback callback, void* argument) {
    commitCallback_ = callback;
    callbackArgument_ = argument;
    InstallKeyDownHandler();
}

void EditField::Commit() {
    if (commitCallback_) {
        commitCallback_(this, callbackArgument_);
    }
}

bool EditField::SetText(const wchar_t* text, bool redraw) {
    return SetControlText(control_, text, redraw);
}

bool EditField::SetInt(int value, bool redraw) {
    wchar_t text[256];
    std::swprintf(text, 256, L"%d", value);
    return SetText(text, redraw);
}

WideString EditField::GetText() {
    return ReadText(control_);
}

int EditField::GetText(wchar_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) {
        return 0;
    }
    WideString text = ReadText(control_);
    // One place is kept for the terminator: with capacity 256 a text of 300 characters gives 255,
    // and with capacity 1 the result is an empty string and 0.
    int count = int(std::min<std::size_t>(text.size(), std::size_t(capacity - 1)));
    std::wmemcpy(buffer, text.c_str(), std::size_t(count));
    buffer[count] = 0;
    return count;
}

int EditField::GetInt() {
    wchar_t text[256];
    if (GetText(text, 256) == 0) {
        return 0;
    }
    // Reading stops at the first character that is no digit, so "12ab" gives 12, and "abc" gives 0
    // just as an empty field does.
    return int(std::wcstol(text, nullptr, 10));
}

ControlKeyFilterResult EditField::Filter(SInt16 c, EventModifiers modifiers) {
    // Return, Enter and line feed have to be caught before IsEditingKey, which would pass them as
    // control characters. Blocking them keeps a line break out of the field.
    if (c == 13 || c == 3 || c == 10) {
        Commit();
        return kControlKeyFilterBlockKey;
    }
    if (IsAlwaysPassed(c) || IsEditingKey(c, modifiers)) {
        return kControlKeyFilterPassKey;
    }
    auto pass = [](bool ok) { return ok ? kControlKeyFilterPassKey : kControlKeyFilterBlockKey; };
    switch (filterMode_) {
    case kEditFilterLetters:
        return pass(std::iswalpha(wint_t(UInt8(c))));
    case kEditFilterDigitsAndMinus:
        return pass(IsDigit(c) || c == '-');
    case kEditFilterDigits:
        return pass(IsDigit(c));
    case kEditFilterSignedDecimal:
    case kEditFilterUnsignedDecimal: {
        if (IsDigit(c) || (filterMode_ == kEditFilterSignedDecimal && c == '-')) {
            return kControlKeyFilterPassKey;
        }
        if (c != '.') {
            return kControlKeyFilterBlockKey;
        }
        // A point passes only if no other point will remain. With "1.5" fully selected (0 to 3),
        // the point at index 1 is about to be replaced, so a typed point passes; with the caret at
        // 3 nothing is selected and it is blocked. If the selection cannot be read it stays 0 to
        // 0, and an existing point blocks the new one.
        ControlEditTextSelectionRec selection{0, 0};
        GetControlData(control_, 0, kControlEditTextSelectionTag, sizeof selection, &selection,
                       nullptr);
        WideString text = ReadText(control_);
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool selected = selection.selStart != selection.selEnd &&
                            SInt16(i) >= selection.selStart && SInt16(i) < selection.selEnd;
            if (text[i] == L'.' && !selected) {
                return kControlKeyFilterBlockKey;
            }
        }
        return kControlKeyFilterPassKey;
    }
    case kEditFilterIdentifier: {
        if (std::iswalpha(wint_t(UInt8(c))) || c == '_') {
            return kControlKeyFilterPassKey;
        }
        if (!IsDigit(c)) {
            return kControlKeyFilterBlockKey;
        }
        // A digit may not come first. After "a" the caret is at 1 and "7" passes; at 0, or with a
        // selection starting at 0 that the digit would replace, it is blocked.
        ControlEditTextSelectionRec selection{0, 0};
        if (GetControlData(control_, 0, kControlEditTextSelectionTag, sizeof selection, &selection,
                           nullptr) != noErr) {
            return kControlKeyFilterBlockKey;
        }
        return pass(selection.selStart != 0);
    }
    default:
        return kControlKeyFilterPassKey;
    }
}

ControlKeyFilterResult EditField::KeyFilter(ControlRef control, SInt16*, SInt16* charCode,
                                            EventModifiers* modifiers) {
    auto* self = reinterpret_cast<EditField*>(GetControlReference(control));
    if (!self || !charCode) {
        return kControlKeyFilterPassKey;
    }
    return self->Filter(*charCode, modifiers ? *modifiers : 0);
}

OSStatus EditField::KeyDownHandler(EventHandlerCallRef, EventRef event, void* userData) {
    auto* self = static_cast<EditField*>(userData);
    // Return and Enter are left out because Filter commits for them. The event is reported as not
    // handled even after the commit, so Tab still reaches the handlers after this one.
    if (self && KeyCodeOf(event) == kKeyCodeTab) {
        self->Commit();
    }
    return eventNotHandledErr;
}

// ---- HotKeyField -----------------------------------------------------------------------------

HotKeyField::HotKeyField() : keyFilterProc_(NewControlKeyFilterUPP(&HotKeyField::KeyFilter)) {}

HotKeyField::~HotKeyField() {
    ReleaseFieldHooks(control_, savedPreviousFilter_, previousKeyFilter_, keyDownHandler_);
}

bool HotKeyField::Create(Window* window, OSType signature, const Rect* bounds,
                         const wchar_t* text) {
    if (control_ || !window || !CreateTextField(window, bounds, text, &control_, &status_)) {
        return false;
    }
    OnAttach();
    return FinishCreate(window, signature);
}

bool HotKeyField::OnAttach() {
    SetControlReference(control_, SRefCon(this));
    InstallFilter(control_, keyFilterProc_.get(), &previousKeyFilter_, &savedPreviousFilter_);
    // This handler needs no callback, so each attach installs it anew; the old one goes first so
    // that a key press is not handled twice.
    if (keyDownHandler_) {
        RemoveEventHandler(keyDownHandler_);
        keyDownHandler_ = nullptr;
    }
    if (!keyDownProc_) {
        keyDownProc_.reset(NewEventHandlerUPP(&HotKeyField::KeyDownHandler));
    }
    // The key-down handler also hears of clicks into the field.
    const EventTypeSpec types[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                   {kEventClassControl, kEventControlHit}};
    InstallEventHandler(GetControlEventTarget(control_), keyDownProc_.get(), 2, types, this,
                        &keyDownHandler_);
    armed_ = false;
    return true;
}

bool HotKeyField::SetText(const wchar_t* text, bool redraw) {
    return SetControlText(control_, text, redraw);
}

// The code is stored even when GetKeyName finds no name, and the field is then blank. armed_ is
// left as it was, for the caller to clear.
bool HotKeyField::SetKey(UInt16 keyCode) {
    keyCode_ = keyCode;
    WideString name = GetKeyName(keyCode);
    return SetText(name.c_str(), true);
}

bool HotKeyField::SetSelection(short start, short end) {
    ControlEditTextSelectionRec selection{start, end};
    return SetControlData(control_, 0, kControlEditTextSelectionTag, sizeof selection,
                          &selection) == noErr;
}

bool HotKeyField::SelectAll() {
    char bytes[256];
    Size size = 0;
    if (GetControlData(control_, 0, kControlEditTextTextTag, sizeof bytes, bytes, &size) != noErr) {
        return SetSelection(0, 0);
    }
    // The reported size can exceed the buffer, hence the cap at 256. The text "Return" gives a
    // selection from 0 to 6.
    return SetSelection(0, short(std::min<Size>(size, 256)));
}

// Apart from Escape, keys are blocked even when accepted: the field shows the name set here, and
// the typed character must not be added to it. F5 stores 96 and shows "F5".
ControlKeyFilterResult HotKeyField::KeyFilter(ControlRef control, SInt16* keyCode, SInt16*,
                                              EventModifiers*) {
    auto* self = reinterpret_cast<HotKeyField*>(GetControlReference(control));
    if (!self || !keyCode || *keyCode < 0) {
        return kControlKeyFilterBlockKey; // no key code: nothing to store
    }
    if (*keyCode == kKeyCodeEscape) {
        return kControlKeyFilterPassKey; // the field ignores it: the window's cancel button acts
    }
    // The modifier and lock keys (Super, Shift, Caps Lock, Alt, Control, left and right) go down
    // before the key of a combination pressed as it will be used: none of them can be the hot
    // key, so the field keeps waiting for the key pressed with them.
    if (*keyCode >= kFirstModifierKeyCode && *keyCode <= kLastModifierKeyCode) {
        return kControlKeyFilterBlockKey;
    }
    // A key the field could not name would leave it blank: such a key is refused, and the
    // field keeps the key it had.
    WideString name = GetKeyName(UInt16(*keyCode));
    // Keys outside the name table can translate to control characters, which have nothing to show.
    if (name.empty() || name[0] < 0x20 || name[0] == 0x7F) {
        return kControlKeyFilterBlockKey;
    }
    self->keyCode_ = UInt16(*keyCode);
    self->armed_ = false;
    self->SelectAll();
    self->SetText(name.c_str(), true);
    return kControlKeyFilterBlockKey;
}

OSStatus HotKeyField::KeyDownHandler(EventHandlerCallRef, EventRef event, void* userData) {
    auto* self = static_cast<HotKeyField*>(userData);
    if (!self) {
        return eventNotHandledErr;
    }
    // The control hit is the only control-class event registered in OnAttach, so the class alone
    // tells a click from a key press.
    if (GetEventClass(event) == kEventClassControl) {
        self->armed_ = true; // clicked into: the next key is taken, Return and Enter too
        return eventNotHandledErr;
    }
    UInt32 keyCode = KeyCodeOf(event);
    if (self->armed_ && (keyCode == kKeyCodeReturn || keyCode == kKeyCodeEnter)) {
        self->SetKey(UInt16(keyCode));
        self->armed_ = false;
        return noErr; // taken as the key: it does not also confirm the window
    }
    return eventNotHandledErr;
}

// ---- Key names -------------------------------------------------------------------------------

WideString GetKeyName(UInt16 keyCode) {
    // Searched before the layout, because most of these keys type no visible character. The
    // modifier names serve SetKey, since KeyFilter refuses those keys.
    static const struct {
        UInt16 code;
        const wchar_t* name;
    } kNames[] = {
        {36, L"Return"},    {48, L"Tab"},         {49, L"Space"},        {51, L"Backspace"},
        {55, L"Super"},     {56, L"Shift"},       {57, L"Caps Lock"},    {58, L"Alt"},   
        {59, L"Control"},   {71, L"Clear"},       {76, L"Enter"},        {96, L"F5"},
        {97, L"F6"},        {98, L"F7"},          {99, L"F3"},           {100, L"F8"},
        {101, L"F9"},       {103, L"F11"},        {109, L"F10"},         {111, L"F12"},
        {114, L"Help"},     {115, L"Home"},       {116, L"Page Up"},     {117, L"Delete"},
        {118, L"F4"},       {119, L"End"},        {120, L"F2"},          {121, L"Page Down"},
        {122, L"F1"},       {123, L"Left Arrow"}, {124, L"Right Arrow"}, {125, L"Down Arrow"},
        {126, L"Up Arrow"},
    };
    for (const auto& entry : kNames) {
        if (entry.code == keyCode) {
            return WideString(entry.name);
        }
    }
    UInt32 state = 0;
    // The cached layout is that of the current keyboard, so a letter key's name follows the layout
    // in use.
    auto layout = reinterpret_cast<const void*>(GetScriptManagerVariable(smKCHRCache));
    // The code goes in without modifier bits, so the plain character comes back: code 0 gives "a"
    // on a US layout. The mask keeps the low one of the two characters KeyTranslate can return,
    // and a zero there becomes an empty name, which KeyFilter refuses.
    UInt32 character = KeyTranslate(layout, keyCode, &state) & 0xFF;
    std::string byte(1, char(character));
    return character ? NarrowToWide(byte) : WideString();
}
