#include "platform/screen/OverlayWindow.h"

#include "platform/events/EventCore.h"
#include "platform/screen/Mouse.h"
#include "platform/screen/ScreenBackend.h"
#include "platform/screen/ScreenPixels.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// The widget shows `image`, a copy of the port converted to Qt's pixel layout; only the
// rectangles that were flushed are converted again.
class OverlayWidget final : public QWidget {
public:
    explicit OverlayWidget(const QRect& geometry)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint |
                               Qt::Tool) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setGeometry(geometry);
        image = QImage(geometry.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
    }

    QImage image;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), image, r);
    }
};

class OverlayObject final : public events::WindowObject {
public:
    OverlayObject(OverlayWidget* w, GWorldPtr p) : widget(w), port(p) {}
    // The widget may be the receiver of the Qt event being delivered, so Qt deletes it once
    // that delivery is over.
    ~OverlayObject() override {
        if (widget)
            widget->deleteLater();
        DisposeGWorld(port);
    }
    OSType Kind() const override { return kOverlayWindowKind; }
    void OnDisposed() override {
        if (widget)
            widget->hide();
    }

    QPointer<OverlayWidget> widget;
    GWorldPtr port;
};

OverlayObject* Overlay(WindowRef window) {
    return events::LookupWindowAs<OverlayObject>(window, kOverlayWindowKind);
}

// Converts a rectangle of the port (bytes A, R, G, B) into the widget's image (32-bit words
// 0xffRRGGBB) and asks Qt to repaint it.
void FlushOverlay(CGrafPtr port, const Rect* changed, void* context) {
    OverlayWidget* widget = static_cast<OverlayWidget*>(context);
    PixMapHandle pm = GetGWorldPixMap(port);
    if (!widget || !pm || GetPixDepth(pm) != 32)
        return;
    Rect bounds;
    GetPixBounds(pm, &bounds);
    Rect r;
    if (!SectRect(changed, &bounds, &r))
        return;
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    QImage& image = widget->image;
    for (int y = r.top; y < r.bottom; ++y) {
        const int iy = y - bounds.top;
        if (iy < 0 || iy >= image.height())
            continue;
        const UInt8* s = base + long(iy) * rowBytes + long(r.left - bounds.left) * 4;
        UInt32* d = reinterpret_cast<UInt32*>(image.scanLine(iy)) + (r.left - bounds.left);
        const int n = std::min<int>(r.right - r.left, image.width() - (r.left - bounds.left));
        ReversePixelBytes(s, reinterpret_cast<UInt8*>(d), n, 0xFF000000u);
    }
    widget->update(
        QRect(r.left - bounds.left, r.top - bounds.top, r.right - r.left, r.bottom - r.top));
}

// Where the program last saw the mouse: the global position of the last mouse event that reached
// any of its widgets. A drag reads the mouse from here, so that it follows the events it handles
// even when the desktop's pointer has already moved on.
struct SeenMouse {
    bool known = false;
    Point where{0, 0};
};
SeenMouse& LastSeen() {
    static SeenMouse seen;
    return seen;
}

void Saw(const QMouseEvent* mouse) {
    const QPoint p = mouse->globalPosition().toPoint();
    LastSeen().known = true;
    LastSeen().where = Point{short(p.y()), short(p.x())};
}

// Installed once, before any overlay exists; it only looks and lets every event go on.
class MouseFollower final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            Saw(static_cast<QMouseEvent*>(event));
            break;
        default:
            break;
        }
        return false;
    }
};

void FollowMouse() {
    static MouseFollower* follower = nullptr;
    if (!follower && qApp) {
        follower = new MouseFollower;
        qApp->installEventFilter(follower);
    }
}

// Takes the mouse events of the whole program while a tracking call waits for one.
class MouseWaiter final : public QObject {
public:
    QEventLoop loop;
    Point where{0, 0};
    MouseTrackingResult result = kMouseTrackingMouseUp;

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseMove && t != QEvent::MouseButtonRelease &&
            t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick)
            return false;
        if (t == QEvent::MouseMove || t == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            Saw(mouse);
            const QPoint p = mouse->globalPosition().toPoint();
            where = Point{short(p.y()), short(p.x())};
            result = t == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton
                         ? kMouseTrackingMouseUp
                         : kMouseTrackingMouseDragged;
            loop.quit();
        }
        return true;
    }
};

} // namespace

