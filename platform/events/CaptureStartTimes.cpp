#include "platform/events/CaptureStartTimes.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

struct Session {
    int number = 0;
    double start = 0;
    double last = 0;
    std::set<std::string> seen;
};

Session& TheSession() {
    static Session session;
    return session;
}

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

xcb_connection_t* Connection() {
    if (!qApp) {
        return nullptr;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A round trip: when its reply is back, the server has executed every request sent before it.
void RoundTrip() {
    if (xcb_connection_t* c = Connection()) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

std::string NameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    return name.isEmpty() ? std::string("a window") : name.toStdString();
}

// The window events of the program's top-level windows: when the server mapped and exposed them
// (seen on the X connection) and when Qt painted them, followed by a round trip after the paint
// has been flushed, so that the drawing is known to be on the server.
class WindowWatcher final : public QObject, public QAbstractNativeEventFilter {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow() || TheSession().number == 0) {
            return false;
        }
        // Qt has flushed the backing store of a window painted before, once it goes on to paint
        // another window or returns to the event loop.
        ConfirmPainted();
        const std::string name = NameOf(widget);
        if (TheSession().seen.count(name + " on the X server")) {
            return false;
        }
        CaptureStartTimesMark((name + " paint starts").c_str());
        painted_.push_back(name);
        QTimer::singleShot(0, this, [this] { ConfirmPainted(); });
        return false;
    }

    void ConfirmPainted() {
        if (painted_.empty()) {
            return;
        }
        RoundTrip();
        for (const std::string& name : painted_) {
            CaptureStartTimesMark((name + " on the X server").c_str());
        }
        painted_.clear();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || TheSession().number == 0) {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t response = event->response_type & 0x7F;
        xcb_window_t window = 0;
        const char* what = nullptr;
        if (response == XCB_MAP_NOTIFY) {
            window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            what = " mapped";
        } else if (response == XCB_EXPOSE) {
            window = reinterpret_cast<xcb_expose_event_t*>(event)->window;
            what = " exposed";
        } else {
            return false;
        }
        if (QWidget* widget = QWidget::find(WId(window)); widget && widget->isWindow()) {
            CaptureStartTimesMark((NameOf(widget) + what).c_str());
        }
        return false;
    }

private:
    std::vector<std::string> painted_;
};

void WatchWindows() {
    static WindowWatcher* watcher = nullptr;
    if (!watcher && qApp) {
        watcher = new WindowWatcher;
        qApp->installEventFilter(watcher);
        qApp->installNativeEventFilter(watcher);
    }
}

} // namespace

bool CaptureStartTimesWanted() {
    static const bool wanted = std::getenv("CORVANEL_CAPTURE_START_TIMES") != nullptr;
    return wanted;
}

void CaptureStartTimesStart(std::uint32_t serverTime) {
    if (!CaptureStartTimesWanted()) {
        return;
    }
    WatchWindows();
    Session& s = TheSession();
    ++s.number;
    s.seen.clear();
    s.start = s.last = NowMs();
    // A local Xvfb stamps its events with the monotonic clock in milliseconds.
    const std::uint32_t nowServer = std::uint32_t(std::uint64_t(s.start));
    const std::uint32_t late = nowServer - serverTime;
    if (serverTime != 0 && late < 10000) {
        std::fprintf(stderr, "step %d 0.00 %u hot key from the X server to the program (ms)\n",
                     s.number, late);
    }
    std::fprintf(stderr, "step %d 0.00 0.00 hot key arrives\n", s.number);
}

void CaptureStartTimesMark(const char* step) {
    if (!CaptureStartTimesWanted()) {
        return;
    }
    Session& s = TheSession();
    if (s.number == 0 || !s.seen.insert(step).second) {
        return;
    }
    const double now = NowMs();
    std::fprintf(stderr, "step %d %.2f %.2f %s\n", s.number, now - s.start, now - s.last,
                 step);
    s.last = now;
}
