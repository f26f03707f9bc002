/*
 * Drives toolkit windows and controls from tests by sending synthetic Qt events or setting widget
 * state, then reads the result back from the widgets or the toolkit's records. Handles are
 * resolved through ControlFor or WindowFor on entry, and one that no longer resolves gives false,
 * zero, an empty string or Kind::None. Events are delivered synchronously, so a handler may
 * dispose its target before the call returns; the press and release pairs therefore look the
 * handle up again in between. Functions that capture pixels run ProcessEvents first, so that
 * pending changes are in the picture.
 */
#include "platform/hitoolbox/ToolboxTesting.h"

#include "platform/hitoolbox/WindowWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>

namespace hitoolbox::testing {

// An unlisted control type gives None, just as a dead handle does. A new ControlType needs its own
// case here and an enumerator in Kind.
Kind KindOf(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return Kind::None;
    }
    switch (control->type) {
    case ControlType::PushButton:
        return Kind::PushButton;
    case ControlType::BevelButton:
        return Kind::BevelButton;
    case ControlType::CheckBox:
        return Kind::CheckBox;
    case ControlType::RadioButton:
        return Kind::RadioButton;
    case ControlType::Slider:
        return Kind::Slider;
    case ControlType::StaticText:
        return Kind::StaticText;
    case ControlType::EditText:
        return Kind::EditText;
    case ControlType::UserPane:
        return Kind::UserPane;
    case ControlType::PopupButton:
        return Kind::PopupButton;
    case ControlType::DataBrowser:
        return Kind::DataBrowser;
    }
    return Kind::None;
}

namespace {
// Makes the window the active one, as the desktop does for the window the user works in.
void Activate(QWidget* window) {
    // activateWindow only asks the window system, which may answer later; setActiveWindow changes
    // Qt's own record at once, so the focus calls that follow already see this window as active.
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// The event goes straight to the widget, with no hit test, so a child or another window covering
// the point does not intercept it. The point is in widget coordinates.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint where) {
    QPointF local(where);
    QPointF global = widget->mapToGlobal(local);
    // Qt wants the button that caused the event and then the buttons still held: a left release
    // names LeftButton but holds none.
    QMouseEvent event(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

bool Click(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    if (!control || !control->widget->isEnabled()) {
        return false;
    }
    QWidget* widget = control->widget;
    // Check boxes and radio buttons take clicks on their box and label, at the left.
    QPoint centre = widget->rect().center();
    if (control->type == ControlType::CheckBox || control->type == ControlType::RadioButton) {
        // Eight pixels from the left edge, or the middle of a narrower control: a width of 10
        // gives 5.
        centre.setX(std::min(8, widget->width() / 2));
    }
    SendMouse(widget, QEvent::MouseButtonPress, centre);
    // The press may dispose the control, so the widget pointer is used again only while the handle
    // still resolves. The click counts as done either way.
    if (ControlFor(ref)) {
        SendMouse(widget, QEvent::MouseButtonRelease, centre);
    }
    return true;
}

bool ChoosePopupItem(ControlRef ref, int item) {
    ToolboxControl* control = ControlFor(ref);
    auto* combo = control ? qobject_cast<QComboBox*>(control->widget) : nullptr;
    if (!combo || item < 1 || item > combo->count()) {
        return false;
    }
    // Items 1 to 3 of a three-item list become Qt indexes 0 to 2. setCurrentIndex does not emit
    // activated, the signal of a user's choice, so it is emitted by hand, also when the item was
    // already current.
    combo->setCurrentIndex(item - 1);
    emit combo->activated(item - 1);
    return true;
}

bool FocusWithMouse(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return false;
    }
    // Activation comes first because a widget gets the real keyboard focus only in the active
    // window. No mouse event is sent, so the control's press handling does not run.
    Activate(control->widget->window());
    control->widget->setFocus(Qt::MouseFocusReason);
    return true;
}

bool PressKey(WindowRef window, int qtKey, const std::string& text, unsigned qtModifiers) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return false;
    }
    // Keys go to the active window, as the desktop would send them.
    if (QApplication::activeWindow() != object->widget) {
        // Read before activation, which can move the focus, and restored afterwards.
        QWidget* focus = object->widget->focusWidget();
        Activate(object->widget);
        if (focus) {
            focus->setFocus(Qt::OtherFocusReason);
        }
    }
    QWidget* target = QApplication::focusWidget();
    // The application's focus may be nowhere or in another window; the key then goes to the widget
    // this window remembers as focused, or to the window itself.
    if (!target || target->window() != object->widget) {
        target = object->widget->focusWidget() ? object->widget->focusWidget() : object->widget;
    }
    QString characters = QString::fromStdString(text);
    auto modifiers = Qt::KeyboardModifiers(int(qtModifiers));
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, characters);
    QApplication::sendEvent(target, &press);
    // The press can close the window, for instance through its default button; the release is then
    // skipped and the key still counts as delivered.
    if (!WindowFor(window)) {
        return true;
    }
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, characters);
    QApplication::sendEvent(target, &release);
    return true;
}

