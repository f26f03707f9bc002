// The base class of every window and dialog: one Carbon window, made in code or from the nib by
// its IDD_ name, whose events reach virtual handlers; modal runs with an integer result.
#pragma once

#include "foundation/WideString.h"
#include "platform/Owners.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/hitoolbox/Drag.h"
#include "ui/NibHandle.h"

class Control;

// Flags of Window::Create.
enum : UInt32 {
    kWindowFlagMovableModal = 0x1,
    kWindowFlagShow = 0x2,
    kWindowFlagCloseBox = 0x4,
    kWindowFlagResizable = 0x10,
    kWindowFlagSheet = 0x200000,
    kWindowFlagUtility = 0x400000,
    kWindowFlagFloating = 0x800000,
};

// The property every window made from the nib carries: the object's address.
constexpr PropertyCreator kWindowObjectCreator = 'Brnk';
constexpr PropertyTag kWindowObjectTag = 'DlgV';

class Window {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // Creates the window from the nib, runs it modally and returns the result: the code given to
    // EndDialog, or -1 (closed, or the window could not be made).
    virtual int DoModal(NibHandle* nib, const wchar_t* name, WindowRef parent, int dialogNumber);
    // True when the event was handled before it is dispatched.
    virtual bool PreTranslateEvent(EventRef* event);
    virtual bool OnInitDialog();
    // Hides the window, ends its modal loop when one runs, and destroys it.
    virtual bool OnClose();
    virtual bool OnPaint();
    virtual bool OnCommand(UInt32 command, EventRef* event);
    virtual bool OnSize(int width, int height);
    virtual bool OnSizing(Rect* currentBounds);
    virtual bool OnMove(int left, int top);
    // Mouse positions are the event's global mouse location.
    virtual bool OnLButtonDown(int x, int y, UInt32 modifiers);
    virtual bool OnLButtonUp(int x, int y, UInt32 modifiers);
    virtual bool OnRButtonDown(int x, int y, UInt32 modifiers);
    virtual bool OnRButtonUp(int x, int y, UInt32 modifiers);
    virtual bool OnMouseMove(int x, int y, UInt32 modifiers);
    virtual void OnDropFile(const WideString& path, Point* dropPoint);
    // A drop on the window (once AcceptFileDrops has installed the receive handler): the files
    // it carries, sorted by name without regard to case, go to OnDropFile one by one, the first
    // with the drop's mouse point (global), every later one with (32767, 32767). noErr.
    virtual OSStatus OnDragReceive(DragRef drag);
    virtual bool OnKeyDown(EventRef* event);
    virtual bool OnKeyUp(EventRef* event);
    virtual bool OnEvent(UInt32 eventClass, UInt32 kind, EventRef* event);
    // Called when a control hit lands on another control than the last one; the result is
    // ignored.
    virtual bool OnControlSwitch(ControlRef hit, ControlRef previous);
    // Writes the event types of the window's handler; returns their count (at most 16).
    virtual int GetEventTypes(EventTypeSpec* out);

    bool Create(int left, int top, int width, int height, UInt32 flags, WindowRef parent);
    bool CreateFromNib(NibHandle* nib, const wchar_t* name, WindowRef parent, int dialogNumber);
    int RunModal();
    bool EndDialog(int code);
    bool Destroy();
    bool BindControl(OSType signature, Control* control);
    // Makes the window take drops of files: a drag receive handler whose drops reach
    // OnDragReceive. No window of the program asks for it.
    bool AcceptFileDrops();

    // The address of the window field, to read the window through; the object keeps it.
    const WindowRef* GetWindowRefPtr() const { return window_.address(); }
    WindowRef GetWindowRef() const { return window_.get(); }
    // The control holding the keyboard, or null.
    ControlRef FocusedControl() const;
    int GetDialogNumber() const { return dialogNumber_; }
    int GetResult() const { return result_; }
    bool IsModal() const { return modal_; }

    bool Show(bool show);
    bool Hide();
    bool IsVisible() const;
    bool BringToFront();
    bool Reposition(WindowRef reference);
    bool SetSize(short width, short height);
    int GetHeight() const;
    bool SetHeight(short height);
    bool SetTitle(const wchar_t* text);
    bool SetTitleById(int number);

    // The dispatcher: turns the events of the window's handler into the virtual calls.
    static OSStatus Dispatch(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    UInt32 createFlags_ = 0;
    WindowOwner window_;
    bool modal_ = false;
    WindowRef parent_ = nullptr;
    EventHandlerRef handler_ = nullptr;
    EventHandlerUPPOwner handlerProc_;
    int result_ = -1;
    int dialogNumber_ = 0;
    ControlRef lastHitControl_ = nullptr;
    // Released by Destroy, which removes their handlers first.
    DragTrackingHandlerUPPOwner dragTrackingProc_;
    DragReceiveHandlerUPPOwner dragReceiveProc_;

private:
    static OSErr ReceiveDrag(WindowRef window, void* refCon, DragRef drag);
    bool InstallHandler();
    void WriteObjectProperty();
    OSStatus DispatchEvent(EventRef event);
};
