/*
 * Wraps a Carbon window: makes it in code or from a nib, routes its events to the On handlers and
 * can run it as a modal dialog. InstallHandler registers Dispatch with the object as user data,
 * and DispatchEvent turns events into handler calls whose answers decide whether the toolkit goes
 * on with them. Modal runs share result_, which starts at -1 and is set by EndDialog, and modal_,
 * which tells OnClose that a loop has to be quit. Closing, ending and destruction all lead to
 * Destroy, which therefore accepts repeated calls.
 */
#include "ui/Window.h"

#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"
#include "foundation/WideTextBuffer.h"
#include "platform/hitoolbox/FontPanel.h"
#include "ui/Control.h"

namespace {

constexpr UInt32 kCommandShowHideFontPanel = 'shfp';
constexpr UInt32 kControlKeyMask = 0x1000;

// The 16 event types of every window but a sheet.
constexpr EventTypeSpec kWindowEventTypes[] = {
    {kEventClassControl, kEventControlHit},
    {kEventClassCommand, kEventCommandProcess},
    {kEventClassTextInput, 1},
    {kEventClassWindow, kEventWindowInit},
    {kEventClassWindow, kEventWindowClose},
    {kEventClassWindow, kEventWindowDrawContent},
    {kEventClassWindow, kEventWindowBoundsChanged},
    {kEventClassWindow, kEventWindowBoundsChanging},
    {kEventClassWindow, kEventWindowActivated},
    {kEventClassKeyboard, kEventRawKeyUp},
    {kEventClassKeyboard, kEventRawKeyDown},
    {kEventClassMouse, kEventMouseDown},
    {kEventClassMouse, kEventMouseUp},
    {kEventClassMouse, kEventMouseMoved},
    {kEventClassFont, 1},
    {kEventClassFont, 2},
};

// When the panel has just become visible, a temporary style is sent to it as the current
// selection, with the window's target to receive the panel's events. Only the status of showing or
// hiding is returned; a failure to make the style is passed over.
OSStatus ToggleFontPanel(WindowRef window) {
    OSStatus status = FPShowHideFontPanel();
    if (status == noErr && FPIsFontPanelVisible()) {
        ATSUStyle style = nullptr;
        if (ATSUCreateStyle(&style) == noErr) {
            ATSUFontID font = 0;
            // Fixed keeps 16 bits of fraction, so 12 << 16 stands for 12.0.
            Fixed size = 12 << 16;
            ATSUAttributeTag tags[] = {kATSUFontTag, kATSUSizeTag};
            ByteCount sizes[] = {sizeof font, sizeof size};
            ATSUAttributeValuePtr values[] = {&font, &size};
            ATSUSetAttributes(style, 2, tags, sizes, values);
            SetFontInfoForSelection(kFontSelectionATSUIType, 1, &style,
                                    GetWindowEventTarget(window));
            ATSUDisposeStyle(style);
        }
    }
    return status;
}

} // namespace

Window::Window() = default;

Window::~Window() {
    Destroy();
}

// ---- Default handlers ------------------------------------------------------------------------

bool Window::PreTranslateEvent(EventRef*) {
    // False sends the event on to the routing in DispatchEvent; true would end it there as
    // handled.
    return false;
}
bool Window::OnInitDialog() {
    return false;
}

// The modal loop has to be quit before Destroy, because that call needs the window. The result is
// left alone, so a dialog closed by its close box returns the -1 it started with. Answering true
// keeps the toolkit from acting on the close event as well.
bool Window::OnClose() {
    if (window_) {
        HideWindow(window_.get());
        if (modal_) {
            QuitAppModalLoopForWindow(window_.get());
        }
    }
    Destroy();
    return true;
}

bool Window::OnPaint() {
    return false;
}
bool Window::OnCommand(UInt32, EventRef*) {
    return false;
}
bool Window::OnSize(int, int) {
    return false;
}
bool Window::OnSizing(Rect*) {
    return false;
}
bool Window::OnMove(int, int) {
    return false;
}
bool Window::OnLButtonDown(int, int, UInt32) {
    return false;
}
bool Window::OnLButtonUp(int, int, UInt32) {
    return false;
}
bool Window::OnRButtonDown(int, int, UInt32) {
    return false;
}
bool Window::OnRButtonUp(int, int, UInt32) {
    return false;
}
bool Window::OnMouseMove(int, int, UInt32) {
    return false;
}
void Window::OnDropFile(const WideString&, Point*) {}