OSStatus CreateOverlayWindow(const Rect* bounds, WindowRef* outWindow) {
    if (!outWindow)
        return paramErr;
    *outWindow = nullptr;
    if (!bounds || bounds->right <= bounds->left || bounds->bottom <= bounds->top)
        return paramErr;
    events::EnsureQtApplication();
    FollowMouse();
    const Rect portBounds{0, 0, short(bounds->bottom - bounds->top),
                          short(bounds->right - bounds->left)};
    GWorldPtr port = nullptr;
    if (NewGWorld(&port, 32, &portBounds, nullptr, nullptr, 0) != noErr || !port)
        return memFullErr;
    auto* widget = new OverlayWidget(QRect(bounds->left, bounds->top, bounds->right - bounds->left,
                                           bounds->bottom - bounds->top));
    if (widget->image.isNull()) {
        delete widget;
        DisposeGWorld(port);
        return memFullErr;
    }
    SetPortFlushProc(port, FlushOverlay, widget);
    WindowRef window = events::NewWindowHandle(std::make_unique<OverlayObject>(widget, port));
    if (!window)
        return memFullErr;
    events::SetWindowWidget(window, widget);
    *outWindow = window;
    return noErr;
}

CGrafPtr GetOverlayPort(WindowRef window) {
    OverlayObject* o = Overlay(window);
    return o ? o->port : nullptr;
}

OSStatus ShowOverlayWindow(WindowRef window, bool visible) {
    OverlayObject* o = Overlay(window);
    if (!o || !o->widget)
        return errInvalidWindowRef;
    if (visible) {
        o->widget->show();
        o->widget->raise();
    } else {
        o->widget->hide();
    }
    return noErr;
}

bool IsOverlayVisible(WindowRef window) {
    OverlayObject* o = Overlay(window);
    return o && o->widget && o->widget->isVisible();
}

OSStatus BringOverlayToFront(WindowRef window) {
    OverlayObject* o = Overlay(window);
    if (!o || !o->widget)
        return errInvalidWindowRef;
    o->widget->raise();
    return noErr;
}

OSStatus DisposeOverlayWindow(WindowRef window) {
    OverlayObject* o = Overlay(window);
    if (!o)
        return errInvalidWindowRef;
    events::SetWindowWidget(window, nullptr);
    return events::DisposeWindowHandle(window);
}

void GetMouse(Point* mouseLoc) {
    if (!mouseLoc)
        return;
    ScreenBackend& screen = CurrentScreen();
    if (screen.MouseComesThroughWindows() && LastSeen().known) {
        *mouseLoc = LastSeen().where;
        return;
    }
    int x = 0, y = 0;
    if (!screen.Mouse(&x, &y, nullptr)) {
        const QPoint p = QCursor::pos();
        x = p.x();
        y = p.y();
    }
    *mouseLoc = Point{short(y), short(x)};
}

OSStatus TrackMouseLocation(GrafPtr, Point* outPt, MouseTrackingResult* outResult) {
    if (!outPt || !outResult)
        return paramErr;
    int x = 0, y = 0;
    ScreenMouseResult r = kScreenMouseUp;
    if (CurrentScreen().TrackMouse(&x, &y, &r)) {
        *outPt = Point{short(y), short(x)};
        *outResult = r == kScreenMouseUp      ? kMouseTrackingMouseUp
                     : r == kScreenMouseDown  ? kMouseTrackingMouseDown
                     : r == kScreenMouseMoved ? kMouseTrackingMouseMoved
                                              : kMouseTrackingMouseDragged;
        return noErr;
    }
    events::EnsureQtApplication();
    MouseWaiter waiter;
    GetMouse(&waiter.where);
    qApp->installEventFilter(&waiter);
    // The events already queued come first; a release that never reaches the program (the
    // pointer grab was lost) still ends tracking, as the button state is looked at when the
    // program has had no mouse event for a while.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&waiter]() {
        bool held = true;
        if (CurrentScreen().Mouse(nullptr, nullptr, &held) && !held) {
            GetMouse(&waiter.where);
            waiter.result = kMouseTrackingMouseUp;
            waiter.loop.quit();
        }
    });
    poll.start(100);
    waiter.loop.exec();
    qApp->removeEventFilter(&waiter);
    *outPt = waiter.where;
    *outResult = waiter.result;
    return noErr;
}

void SysBeep(short duration) {
    CurrentScreen().Beep(duration);
}
