// Windows over Qt widgets: creation, stacking by level, properties, bounds, ports and sheets.
#include "platform/hitoolbox/ToolboxInternal.h"
#include "platform/hitoolbox/WindowWidget.h"
#include "platform/hitoolbox/FrontActivation.h"

#include "platform/cf/CFStringImpl.h"
#include "platform/process/Processes.h"
#include "platform/quickdraw/PixelBytes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace hitoolbox {

namespace {

std::uint64_t g_raiseCounter = 0;

// Windows of a higher level stay above those of a lower one.
int LevelOf(WindowClass windowClass) {
    switch (windowClass) {
    case kDocumentWindowClass:
        return 0;
    case kPlainWindowClass:
    case kAltPlainWindowClass:
        return 10;
    case kOverlayWindowClass:
        return 20;
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kToolbarWindowClass:
    case kHelpWindowClass:
        return 30;
    case kMovableModalWindowClass:
    case kModalWindowClass:
        return 40;
    case kSheetWindowClass:
    case kSheetAlertWindowClass:
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
        return 50;
    default:
        return 0;
    }
}

bool IsKnownClass(WindowClass windowClass) {
    switch (windowClass) {
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kFloatingWindowClass:
    case kDocumentWindowClass:
    case kUtilityWindowClass:
    case kHelpWindowClass:
    case kSheetWindowClass:
    case kToolbarWindowClass:
    case kPlainWindowClass:
    case kOverlayWindowClass:
    case kSheetAlertWindowClass:
    case kAltPlainWindowClass:
        return true;
    default:
        return false;
    }
}

Qt::WindowFlags FlagsFor(WindowClass windowClass, WindowAttributes attributes) {
    Qt::WindowFlags flags;
    switch (windowClass) {
    case kPlainWindowClass:
    case kAltPlainWindowClass:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case kOverlayWindowClass:
        flags = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
        break;
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kToolbarWindowClass:
    case kHelpWindowClass:
        flags = Qt::Tool | Qt::WindowStaysOnTopHint;
        break;
    case kMovableModalWindowClass:
    case kModalWindowClass:
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kSheetWindowClass:
    case kSheetAlertWindowClass:
        flags = Qt::Dialog | Qt::WindowStaysOnTopHint;
        break;
    default:
        flags = Qt::Window;
        break;
    }
    if (!(flags & Qt::FramelessWindowHint)) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (attributes & kWindowCloseBoxAttribute) {
            flags |= Qt::WindowCloseButtonHint;
        }
        if (attributes & kWindowResizableAttribute) {
            flags |= Qt::WindowMinMaxButtonsHint;
        }
    }
    return flags;
}

// The standard handler of every window: the close box disposes the window.
OSStatus StandardWindowHandler(WindowRef window, EventRef event) {
    if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose) {
        DisposeWindow(window);
        return noErr;
    }
    return eventNotHandledErr;
}

void FlushToWidget(CGrafPtr, const Rect* changed, void* context) {
    auto* window = static_cast<ToolboxWindow*>(context);
    if (!window->widget) {
        return;
    }
    QRect area = changed ? QRect(changed->left, changed->top, changed->right - changed->left,
                                 changed->bottom - changed->top)
                         : window->widget->rect();
    // The flushed pixels are shown now; a flush from inside the window's own paint needs no
    // further paint (that would repaint for ever).
    window->widget->UpdateShown(area);
    if (!window->painting) {
        window->widget->update(area);
    }
}

// The program's toolbox window in front that can take the keyboard: the highest level, then the
// one raised last; null when none is shown.
ToolboxWindow* FrontWindow(const ToolboxWindow* except) {
    ToolboxWindow* front = nullptr;
    for (WindowRef ref : events::AllWindows()) {
        ToolboxWindow* window = WindowFor(ref);
        if (!window || window == except || !window->widget || !window->widget->isVisible() ||
            window->windowClass == kOverlayWindowClass) {
            continue;
        }
        if (!front || LevelOf(window->windowClass) > LevelOf(front->windowClass) ||
            (LevelOf(window->windowClass) == LevelOf(front->windowClass) &&
             window->raiseOrder > front->raiseOrder)) {
            front = window;
        }
    }
    return front;
}

