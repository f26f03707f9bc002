// The selection overlay over a frozen copy of the screen: the whole main screen is frozen into
// an offscreen (with the mouse cursor painted in), a full-screen floating window shows it, dimmed
// outside the selection when the application asks for that, and the user either draws and
// adjusts a capture rectangle with eight handles or picks the window under the mouse. Each change
// by the user is reported through a callback; the committed selection is cut out of the freeze.
#pragma once

#include "capture/CursorRecorder.h"
#include "capture/WindowList.h"
#include "imaging/Image.h"
#include "platform/Owners.h"
#include "platform/events/CarbonEvents.h"
#include "platform/quickdraw/QuickDraw.h"

using SelectionChangedProc = void (*)(const Rect& selection, void* context);

// How the selector reaches the application that owns it. Any entry may be null: the selection is
// then not dimmed, and the pane and cursor calls do nothing.
struct AreaSelectorOwner {
    void* app = nullptr;
    bool (*dimSelection)(void* app) = nullptr;    // the setting dim_selection
    void (*hideCurrentPane)(void* app) = nullptr; // before each move or resize drag
    void (*showCurrentPane)(void* app) = nullptr; // after it
    void (*setCursorKind)(void* app, UInt32 kind, UInt32 extra) = nullptr; // on every mouse move
};

// Selection modes.
enum : SInt32 {
    kSelectionModeNone = 0,
    kSelectionModeRectangle = 1,
    kSelectionModeWindow = 2,
};

// Cursor kinds passed to setCursorKind.
enum : UInt32 {
    kSelectionCursorArrow = 0,
    kSelectionCursorMove = 1,
    kSelectionCursorVertical = 2,     // top and bottom edges
    kSelectionCursorHorizontal = 3,   // left and right edges
    kSelectionCursorDiagonalDown = 4, // top-left and bottom-right corners
    kSelectionCursorDiagonalUp = 5,   // top-right and bottom-left corners
};

class AreaSelector : public WindowList {
public:
    // Where the mouse is relative to the selection's frame and handles.
    enum Zone {
        kOutside,
        kTopLeft,
        kTop,
        kTopRight,
        kRight,
        kBottomRight,
        kBottom,
        kBottomLeft,
        kLeft,
        kMoveArea,
    };

    explicit AreaSelector(const AreaSelectorOwner& owner);
    ~AreaSelector();
    AreaSelector(const AreaSelector&) = delete;
    AreaSelector& operator=(const AreaSelector&) = delete;

    // Freezes the screen and makes the (hidden) overlay; mode 0, selection (0, 0, 300, 300).
    // False, with nothing left open, when the screen cannot be read or an offscreen or the
    // window cannot be made.
    bool Open();
    // Closes the overlay. Its full-screen memory is kept for a next session for a while (a
    // timer of the event loop gives it back) and taken again by Open.
    bool Close();
    // Gives back at once the memory a closed session keeps for the next one.
    void ReleaseKeptMemory();
    // Gives back the freeze before the session ends (the program keeps it until then, so that a
    // capture that could not be written can be saved again).
    void ReleaseFreeze();
    // Sets up the way to the screen's pixels ahead of the first session by reading one of them;
    // takes no full-screen memory and opens nothing. False when the screen cannot be read.
    bool Prepare();
    void Show(bool visible);
    void BringToFront();
    void SetChangeCallback(SelectionChangedProc proc, void* context);
    void SetMode(SInt32 mode);
    // Normalises the rectangle and clamps it into the screen, writing the result back; true when
    // it needed no change. The mode is kept and the callback not called.
    bool SetSelection(Rect* rect);
    void ClearSelection();
    void DrawContent();
    // A new 32-bit offscreen of the selection cut out of the freeze, owned by the caller. A
    // picked window is already cut to the screen; should any part of the selection lie beyond
    // it, that part is opaque black. False when it cannot be made or there is no freeze.
    bool CopySelection(GWorldPtr* out, bool withCursor);
    // The same pixels straight into a 24-bit image of the selection's size, without an
    // offscreen between. False when the image cannot be made or there is no freeze.
    bool CopySelection(Image* out, bool withCursor);

    // The overlay's mouse routines, as its event handler calls them (screen coordinates).
    void OnMouseDown(int x, int y);
    void OnMouseMoved(int x, int y);
    Zone HitTest(int x, int y) const;

    Rect GetSelection() const { return selection_; }
    SInt32 GetMode() const { return mode_; }
    WindowRef GetWindow() const { return window_.get(); }
    bool IsOpen() const { return bool(freeze_); }
    // The rectangle where the cursor was painted into the freeze (screen coordinates).
    Rect GetCursorRect() const { return cursorRect_; }
    // The freeze itself (with the painted cursor), for inspection.
    GWorldPtr GetFreeze() const { return freeze_.get(); }

private:
    bool Freeze();
    void PaintCursor();
    // Where the screen from under the cursor goes back into a copy of the selection: the part of
    // the saved area that was on the screen (`from`, in the saved area) and its place in the
    // copy (`to`). False when none of it was on the screen or there is no saved area.
    bool CursorPatch(const Rect& selection, Rect* from, Rect* to) const;
    bool Dimmed() const;
    // Copies the rectangle of the base image (the freeze, at half brightness when the screen is
    // to be dimmed) into the offscreen.
    void CopyBase(GWorldPtr to, const Rect& rect);
    void RebuildBackBuffer();
    void DrawSelectionFrame();
    void ShowRect(GWorldPtr source, const Rect& rect);
    void DragLoop(Zone zone, Point pressed);
    void ResizeSelectionBy(Zone zone, int dx, int dy);
    void MoveSelectionBy(int dx, int dy);
    void NormaliseSelection();
    void NotifyChange();
    static OSStatus HandleEvent(EventHandlerCallRef next, EventRef event, void* userData);
    static void KeepTimeOver(EventLoopTimerRef timer, void* userData);

    OverlayWindowOwner window_;
    GWorldPtr backBuffer_ = nullptr; // the overlay window's port (not owned)
    GWorldOwner freeze_;
    GWorldOwner spareFreeze_; // the last session's freeze, kept for a while after it
    GWorldOwner cursorArea_;
    EventHandlerUPPOwner handlerUPP_;
    EventHandlerRef handler_ = nullptr;
    EventLoopTimerUPPOwner timerUPP_;
    EventLoopTimerRef timer_ = nullptr;
    EventLoopTimerUPPOwner keepTimerUPP_;
    EventLoopTimerRef keepTimer_ = nullptr; // gives back the kept memory
    CTableOwner greyTable_;
    short screenWidth_ = 0;
    short screenHeight_ = 0;
    Rect cursorRect_ = {0, 0, 0, 0};
    Rect eraseRect_ = {0, 0, 0, 0};
    Rect dirtyRect_ = {0, 0, 0, 0};
    Rect selection_ = {0, 0, 0, 0};
    SInt32 mode_ = kSelectionModeNone;
    SelectionChangedProc callback_ = nullptr;
    void* callbackContext_ = nullptr;
    AreaSelectorOwner owner_;
    CursorRecorder cursorRecorder_;
    bool accelerated_ = false;
};