// Collects the files of a drop and reports them one by one through OnDropFile. Items that cannot
// be read or carry no HFS file are skipped without ending the drop, and the result is noErr even
// when no file was found.
OSStatus Window::OnDragReceive(DragRef drag) {
    Point point{0, 0};
    GetDragMouse(drag, &point, nullptr);
    DragAttributes attributes = 0;
    GetDragAttributes(drag, &attributes);
    SInt16 modifiers = 0;
    GetDragModifiers(drag, &modifiers, nullptr, nullptr);
    UInt16 count = 0;
    CountDragItems(drag, &count);
    PathList paths;
    for (UInt16 index = 1; index <= count; ++index) {
        DragItemRef item = 0;
        UInt16 flavours = 0;
        if (GetDragItemReferenceNumber(drag, index, &item) != noErr ||
            CountDragItemFlavors(drag, item, &flavours) != noErr) {
            continue;
        }
        HFSFlavor flavour{};
        Size size = sizeof flavour;
        FSRef ref;
        // The size comes back as the amount delivered; anything other than a whole HFSFlavor is
        // passed over before its file spec is used.
        if (GetFlavorData(drag, item, kDragFlavorTypeHFS, &flavour, &size, 0) != noErr ||
            size != Size(sizeof flavour) || FSpMakeFSRef(&flavour.fileSpec, &ref) != noErr) {
            continue;
        }
        WideString path;
        FSRefToPath(path, ref);
        if (!path.empty()) {
            paths.Add(path);
        }
    }
    paths.SortByFileName();
    // Only the first path after sorting gets the mouse position; the rest get 32767 in both
    // coordinates. The points are locals, so a handler must copy what it wants to keep.
    Point others{32767, 32767};
    for (std::size_t i = 0; i < paths.GetCount(); ++i) {
        OnDropFile(paths.Get(i), i == 0 ? &point : &others);
    }
    return noErr;
}

// The toolkit hands back the refCon given in AcceptFileDrops, which is the Window; without one the
// drop is refused with paramErr.
OSErr Window::ReceiveDrag(WindowRef, void* refCon, DragRef drag) {
    return refCon ? OSErr(static_cast<Window*>(refCon)->OnDragReceive(drag)) : OSErr(paramErr);
}

// Needs an existing window. The procedure pointer is made once and kept until Destroy, which
// removes the receive handler with that same pointer.
bool Window::AcceptFileDrops() {
    if (!window_) {
        return false;
    }
    if (!dragReceiveProc_) {
        dragReceiveProc_.reset(NewDragReceiveHandlerUPP(&Window::ReceiveDrag));
    }
    return InstallReceiveHandler(dragReceiveProc_.get(), window_.get(), this) == noErr;
}
bool Window::OnKeyDown(EventRef*) {
    return false;
}
bool Window::OnKeyUp(EventRef*) {
    return false;
}
bool Window::OnEvent(UInt32, UInt32, EventRef*) {
    return false;
}
ControlRef Window::FocusedControl() const {
    ControlRef focus = nullptr;
    if (!window_ || GetKeyboardFocus(window_.get(), &focus) != noErr) {
        return nullptr;
    }
    return focus;
}

bool Window::OnControlSwitch(ControlRef, ControlRef) {
    return false;
}

// A sheet listens to control hits alone, while other windows get the whole table. The caller's
// array must have room for 16 entries, as the one in InstallHandler does.
int Window::GetEventTypes(EventTypeSpec* out) {
    WindowClass windowClass = 0;
    if (window_ && GetWindowClass(window_.get(), &windowClass) == noErr &&
        windowClass == kSheetWindowClass) {
        out[0] = EventTypeSpec{kEventClassControl, kEventControlHit};
        return 1;
    }
    int count = int(sizeof kWindowEventTypes / sizeof kWindowEventTypes[0]);
    for (int i = 0; i < count; ++i) {
        out[i] = kWindowEventTypes[i];
    }
    return count;
}

// ---- Creating, running, ending ---------------------------------------------------------------

bool Window::InstallHandler() {
    // The object itself goes along as user data, so it must stay at its address while the handler
    // is installed.
    handlerProc_.reset(NewEventHandlerUPP(&Window::Dispatch));
    EventTypeSpec types[16];
    int count = GetEventTypes(types);
    return InstallEventHandler(GetWindowEventTarget(window_.get()), handlerProc_.get(),
                               ItemCount(count), types, this, &handler_) == noErr;
}

// Stores the pointer, not a copy of the object, so that code holding only the WindowRef can find
// its Window.
void Window::WriteObjectProperty() {
    Window* self = this;
    SetWindowProperty(window_.get(), kWindowObjectCreator, kWindowObjectTag, sizeof self, &self);
}

