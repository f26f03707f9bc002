// The base class of every control wrapper, and the button, box, slider, text, colour and pop-up
// controls. A wrapper either creates its Carbon control in code inside a Window or binds to a nib
// control by its ControlID (signature and the window's dialog number).
#pragma once

#include "foundation/WideString.h"
#include "platform/Owners.h"
#include "platform/hitoolbox/Controls.h"

class Window;

class Control {
public:
    Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    virtual bool IsUnbound();
    virtual bool Create(Window* window, OSType signature, const Rect* bounds, const wchar_t* title);
    virtual bool CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber);
    virtual bool Attach(OSType signature, WindowRef* window, int dialogNumber);
    virtual bool Destroy();
    virtual bool OnAttach();
    virtual bool GetRect(Rect* out);
    virtual bool GetPosition(int* x, int* y);
    virtual bool Move(short x, short y);
    virtual int GetX();
    virtual bool SetX(short x);
    virtual int GetY();
    virtual bool SetY(short y);
    virtual bool GetSize(int* width, int* height);
    virtual bool SetSize(short width, short height);
    virtual int GetWidth();
    virtual bool SetWidth(short width);
    virtual int GetHeight();
    virtual bool SetHeight(short height);
    virtual bool Redraw();
    virtual bool Enable(bool on);
    virtual bool Disable();
    virtual bool Show(bool on);
    virtual bool Hide();
    // Constants of each control class for laying controls out: 16, 8 and 8 (a push button's
    // height is 17). Nothing in the program asks for them.
    virtual int GetDefaultHeight() const { return 16; }
    virtual int GetHorizontalInset() const { return 8; }
    virtual int GetVerticalInset() const { return 8; }

    // Called by a subclass right after it created its Carbon control in code.
    bool FinishCreate(Window* window, OSType signature);

    ControlRef GetControlRef() const { return control_; }
    OSType GetSignature() const { return signature_; }
    OSStatus GetStatus() const { return status_; }
    bool IsOwned() const { return bool(ownedControl_); }

protected:
    OSStatus status_ = noErr;
    OSType signature_ = 0;
    int dialogNumber_ = 0;
    ControlRef control_ = nullptr;
    WindowRef window_ = nullptr;
    // The control when this object made it in code (FinishCreate); a control bound from the nib
    // belongs to its window and is only referred to by control_.
    ControlOwner ownedControl_;
};

class PushButton : public Control {
public:
    ~PushButton() override;
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) override;
    bool OnAttach() override;
    int GetDefaultHeight() const override { return 17; }
    // Shows the icon resource of "main.rsrc" registered under the creator.
    bool SetIcon(short resourceId, OSType creator);

protected:
    IconRef icon_ = nullptr;
    OSType iconCreator_ = 0;
};

class CheckBox : public Control {
public:
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) override;
    void SetChecked(bool on, bool redraw);
    bool IsChecked();
};

class RadioButton : public Control {
public:
    ~RadioButton() override;
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool SetIcon(short resourceId, OSType creator);
    bool SetValue(bool on, bool redraw);
    bool IsSelected();

protected:
    IconRef icon_ = nullptr;
    OSType iconCreator_ = 0;
};

// A button showing a colour swatch; a click runs the colour picker.
class ColorButton : public Control {
public:
    ColorButton();
    ~ColorButton() override;
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool OnAttach() override;
    UInt32 GetColor() const { return color_; }
    // The colour is 0x00BBGGRR: red in the low byte.
    void SetColor(UInt32 color, bool redraw);
    WindowRef GetLinkedWindow() const { return linkedWindow_; }
    void SetLinkedWindow(WindowRef window) { linkedWindow_ = window; }

    // Windows hidden while any colour picker runs (the capture overlay and full-screen window).
    static WindowRef s_hiddenWindow1;
    static WindowRef s_hiddenWindow2;
    // True while a colour picker runs.
    static bool s_pickerOpen;

    static OSStatus HitHandler(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    WindowRef linkedWindow_ = nullptr;
    UInt32 color_ = 0;
    PictureOwner swatch_;
    EventHandlerUPPOwner hitProc_;
    EventHandlerRef hitHandler_ = nullptr;

private:
    void DropSwatch();
};

// A pop-up menu button; items count from 0 here and from 1 in the menu.
class PopupButton : public Control {
public:
    ~PopupButton() override;
    bool Destroy() override;
    bool OnAttach() override;
    int AddItem(const wchar_t* text);
    int AddSeparator();
    int GetCount();
    bool RemoveAll();
    bool SetSelection(int index);
    // The selected item, -1 when none. With wantText, its text goes into the 256-character
    // buffer.
    int GetSelection(wchar_t* text, bool wantText);

    static OSStatus PassHandler(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    EventHandlerUPPOwner hitProc_;
    EventHandlerRef hitHandler_ = nullptr;

private:
    MenuRef GetMenu();
};

class Slider : public Control {
public:
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    void SetValue(int value, bool redraw);
    int GetValue();
    void SetRange(int minimum, int maximum, bool redraw);
};

class StaticText : public Control {
public:
    bool IsUnbound() override;
    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) override;
    bool SetText(const wchar_t* text, bool redraw);
    bool Clear(bool redraw);
};

// Releases and unregisters a button's icon; the reference is cleared.
void ReleaseButtonIcon(IconRef* icon, OSType creator);

// The text setter shared by the edit field, the hot-key field and the static text: the text as a
// CFString, else as 8-bit MacRoman text.
bool SetControlText(ControlRef control, const wchar_t* text, bool redraw);
