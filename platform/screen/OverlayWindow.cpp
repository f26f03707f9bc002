#include "platform/screen/OverlayWindow.h"

#include "platform/events/EventCore.h"
#include "platform/events/CaptureStartTimes.h"
#include "platform/quickdraw/PixelBytes.h"
#include "platform/screen/Mouse.h"
#include "platform/screen/ScreenBackend.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Converts the rectangle `from` of a 32-bit port into `to` at `at`; the caller keeps both
// rectangles inside their pictures.
void ConvertPortPixels(PixMapHandle pm, const QRect& from, QImage* to, QPoint at) {
    PortPixelsToXrgb(pm, from.left(), from.top(), from.width(), from.height(),
                     to->bits() + long(at.y()) * to->bytesPerLine() + long(at.x()) * 4,
                     to->bytesPerLine());
}

// The widget shows its port. On the X server the port's pixels are put on the window directly
// (ScreenBackend::ShowPixels, through small shared-memory bands): the toolkit paints nothing and
// the window has no full-screen backing store. Elsewhere they are converted straight into the
// window's backing store when it paints, so each paint reads the port once and writes the pixels
// the server gets; only a backing store of another pixel layout goes through a picture of ours.
class OverlayWidget final : public QWidget {
public:
    // A window the window manager knows (override-redirect would keep every managed window
    // below it), in the full-screen state so that it covers panels and docks too, never taking
    // the keyboard focus: the session's windows are transient for it and stand above it.
    explicit OverlayWidget(const QRect& geometry)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowState(Qt::WindowFullScreen);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setObjectName(QStringLiteral("overlay"));
        direct_ = QGuiApplication::platformName() == QLatin1String("xcb") &&
                  CurrentScreen().CanShowPixels();
        if (direct_)
            setAttribute(Qt::WA_PaintOnScreen);
        setGeometry(geometry);
    }

    // The port shown; null shows black.
    GWorldPtr port = nullptr;

    QPaintEngine* paintEngine() const override {
        return direct_ ? nullptr : QWidget::paintEngine();
    }

    bool PaintsOnScreen() const { return direct_; }

    // While the exposures of a map are delivered, the paints they ask for are gathered and done
    // once at the end: the toolkit asks for the whole window twice for one map (when it sees the
    // window mapped, and for the server's exposure).
    // At the end, `unasked` is painted when no paint was asked for.
    void GatherPaints(bool gather, const QRect& unasked = QRect()) {
        gathering_ = gather;
        if (gather)
            return;
        if (gathered_.isEmpty())
            gathered_ = unasked;
        if (!gathered_.isEmpty())
            PaintDirectly(std::exchange(gathered_, QRegion()));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (direct_) {
            if (gathering_)
                gathered_ += event->region();
            else
                PaintDirectly(event->region());
            return;
        }
        PixMapHandle pm = port ? GetGWorldPixMap(port) : nullptr;
        if (!pm || GetPixDepth(pm) != 32) {
            QPainter(this).fillRect(event->rect(), Qt::black);
            return;
        }
        Rect b;
        GetPixBounds(pm, &b);
        const QRect portRect(0, 0, b.right - b.left, b.bottom - b.top);
        QImage* store = BackingImage();
        QPainter painter;
        for (const QRect& asked : event->region()) {
            const QRect r = asked & portRect;
            if (r.isEmpty())
                continue;
            if (store) {
                ConvertPortPixels(pm, r, store, r.topLeft());
                continue;
            }
            if (fallback_.size() != r.size())
                fallback_ = QImage(r.size(), QImage::Format_RGB32);
            if (fallback_.isNull())
                continue;
            ConvertPortPixels(pm, r, &fallback_, QPoint(0, 0));
            if (!painter.isActive())
                painter.begin(this);
            painter.drawImage(r.topLeft(), fallback_);
        }
        CaptureStartTimesMark("overlay painted into the backing store");
    }

