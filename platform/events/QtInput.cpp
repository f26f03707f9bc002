// Qt input becomes Carbon events here: an application-wide event filter turns the key, mouse,
// close and activation events of the program's windows into Carbon events and sends them to the
// right target (a key to the focused control, so it passes the control, its window and the
// application; a click to the window). When the chain handles the event Qt never sees it; when
// nobody handles it, Qt's own processing runs as the standard handler.
#include "platform/events/EventInternal.h"
#include "platform/events/KeyCodes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<const QWidget*, WindowRef> g_windowWidgets;
QPointer<QWidget> g_fullScreenWidget;
std::unordered_map<const QWidget*, ControlRef> g_controlWidgets;
// The Qt event being given back to Qt: the filter lets that one through (and the copies Qt makes
// of it for the parents of its receiver), while every other event, also one of a dialog that the
// given-back event opens, becomes a Carbon event as usual.
const QEvent* g_redelivered = nullptr;

// Gives an event of the program's own making to Qt: the input filter lets it through to Qt's own
// processing instead of turning it into Carbon input again.
void GiveToQt(QObject* receiver, QEvent* event) {
    const QEvent* previous = g_redelivered;
    g_redelivered = event;
    QCoreApplication::sendEvent(receiver, event);
    g_redelivered = previous;
}

// How many keys wait in the queue for each widget.
std::unordered_map<const QObject*, int> g_queuedKeys;

class QueuedInput : public events::NativeInput {
public:
    QueuedInput(QObject* receiver, QEvent* event)
        : receiver_(receiver), event_(event->clone()),
          key_(event->type() == QEvent::KeyPress ? receiver : nullptr) {
        if (key_) {
            ++g_queuedKeys[key_];
        }
    }
    ~QueuedInput() override { Forget(); }
    void Redeliver() override {
        Forget();
        if (!receiver_) {
            return;
        }
        GiveToQt(receiver_, event_.get());
    }

private:
    void Forget() {
        if (!key_) {
            return;
        }
        auto it = g_queuedKeys.find(key_);
        if (it != g_queuedKeys.end() && --it->second <= 0) {
            g_queuedKeys.erase(it);
        }
        key_ = nullptr;
    }

    QPointer<QObject> receiver_;
    std::unique_ptr<QEvent> event_;
    const QObject* key_; // the widget counted in g_queuedKeys, until given back or dropped
};

WindowRef WindowOf(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    return events::WindowForWidget(widget->window());
}

EventRef MakeKeyEvent(QKeyEvent* key) {
    int mac = events::MacKeyCodeForQtKey(key->key(), key->modifiers() & Qt::KeypadModifier);
    if (mac < 0) {
        return nullptr;
    }
    UInt32 kind = key->type() == QEvent::KeyRelease ? kEventRawKeyUp
                  : key->isAutoRepeat()             ? kEventRawKeyRepeat
                                                    : kEventRawKeyDown;
    UInt32 keyCode = UInt32(mac);
    UInt32 modifiers = events::MacModifiersForQt(unsigned(key->modifiers()));
    QString text = key->text();
    UInt32 unicode = text.isEmpty() ? 0 : text.at(0).unicode();
    UInt8 charCode = events::MacCharCodeFor(keyCode, unicode);
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, sizeof charCode, &charCode);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    if (!text.isEmpty()) {
        SetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText,
                          ByteCount(text.size()) * sizeof(UniChar), text.utf16());
    }
    return event;
}

EventRef MakeMouseEvent(QMouseEvent* mouse, QWidget* widget, WindowRef window) {
    UInt32 kind;
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        kind = kEventMouseDown;
        break;
    case QEvent::MouseButtonRelease:
        kind = kEventMouseUp;
        break;
    default:
        kind = mouse->buttons() == Qt::NoButton ? kEventMouseMoved : kEventMouseDragged;
        break;
    }
    QPointF global = mouse->globalPosition();
    Point where{short(global.y()), short(global.x())};
    QPoint local = mouse->position().toPoint();
    local = widget->mapTo(widget->window(), local);
    Point inWindow{short(local.y()), short(local.x())};
    EventMouseButton button = mouse->button() == Qt::RightButton    ? kEventMouseButtonSecondary
                              : mouse->button() == Qt::MiddleButton ? kEventMouseButtonTertiary
                                                                    : kEventMouseButtonPrimary;
    UInt32 modifiers = events::MacModifiersForQt(unsigned(mouse->modifiers()));
    UInt32 clicks = mouse->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
    SetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, sizeof inWindow,
                      &inWindow);
    SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
    SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof window, &window);
    return event;
}