// Of the class flags, the first in the order movable modal, sheet, floating, utility decides;
// without one it is a document window. When only the handler could not be installed, the result is
// false but the window stays in window_ until Destroy.
bool Window::Create(int left, int top, int width, int height, UInt32 flags, WindowRef parent) {
    createFlags_ = flags;
    parent_ = parent;
    WindowClass windowClass = kDocumentWindowClass;
    if (flags & kWindowFlagMovableModal) {
        windowClass = kMovableModalWindowClass;
    } else if (flags & kWindowFlagSheet) {
        windowClass = kSheetWindowClass;
    } else if (flags & kWindowFlagFloating) {
        windowClass = kFloatingWindowClass;
    } else if (flags & kWindowFlagUtility) {
        windowClass = kUtilityWindowClass;
    }
    WindowAttributes attributes = kWindowStandardHandlerAttribute;
    if (flags & kWindowFlagCloseBox) {
        attributes |= kWindowCloseBoxAttribute;
    }
    if (flags & kWindowFlagResizable) {
        attributes |= kWindowResizableAttribute;
    }
    // Create(10, 20, 300, 200) gives top 20, left 10, bottom 220, right 310.
    Rect bounds{short(top), short(left), short(top + height), short(left + width)};
    if (CreateNewWindow(windowClass, attributes, &bounds, window_.out()) != noErr) {
        return false;
    }
    if (windowClass == kSheetWindowClass) {
        SetThemeWindowBackground(window_.get(), kThemeBrushSheetBackgroundOpaque, true);
    }
    if (!InstallHandler()) {
        return false;
    }
    OnInitDialog();
    if (flags & kWindowFlagShow) {
        ShowWindow(window_.get());
    }
    return true;
}

// Passes on the answer of OnInitDialog, so false does not prove that no window exists: the default
// handler answers false, and the window stays.
bool Window::CreateFromNib(NibHandle* nib, const wchar_t* name, WindowRef parent,
                           int dialogNumber) {
    dialogNumber_ = dialogNumber;
    parent_ = parent;
    if (!nib || !nib->nib || !name) {
        return false;
    }
    CFStringHolder windowName(name);
    if (CreateWindowFromNib(nib->nib, windowName.Get(), window_.out()) != noErr) {
        return false;
    }
    if (!InstallHandler()) {
        return false;
    }
    WriteObjectProperty();
    return OnInitDialog();
}

// Creates a nib window, runs it modally and destroys it, all in one call. The return value is the
// code given to EndDialog, or -1 when creation failed or the window was closed without a code.
int Window::DoModal(NibHandle* nib, const wchar_t* name, WindowRef parent, int dialogNumber) {
    dialogNumber_ = dialogNumber;
    result_ = -1;
    parent_ = parent;
    if (!nib || !nib->nib || !name) {
        return -1;
    }
    CFStringHolder windowName(name);
    if (CreateWindowFromNib(nib->nib, windowName.Get(), window_.out()) != noErr) {
        return -1;
    }
    if (!InstallHandler()) {
        return -1;
    }
    WriteObjectProperty();
    OnInitDialog();
    // OnInitDialog may already have closed the window, and then there is no loop to run.
    if (window_) {
        RepositionWindow(window_.get(), parent_,
                         parent_ ? kWindowCenterOnParentWindow : kWindowCenterOnMainScreen);
        SelectWindow(window_.get());
        // Set around the loop so that OnClose knows it has to quit it.
        modal_ = true;
        RunAppModalLoopForWindow(window_.get());
        modal_ = false;
    }
    if (window_ && IsValidWindowPtr(window_.get())) {
        HideWindow(window_.get());
    }
    Destroy();
    return result_;
}

// Runs a window made beforehand by Create or CreateFromNib; afterwards it is gone and has to be
// made anew. A sheet is attached to parent_, so the parent must be given at creation.
int Window::RunModal() {
    result_ = -1;
    if (!window_) {
        return -1;
    }
    modal_ = true;
    WindowClass windowClass = 0;
    GetWindowClass(window_.get(), &windowClass);
    bool sheet = windowClass == kSheetWindowClass;
    if (sheet) {
        ShowSheetWindow(window_.get(), parent_);
    } else {
        ShowWindow(window_.get());
        ::BringToFront(window_.get());
    }
    RunAppModalLoopForWindow(window_.get());
    if (!sheet && window_ && IsValidWindowPtr(window_.get())) {
        HideWindow(window_.get());
    }
    Destroy();
    modal_ = false;
    return result_;
}

