/*
 * Creates, binds and drives Carbon controls on behalf of dialog windows. A control arrives by one
 * of two paths: a Create override runs CreateInWindow, which makes the control and ends in
 * FinishCreate, while Attach looks up an existing one by its ControlID and ends in OnAttach. Both
 * fill control_, which the size, value and text calls pass straight to Carbon, so one of them must
 * have succeeded first. Only the creating path also fills ownedControl_, and that decides what
 * Destroy releases. Colour and pop-up buttons add an event handler, whose removal has to come
 * before that of its UPP.
 */
#include "ui/Control.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"
#include "foundation/WideTextBuffer.h"
#include "platform/hitoolbox/ColorPicker.h"
#include "ui/Window.h"

#include <cstring>

// ---- Control ---------------------------------------------------------------------------------

Control::Control() = default;

// Subclass destructors run first, so control_ is still usable in them when this object owns the
// control. The ownedControl_ member then goes with the base part; a nib control is left to its
// window.
Control::~Control() = default;

bool Control::IsUnbound() {
    return control_ == nullptr;
}

// The base class has nothing to make, so this only reports whether the wrapper is still free. A
// class without its own Create, such as PopupButton, gets its control through Attach.
bool Control::Create(Window*, OSType, const Rect*, const wchar_t*) {
    return control_ == nullptr;
}

bool Control::CreateById(Window*, OSType, const Rect*, int) {
    return control_ == nullptr;
}

// Binds to a control that already exists in the window. On a failed lookup no field changes, so an
// earlier binding survives. Ownership is not taken: ownedControl_ stays as it was.
bool Control::Attach(OSType signature, WindowRef* window, int dialogNumber) {
    if (!window) {
        return false;
    }
    ControlID id{signature, dialogNumber};
    ControlRef found = nullptr;
    if (GetControlByID(*window, &id, &found) != noErr || !found) {
        return false;
    }
    // The fields are set before OnAttach because overrides install handlers on control_ and may
    // draw through window_.
    control_ = found;
    window_ = *window;
    dialogNumber_ = dialogNumber;
    signature_ = signature;
    return OnAttach();
}

// Releases only a control made in code. For a nib control this changes nothing: control_ stays set
// and the wrapper remains bound. After an owned control is released, control_ is null and Create
// can be used again.
bool Control::Destroy() {
    if (ownedControl_) {
        ownedControl_.reset();
        control_ = nullptr;
    }
    return true;
}

bool Control::OnAttach() {
    return true;
}

bool Control::GetRect(Rect* out) {
    GetControlBounds(control_, out);
    return true;
}

// Either pointer may be null when the caller wants just one coordinate; GetX and GetY rely on
// that. The values are the left and top edges of the control's bounds.
bool Control::GetPosition(int* x, int* y) {
    Rect bounds;
    GetRect(&bounds);
    if (x) {
        *x = bounds.left;
    }
    if (y) {
        *y = bounds.top;
    }
    return true;
}

bool Control::Move(short x, short y) {
    MoveControl(control_, x, y);
    return true;
}

int Control::GetX() {
    int x = 0;
    GetPosition(&x, nullptr);
    return x;
}

// Carbon moves a control by both coordinates at once, so the current top is read first and passed
// back unchanged. SetY does the same with the left edge.
bool Control::SetX(short x) {
    int left = 0, top = 0;
    GetPosition(&left, &top);
    return Move(x, short(top));
}

int Control::GetY() {
    int y = 0;
    GetPosition(nullptr, &y);
    return y;
}

bool Control::SetY(short y) {
    int left = 0, top = 0;
    GetPosition(&left, &top);
    return Move(short(left), y);
}

// Width and height are differences of the bounds' edges: left 20 and right 100 give a width of 80.
// Either pointer may be null.
bool Control::GetSize(int* width, int* height) {
    Rect bounds;
    GetControlBounds(control_, &bounds);
    if (width) {
        *width = bounds.right - bounds.left;
    }
    if (height) {
        *height = bounds.bottom - bounds.top;
    }
    return true;
}

bool Control::SetSize(short width, short height) {
    SizeControl(control_, width, height);
    return true;
}