// Before a window is first shown: under a window manager a window stays above the one it is
// transient for. A window is transient for the program's window that has the keyboard focus,
// which is also the one that gets it back when this one goes: a dialog then stays above the pane
// that opened it, whatever the manager raises meanwhile (openbox raised the pane over it when a
// chooser of Qt's closed). While a capture session's full-screen window is shown, a window that
// no window of the program opened is made transient for that full-screen window (the managers
// keep a full-screen window above ordinary ones, and its transients above it), and so, through
// its opener, is every other.
void PrepareToShow(ToolboxWindow* object) {
    QWidget* widget = object->widget;
    if (widget->isVisible()) {
        return;
    }
    QWidget* active = QApplication::activeWindow();
    object->opener = active && active != widget && active->isVisible() ? active : nullptr;
    if (!object->opener) {
        // Qt may not know of the focus yet (it comes through the window manager): the program's
        // window in front is the one the user worked in.
        if (ToolboxWindow* front = FrontWindow(object)) {
            object->opener = front->widget;
        }
    }
    QWidget* base = events::FullScreenWidget();
    QWidget* parent = object->opener.data();
    if (!parent && base && base != widget && base->isVisible()) {
        parent = base;
    }
    widget->winId();
    if (QWindow* window = widget->windowHandle()) {
        window->setTransientParent(parent ? parent->windowHandle() : nullptr);
    }
}

// Makes a window of the program the active one: through the desktop (the window manager, or the
// input focus without one) at the time asked for, or now when that time is not known; through
// Qt where there is no X desktop.
void Activate(QWidget* widget, ActivationTime when) {
    if (!ActivateOnDesktop(widget, when) &&
        (when == ActivationTime::kNow || !ActivateOnDesktop(widget, ActivationTime::kNow))) {
        widget->activateWindow();
    }
}

// A window that has the keyboard focus is going (hidden or disposed): the focus goes back to
// the window that had it before, or else to the program's window in front, never to nowhere
// (which would leave keys reaching other programs). It is passed on before the window goes: a
// window manager that sees the focused window go passes the focus on by itself, and its change
// can come after the program's request and win (xfwm4 puts it into a window of its own, or into
// another program's ordinary window, which it prefers to the program's tool windows). The window
// is hidden only once the manager has marked the next one active: until it has seen that
// window get the focus it still counts the going one as focused, also when it has already
// handed the focus on as asked, and passes the focus on when that one is unmapped.
constexpr int kFocusPassedMilliseconds = 1000;

void HideGivingFocusBack(ToolboxWindow* object) {
    QWidget* widget = object->widget;
    if (!widget) {
        return;
    }
    if (QApplication::activeWindow() == widget) {
        QWidget* next =
            object->opener && object->opener->isVisible() ? object->opener.data() : nullptr;
        if (!next) {
            if (ToolboxWindow* front = FrontWindow(object)) {
                next = front->widget;
            }
        }
        if (next) {
            Activate(next, ActivationTime::kNow);
            WaitUntilActiveOnDesktop(next, kFocusPassedMilliseconds);
        }
    }
    widget->hide();
}

// Set when the program was brought to the front while none of its windows that can take the
// keyboard was shown: the next one shown is activated on the desktop.
bool g_frontPending = false;

// A window shown while none of the program's windows has the keyboard focus takes it, as the
// frontmost window of the program in front does; after the program was brought to the front the
// desktop is asked to activate it, whoever had the focus.
void TakeFocusIfNone(ToolboxWindow* object) {
    if (object->windowClass == kOverlayWindowClass) {
        return;
    }
    if (std::exchange(g_frontPending, false)) {
        Activate(object->widget, ActivationTime::kLatestInput);
        return;
    }
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible()) {
        Activate(object->widget, ActivationTime::kNow);
    }
}

// The program comes to the front: its front window is activated now, or the next one shown. A
// modal window of Qt's own that runs (the colour picker, which hides the session's windows while
// it is open) is the front window then.
void BringProgramToFront() {
    QWidget* target = QApplication::activeModalWidget();
    if (!target || !target->isVisible()) {
        ToolboxWindow* front = FrontWindow(nullptr);
        target = front ? front->widget : nullptr;
    }
    if (!target) {
        g_frontPending = true;
        return;
    }
    g_frontPending = false;
    Activate(target, ActivationTime::kLatestInput);
}

[[maybe_unused]] const bool g_frontHookInstalled =
    (SetFrontProcessHook(&BringProgramToFront), true);

} // namespace

