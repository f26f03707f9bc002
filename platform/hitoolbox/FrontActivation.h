// Activating a window of the program on the X desktop. Only platform/hitoolbox's .cpp files
// include this header.
#pragma once

class QWidget;

namespace hitoolbox {

// The time an activation request gives: the user's latest input to the program (bringing it to
// the front), or the server's time now (passing the focus between the program's own windows).
enum class ActivationTime { kLatestInput, kNow };

// Asks for the shown top-level widget to become the active window: through a _NET_ACTIVE_WINDOW
// request when an EWMH window manager runs, else by raising it and giving it the input focus.
// False without an X connection (another Qt platform) or a window, and under a window manager
// when the time cannot be had (no input seen yet).
bool ActivateOnDesktop(QWidget* widget, ActivationTime when);

// Under an EWMH window manager, waits until the manager names the shown top-level widget as its
// active window (it has seen the window get the focus), at most `milliseconds`; true when it
// does, and at once without a manager or an X connection.
bool WaitUntilActiveOnDesktop(QWidget* widget, int milliseconds);

// True when an EWMH window manager runs on the program's X desktop.
bool WindowManagerRunsOnDesktop();

} // namespace hitoolbox