int Control::GetWidth() {
    Rect bounds;
    GetControlBounds(control_, &bounds);
    return bounds.right - bounds.left;
}

// SizeControl takes both dimensions, so the present height is read and handed back. SetHeight
// mirrors this with the width.
bool Control::SetWidth(short width) {
    int w = 0, h = 0;
    GetSize(&w, &h);
    return SetSize(width, short(h));
}

int Control::GetHeight() {
    Rect bounds;
    GetControlBounds(control_, &bounds);
    return bounds.bottom - bounds.top;
}

bool Control::SetHeight(short height) {
    int w = 0, h = 0;
    GetSize(&w, &h);
    return SetSize(short(w), height);
}

bool Control::Redraw() {
    Draw1Control(control_);
    return true;
}

// Success is judged by the status Carbon returns; it is not stored in status_.
bool Control::Enable(bool on) {
    return (on ? ActivateControl(control_) : DeactivateControl(control_)) == noErr;
}

bool Control::Disable() {
    return DeactivateControl(control_) == noErr;
}

bool Control::Show(bool on) {
    if (on) {
        ShowControl(control_);
    } else {
        HideControl(control_);
    }
    return true;
}

bool Control::Hide() {
    HideControl(control_);
    return true;
}

// The last step for a control made in code. It ties the Carbon control to this object, gives it
// the identity that Attach would search for (signature and dialog number), sets the small system
// font, draws it and takes ownership. It fails without changing anything when there is no control
// or no window.
bool Control::FinishCreate(Window* window, OSType signature) {
    if (!control_ || !window) {
        return false;
    }
    // The reference constant leads from the Carbon control back to this wrapper, so the wrapper
    // must not move in memory; copying is deleted in the class.
    SetControlReference(control_, SRefCon(this));
    SetControlCommandID(control_, signature);
    ControlID id{signature, window->GetDialogNumber()};
    SetControlID(control_, &id);
    window_ = window->GetWindowRef();
    signature_ = signature;
    ControlFontStyleRec style{};
    style.flags = kControlUseFontMask;
    style.font = kControlFontSmallSystemFont;
    SetControlFontStyle(control_, &style);
    Draw1Control(control_);
    // Skipped when the owner already holds this very control, so that a second call does not reset
    // the owner with its own handle.
    if (ownedControl_.get() != control_) {
        ownedControl_.reset(control_);
    }
    return true;
}

// Tries Unicode first and falls back to 8-bit text when no CFString could be made or the control
// refuses that tag. A null text counts as empty on the first path. False means that both attempts
// failed, and then nothing is redrawn.
bool SetControlText(ControlRef control, const wchar_t* text, bool redraw) {
    CFStringHolder string(text ? text : L"");
    CFStringRef ref = string.Get();
    // The CFString tag takes the reference itself as its data, hence the address of ref and the
    // size of a pointer. The fallback below passes the characters and their byte count instead.
    if (!ref ||
        SetControlData(control, 0, kControlEditTextCFStringTag, sizeof ref, &ref) != noErr) {
        std::string narrow = WideToNarrow(WideString(text));
        if (SetControlData(control, 0, kControlEditTextTextTag, Size(narrow.size()),
                           narrow.data()) != noErr) {
            return false;
        }
    }
    if (redraw) {
        Draw1Control(control);
    }
    return true;
}

namespace {

// The common pattern of creating a control in code: refuse when bound, create, (attach,) finish.
template <typename Make>
bool CreateInWindow(Control& self, ControlRef& control, OSStatus& status, Window* window,
                    OSType signature, bool recordStatus, bool attachFirst, Make make) {
    // A wrapper holds one control at a time, so a second Create is refused until Destroy has
    // cleared control_. Such a refusal leaves status untouched; only a failed make call can record
    // a code there.
    if (control || !window || !window->GetWindowRef()) {
        return false;
    }
    // The control argument is the wrapper's own control_ member, so the maker writes directly into
    // it.
    OSStatus result = make(window->GetWindowRef(), &control);
    if (result != noErr) {
        if (recordStatus) {
            status = result;
        }
        // Cleared so that the wrapper counts as unbound after a failure and creation can be tried
        // again.
        control = nullptr;
        return false;
    }
    // Here OnAttach runs before FinishCreate, so control_ is set but window_ is not yet filled in
    // for a new wrapper. ColorButton's SetColor tests window_ for that reason, and the drawing is
    // left to FinishCreate.
    if (attachFirst) {
        self.OnAttach();
    }
    return self.FinishCreate(window, signature);
}

} // namespace