std::string TextOf(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return std::string();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control->widget)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(control->widget)) {
        return label->text().toStdString();
    }
    // A button's text comes back as stored, including any ampersand marking a shortcut.
    if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
        return button->text().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control->widget)) {
        return combo->currentText().toStdString();
    }
    return std::string();
}

bool TextsFitTheirFrames(WindowRef window, std::string* overflowing) {
    ToolboxWindow* object = WindowFor(window);
    if (!object || !object->widget) {
        return false;
    }
    // The search is recursive and does not skip hidden labels.
    for (QLabel* label : object->widget->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            continue;
        }
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        const int width = label->contentsRect().width();
        qreal height = 0;
        bool fits = true;
        layout.beginLayout();
        // A line has no measurements until its width is set. Word wrapping never splits a word, so
        // one too long for the frame shows up as a natural width above it.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            fits = fits && line.naturalTextWidth() <= width;
            height += line.height();
        }
        layout.endLayout();
        // One pixel of slack absorbs fractional line heights: two lines of 16.5 make 33 and pass
        // in a frame 32 high, while three make 49.5 and fail.
        if (!fits || height > label->contentsRect().height() + 1) {
            if (overflowing) {
                *overflowing = label->text().toStdString();
            }
            return false;
        }
    }
    return true;
}

std::string ToolTipOf(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control && control->widget ? control->widget->toolTip().toStdString() : std::string();
}

bool IsShown(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control && control->visible;
}

bool IsDefaultButton(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control && control->isDefault;
}

bool ShowsImage(ControlRef ref, int minimumSide) {
    ToolboxControl* control = ControlFor(ref);
    auto* button = control ? qobject_cast<QAbstractButton*>(control->widget) : nullptr;
    if (!button || button->icon().isNull()) {
        return false;
    }
    // This is the size the button draws its icon at, not that of the source picture. Both sides
    // must reach the minimum: 32 by 16 fails for 24.
    QSize size = button->iconSize();
    return size.width() >= minimumSide && size.height() >= minimumSide;
}

unsigned ShownColour(WindowRef window, int x, int y) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return 0;
    }
    ProcessEvents();
    QImage image = object->widget->grab().toImage();
    // The mask drops the alpha byte: 0xFFFF8000 becomes 0xFF8000. The point must lie inside the
    // window; black and a dead handle both give 0.
    return image.pixel(x, y) & 0xFFFFFF;
}

bool SaveWindowImage(WindowRef window, const std::string& path) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return false;
    }
    ProcessEvents();
    QPixmap pixmap = object->widget->grab();
    return pixmap.save(QString::fromStdString(path), "PNG");
}

bool DropFiles(WindowRef window, const std::vector<std::string>& paths, Point global,
               unsigned qtModifiers) {
    ToolboxWindow* object = WindowFor(window);
    if (!object || !object->widget) {
        return false;
    }
    QWidget* widget = object->widget;
    // The events keep only a pointer to this data, which works because both are delivered before
    // the function returns.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    mime.setUrls(urls);
    const QPoint local = widget->mapFromGlobal(QPoint(global.h, global.v));
    const auto modifiers = Qt::KeyboardModifiers(qtModifiers);
    QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &enter);
    // As in a real drag, a refused enter means that no drop follows; true therefore needs both
    // events accepted.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

void ProcessEvents() {
    QApplication::processEvents();
    // processEvents can leave deleteLater requests waiting for an outer event loop, so they are
    // sent explicitly, for all objects. Widgets of disposed windows go here, and raw pointers to
    // them must not be used afterwards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace hitoolbox::testing