// The code is stored and the loop told to quit while the window still exists; OnClose and Destroy
// then remove it. With the default OnClose the second call finds nothing left, but it covers a
// handler that keeps the window. DoModal and RunModal return the stored code once their loop ends.
bool Window::EndDialog(int code) {
    if (!window_) {
        return false;
    }
    WindowClass windowClass = 0;
    OSStatus status = GetWindowClass(window_.get(), &windowClass);
    result_ = code;
    if (windowClass == kSheetWindowClass) {
        status = HideSheetWindow(window_.get());
    }
    OSStatus quit = QuitAppModalLoopForWindow(window_.get());
    // A failed quit replaces the earlier status. EndDialog(5) then leaves -1 as the result and
    // returns false.
    if (quit != noErr) {
        status = quit;
    }
    OnClose();
    Destroy();
    if (status != noErr) {
        result_ = -1;
        return false;
    }
    return true;
}

// Handlers go first, each before the procedure pointer it calls through and while the window they
// are attached to still exists. Without a window nothing happens and the result is false.
bool Window::Destroy() {
    if (!window_) {
        return false;
    }
    if (handler_) {
        RemoveEventHandler(handler_);
        handler_ = nullptr;
    }
    handlerProc_.reset();
    if (dragTrackingProc_) {
        RemoveTrackingHandler(dragTrackingProc_.get(), window_.get());
        dragTrackingProc_.reset();
    }
    if (dragReceiveProc_) {
        RemoveReceiveHandler(dragReceiveProc_.get(), window_.get());
        dragReceiveProc_.reset();
    }
    window_.reset();
    // The control went with the window, so its reference must not be compared with the controls of
    // a later one.
    lastHitControl_ = nullptr;
    return true;
}

// Ties a control object to the control with this signature. The signature is also the number
// OnCommand receives when that control is hit.
bool Window::BindControl(OSType signature, Control* control) {
    WindowRef window = window_.get();
    return control && control->Attach(signature, &window, dialogNumber_);
}

// ---- Simple window calls ---------------------------------------------------------------------

bool Window::Show(bool show) {
    if (show) {
        ShowWindow(window_.get());
    } else {
        HideWindow(window_.get());
    }
    return true;
}

bool Window::Hide() {
    HideWindow(window_.get());
    return true;
}

bool Window::IsVisible() const {
    return IsWindowVisible(window_.get());
}

// The leading colons pick the toolkit's function, which the member of the same name would
// otherwise hide.
bool Window::BringToFront() {
    ::BringToFront(window_.get());
    return true;
}

bool Window::Reposition(WindowRef reference) {
    RepositionWindow(window_.get(), reference, kWindowCenterOnMainScreen);
    return true;
}

bool Window::SetSize(short width, short height) {
    SizeWindow(window_.get(), width, height, true);
    return true;
}

int Window::GetHeight() const {
    Rect bounds{0, 0, 0, 0};
    GetWindowBounds(window_.get(), kWindowContentRgn, &bounds);
    return bounds.bottom - bounds.top;
}

// The current width is read back first, because SizeWindow sets both dimensions.
bool Window::SetHeight(short height) {
    Rect bounds{0, 0, 0, 0};
    GetWindowBounds(window_.get(), kWindowContentRgn, &bounds);
    SizeWindow(window_.get(), short(bounds.right - bounds.left), height, true);
    return true;
}

bool Window::SetTitle(const wchar_t* text) {
    CFStringHolder title(text);
    return title.Get() && SetWindowTitleWithCFString(window_.get(), title.Get()) == noErr;
}

bool Window::SetTitleById(int number) {
    WideTextBuffer text(number);
    return SetTitle(text.Get());
}

// ---- The dispatcher --------------------------------------------------------------------------

OSStatus Window::Dispatch(EventHandlerCallRef, EventRef event, void* userData) {
    if (!userData) {
        return eventNotHandledErr;
    }
    return static_cast<Window*>(userData)->DispatchEvent(event);
}