ToolboxWindow* WindowFor(WindowRef window) {
    return events::LookupWindowAs<ToolboxWindow>(window, kWindowKind);
}

void ToolboxWindow::OnDisposed() {
    if (widget) {
        HideGivingFocusBack(this);
        events::SetWindowWidget(ref, nullptr);
    }
}

ToolboxWindow::~ToolboxWindow() {
    if (widget) {
        widget->DetachFromWindow();
        widget->deleteLater();
        widget = nullptr;
    }
    if (port) {
        DisposeGWorld(port);
        port = nullptr;
    }
}

QString ToQString(CFStringRef text) {
    const cf::String* string = cf::AsString(text);
    if (!string) {
        return QString();
    }
    const std::u16string& units = string->Units();
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

CFStringRef FromQString(const QString& text) {
    return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.utf16()),
                                        CFIndex(text.size()));
}

} // namespace hitoolbox

using namespace hitoolbox;

// ---- WindowWidget ---------------------------------------------------------------------------

WindowWidget::WindowWidget(ToolboxWindow* window, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), window_(window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (window->windowClass == kOverlayWindowClass) {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setFocusPolicy(Qt::NoFocus);
}

void WindowWidget::DetachFromWindow() {
    window_ = nullptr;
}

void WindowWidget::paintEvent(QPaintEvent* paint) {
    if (!window_ || !window_->ref) {
        return;
    }
    WindowRef ref = window_->ref;
    if (!window_->painting) {
        // The window's handlers draw into its port first.
        window_->painting = true;
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowDrawContent, 0, 0, &event);
        SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof ref, &ref);
        SendEventToEventTarget(event, GetWindowEventTarget(ref));
        ReleaseEvent(event);
        if (!WindowFor(ref)) {
            return; // disposed by its own handler
        }
        window_->painting = false;
    }
    if (window_->port) {
        // What the handlers drew without flushing is shown as well.
        UpdateShown(paint->rect());
        QPainter painter(this);
        painter.drawImage(paint->rect(), shown_, paint->rect());
    }
}

void WindowWidget::UpdateShown(const QRect& area) {
    if (!window_ || !window_->port) {
        return;
    }
    Rect bounds;
    GetPortBounds(window_->port, &bounds);
    QSize size(bounds.right - bounds.left, bounds.bottom - bounds.top);
    if (shown_.size() != size) {
        shown_ = QImage(size, QImage::Format_RGB32);
        ConvertPort(window_->port, QRect(QPoint(0, 0), size), shown_);
        return;
    }
    ConvertPort(window_->port, area.intersected(shown_.rect()), shown_);
}

void WindowWidget::keyPressEvent(QKeyEvent* key) {
    // A key that nobody took: Return and Enter press the default button, Escape the cancel
    // button.
    if (window_ && window_->ref) {
        ToolboxControl* button = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            button = DefaultButton(window_->ref);
        } else if (key->key() == Qt::Key_Escape) {
            button = CancelButton(window_->ref);
        }
        if (button) {
            key->accept();
            SendControlHit(button->ref, kControlButtonPart);
            return;
        }
    }
    QWidget::keyPressEvent(key);
}

void WindowWidget::ConvertPort(GWorldPtr port, const QRect& area, QImage& image, QPoint origin) {
    if (area.isEmpty()) {
        return;
    }
    PortPixelsToXrgb(GetGWorldPixMap(port), area.left(), area.top(), area.width(), area.height(),
                     image.scanLine(area.top() - origin.y()) +
                         std::size_t(area.left() - origin.x()) * 4,
                     image.bytesPerLine());
}

QImage WindowWidget::PortPart(GWorldPtr port, const QRect& area) {
    Rect bounds;
    GetPortBounds(port, &bounds);
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QRect inside =
        area.intersected(QRect(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top));
    ConvertPort(port, inside, image, area.topLeft());
    return image;
}

QImage WindowWidget::PortImage(GWorldPtr port) {
    Rect bounds;
    GetPortBounds(port, &bounds);
    QImage image(bounds.right - bounds.left, bounds.bottom - bounds.top, QImage::Format_RGB32);
    ConvertPort(port, image.rect(), image);
    return image;
}

