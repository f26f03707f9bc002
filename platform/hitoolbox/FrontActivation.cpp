// Bringing the program to the front on the X desktop: its front window is activated through the
// window manager when an EWMH one runs, and raised and given the input focus directly otherwise.
#include "platform/hitoolbox/FrontActivation.h"

#include "platform/events/EventCore.h"

#include <QApplication>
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

// The X server's time now: a property appended to on a window of a connection of our own, whose
// change the server reports with its time. 0 when it cannot be had.
std::uint32_t ServerTimeNow() {
    static xcb_connection_t* own = nullptr;
    static xcb_window_t window = XCB_WINDOW_NONE;
    if (!own) {
        own = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(own)) {
            xcb_disconnect(own);
            own = nullptr;
            return 0;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
        window = xcb_generate_id(own);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    xcb_change_property(own, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(own);
    std::uint32_t time = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(own)) {
        const bool property = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        if (property) {
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        }
        std::free(event);
        if (property) {
            break;
        }
    }
    return time;
}

} // namespace

bool WindowManagerRunsOnDesktop() {
    xcb_connection_t* c = Connection();
    const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    return screen && WindowManagerRuns(c, screen->root);
}

bool ActivateOnDesktop(QWidget* widget, ActivationTime when) {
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
        // Source indication 1: a request of the application itself. Brought to the front, the
        // program gives the time of the user's latest input to it, which the manager weighs
        // against what the user did since (before any input there is no such time: the caller
        // activates the window the ordinary way then). Passing the focus between its own
        // windows it gives the server's time now: the manager hands the request's time on to
        // the server's focus change, which ignores a time older than the latest change (the
        // manager's own, when it passed the focus on as a window closed).
        const std::uint32_t time =
            when == ActivationTime::kLatestInput ? events::LastInputServerTime() : ServerTimeNow();
        if (time == 0) {
            return false;
        }
        QWidget* active = QApplication::activeWindow();
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = AtomNamed(c, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 1;
        message.data.data32[1] = time;
        message.data.data32[2] =
            active && active != widget ? xcb_window_t(active->winId()) : xcb_window_t(XCB_WINDOW_NONE);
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
