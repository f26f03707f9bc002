// Activating a window of the program on the X desktop. Only platform/hitoolbox's .cpp files
// include this header.
#pragma once

class QWidget;

namespace hitoolbox {

// Asks for the shown top-level widget to become the active window: through a _NET_ACTIVE_WINDOW
// request when an EWMH window manager runs, else by raising it and giving it the input focus.
// False without an X connection (another Qt platform) or a window, and under a window manager
// before the program has seen any input (no time to give the request).
bool ActivateOnDesktop(QWidget* widget);

} // namespace hitoolbox