// ---- Creating and disposing ------------------------------------------------------------------

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow) {
    if (!outWindow) {
        return paramErr;
    }
    *outWindow = nullptr;
    if (!contentBounds || contentBounds->right <= contentBounds->left ||
        contentBounds->bottom <= contentBounds->top) {
        return paramErr;
    }
    if (!IsKnownClass(windowClass)) {
        return errUnrecognizedWindowClass;
    }
    events::EnsureQtApplication();
    auto object = std::make_unique<ToolboxWindow>();
    ToolboxWindow* window = object.get();
    window->windowClass = windowClass;
    window->attributes = attributes;
    WindowRef ref = events::NewWindowHandle(std::move(object));
    if (!ref) {
        return memFullErr;
    }
    window->ref = ref;
    window->widget = new WindowWidget(window, FlagsFor(windowClass, attributes));
    window->widget->setGeometry(contentBounds->left, contentBounds->top,
                                contentBounds->right - contentBounds->left,
                                contentBounds->bottom - contentBounds->top);
    events::SetWindowWidget(ref, window->widget);
    events::SetStandardHandler(GetWindowEventTarget(ref),
                               [ref](EventRef event) { return StandardWindowHandler(ref, event); });
    *outWindow = ref;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return;
    }
    for (ControlRef control : events::GetWindowControls(window)) {
        DisposeControl(control);
    }
    events::DisposeWindowHandle(window);
}

Boolean IsValidWindowPtr(WindowRef window) {
    return WindowFor(window) != nullptr;
}

// ---- Showing and stacking --------------------------------------------------------------------

void RestackWindows() {
    std::vector<ToolboxWindow*> visible;
    for (WindowRef ref : events::AllWindows()) {
        ToolboxWindow* window = WindowFor(ref);
        if (window && window->widget && window->widget->isVisible()) {
            visible.push_back(window);
        }
    }
    std::stable_sort(visible.begin(), visible.end(), [](ToolboxWindow* a, ToolboxWindow* b) {
        int la = LevelOf(a->windowClass);
        int lb = LevelOf(b->windowClass);
        return la != lb ? la < lb : a->raiseOrder < b->raiseOrder;
    });
    // Under a window manager each raise is a request to it, which xfwm4 also takes as a move of
    // the focus: only the windows from the first one that is out of its last place up are
    // raised. Without one every window is raised, in order, since nothing else keeps them above
    // other clients' windows.
    static std::vector<QPointer<QWidget>> lastOrder;
    std::size_t from = 0;
    if (WindowManagerRunsOnDesktop()) {
        while (from < visible.size() && from < lastOrder.size() &&
               lastOrder[from] == visible[from]->widget) {
            ++from;
        }
    }
    lastOrder.assign(visible.size(), nullptr);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        lastOrder[i] = visible[i]->widget;
        if (i >= from) {
            visible[i]->widget->raise();
        }
    }
}

void ShowWindow(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return;
    }
    if (!object->widget->isVisible()) {
        object->raiseOrder = ++g_raiseCounter;
        PrepareToShow(object);
        object->widget->show();
        TakeFocusIfNone(object);
    }
    RestackWindows();
}

void HideWindow(WindowRef window) {
    if (ToolboxWindow* object = WindowFor(window)) {
        HideGivingFocusBack(object);
    }
}

void SelectWindow(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return;
    }
    object->raiseOrder = ++g_raiseCounter;
    PrepareToShow(object);
    object->widget->show();
    RestackWindows();
    if (object->windowClass != kOverlayWindowClass) {
        Activate(object->widget, std::exchange(g_frontPending, false)
                                     ? ActivationTime::kLatestInput
                                     : ActivationTime::kNow);
    }
}

void BringToFront(WindowRef window) {
    if (ToolboxWindow* object = WindowFor(window)) {
        object->raiseOrder = ++g_raiseCounter;
        RestackWindows();
    }
}

Boolean IsWindowVisible(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    return object && object->widget->isVisible();
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outClass) {
        return paramErr;
    }
    *outClass = object->windowClass;
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outAttributes) {
        return paramErr;
    }
    *outAttributes = object->attributes;
    return noErr;
}

// ---- Properties, title, bounds ---------------------------------------------------------------

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           ByteCount size, const void* buffer) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (size > 0 && !buffer) {
        return paramErr;
    }
    const auto* bytes = static_cast<const UInt8*>(buffer);
    object->properties[{creator, tag}] = std::vector<UInt8>(bytes, bytes + size);
    return noErr;
}

OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           ByteCount bufferSize, ByteCount* actualSize, void* buffer) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    auto it = object->properties.find({creator, tag});
    if (it == object->properties.end()) {
        return errWindowPropertyNotFound;
    }
    if (actualSize) {
        *actualSize = it->second.size();
    }
    if (buffer) {
        if (bufferSize < it->second.size()) {
            return errInvalidWindowProperty;
        }
        std::memcpy(buffer, it->second.data(), it->second.size());
    }
    return noErr;
}

OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    return object->properties.erase({creator, tag}) ? OSStatus(noErr)
                                                    : OSStatus(errWindowPropertyNotFound);
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!title) {
        return paramErr;
    }
    object->widget->setWindowTitle(ToQString(title));
    return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outTitle) {
        return paramErr;
    }
    *outTitle = FromQString(object->widget->windowTitle());
    return noErr;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* outBounds) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outBounds) {
        return paramErr;
    }
    QRect rect;
    if (region == kWindowContentRgn) {
        rect = object->widget->geometry();
    } else if (region == kWindowStructureRgn) {
        rect = object->widget->frameGeometry();
    } else {
        return errWindowRegionCodeInvalid;
    }
    outBounds->left = short(rect.x());
    outBounds->top = short(rect.y());
    outBounds->right = short(rect.x() + rect.width());
    outBounds->bottom = short(rect.y() + rect.height());
    return noErr;
}

namespace {

void ResizePort(ToolboxWindow* object, int width, int height) {
    if (!object->port) {
        return;
    }
    Rect bounds;
    GetPortBounds(object->port, &bounds);
    if (bounds.right - bounds.left == width && bounds.bottom - bounds.top == height) {
        return;
    }
    CGrafPtr current;
    GDHandle device;
    GetGWorld(&current, &device);
    bool wasCurrent = current == object->port;
    DisposeGWorld(object->port);
    object->port = nullptr;
    GetWindowPort(object->ref);
    if (wasCurrent) {
        SetGWorld(object->port, nullptr);
    }
}

} // namespace

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!bounds || bounds->right <= bounds->left || bounds->bottom <= bounds->top) {
        return paramErr;
    }
    if (region != kWindowContentRgn && region != kWindowStructureRgn) {
        return errWindowRegionCodeInvalid;
    }
    int width = bounds->right - bounds->left;
    int height = bounds->bottom - bounds->top;
    object->widget->setGeometry(bounds->left, bounds->top, width, height);
    ResizePort(object, width, height);
    return noErr;
}

Rect GetMainScreenBounds() {
    events::EnsureQtApplication();
    Rect bounds{0, 0, 768, 1024};
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect geometry = screen->geometry();
        bounds.left = short(geometry.x());
        bounds.top = short(geometry.y());
        bounds.right = short(geometry.x() + geometry.width());
        bounds.bottom = short(geometry.y() + geometry.height());
    }
    return bounds;
}

Rect GetMainScreenAvailableBounds() {
    events::EnsureQtApplication();
    Rect bounds = GetMainScreenBounds();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect geometry = screen->availableGeometry();
        if (!geometry.isEmpty()) {
            bounds.left = short(geometry.x());
            bounds.top = short(geometry.y());
            bounds.right = short(geometry.x() + geometry.width());
            bounds.bottom = short(geometry.y() + geometry.height());
        }
    }
    return bounds;
}

OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    Rect area = GetMainScreenBounds();
    if (method == kWindowCenterOnParentWindow) {
        if (ToolboxWindow* parent = WindowFor(parentWindow)) {
            GetWindowBounds(parentWindow, kWindowContentRgn, &area);
            (void)parent;
        }
    }
    QSize size = object->widget->size();
    int left = area.left + (area.right - area.left - size.width()) / 2;
    int top = area.top + (area.bottom - area.top - size.height()) / 2;
    if (method == kWindowAlertPositionOnMainScreen) {
        top = area.top + (area.bottom - area.top - size.height()) / 3;
    }
    // The window, frame included, is kept inside the screen's free area where it fits, also
    // when centred on a parent near an edge. Before a window is first shown its frame is not
    // known; the parent's, drawn by the same window manager, stands in for it.
    QSize frame = object->widget->frameGeometry().size() - object->widget->geometry().size();
    if (frame.isNull() && method == kWindowCenterOnParentWindow) {
        if (ToolboxWindow* parent = WindowFor(parentWindow)) {
            frame = parent->widget->frameGeometry().size() - parent->widget->geometry().size();
        }
    }
    const Rect free = GetMainScreenAvailableBounds();
    left = std::max(int(free.left), std::min(left, free.right - size.width() - frame.width()));
    top = std::max(int(free.top), std::min(top, free.bottom - size.height() - frame.height()));
    object->widget->move(left, top);
    return noErr;
}