// ---- PushButton ------------------------------------------------------------------------------

bool PushButton::Create(Window* window, OSType signature, const Rect* bounds,
                        const wchar_t* title) {
    CFStringHolder text(title ? title : L"");
    return CreateInWindow(*this, control_, status_, window, signature, true, false,
                          [&](WindowRef w, ControlRef* out) {
                              return CreatePushButtonControl(w, bounds, text.Get(), out);
                          });
}

// The buffer with the title lives until Create returns, which covers the whole use of the pointer
// taken from it.
bool PushButton::CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) {
    WideTextBuffer title(titleNumber);
    return Create(window, signature, bounds, title.Get());
}

bool PushButton::OnAttach() {
    return true;
}

// The icon a button shows is released with the button (see ControlIcons.cpp).
PushButton::~PushButton() {
    ReleaseButtonIcon(&icon_, iconCreator_);
}

// ---- CheckBox --------------------------------------------------------------------------------

bool CheckBox::Create(Window* window, OSType signature, const Rect* bounds, const wchar_t* title) {
    CFStringHolder text(title ? title : L"");
    return CreateInWindow(*this, control_, status_, window, signature, true, false,
                          [&](WindowRef w, ControlRef* out) {
                              // The control starts at 0 and toggles itself on a click (the true
                              // argument), so callers need only read it with IsChecked.
                              return CreateCheckBoxControl(w, bounds, text.Get(), 0, true, out);
                          });
}

bool CheckBox::CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) {
    WideTextBuffer title(titleNumber);
    return Create(window, signature, bounds, title.Get());
}

void CheckBox::SetChecked(bool on, bool redraw) {
    SetControl32BitValue(control_, on ? 1 : 0);
    if (redraw) {
        Draw1Control(control_);
    }
}

// Any value other than 0 counts as checked, which includes Carbon's mixed state, 2.
bool CheckBox::IsChecked() {
    return GetControl32BitValue(control_) != 0;
}

// ---- RadioButton -----------------------------------------------------------------------------

bool RadioButton::Create(Window* window, OSType signature, const Rect* bounds,
                         const wchar_t* title) {
    CFStringHolder text(title ? title : L"");
    return CreateInWindow(*this, control_, status_, window, signature, true, false,
                          [&](WindowRef w, ControlRef* out) {
                              // Unlike the check box, this one does not toggle by itself (the
                              // false argument): a click leaves the value alone until code calls
                              // SetValue.
                              return CreateRadioButtonControl(w, bounds, text.Get(), 0, false, out);
                          });
}

// The icon is released before the base class lets go of an owned control.
RadioButton::~RadioButton() {
    ReleaseButtonIcon(&icon_, iconCreator_);
}

bool RadioButton::SetValue(bool on, bool redraw) {
    SetControl32BitValue(control_, on ? 1 : 0);
    if (redraw) {
        Draw1Control(control_);
    }
    return true;
}

bool RadioButton::IsSelected() {
    return GetControl32BitValue(control_) != 0;
}

// ---- ColorButton -----------------------------------------------------------------------------

WindowRef ColorButton::s_hiddenWindow1 = nullptr;
WindowRef ColorButton::s_hiddenWindow2 = nullptr;
bool ColorButton::s_pickerOpen = false;

ColorButton::ColorButton() = default;

// The order matters: the handler is removed while its UPP still exists, and the swatch is detached
// while control_ is still valid, since the base class releases an owned control only afterwards.
ColorButton::~ColorButton() {
    if (hitHandler_) {
        RemoveEventHandler(hitHandler_);
    }
    hitProc_.reset();
    DropSwatch();
}

// The button is switched to text-only content before the picture is released, so that it never
// holds a handle to a freed picture. Without a swatch nothing is done.
void ColorButton::DropSwatch() {
    if (swatch_) {
        ControlButtonContentInfo content{kControlContentTextOnly, {nullptr}};
        SetControlData(control_, 0, kControlBevelButtonContentTag, sizeof content, &content);
        swatch_.reset();
    }
}