// True from a handler becomes noErr and ends the event; false becomes eventNotHandledErr, which
// lets the toolkit's standard handling take it. PreTranslateEvent is asked first and can consume
// an event of any class.
OSStatus Window::DispatchEvent(EventRef event) {
    if (PreTranslateEvent(&event)) {
        return noErr;
    }
    UInt32 eventClass = GetEventClass(event);
    UInt32 kind = GetEventKind(event);
    bool handled = false;
    switch (eventClass) {
    case kEventClassFont:
        return eventNotHandledErr;
    case kEventClassCommand: {
        if (kind != kEventCommandProcess) {
            return eventNotHandledErr;
        }
        HICommand command{};
        if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr,
                              sizeof command, nullptr, &command) != noErr) {
            return eventNotHandledErr;
        }
        // The window's own handling comes before the built-in one, so it can take over even the
        // font panel command.
        if (OnCommand(command.commandID, &event)) {
            return noErr;
        }
        if (command.commandID == kCommandShowHideFontPanel) {
            return ToggleFontPanel(window_.get());
        }
        return eventNotHandledErr;
    }
    case kEventClassControl: {
        if (kind != kEventControlHit) {
            return eventNotHandledErr;
        }
        ControlRef hit = nullptr;
        if (GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof hit,
                              nullptr, &hit) != noErr) {
            return eventNotHandledErr;
        }
        ControlID id{0, 0};
        // A control reports through the same OnCommand as a menu command, with its signature as
        // the number: a hit on kFilterSliderId arrives as 1001.
        GetControlID(hit, &id);
        WindowRef before = window_.get();
        handled = OnCommand(id.signature, &event);
        // A command that closed the window leaves no window to switch controls in.
        if (window_ && window_.get() == before && IsValidWindowPtr(window_.get())) {
            if (hit != lastHitControl_) {
                // Gets the new control first and the previous one second, which is null on the
                // first hit.
                OnControlSwitch(hit, lastHitControl_);
            }
            lastHitControl_ = hit;
        }
        break;
    }
    case kEventClassMouse: {
        Point where{0, 0};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where,
                          nullptr, &where);
        UInt32 modifiers = 0;
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers,
                          nullptr, &modifiers);
        // This value stands when the event carries no button parameter.
        EventMouseButton button = kEventMouseButtonPrimary;
        GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button,
                          nullptr, &button);
        // A click with the control key held counts as the secondary button: modifiers 0x1100
        // contain 0x1000, so OnRButtonDown is called instead of OnLButtonDown.
        if (modifiers & kControlKeyMask) {
            button = kEventMouseButtonSecondary;
        }
        if (kind == kEventMouseDown) {
            if (button == kEventMouseButtonPrimary) {
                handled = OnLButtonDown(where.h, where.v, modifiers);
            } else if (button == kEventMouseButtonSecondary) {
                handled = OnRButtonDown(where.h, where.v, modifiers);
            }
        } else if (kind == kEventMouseUp) {
            if (button == kEventMouseButtonPrimary) {
                handled = OnLButtonUp(where.h, where.v, modifiers);
            } else if (button == kEventMouseButtonSecondary) {
                handled = OnRButtonUp(where.h, where.v, modifiers);
            }
        } else if (kind == kEventMouseMoved) {
            handled = OnMouseMove(where.h, where.v, modifiers);
        }
        break;
    }
    case kEventClassWindow:
        switch (kind) {
        case kEventWindowUpdate: {
            WindowRef window = window_.get();
            GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window,
                              nullptr, &window);
            // BeginUpdate limits drawing to the area that needs it and clears the update region;
            // without this pair, update events would keep coming.
            BeginUpdate(window);
            handled = OnPaint();
            EndUpdate(window);
            break;
        }
        case kEventWindowDrawContent:
            handled = OnPaint();
            break;
        case kEventWindowClose:
            handled = OnClose();
            break;
        case kEventWindowBoundsChanging: {
            Rect bounds{0, 0, 0, 0};
            GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr,
                              sizeof bounds, nullptr, &bounds);
            handled = OnSizing(&bounds);
            break;
        }
        case kEventWindowBoundsChanged: {
            Rect before{0, 0, 0, 0};
            Rect after{0, 0, 0, 0};
            GetEventParameter(event, kEventParamPreviousBounds, typeQDRectangle, nullptr,
                              sizeof before, nullptr, &before);
            GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr,
                              sizeof after, nullptr, &after);
            int width = after.right - after.left;
            int height = after.bottom - after.top;
            // An unchanged size means a move: from left 0, right 200 to left 30, right 230 the
            // width stays 200, and OnMove gets the new corner. Dragging the left edge changes both
            // position and size and is reported through OnSize alone.
            if (width == before.right - before.left && height == before.bottom - before.top) {
                handled = OnMove(after.left, after.top);
            } else {
                handled = OnSize(width, height);
            }
            break;
        }
        default:
            return eventNotHandledErr;
        }
        break;
    case kEventClassKeyboard:
        if (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat) {
            handled = OnKeyDown(&event);
        } else if (kind == kEventRawKeyUp) {
            handled = OnKeyUp(&event);
        } else {
            return eventNotHandledErr;
        }
        break;
    default:
        // Classes without a case of their own, such as text input, end up here.
        handled = OnEvent(eventClass, kind, &event);
        break;
    }
    return handled ? noErr : eventNotHandledErr;
}
