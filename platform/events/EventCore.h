// The event core's interface for the other platform areas: the window and control handles
// behind WindowRef and ControlRef, standard handlers, the Qt widgets whose input becomes Carbon
// events, and the Qt application itself. Code above platform/ does not include this header.
#pragma once

#include "platform/events/CarbonEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace events {

// What the window toolkit (or the capture overlay) keeps behind a WindowRef. Kind() tells the
// makers' classes apart, so each casts only its own objects.
class WindowObject {
public:
    virtual ~WindowObject() = default;
    virtual OSType Kind() const = 0;
    // Called once when the handle is disposed, before the object is destroyed: hide the window
    // at once. The object itself lives on until the outermost dispatch has returned.
    virtual void OnDisposed() {}
};

class ControlObject {
public:
    virtual ~ControlObject() = default;
    virtual OSType Kind() const = 0;
    virtual void OnDisposed() {}
};

// A new window handle with its own event target, whose chain goes on to the application.
WindowRef NewWindowHandle(std::unique_ptr<WindowObject> object);
// Null for a handle that is unknown or disposed.
WindowObject* LookupWindow(WindowRef window);
template <typename T> T* LookupWindowAs(WindowRef window, OSType kind) {
    WindowObject* object = LookupWindow(window);
    return object && object->Kind() == kind ? static_cast<T*>(object) : nullptr;
}
// Disposes the window's controls, removes the handlers of its target and makes the handle
// stale at once; the object is destroyed after the outermost dispatch. errInvalidWindowRef for
// a stale handle.
OSStatus DisposeWindowHandle(WindowRef window);
// The windows in the order they were made (oldest first).
std::vector<WindowRef> AllWindows();

// A new control handle inside the window; its chain goes on to the window. Null when the window
// is not known.
ControlRef NewControlHandle(WindowRef owner, std::unique_ptr<ControlObject> object);
ControlObject* LookupControl(ControlRef control);
template <typename T> T* LookupControlAs(ControlRef control, OSType kind) {
    ControlObject* object = LookupControl(control);
    return object && object->Kind() == kind ? static_cast<T*>(object) : nullptr;
}
WindowRef GetControlOwner(ControlRef control);
std::vector<ControlRef> GetWindowControls(WindowRef window);
OSStatus DisposeControlHandle(ControlRef control);

// The standard handler of a target runs after the target's own handlers when none of them
// handled the event, before the chain goes on to the parent target. Null removes it.
using StandardHandler = std::function<OSStatus(EventRef event)>;
OSStatus SetStandardHandler(EventTargetRef target, StandardHandler handler);

// Qt input that was turned into a Carbon event and taken from Qt: when nobody handles the
// event, Redeliver gives it back to Qt, whose own processing is then the standard handler.
class NativeInput {
public:
    virtual ~NativeInput() = default;
    virtual void Redeliver() = 0;
};
void AttachNativeInput(EventRef event, std::unique_ptr<NativeInput> input);

// The program's Qt application, made on first use (QApplication on the platform Qt was started
// with; the offscreen one under the unit tests).
void EnsureQtApplication();

// The top-level widget of a window and the widget of a control: the Qt input filter turns the
// input of these widgets into the Carbon events of the handle. Null forgets the widget.
void SetWindowWidget(WindowRef window, QWidget* widget);
void SetControlWidget(ControlRef control, QWidget* widget);
WindowRef WindowForWidget(const QWidget* widget);
// The control of the widget or of its nearest ancestor that is a control.
ControlRef ControlForWidget(const QWidget* widget);

// The full-screen window of a capture session (the overlay) while it is shown; null when none
// is. The program's windows shown meanwhile are made transient for it, so that a window manager
// keeps them above it.
void SetFullScreenWidget(QWidget* widget);
QWidget* FullScreenWidget();

// The X server time of the latest key or button event the program received once its hot keys
// were registered (a hot key among them); 0 before any.
std::uint32_t LastInputServerTime();

// True when a modal loop blocks input to the window: the window is neither the innermost modal
// window nor a window made after that loop started.
bool IsInputBlocked(WindowRef window);

// While the keyboard is held, every key of the desktop reaches the program: it is sent as a raw
// key event to the focused control or window of the program, or to the application. A capture
// session holds it so that Return, keypad Enter and Escape reach it whatever has the focus.
OSStatus HoldKeyboard(bool hold);

// True while keys that came for the widget wait in the queue, not yet given back to it.
bool HasQueuedKeysFor(const QObject* widget);

} // namespace events