bool ColorButton::Create(Window* window, OSType signature, const Rect* bounds,
                         const wchar_t* title) {
    CFStringHolder text(title ? title : L"");
    ControlButtonContentInfo content{kControlContentTextOnly, {nullptr}};
    return CreateInWindow(
        *this, control_, status_, window, signature, true, true, [&](WindowRef w, ControlRef* out) {
            return CreateBevelButtonControl(w, bounds, text.Get(), kControlBevelButtonSmallBevel,
                                            kControlBehaviorPushbutton, &content, 0, 0, 0, out);
        });
}

// Runs on both paths, from Attach and from CreateInWindow. The UPP is made once and reused; this
// object travels as the handler's user data, which is why the destructor has to remove the
// handler.
bool ColorButton::OnAttach() {
    if (!hitProc_) {
        hitProc_.reset(NewEventHandlerUPP(&ColorButton::HitHandler));
    }
    EventTypeSpec type{kEventClassControl, kEventControlHit};
    if (InstallEventHandler(GetControlEventTarget(control_), hitProc_.get(), 1, &type, this,
                            &hitHandler_) != noErr) {
        return false;
    }
    // Builds the first swatch from the stored colour, which is 0 (black) unless SetColor was
    // called before.
    SetColor(color_, true);
    return true;
}

// Stores the colour, then records a picture of one filled rectangle the size of the button and
// makes it the button's content. If the button has no area or no offscreen world can be made, the
// colour is still kept and the button stays text-only.
void ColorButton::SetColor(UInt32 color, bool redraw) {
    color_ = color;
    DropSwatch();
    int width = GetWidth();
    int height = GetHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    Rect frame{0, 0, short(height), short(width)};
    GWorldOwner world;
    if (NewGWorld(world.out(), 32, &frame, nullptr, nullptr, 0) != noErr || !world) {
        return;
    }
    // The current port and device are saved because drawing is redirected to the offscreen world;
    // they must be restored before that world is released, or the current port would be a dead
    // one.
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world.get(), nullptr);
    OpenCPicParams params{};
    params.srcRect = frame;
    // Resolutions are 16.16 fixed-point numbers, so 72 dots per inch is 72 shifted left by 16.
    // OpenCPicture expects the version to be -2.
    params.hRes = 72 << 16;
    params.vRes = 72 << 16;
    params.version = -2;
    PicHandle picture = OpenCPicture(&params);
    ClipRect(&frame);
    // Multiplying by 257 spreads 8 bits over QuickDraw's 16: 255 becomes 65535 and 128 becomes
    // 32896. With color 0x000080FF, red is 65535, green 32896 and blue 0.
    RGBColor background{UInt16((color & 0xFF) * 257), UInt16(((color >> 8) & 0xFF) * 257),
                        UInt16(((color >> 16) & 0xFF) * 257)};
    RGBBackColor(&background);
    EraseRect(&frame);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    // The picture holds recorded drawing commands, not the world's pixels, so the world can go as
    // soon as the recording is closed.
    world.reset();
    swatch_.reset(picture);
    if (swatch_) {
        ControlButtonContentInfo content{kControlContentPictHandle, {nullptr}};
        content.u.picture = swatch_.get();
        SetControlData(control_, 6, kControlBevelButtonContentTag, sizeof content, &content);
    }
    if (redraw && window_ && IsWindowVisible(window_)) {
        Draw1Control(control_);
    }
}