EventRef MakeWindowEvent(UInt32 kind, WindowRef window) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    return event;
}

// Sends the event to the target now, or queues it for a waiting ReceiveNextEvent (with the Qt
// event kept, so that it can be given back to Qt when nobody handles it). True when Qt must not
// process the event itself.
bool Deliver(EventRef event, EventTargetRef target, QObject* receiver, QEvent* qtEvent,
             bool mayRedeliver) {
    if (events::internal::WaitingReceivers() > 0) {
        SetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target);
        if (mayRedeliver) {
            events::AttachNativeInput(event, std::make_unique<QueuedInput>(receiver, qtEvent));
        }
        PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
        ReleaseEvent(event);
        return true;
    }
    OSStatus status = SendEventToEventTarget(event, target);
    ReleaseEvent(event);
    return status != eventNotHandledErr;
}

// Qt hands an unaccepted mouse event on to the receiver's parents as copies (same type, time
// stamp and position).
bool IsCopyOfRedelivered(const QEvent* event) {
    if (!g_redelivered || event->type() != g_redelivered->type()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    auto* original = static_cast<const QMouseEvent*>(g_redelivered);
    auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->timestamp() == original->timestamp() &&
           mouse->globalPosition() == original->globalPosition() &&
           mouse->button() == original->button();
}

class InputFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event == g_redelivered || IsCopyOfRedelivered(event) || !watched->isWidgetType()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return OnKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return OnMouse(watched, static_cast<QMouseEvent*>(event));
        case QEvent::Wheel:
            return IsBlocked(watched);
        case QEvent::Close:
            return OnClose(watched, static_cast<QCloseEvent*>(event));
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            return OnActivation(watched, event);
        default:
            return false;
        }
    }

private:
    static bool IsBlocked(QObject* watched) {
        WindowRef window = WindowOf(watched);
        return window && events::IsInputBlocked(window);
    }

    static bool OnKey(QObject* watched, QKeyEvent* key) {
        auto* widget = static_cast<QWidget*>(watched);
        // Qt offers an unaccepted key to the parents of the focus widget as well; the Carbon
        // chain has had it by then.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow()) {
            return false;
        }
        WindowRef window = events::WindowForWidget(widget->window());
        if (!window) {
            return false;
        }
        if (events::IsInputBlocked(window)) {
            return true;
        }
        EventRef event = MakeKeyEvent(key);
        if (!event) {
            return false;
        }
        ControlRef control = events::ControlForWidget(widget);
        EventTargetRef target =
            control ? GetControlEventTarget(control) : GetWindowEventTarget(window);
        if (MovesFocus(key) && events::internal::WaitingReceivers() > 0) {
            // Input that waits in the queue goes to where the focus was when it came, and a
            // click moves the focus as it comes: a Tab moves it as it comes too, so that keys
            // typed after it reach the next control, not the one the Tab left, however far
            // the program is behind. Its Carbon handlers (a field's commit) still run in turn.
            const std::unique_ptr<QEvent> now(key->clone());
            GiveToQt(watched, now.get());
            return Deliver(event, target, watched, key, false);
        }
        return Deliver(event, target, watched, key, true);
    }

    // Tab and Shift-Tab, which Qt turns into a move of the focus within the window.
    static bool MovesFocus(const QKeyEvent* key) {
        return key->type() == QEvent::KeyPress &&
               (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }

    static bool OnMouse(QObject* watched, QMouseEvent* mouse) {
        auto* widget = static_cast<QWidget*>(watched);
        WindowRef window = events::WindowForWidget(widget->window());
        if (!window) {
            return false;
        }
        // Qt passes an unaccepted mouse event on to the parents as copies with the same time
        // stamp; only the first delivery becomes a Carbon event.
        static QEvent::Type lastType = QEvent::None;
        static quint64 lastTime = 0;
        static QPointF lastWhere;
        static Qt::MouseButton lastButton = Qt::NoButton;
        if (mouse->type() == lastType && mouse->timestamp() == lastTime &&
            mouse->globalPosition() == lastWhere && mouse->button() == lastButton) {
            return false;
        }
        lastType = mouse->type();
        lastTime = mouse->timestamp();
        lastWhere = mouse->globalPosition();
        lastButton = mouse->button();
        if (events::IsInputBlocked(window)) {
            return true;
        }
        EventRef event = MakeMouseEvent(mouse, widget, window);
        return Deliver(event, GetWindowEventTarget(window), watched, mouse, true);
    }

    static bool OnClose(QObject* watched, QCloseEvent* close) {
        auto* widget = static_cast<QWidget*>(watched);
        WindowRef window = events::WindowForWidget(widget);
        if (!window) {
            return false;
        }
        // Closing is the Carbon chain's business (its standard handler disposes the window);
        // Qt's own close never runs for the program's windows.
        close->ignore();
        if (events::IsInputBlocked(window)) {
            return true;
        }
        Deliver(MakeWindowEvent(kEventWindowClose, window), GetWindowEventTarget(window), watched,
                close, false);
        return true;
    }

    static bool OnActivation(QObject* watched, QEvent* activation) {
        auto* widget = static_cast<QWidget*>(watched);
        WindowRef window = events::WindowForWidget(widget);
        if (!window) {
            return false;
        }
        UInt32 kind = activation->type() == QEvent::WindowActivate ? kEventWindowActivated
                                                                   : kEventWindowDeactivated;
        Deliver(MakeWindowEvent(kind, window), GetWindowEventTarget(window), watched, activation,
                false);
        return false;
    }
};

class ApplicationStateFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationStateChange) {
            auto state = static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
            UInt32 kind =
                state == Qt::ApplicationActive ? kEventAppActivated : kEventAppDeactivated;
            EventRef carbon = nullptr;
            CreateEvent(nullptr, kEventClassApplication, kind, 0, 0, &carbon);
            PostEventToQueue(GetMainEventQueue(), carbon, kEventPriorityStandard);
            ReleaseEvent(carbon);
        }
        return false;
    }
};

} // namespace

bool events::HasQueuedKeysFor(const QObject* widget) {
    return g_queuedKeys.count(widget) != 0;
}

void InstallQtInputFilter() {
    qApp->installEventFilter(new InputFilter);
    qApp->installEventFilter(new ApplicationStateFilter);
}

namespace events {

void SetWindowWidget(WindowRef window, QWidget* widget) {
    for (auto it = g_windowWidgets.begin(); it != g_windowWidgets.end();) {
        it = it->second == window ? g_windowWidgets.erase(it) : std::next(it);
    }
    if (widget && LookupWindow(window)) {
        g_windowWidgets[widget] = window;
    }
}

void SetControlWidget(ControlRef control, QWidget* widget) {
    for (auto it = g_controlWidgets.begin(); it != g_controlWidgets.end();) {
        it = it->second == control ? g_controlWidgets.erase(it) : std::next(it);
    }
    if (widget && LookupControl(control)) {
        g_controlWidgets[widget] = control;
    }
}

void SetFullScreenWidget(QWidget* widget) {
    g_fullScreenWidget = widget;
}

QWidget* FullScreenWidget() {
    return g_fullScreenWidget;
}

WindowRef WindowForWidget(const QWidget* widget) {
    auto it = g_windowWidgets.find(widget);
    if (it == g_windowWidgets.end()) {
        return nullptr;
    }
    if (!LookupWindow(it->second)) {
        g_windowWidgets.erase(it);
        return nullptr;
    }
    return it->second;
}

ControlRef ControlForWidget(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        auto it = g_controlWidgets.find(widget);
        if (it != g_controlWidgets.end()) {
            if (LookupControl(it->second)) {
                return it->second;
            }
            g_controlWidgets.erase(it);
            return nullptr;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return nullptr;
}

} // namespace events

EventTargetRef events::internal::KeyFocusTarget() {
    if (QWidget* focus = QApplication::focusWidget()) {
        if (ControlRef control = ControlForWidget(focus)) {
            return GetControlEventTarget(control);
        }
        if (WindowRef window = WindowForWidget(focus->window())) {
            return GetWindowEventTarget(window);
        }
    }
    return GetApplicationEventTarget();
}

UInt32 events::internal::KeyboardModifiersNow() {
    if (!QCoreApplication::instance()) {
        return 0;
    }
    return MacModifiersForQt(unsigned(QGuiApplication::queryKeyboardModifiers()));
}
