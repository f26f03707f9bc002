// Bringing the program to the front on the X desktop: its front window is activated through the
// window manager when an EWMH one runs, and raised and given the input focus directly otherwise.
#include "platform/hitoolbox/FrontActivation.h"

#include "platform/events/EventCore.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace hitoolbox {

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t AtomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window that _NET_SUPPORTING_WM_CHECK names on `on`; XCB_WINDOW_NONE when there is none.
xcb_window_t CheckWindowOf(xcb_connection_t* c, xcb_window_t on, xcb_atom_t check) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::memcpy(&named, xcb_get_property_value(reply), 4);
    }
    std::free(reply);
    return named;
}

// An EWMH window manager runs when the root names a check window that names itself back (a
// manager that died leaves the root's property naming a window that is gone).
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root) {
    xcb_atom_t check = AtomNamed(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) {
        return false;
    }
    xcb_window_t named = CheckWindowOf(c, root, check);
    return named != XCB_WINDOW_NONE && CheckWindowOf(c, named, check) == named;
}

} // namespace

bool ActivateOnDesktop(QWidget* widget) {
    xcb_connection_t* c = Connection();
    if (!c || !widget) {
        return false;
    }
    const auto window = xcb_window_t(widget->winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!window || !screen) {
        return false;
    }
    const xcb_window_t root = screen->root;
    if (WindowManagerRuns(c, root)) {
        // Source indication 1: a request of the application itself, with the time of the
        // user's latest input to it; the window manager decides with its own rules. Before any
        // input there is no such time (a request with none is refused by some managers): the
        // caller activates the window the ordinary way then.
        const std::uint32_t inputTime = events::LastInputServerTime();
        if (inputTime == 0) {
            return false;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = AtomNamed(c, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 1;
        message.data.data32[1] = inputTime;
        message.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // No manager to weigh a time: the current one, which a focus change made since the
        // latest input cannot make the server ignore.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    return true;
}

} // namespace hitoolbox