// Handles a click by running the modal colour picker with the listed windows out of its way. They
// are shown again whether the user picks or cancels, the button's own window last; cancelling
// leaves the colour as it was.
OSStatus ColorButton::HitHandler(EventHandlerCallRef call, EventRef event, void* userData) {
    auto* self = static_cast<ColorButton*>(userData);
    if (!self) {
        return eventNotHandledErr;
    }
    // Set before any window is hidden and cleared after all are shown, so code that runs in
    // between can tell that the picker is the cause.
    s_pickerOpen = true;
    WindowRef hidden[] = {s_hiddenWindow2, s_hiddenWindow1, self->linkedWindow_, self->window_};
    for (WindowRef window : hidden) {
        if (window) {
            HideWindow(window);
        }
    }
    RGBColor start{UInt16((self->color_ & 0xFF) * 257), UInt16(((self->color_ >> 8) & 0xFF) * 257),
                   UInt16(((self->color_ >> 16) & 0xFF) * 257)};
    RGBColor chosen = start;
    // A Pascal string: octal 016 is 14, the length of the text, and has to change with it.
    static const unsigned char kPrompt[] = "\016Choose a color";
    Point where{-1, -1};
    if (::GetColor(where, kPrompt, &start, &chosen)) {
        // Division by 257 reverses the widening exactly for values that came from 8 bits (32896
        // gives 128) and rounds others down: 40000 gives 155.
        UInt32 color = UInt32(chosen.red / 257) | (UInt32(chosen.green / 257) << 8) |
                       (UInt32(chosen.blue / 257) << 16);
        self->SetColor(color, true);
    }
    WindowRef shown[] = {s_hiddenWindow2, self->linkedWindow_, s_hiddenWindow1, self->window_};
    for (WindowRef window : shown) {
        if (window) {
            ShowWindow(window);
        }
    }
    s_pickerOpen = false;
    // The click is passed on, so handlers installed earlier still see it, by then with the new
    // colour in place.
    return CallNextEventHandler(call, event);
}

// ---- PopupButton -----------------------------------------------------------------------------

PopupButton::~PopupButton() {
    Destroy();
}

// The handler goes before its UPP and before the control. Its reference is cleared, so the
// destructor can call this again after an explicit Destroy.
bool PopupButton::Destroy() {
    if (hitHandler_) {
        RemoveEventHandler(hitHandler_);
        hitHandler_ = nullptr;
    }
    hitProc_.reset();
    return Control::Destroy();
}

OSStatus PopupButton::PassHandler(EventHandlerCallRef call, EventRef event, void*) {
    return CallNextEventHandler(call, event);
}

bool PopupButton::OnAttach() {
    if (!hitProc_) {
        hitProc_.reset(NewEventHandlerUPP(&PopupButton::PassHandler));
    }
    EventTypeSpec type{kEventClassControl, kEventControlHit};
    return InstallEventHandler(GetControlEventTarget(control_), hitProc_.get(), 1, &type, this,
                               &hitHandler_) == noErr;
}

// Asks the control for its menu. On failure the code is kept in status_ and null is returned,
// which the callers turn into their own failure value.
MenuRef PopupButton::GetMenu() {
    MenuRef menu = nullptr;
    OSStatus result =
        GetControlData(control_, 0, kControlPopupButtonMenuHandleTag, sizeof menu, &menu, nullptr);
    if (result != noErr) {
        status_ = result;
        return nullptr;
    }
    return menu;
}

// Returns the new item count, or -1 on failure. That count is the item's number in the menu, one
// more than the index SetSelection takes: the first item added returns 1 and has index 0.
int PopupButton::AddItem(const wchar_t* text) {
    MenuRef menu = GetMenu();
    if (!menu) {
        return -1;
    }
    CFStringHolder title(text ? text : L"");
    if (AppendMenuItemTextWithCFString(menu, title.Get(), 0, 0, nullptr) != noErr) {
        return -1;
    }
    int count = CountMenuItems(menu);
    // The control's value is a menu item number, so its range has to follow the menu: 1 to the
    // number of items.
    SetControl32BitMinimum(control_, 1);
    SetControl32BitMaximum(control_, count);
    return count;
}

// A separator is a menu item like the others: it raises the count and takes up an index, so items
// added after it are shifted by one.
int PopupButton::AddSeparator() {
    MenuRef menu = GetMenu();
    if (!menu) {
        return -1;
    }
    CFStringHolder title(L"");
    if (AppendMenuItemTextWithCFString(menu, title.Get(), kMenuItemAttrSeparator, 0, nullptr) !=
        noErr) {
        return -1;
    }
    int count = CountMenuItems(menu);
    SetControl32BitMinimum(control_, 1);
    SetControl32BitMaximum(control_, count);
    return count;
}