private:
    void PaintDirectly(const QRegion& region) {
        PixMapHandle pm = port ? GetGWorldPixMap(port) : nullptr;
        const UInt32 window = UInt32(winId());
        if (!pm || GetPixDepth(pm) != 32) {
            const std::vector<UInt8> black(size_t(width()) * 4, 0);
            for (const QRect& r : region)
                CurrentScreen().ShowPixels(window, black.data(), 0, r.x(), r.y(), r.width(),
                                           r.height());
            return;
        }
        Rect b;
        GetPixBounds(pm, &b);
        const QRect portRect(0, 0, b.right - b.left, b.bottom - b.top);
        const long rowBytes = GetPixRowBytes(pm);
        const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        for (const QRect& asked : region) {
            const QRect r = asked & portRect;
            if (!r.isEmpty())
                CurrentScreen().ShowPixels(window, base + long(r.y()) * rowBytes + long(r.x()) * 4,
                                           rowBytes, r.x(), r.y(), r.width(), r.height());
        }
        CaptureStartTimesMark("overlay painted into the backing store");
    }

    bool direct_ = false;
    bool gathering_ = false;
    QRegion gathered_;

    // The backing store's picture while a paint runs, when it is 32-bit 0xffRRGGBB words at the
    // window's own size and scale; null otherwise.
    QImage* BackingImage() {
        QBackingStore* backing = backingStore();
        QPaintDevice* device = backing ? backing->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return nullptr;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format f = image->format();
        if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
             f != QImage::Format_ARGB32_Premultiplied) ||
            image->devicePixelRatio() != 1.0 || image->width() < width() ||
            image->height() < height())
            return nullptr;
        return image;
    }

    QImage fallback_;
};

// The overlay's Qt window outlives its handle: a disposed overlay is hidden and kept, and the
// next overlay of the same rectangle takes it over with its new port. A session then pays for
// no new native window; PrepareOverlayWindow makes the window before the first session. The
// window's full-screen pictures (its port and its backing store) go with each session: the
// program waits for the next one with no full-screen memory.
QPointer<OverlayWidget>& SpareWidget() {
    static QPointer<OverlayWidget> spare;
    return spare;
}

// The overlay never takes the keyboard (its WM_HINTS say so), so it does not offer the
// take-focus protocol either, which toolkits add to every window: with it a window manager
// counts the overlay among the windows that set the focus themselves and passes the focus to it
// (xfwm4 did as a dialog closed, and the focus went to a window of the manager's own).
void WithdrawTakeFocus(QWidget* widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) {
        return;
    }
    auto intern = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    const xcb_atom_t protocols = intern("WM_PROTOCOLS");
    const xcb_atom_t takeFocus = intern("WM_TAKE_FOCUS");
    const auto window = xcb_window_t(widget->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 32), nullptr);
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        std::vector<xcb_atom_t> kept;
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            if (atoms[i] != takeFocus) {
                kept.push_back(atoms[i]);
            }
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                            std::uint32_t(kept.size()), kept.data());
        xcb_flush(c);
    }
    std::free(reply);
}

OverlayWidget* TakeWidget(const QRect& geometry) {
    QPointer<OverlayWidget>& spare = SpareWidget();
    OverlayWidget* widget = spare;
    spare = nullptr;
    if (widget && widget->geometry() == geometry)
        return widget;
    if (widget)
        widget->deleteLater();
    widget = new OverlayWidget(geometry);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        WithdrawTakeFocus(widget);
    return widget;
}

// Hides the widget and gives back its backing store's full-screen picture: the store shrinks to
// one pixel while the window is hidden, and its next paint finds it smaller than the window, so
// the toolkit makes it the window's size again and repaints all of it from the port.
void HideWidget(OverlayWidget* widget) {
    widget->hide();
    if (QBackingStore* backing = widget->backingStore())
        backing->resize(QSize(1, 1));
}

void KeepWidget(OverlayWidget* widget) {
    HideWidget(widget);
    widget->port = nullptr;
    QPointer<OverlayWidget>& spare = SpareWidget();
    // The widget may be the receiver of the Qt event being delivered, so Qt deletes it once that
    // delivery is over.
    if (spare && spare != widget)
        spare->deleteLater();
    spare = widget;
}

// The port of the last overlay disposed, until ReleaseOverlaySpares; null when there is none.
GWorldPtr& SparePort() {
    static GWorldPtr port = nullptr;
    return port;
}

