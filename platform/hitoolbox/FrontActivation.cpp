// Bringing the program to the front on the X desktop: its front window is activated through the
// window manager when an EWMH one runs, and raised and given the input focus directly otherwise.
#include "platform/hitoolbox/FrontActivation.h"

#include "platform/events/EventCore.h"

#include <QApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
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

// The window that the property (_NET_SUPPORTING_WM_CHECK, _NET_ACTIVE_WINDOW) names on `on`;
// XCB_WINDOW_NONE when there is none.
xcb_window_t WindowNamedBy(xcb_connection_t* c, xcb_window_t on, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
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
    xcb_window_t named = WindowNamedBy(c, root, check);
    return named != XCB_WINDOW_NONE && WindowNamedBy(c, named, check) == named;
}

// A connection of the program's own to the X server, beside Qt's, with an input-only window:
// it waits for replies and events that Qt's connection would hand to the event loop. Null when
// it cannot be had.
struct OwnConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_window_t root = XCB_WINDOW_NONE;
};

const OwnConnection* Own() {
    static OwnConnection own;
    static bool tried = false;
    if (!tried) {
        tried = true;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        own.connection = c;
        own.root = screen->root;
        own.window = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, own.window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    return own.connection ? &own : nullptr;
}

// The next event of the own connection, waiting at most until `deadline`; null when none came.
xcb_generic_event_t* NextEvent(xcb_connection_t* c,
                               std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            return event;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c)) {
            return nullptr;
        }
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&descriptor, 1, int(left.count()));
    }
}

// The X server's time now: a property appended to on the own connection's window, whose change
// the server reports with its time. 0 when it cannot be had.
std::uint32_t ServerTimeNow() {
    const OwnConnection* own = Own();
    if (!own) {
        return 0;
    }
    xcb_connection_t* c = own->connection;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, own->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(c);
    std::uint32_t time = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        const bool ours = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                          property->window == own->window;
        if (ours) {
            time = property->time;
        }
        std::free(event);
        if (ours) {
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

bool WaitUntilActiveOnDesktop(QWidget* widget, int milliseconds) {
    const OwnConnection* own = widget && Connection() ? Own() : nullptr;
    if (!own || !WindowManagerRuns(own->connection, own->root)) {
        return true;
    }
    xcb_connection_t* c = own->connection;
    const auto window = xcb_window_t(widget->winId());
    const xcb_atom_t active = AtomNamed(c, "_NET_ACTIVE_WINDOW");
    // The root's changes are asked for before its property is read, so that none is missed,
    // and only while this waits.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, own->root, XCB_CW_EVENT_MASK, &mask);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool named = WindowNamedBy(c, own->root, active) == window;
    while (!named) {
        xcb_generic_event_t* event = NextEvent(c, deadline);
        if (!event) {
            break;
        }
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            property->window == own->root && property->atom == active) {
            named = WindowNamedBy(c, own->root, active) == window;
        }
        std::free(event);
    }
    mask = 0;
    xcb_change_window_attributes(c, own->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    return named;
}

} // namespace hitoolbox