int PopupButton::GetCount() {
    MenuRef menu = GetMenu();
    return menu ? CountMenuItems(menu) : 0;
}

bool PopupButton::RemoveAll() {
    MenuRef menu = GetMenu();
    if (!menu) {
        return false;
    }
    // Item 1 is deleted each time because the remaining items move up; the counter only sets the
    // number of rounds.
    for (int count = CountMenuItems(menu); count > 0; --count) {
        DeleteMenuItem(menu, 1);
    }
    SetControl32BitMinimum(control_, 0);
    SetControl32BitMaximum(control_, 0);
    return true;
}

// Out-of-range indexes are clamped, then raised by one for the menu. With three items, 7 becomes
// index 2 and value 3, while -4 becomes index 0 and value 1. For an empty menu, index 0 becomes -1
// and so value 0, which GetSelection reports as none.
bool PopupButton::SetSelection(int index) {
    int count = GetCount();
    if (index < 0) {
        index = 0;
    } else if (index >= count) {
        index = count - 1;
    }
    SetControl32BitValue(control_, index + 1);
    return true;
}

// The index is returned even when the text cannot be fetched; the buffer is then left as it was.
int PopupButton::GetSelection(wchar_t* text, bool wantText) {
    int selected = GetControl32BitValue(control_) - 1;
    if (selected < 0) {
        return -1;
    }
    if (wantText && text) {
        if (MenuRef menu = GetMenu()) {
            // The item's text as it stands (a Pascal string would lose what MacRoman lacks),
            // cut to 255 characters.
            CFStringRef item = nullptr;
            if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(selected + 1), &item) == noErr) {
                WideString wide = CFStringHolder(item).ToWide();
                // wcsncpy adds no terminator when the text fills the limit, so the last place is
                // set by hand. It also pads short texts with zeros, so all 256 characters of the
                // buffer are written whatever the length.
                std::wcsncpy(text, wide.c_str(), 255);
                text[255] = 0;
            }
        }
    }
    return selected;
}

// ---- Slider ----------------------------------------------------------------------------------

bool Slider::Create(Window* window, OSType signature, const Rect* bounds, const wchar_t*) {
    return CreateInWindow(*this, control_, status_, window, signature, false, true,
                          [&](WindowRef w, ControlRef* out) {
                              return CreateSliderControl(w, bounds, 0, 0, 100,
                                                         kControlSliderPointsDownOrRight, 5, false,
                                                         nullptr, out);
                          });
}

void Slider::SetValue(int value, bool redraw) {
    SetControl32BitValue(control_, value);
    if (redraw) {
        Draw1Control(control_);
    }
}

int Slider::GetValue() {
    return GetControl32BitValue(control_);
}

void Slider::SetRange(int minimum, int maximum, bool redraw) {
    SetControl32BitMinimum(control_, minimum);
    SetControl32BitMaximum(control_, maximum);
    if (redraw) {
        Draw1Control(control_);
    }
}

// ---- StaticText ------------------------------------------------------------------------------

bool StaticText::IsUnbound() {
    return true;
}

bool StaticText::Create(Window* window, OSType signature, const Rect* bounds,
                        const wchar_t* title) {
    CFStringHolder text(title ? title : L"");
    ControlFontStyleRec style{};
    style.flags = kControlUseSizeMask;
    style.size = 10;
    return CreateInWindow(*this, control_, status_, window, signature, false, false,
                          [&](WindowRef w, ControlRef* out) {
                              return CreateStaticTextControl(w, bounds, text.Get(), &style, out);
                          });
}

bool StaticText::CreateById(Window* window, OSType signature, const Rect* bounds, int titleNumber) {
    CFStringHolder text;
    // A title that cannot be loaded does not prevent creation: the control is made empty and can
    // be filled through SetText.
    if (!text.LoadLocalized(titleNumber)) {
        return Create(window, signature, bounds, L"");
    }
    WideString title = text.ToWide();
    return Create(window, signature, bounds, title.c_str());
}

bool StaticText::SetText(const wchar_t* text, bool redraw) {
    return SetControlText(control_, text, redraw);
}

bool StaticText::Clear(bool redraw) {
    return SetControlText(control_, L"", redraw);
}