// A 32-bit port of the size of `bounds` (at the origin): the last overlay's when it has that
// size (with the pixels it had), else a new one; null when it cannot be made. New memory comes
// from the system in huge pages as it is first written (see NewGWorld).
GWorldPtr NewPort(const Rect& bounds) {
    const Rect portBounds{0, 0, short(bounds.bottom - bounds.top),
                          short(bounds.right - bounds.left)};
    if (GWorldPtr spare = SparePort()) {
        SparePort() = nullptr;
        Rect had;
        GetPortBounds(spare, &had);
        if (EqualRect(&had, &portBounds))
            return spare;
        DisposeGWorld(spare);
    }
    GWorldPtr port = nullptr;
    if (NewGWorld(&port, 32, &portBounds, nullptr, nullptr, 0) != noErr)
        return nullptr;
    return port;
}

class OverlayObject final : public events::WindowObject {
public:
    OverlayObject(OverlayWidget* w, GWorldPtr p) : widget(w), port(p) {}
    ~OverlayObject() override {
        if (widget)
            KeepWidget(widget);
        SetPortFlushProc(port, nullptr, nullptr);
        if (SparePort())
            DisposeGWorld(SparePort());
        SparePort() = port;
    }
    OSType Kind() const override { return kOverlayWindowKind; }
    void OnDisposed() override {
        if (widget)
            HideWidget(widget);
    }

    QPointer<OverlayWidget> widget;
    GWorldPtr port;
};

OverlayObject* Overlay(WindowRef window) {
    return events::LookupWindowAs<OverlayObject>(window, kOverlayWindowKind);
}

// Asks Qt to repaint the changed rectangle of the port; the paint reads the port.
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
    widget->update(
        QRect(r.left - bounds.left, r.top - bounds.top, r.right - r.left, r.bottom - r.top));
    CaptureStartTimesMark("overlay pixels flushed");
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
    CaptureStartTimesMark("overlay window creation starts");
    events::EnsureQtApplication();
    FollowMouse();
    GWorldPtr port = NewPort(*bounds);
    if (!port)
        return memFullErr;
    OverlayWidget* widget = TakeWidget(QRect(
        bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top));
    widget->port = port;
    SetPortFlushProc(port, FlushOverlay, widget);
    WindowRef window = events::NewWindowHandle(std::make_unique<OverlayObject>(widget, port));
    if (!window)
        return memFullErr;
    events::SetWindowWidget(window, widget);
    *outWindow = window;
    CaptureStartTimesMark("overlay window made");
    return noErr;
}

OSStatus PrepareOverlayWindow(const Rect* bounds) {
    if (!bounds || bounds->right <= bounds->left || bounds->bottom <= bounds->top)
        return paramErr;
    events::EnsureQtApplication();
    FollowMouse();
    const QRect geometry(bounds->left, bounds->top, bounds->right - bounds->left,
                         bounds->bottom - bounds->top);
    OverlayWidget* widget = TakeWidget(geometry);
    widget->ensurePolished(); // what its first show would otherwise do first
    widget->winId();          // the native window, not mapped
    // Its first show sets the window's cursor, which loads the cursor theme: set it now.
    if (QWindow* window = widget->windowHandle())
        window->setCursor(widget->cursor());
    KeepWidget(widget);
    return noErr;
}

void ReleaseOverlaySpares() {
    if (SparePort()) {
        DisposeGWorld(SparePort());
        SparePort() = nullptr;
    }
}

CGrafPtr GetOverlayPort(WindowRef window) {
    OverlayObject* o = Overlay(window);
    return o ? o->port : nullptr;
}

// The overlay's first paint, without waiting for the event loop of its session: once the
// server has mapped the window (at once when no window manager stands between), the exposures
// the toolkit has for it are delivered here and painted as one, and the whole window is painted
// when they have not come in yet. User input waits for the session's loop; a window that a
// window manager is still to map is painted when it is exposed there.
void PaintWhenMapped(OverlayWidget* widget) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !widget->PaintsOnScreen())
        return;
    // A round trip on the toolkit's connection: the map it sent has been carried out.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(widget->winId())), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return;
    widget->GatherPaints(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    widget->GatherPaints(false, widget->rect());
}

OSStatus ShowOverlayWindow(WindowRef window, bool visible) {
    OverlayObject* o = Overlay(window);
    if (!o || !o->widget)
        return errInvalidWindowRef;
    if (visible) {
        o->widget->setWindowState(Qt::WindowFullScreen);
        o->widget->show();
        o->widget->raise();
        events::SetFullScreenWidget(o->widget);
        PaintWhenMapped(o->widget);
    } else {
        HideWidget(o->widget);
        if (events::FullScreenWidget() == o->widget)
            events::SetFullScreenWidget(nullptr);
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