void SizeWindow(WindowRef window, short width, short height, Boolean update) {
    ToolboxWindow* object = WindowFor(window);
    if (!object || width <= 0 || height <= 0) {
        return;
    }
    object->widget->resize(width, height);
    ResizePort(object, width, height);
    if (update) {
        object->widget->update();
    }
}

void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return;
    }
    object->widget->move(hGlobal, vGlobal);
    if (front) {
        SelectWindow(window);
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

CGrafPtr GetWindowPort(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return nullptr;
    }
    if (!object->port) {
        QSize size = object->widget->size();
        Rect bounds{0, 0, short(std::max(1, size.height())), short(std::max(1, size.width()))};
        GWorldPtr port = nullptr;
        if (NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0) != noErr || !port) {
            return nullptr;
        }
        // The port starts in the window's background colour.
        QColor background = object->widget->palette().color(QPalette::Window);
        PixMapHandle pixels = GetGWorldPixMap(port);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixels));
        long rowBytes = GetPixRowBytes(pixels);
        for (int y = 0; y < bounds.bottom; ++y) {
            UInt8* row = base + rowBytes * y;
            for (int x = 0; x < bounds.right; ++x, row += 4) {
                row[0] = 0xFF;
                row[1] = UInt8(background.red());
                row[2] = UInt8(background.green());
                row[3] = UInt8(background.blue());
            }
        }
        SetPortFlushProc(port, FlushToWidget, object);
        object->port = port;
    }
    return object->port;
}

WindowRef GetWindowFromPort(CGrafPtr port) {
    if (!port) {
        return nullptr;
    }
    for (WindowRef ref : events::AllWindows()) {
        ToolboxWindow* window = WindowFor(ref);
        if (window && window->port == port) {
            return ref;
        }
    }
    return nullptr;
}

void SetPortWindowPort(WindowRef window) {
    if (CGrafPtr port = GetWindowPort(window)) {
        SetGWorld(port, nullptr);
    }
}

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (bounds) {
        object->widget->update(QRect(bounds->left, bounds->top, bounds->right - bounds->left,
                                     bounds->bottom - bounds->top));
    } else {
        object->widget->update();
    }
    return noErr;
}

void BeginUpdate(WindowRef window) {
    SetPortWindowPort(window);
}

void EndUpdate(WindowRef window) {
    if (ToolboxWindow* object = WindowFor(window)) {
        if (!object->painting) {
            object->widget->update();
        }
    }
}

OSStatus SetThemeWindowBackground(WindowRef window, ThemeBrush, Boolean update) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (update) {
        object->widget->update();
    }
    return noErr;
}

// ---- Sheets ----------------------------------------------------------------------------------

OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow) {
    ToolboxWindow* object = WindowFor(sheet);
    if (!object) {
        return errInvalidWindowRef;
    }
    ToolboxWindow* parent = WindowFor(parentWindow);
    if (!parent) {
        return errInvalidWindowRef;
    }
    if (object->windowClass != kSheetWindowClass && object->windowClass != kSheetAlertWindowClass) {
        return paramErr;
    }
    object->sheetParent = parentWindow;
    // Centred horizontally over the parent, at the top of its content.
    QRect area = parent->widget->geometry();
    QSize size = object->widget->size();
    object->widget->move(area.x() + (area.width() - size.width()) / 2, area.y());
    object->raiseOrder = ++g_raiseCounter;
    PrepareToShow(object);
    object->widget->show();
    RestackWindows();
    Activate(object->widget, ActivationTime::kNow);
    return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet) {
    ToolboxWindow* object = WindowFor(sheet);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!object->sheetParent) {
        return paramErr;
    }
    HideGivingFocusBack(object);
    if (ToolboxWindow* parent = WindowFor(object->sheetParent)) {
        if (parent->widget->isVisible()) {
            Activate(parent->widget, ActivationTime::kNow);
        }
    }
    object->sheetParent = nullptr;
    return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* outParent) {
    ToolboxWindow* object = WindowFor(sheet);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outParent) {
        return paramErr;
    }
    *outParent = object->sheetParent;
    return object->sheetParent ? noErr : paramErr;
}
