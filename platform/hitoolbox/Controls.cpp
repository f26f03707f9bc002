// Controls over Qt widgets: buttons, boxes, sliders, texts, pop-ups and user panes, their values,
// data tags, focus and the control-hit events they raise.
#include "platform/hitoolbox/WindowWidget.h"

#include "platform/cf/CFStringImpl.h"
#include "platform/events/KeyCodes.h"
#include "platform/text/TextEncoding.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTreeWidget>

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace hitoolbox {

namespace {

// Holds the address of each menu from NewMenuFor until DisposeMenu. MenuFor looks a reference up
// here before anything reads through it, so a MenuRef that is not in the set gives null instead of
// a bad read.
std::set<Menu*> g_menus;

// Decides who may use the 'cfst' and 'text' tags in SetControlData and GetControlData. Button
// titles are refused there and go through SetControlTitleWithCFString, which does not ask.
bool IsTextControl(const ToolboxControl* control) {
    return control->type == ControlType::EditText || control->type == ControlType::StaticText;
}

// Buttons that show content (a picture or an icon).
bool IsButtonControl(const ToolboxControl* control) {
    // A check box is left out, so the 'cont' tag on one answers errDataNotSupported.
    return control->type == ControlType::PushButton || control->type == ControlType::BevelButton ||
           control->type == ControlType::RadioButton;
}

// The control keeps no copy of its text: the widget is asked each time, so what the user has typed
// is included. A widget that is no line edit, label or button gives an empty string.
QString WidgetText(const ToolboxControl* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control->widget)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control->widget)) {
        // The property is there only once SetWidgetText has set an eliding label's text. An
        // invalid variant means the label's own text is still the whole one.
        QVariant whole = label->property(kElidedWholeText);
        return whole.isValid() ? whole.toString() : label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
        return button->text();
    }
    return QString();
}

// Counterpart of WidgetText, trying the same widget kinds. The middle cut is measured with the
// label's font and width at the moment of the call. Widgets of other kinds are left as they are.
void SetWidgetText(ToolboxControl* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control->widget)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control->widget)) {
        if (label->property(kElideProperty).toBool()) {
            // The label shows what fits, cut in the middle; the control's text stays whole.
            QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                            label->contentsRect().width());
            // The whole text is stored even when it fits, so that WidgetText never has to tell a
            // shortened text from a full one and a set followed by a get returns the same string.
            label->setProperty(kElidedWholeText, text);
            label->setToolTip(text);
            label->setText(shown);
        } else {
            label->setText(text);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
        button->setText(text);
    }
}

// MacRoman bytes of a text; characters MacRoman lacks become '?'.
std::string ToMacRoman(const QString& text) {
    // One byte is written per UTF-16 unit, so the result is exactly as long as the QString; a
    // character held as a surrogate pair gives two bytes.
    std::string bytes;
    for (QChar ch : text) {
        unsigned char byte = '?';
        if (!text::UnicodeToMacRoman(ch.unicode(), &byte)) {
            byte = '?';
        }
        bytes.push_back(char(byte));
    }
    return bytes;
}

// Takes counted bytes, not a terminated string: a zero byte is converted like any other, and size
// 0 gives an empty string without touching the pointer, which may then be null.
QString FromMacRoman(const UInt8* bytes, Size size) {
    QString text;
    for (Size i = 0; i < size; ++i) {
        text.append(QChar(char16_t(text::MacRomanToUnicode(bytes[i]))));
    }
    return text;
}

// Null until SetIconRenderer is called; while it is null, a button with icon content shows no
// image.
IconRenderer g_iconRenderer = nullptr;

// How much of the window's colour covers a disabled slider or button picture (of 255).
constexpr int kDisabledVeil = 150;

// Shows a button's picture or icon content as the button's image.
void ShowButtonContent(ToolboxControl* control) {
    // The image is built for the button's size and title at the time of the call, and
    // SetControlData runs this each time the 'cont' tag is set. A control whose widget is no
    // button is ignored.
    auto* button = qobject_cast<QAbstractButton*>(control->widget);
    if (!button) {
        return;
    }
    QSize size = button->size();
    // Icons are square, with 4 pixels free on each side: a 100 by 30 button gives min(100, 30) - 8
    // = 22. The floor of 1 keeps a tiny button from asking for an image of zero or negative size.
    int side = std::max(1, std::min(size.width(), size.height()) - 8);
    if (!button->text().isEmpty()) {
        // The title stands beside the image: the image leaves it room and a margin inside the
        // button's border on every side.
        const int title = button->fontMetrics().horizontalAdvance(button->text());
        // The smallest of three limits wins. For a 100 by 30 button with a title 40 pixels wide
        // they are 30 - 24 = 6, 100 - 40 - 32 = 28 and the earlier 22, so the icon is 6 pixels.
        // Pictures do not use this side; they take the frame below.
        side = std::max(1, std::min({size.height() - 24, size.width() - title - 32, side}));
    }
    QImage image;
    if (control->content.contentType == kControlContentPictHandle && control->content.u.picture) {
        // Rect is ordered top, left, bottom, right, so the height comes first. DrawPicture scales
        // the picture to this frame: a 60 by 30 button gives a picture 52 wide and 22 high.
        Rect frame{0, 0, short(std::max(1, size.height() - 8)),
                   short(std::max(1, size.width() - 8))};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) == noErr && world) {
            CGrafPtr saved;
            GDHandle device;
            // DrawPicture draws into the current port, so the caller's port and device are
            // remembered and put back as soon as it is done. The image has to be taken before
            // DisposeGWorld, because the pixels belong to that world.
            GetGWorld(&saved, &device);
            SetGWorld(world, nullptr);
            DrawPicture(control->content.u.picture, &frame);
            SetGWorld(saved, device);
            image = WindowWidget::PortImage(world);
            DisposeGWorld(world);
        }
    } else if (control->content.contentType == kControlContentIconRef &&
               control->content.u.iconRef && g_iconRenderer) {
        QImage icon(side, side, QImage::Format_ARGB32);
        std::vector<UInt8> argb(std::size_t(side) * std::size_t(side) * 4);
        // The renderer fills side rows of side * 4 bytes with no padding between them. When it
        // returns false the image stays null and the button ends up without an icon.
        if (g_iconRenderer(control->content.u.iconRef, side, argb.data(), long(side) * 4)) {
            for (int y = 0; y < side; ++y) {
                auto* out = reinterpret_cast<QRgb*>(icon.scanLine(y));
                const UInt8* in = argb.data() + std::size_t(y) * std::size_t(side) * 4;
                for (int x = 0; x < side; ++x, in += 4) {
                    // The buffer holds alpha, red, green, blue, while qRgba takes alpha last:
                    // bytes 255, 10, 20, 30 become qRgba(10, 20, 30, 255). Each output row starts
                    // from scanLine, since QImage decides its own row length.
                    out[x] = qRgba(in[1], in[2], in[3], in[0]);
                }
            }
            image = icon;
        }
    }
    // Reached with no image when the content is of another kind, its handle is null, or the world
    // or the renderer failed. The icon is cleared so that an earlier content does not stay on the
    // button.
    if (image.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    QIcon shown(QPixmap::fromImage(image));
    if (control->content.contentType == kControlContentPictHandle) {
        // The style greys a disabled button's picture by its brightness, which leaves a dark
        // colour swatch as it was: disabled, the picture is faded into the window's colour,
        // like the greyed text beside it.
        QImage faded = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&faded);
        QColor veil = button->palette().color(QPalette::Window);
        // An alpha of 150 out of 255 covers about 59 percent: on a window of grey level 240, a
        // black pixel ends up near 240 * 150 / 255 = 141, clearly lighter than when enabled.
        veil.setAlpha(kDisabledVeil);
        painter.fillRect(faded.rect(), veil);
        painter.end();
        // The faded copy is registered for the disabled mode only, and Qt picks between the two
        // when it paints. That is why ApplyEnabled needs no rebuilding of the picture when the
        // state changes.
        shown.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    }
    button->setIcon(shown);
    button->setIconSize(image.size());
}

// Carries the active flag over to the widget. The flag is the source of truth and has to be set
// before this is called, as SetControlActive does.
void ApplyEnabled(ToolboxControl* control) {
    control->widget->setEnabled(control->active);
    if (control->type == ControlType::Slider) {
        // The style draws a disabled slider like an enabled one: it is faded instead.
        if (control->active) {
            // Installing a null effect makes Qt delete the old one. The test in the other branch
            // keeps repeated deactivation from building a new effect each time; the fade leaves 1
            // - 150/255, about 0.41, of the slider's opacity.
            control->widget->setGraphicsEffect(nullptr);
        } else if (!control->widget->graphicsEffect()) {
            auto* fade = new QGraphicsOpacityEffect(control->widget);
            fade->setOpacity(1.0 - kDisabledVeil / 255.0);
            control->widget->setGraphicsEffect(fade);
        }
    }
}

} // namespace

// Turns a reference into its object, or null when it names no control of this kind. Code that runs
// callbacks keeps the ControlRef and calls this again afterwards, because a callback may have
// disposed the control and a kept pointer would dangle.
ToolboxControl* ControlFor(ControlRef control) {
    return events::LookupControlAs<ToolboxControl>(control, kControlKind);
}

namespace {

// A call on the control behind a reference: errInvalidControlRef for a reference to no control,
// else what the call returns.
template <typename Call> OSStatus OnControl(ControlRef ref, Call call) {
    // The lookup happens once, before the call, so the lambda gets a live object and need not test
    // it. The lambda's result is passed on as the status.
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return errInvalidControlRef;
    }
    return OSStatus(call(*control));
}

// The same for a call that reads its argument from, or writes its answer to, a place it is
// given: paramErr when there is none (after the reference is checked), else noErr.
template <typename Place, typename Call>
OSStatus OnControl(ControlRef ref, Place* place, Call call) {
    return OnControl(ref, [&](ToolboxControl& control) -> OSStatus {
        // Tested inside the inner call, so a bad reference combined with a null place reports
        // errInvalidControlRef, not paramErr.
        if (!place) {
            return paramErr;
        }
        call(control, *place);
        return noErr;
    });
}

} // namespace

Menu* MenuFor(MenuRef menu) {
    // The cast only yields an address to look up; nothing is read through it until the set has
    // confirmed it.
    auto* object = reinterpret_cast<Menu*>(menu);
    return g_menus.count(object) ? object : nullptr;
}

MenuRef NewMenuFor(ControlRef owner) {
    auto* menu = new Menu;
    // The owner is kept as a reference, not a pointer, so the menu functions look it up with
    // ControlFor before refreshing its widget.
    menu->owner = owner;
    g_menus.insert(menu);
    return reinterpret_cast<MenuRef>(menu);
}

void DisposeMenu(MenuRef menu) {
    // The entry leaves the set before the memory goes, so MenuFor cannot hand out a deleted menu.
    // Disposing the same reference twice finds nothing the second time and does nothing.
    if (Menu* object = MenuFor(menu)) {
        g_menus.erase(object);
        delete object;
    }
}

// Takes the control off the screen and breaks the link from its reference to the widget. The
// widget is not deleted here; the destructor does that.
void ToolboxControl::OnDisposed() {
    if (widget) {
        widget->hide();
        events::SetControlWidget(ref, nullptr);
    }
}

// The menu goes through DisposeMenu rather than a plain delete, so that its entry in g_menus goes
// with it.
ToolboxControl::~ToolboxControl() {
    if (menu) {
        DisposeMenu(reinterpret_cast<MenuRef>(menu));
        menu = nullptr;
    }
    if (widget) {
        // These two widgets keep a pointer back to the control and outlive it until deleteLater
        // takes effect, so they are detached first. Their event handlers test control_ before
        // using it.
        if (auto* edit = dynamic_cast<EditWidget*>(widget)) {
            edit->Detach();
        } else if (auto* pane = dynamic_cast<UserPaneWidget*>(widget)) {
            pane->Detach();
        }
        widget->disconnect();
        // The control may be disposed from inside one of the widget's own signals or events, such
        // as a hit handler that closes the window. Deleting at once would destroy the widget while
        // its code is still running, so Qt does it later from the event loop.
        widget->deleteLater();
        widget = nullptr;
    }
}

// The first match in the window's control order wins. A hidden or inactive button does not count,
// and an edit field with a key filter then gives Return to its filter instead of leaving it to the
// window.
ToolboxControl* DefaultButton(WindowRef window) {
    for (ControlRef ref : events::GetWindowControls(window)) {
        ToolboxControl* control = ControlFor(ref);
        if (control && control->isDefault && control->visible && control->active) {
            return control;
        }
    }
    return nullptr;
}

// Same search and the same visible and active conditions as DefaultButton, on the isCancel flag.
ToolboxControl* CancelButton(WindowRef window) {
    for (ControlRef ref : events::GetWindowControls(window)) {
        ToolboxControl* control = ControlFor(ref);
        if (control && control->isCancel && control->visible && control->active) {
            return control;
        }
    }
    return nullptr;
}

// Reports a click or change in two steps: a control-hit event to the control's target, then, if
// nobody handled it and the control has a command, a command event to its window. The status
// returned is that of the hit; the outcome of the command event is not reported.
OSStatus SendControlHit(ControlRef ref, ControlPartCode part) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return errInvalidControlRef;
    }
    // Both are copied out before the event is sent, because a handler may dispose the control.
    // After the send, the object is not touched again.
    UInt32 command = control->command;
    WindowRef window = control->window;
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof ref, &ref);
    SetEventParameter(event, 'cprt', 'cprt', sizeof part, &part);
    UInt32 modifiers = GetCurrentEventKeyModifiers();
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    OSStatus status = SendEventToEventTarget(event, GetControlEventTarget(ref));
    ReleaseEvent(event);
    // The window is looked up again since the handler may have closed it. A handler that returns
    // anything but eventNotHandledErr stops the command from being sent, and command 0 means the
    // control has none.
    if (status == eventNotHandledErr && command != 0 && WindowFor(window)) {
        HICommand hiCommand{};
        hiCommand.attributes = 1; // from a control
        hiCommand.commandID = command;
        EventRef commandEvent = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &commandEvent);
        SetEventParameter(commandEvent, kEventParamDirectObject, typeHICommand, sizeof hiCommand,
                          &hiCommand);
        SendEventToEventTarget(commandEvent, GetWindowEventTarget(window));
        ReleaseEvent(commandEvent);
    }
    return status;
}

// Pushes the stored value and range into the widget, never the other way round. Kinds without a
// value in their widget, such as push buttons and texts, fall through to the default and nothing
// happens.
void SyncValueToWidget(ToolboxControl* control) {
    QWidget* widget = control->widget;
    // Without the block, a value set by the program would come back as a user action. For a slider
    // standing at 80 that gets range 0 to 50 and value 20, setRange alone moves it to 50; the
    // connected report would store 50 over the 20 and send a hit.
    QSignalBlocker block(widget);
    switch (control->type) {
    case ControlType::CheckBox:
    case ControlType::RadioButton:
        static_cast<QAbstractButton*>(widget)->setChecked(control->value != 0);
        break;
    case ControlType::Slider: {
        auto* slider = static_cast<QSlider*>(widget);
        // The range goes first because QSlider limits setValue to the range it has at that moment;
        // the other way round, a value valid only in the new range would be cut to the old one.
        slider->setRange(control->minimum, control->maximum);
        slider->setValue(control->value);
        break;
    }
    case ControlType::PopupButton: {
        auto* combo = static_cast<QComboBox*>(widget);
        // Control values count menu items from 1 and the combo box from 0: value 3 selects index
        // 2, and value 0 gives -1, which shows no selection.
        combo->setCurrentIndex(control->value - 1);
        break;
    }
    default:
        break;
    }
}

namespace {

// Fills the combo box of a pop-up button from its menu.
void SyncMenuToWidget(ToolboxControl* control) {
    // A bevel button has a menu too but no combo box, so the cast fails and it is left alone. For
    // a pop-up, the whole list is rebuilt on each change.
    auto* combo = qobject_cast<QComboBox*>(control->widget);
    if (!combo || !control->menu) {
        return;
    }
    QSignalBlocker block(combo);
    // Clearing and refilling move the combo box's current index, so signals are blocked meanwhile
    // and the index is set again from the control's value at the end. The value itself is not
    // adjusted when items come or go.
    combo->clear();
    for (const MenuItem& item : control->menu->items) {
        if (item.attributes & kMenuItemAttrSeparator) {
            // A separator takes up an entry in the combo box just as it does in the menu, so the
            // two numberings stay in step.
            combo->insertSeparator(combo->count());
        } else {
            combo->addItem(item.text);
            if (item.attributes & kMenuItemAttrDisabled) {
                if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
                    // The item just added is the last one, hence count() - 1. Combo boxes have no
                    // call to disable an entry, so it is done on the standard model behind them.
                    model->item(combo->count() - 1)->setEnabled(false);
                }
            }
        }
    }
    combo->setCurrentIndex(control->value - 1);
}

void ConnectSignals(ToolboxControl* control) {
    // The handlers capture the reference, not the object, and look it up when they run. Edit
    // fields and user panes are not connected here; they send their hits from mousePressEvent.
    ControlRef ref = control->ref;
    switch (control->type) {
    case ControlType::PushButton:
    case ControlType::BevelButton:
        QObject::connect(static_cast<QAbstractButton*>(control->widget), &QAbstractButton::clicked,
                         [ref]() { SendControlHit(ref, kControlButtonPart); });
        break;
    case ControlType::CheckBox:
    case ControlType::RadioButton:
        QObject::connect(static_cast<QAbstractButton*>(control->widget), &QAbstractButton::clicked,
                         [ref](bool checked) {
                             ToolboxControl* object = ControlFor(ref);
                             if (!object) {
                                 return;
                             }
                             // Qt has already flipped the button when clicked arrives. With
                             // autoToggle the new state is stored before the hit is sent, so a
                             // handler reading the value sees it; otherwise the stored value is
                             // written back to the widget.
                             if (object->autoToggle) {
                                 object->value = checked ? 1 : 0;
                             } else {
                                 // The owner decides the value; the click only reports a hit.
                                 SyncValueToWidget(object);
                             }
                             SendControlHit(ref, kControlCheckBoxPart);
                         });
        break;
    case ControlType::Slider: {
        auto* slider = static_cast<QSlider*>(control->widget);
        // One function serves both signals. While the thumb is held nothing is reported; on
        // release the final value is. Dragging from 20 to 60 gives a single hit with 60, and
        // dragging back to 20 gives none because the value is unchanged. Keys and clicks on the
        // track, with no thumb held, report through valueChanged.
        auto report = [ref]() {
            ToolboxControl* object = ControlFor(ref);
            if (!object) {
                return;
            }
            auto* widget = static_cast<QSlider*>(object->widget);
            if (widget->isSliderDown() || widget->value() == object->value) {
                return;
            }
            object->value = widget->value();
            SendControlHit(ref, kControlIndicatorPart);
        };
        QObject::connect(slider, &QSlider::valueChanged, report);
        QObject::connect(slider, &QSlider::sliderReleased, report);
        break;
    }
    case ControlType::PopupButton:
        // The activated signal comes from a user's choice only, not from setCurrentIndex, and also
        // when the same item is picked again, which then sends another hit. Index 0 is stored as
        // value 1.
        QObject::connect(static_cast<QComboBox*>(control->widget), &QComboBox::activated,
                         [ref](int index) {
                             ToolboxControl* object = ControlFor(ref);
                             if (!object) {
                                 return;
                             }
                             object->value = index + 1;
                             SendControlHit(ref, kControlMenuPart);
                         });
        break;
    default:
        break;
    }
}

// The standard handler of a control: nothing of its own; the chain goes on to the window.
OSStatus StandardControlHandler(EventRef) {
    return eventNotHandledErr;
}

} // namespace

// Puts a finished object and its widget under a new reference. The raw pointer is taken first
// because the unique_ptr is moved into the handle; it is good only while that handle keeps the
// object.
ControlRef AdoptControl(WindowRef window, std::unique_ptr<ToolboxControl> object) {
    ToolboxControl* control = object.get();
    control->window = window;
    ControlRef ref = events::NewControlHandle(window, std::move(object));
    // On failure the object has already been given away, so neither it nor its widget may be
    // touched here or in the caller.
    if (!ref) {
        return nullptr;
    }
    // Has to be set before ConnectSignals, which copies it into the signal handlers.
    control->ref = ref;
    events::SetControlWidget(ref, control->widget);
    events::SetStandardHandler(GetControlEventTarget(ref), StandardControlHandler);
    ConnectSignals(control);
    return ref;
}

// The common path of the Create functions: it checks the arguments, builds the widget for the
// type, places it and registers the control. On each failure after the first check the caller's
// reference is null.
OSStatus MakeControl(WindowRef window, ControlType type, const Rect* bounds, const QString& title,
                     ControlRef* outControl) {
    if (!outControl) {
        return paramErr;
    }
    *outControl = nullptr;
    ToolboxWindow* owner = WindowFor(window);
    if (!owner) {
        // A null window counts as a bad parameter, while a non-null reference to no known window
        // is an invalid window.
        return window ? OSStatus(errInvalidWindowRef) : OSStatus(paramErr);
    }
    if (!bounds) {
        return paramErr;
    }
    auto object = std::make_unique<ToolboxControl>();
    ToolboxControl* control = object.get();
    control->type = type;
    QWidget* parent = owner->widget;
    switch (type) {
    case ControlType::PushButton:
    case ControlType::BevelButton:
        control->widget = new QPushButton(title, parent);
        control->widget->setFocusPolicy(Qt::StrongFocus);
        break;
    case ControlType::CheckBox:
        control->widget = new QCheckBox(title, parent);
        // SetControl32BitValue clamps to this maximum, so with a minimum of 0 a request for 5 is
        // stored as 1.
        control->maximum = 1;
        break;
    case ControlType::RadioButton: {
        auto* radio = new QRadioButton(title, parent);
        // Left on, Qt would uncheck the sibling radio buttons by itself when one is chosen, and
        // their stored values would no longer match what they show. The program switches the
        // others off through their values.
        radio->setAutoExclusive(false);
        control->widget = radio;
        control->maximum = 1;
        break;
    }
    case ControlType::Slider:
        control->widget = new QSlider(Qt::Horizontal, parent);
        control->maximum = 100;
        break;
    case ControlType::StaticText: {
        auto* label = new QLabel(title, parent);
        // The default would guess the format, and a text that looks like markup would be shown
        // formatted instead of as written.
        label->setTextFormat(Qt::PlainText);
        control->widget = label;
        break;
    }
    case ControlType::EditText: {
        auto* edit = new EditWidget(control, parent);
        edit->setText(title);
        control->widget = edit;
        break;
    }
    case ControlType::UserPane:
        control->widget = new UserPaneWidget(control, parent);
        break;
    case ControlType::PopupButton: {
        auto* combo = new QComboBox(parent);
        combo->setFocusPolicy(Qt::StrongFocus);
        control->widget = combo;
        break;
    }
    case ControlType::DataBrowser: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        control->widget = tree;
        break;
    }
    }
    // Rect holds edges while Qt wants a size: left 10, top 20, right 110, bottom 44 becomes
    // position (10, 20), 100 wide and 24 high.
    control->widget->setGeometry(bounds->left, bounds->top, bounds->right - bounds->left,
                                 bounds->bottom - bounds->top);
    ControlRef ref = AdoptControl(window, std::move(object));
    if (!ref) {
        return memFullErr;
    }
    // Made only now because a menu records its owner by reference, and that exists only after
    // AdoptControl.
    if (type == ControlType::PopupButton || type == ControlType::BevelButton) {
        control->menu = MenuFor(NewMenuFor(ref));
    }
    // A child added to a window already on screen stays hidden until it is shown itself. Under a
    // window not yet visible nothing is needed, as Qt shows the child along with it.
    if (owner->widget->isVisible()) {
        control->widget->show();
    }
    *outControl = ref;
    return noErr;
}

} // namespace hitoolbox

using namespace hitoolbox;

// ---- EditWidget and UserPaneWidget -----------------------------------------------------------

EditWidget::EditWidget(ToolboxControl* control, QWidget* parent)
    : QLineEdit(parent), control_(control) {}

// Without a key filter the field behaves as a plain QLineEdit. With one, the Qt key is turned into
// a Mac key code, character code and modifiers, and the filter's answer decides whether the field
// gets the key.
void EditWidget::keyPressEvent(QKeyEvent* key) {
    if (!control_ || !control_->keyFilter) {
        QLineEdit::keyPressEvent(key);
        return;
    }
    bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (isReturn && DefaultButton(control_->window)) {
        key->ignore(); // the window's default button takes it
        return;
    }
    int mac = events::MacKeyCodeForQtKey(key->key(), key->modifiers() & Qt::KeypadModifier);
    QString text = key->text();
    UInt32 unicode = text.isEmpty() ? 0 : text.at(0).unicode();
    // -1: a key with no virtual key code (the filters that look at key codes refuse it).
    SInt16 keyCode = SInt16(mac < 0 ? -1 : mac);
    // The filter sees the typed character: MacRoman where it has one, else the character's
    // low byte (the filters look at ASCII digits, letters and editing keys).
    SInt16 charCode = SInt16(events::MacCharCodeFor(UInt32(mac < 0 ? 0xFFFF : mac), unicode));
    // Used when the key did type something but no code was found for it. For example, U+00E9 (e
    // with an acute accent) is 142 in MacRoman, so the filter gets 142.
    if (charCode == 0 && unicode != 0) {
        unsigned char roman = 0;
        charCode = SInt16(text::UnicodeToMacRoman(unicode, &roman) ? roman : (unicode & 0xFF));
    }
    // These keys type no character or one that depends on the platform, so the Mac codes are set
    // outright and override what was found above.
    switch (key->key()) {
    case Qt::Key_Left:
        charCode = 28;
        break;
    case Qt::Key_Right:
        charCode = 29;
        break;
    case Qt::Key_Delete:
        charCode = 127;
        break;
    default:
        break;
    }
    EventModifiers modifiers =
        EventModifiers(events::MacModifiersForQt(unsigned(key->modifiers())));
    ControlRef ref = control_->ref;
    // The filter gets pointers to local copies. Its changes to them are not read back: a key that
    // passes goes to the field as the original Qt event. The reference was copied beforehand
    // because control_ may no longer be usable after the call.
    ControlKeyFilterResult result = control_->keyFilter(ref, &keyCode, &charCode, &modifiers);
    if (!ControlFor(ref)) {
        return; // the filter's callback closed the window
    }
    if (result == kControlKeyFilterPassKey) {
        QLineEdit::keyPressEvent(key);
    } else {
        // Accepting a refused key ends its journey here; ignored, it would be passed on to the
        // window.
        key->accept();
    }
}

// The focus may leave a field before the keys typed into it are given back to it (a Tab or a
// click read while the program is behind): those keys still replace what was selected when they
// were typed, so leaving the field keeps its selection until they are in.
void EditWidget::focusOutEvent(QFocusEvent* event) {
    if (!events::HasQueuedKeysFor(this) || !hasSelectedText()) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // QLineEdit can drop the selection when it loses the focus, so the range is read before the
    // base class runs and set again after it.
    const int start = selectionStart();
    const int length = int(selectedText().size());
    QLineEdit::focusOutEvent(event);
    setSelection(start, length);
}

// The base class goes first, so the caret is already placed when a handler of the hit looks at it.
// The hit comes last because that handler may dispose the control.
void EditWidget::mousePressEvent(QMouseEvent* mouse) {
    QLineEdit::mousePressEvent(mouse);
    if (control_) {
        SendControlHit(control_->ref, kControlEditTextPart);
    }
}

UserPaneWidget::UserPaneWidget(ToolboxControl* control, QWidget* parent)
    : QWidget(parent), control_(control) {}

// The pane's picture lives in the window's port: the draw procedure, if there is one, paints
// there, and the pane's part of the port is then copied to the widget. Without a procedure,
// whatever the port holds at that place is shown.
void UserPaneWidget::paintEvent(QPaintEvent*) {
    if (!control_) {
        return;
    }
    ControlRef ref = control_->ref;
    WindowRef window = control_->window;
    CGrafPtr port = GetWindowPort(window);
    if (!port) {
        return;
    }
    if (control_->drawProc) {
        CGrafPtr saved;
        GDHandle device;
        GetGWorld(&saved, &device);
        // The draw procedure expects the window's port to be current. The former port is put back
        // before the check that follows, so it is restored even when the procedure has disposed
        // the control.
        SetGWorld(port, nullptr);
        control_->drawProc(ref, kControlEntireControl);
        SetGWorld(saved, device);
        if (!ControlFor(ref)) {
            return;
        }
    }
    QPainter painter(this);
    // geometry() is the pane's place within its parent, the window's widget, while painting uses
    // the pane's own coordinates. For a pane at (30, 40), the port's pixel (30, 40) lands on the
    // widget's (0, 0).
    painter.drawImage(QPoint(0, 0), WindowWidget::PortPart(port, geometry()));
}

void UserPaneWidget::mousePressEvent(QMouseEvent* mouse) {
    QWidget::mousePressEvent(mouse);
    if (control_) {
        SendControlHit(control_->ref, kControlButtonPart);
    }
}

// ---- Key filter and draw procedures ----------------------------------------------------------

ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr proc) {
    // A UPP here is the procedure pointer itself. Nothing is allocated, which is why the dispose
    // functions are empty.
    return proc;
}
void DisposeControlKeyFilterUPP(ControlKeyFilterUPP) {}
ControlUserPaneDrawUPP NewControlUserPaneDrawUPP(ControlUserPaneDrawProcPtr proc) {
    return proc;
}
void DisposeControlUserPaneDrawUPP(ControlUserPaneDrawUPP) {}

// ---- Finding controls and their identity -----------------------------------------------------

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl) {
    if (!outControl || !id) {
        return paramErr;
    }
    *outControl = nullptr;
    if (!WindowFor(window)) {
        return errInvalidWindowRef;
    }
    for (ControlRef ref : events::GetWindowControls(window)) {
        ToolboxControl* control = ControlFor(ref);
        // Signature and number must both match. When two controls share an ID, the first in the
        // window's order is returned and the other cannot be reached this way.
        if (control && control->id.signature == id->signature && control->id.id == id->id) {
            *outControl = ref;
            return noErr;
        }
    }
    return errItemNotControl;
}

OSStatus GetControlID(ControlRef ref, ControlID* outID) {
    return OnControl(ref, outID, [](ToolboxControl& control, ControlID& id) { id = control.id; });
}

OSStatus SetControlID(ControlRef ref, const ControlID* id) {
    return OnControl(ref, id,
                     [](ToolboxControl& control, const ControlID& given) { control.id = given; });
}

OSStatus SetControlCommandID(ControlRef ref, UInt32 commandID) {
    return OnControl(ref, [&](ToolboxControl& control) {
        // 0 means no command: SendControlHit then sends only the control-hit event.
        control.command = commandID;
        return noErr;
    });
}

OSStatus GetControlCommandID(ControlRef ref, UInt32* outCommandID) {
    return OnControl(ref, outCommandID,
                     [](ToolboxControl& control, UInt32& command) { command = control.command; });
}

void SetControlReference(ControlRef ref, SRefCon data) {
    if (ToolboxControl* control = ControlFor(ref)) {
        control->reference = data;
    }
}

SRefCon GetControlReference(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    // A reference to no control gives 0, which a caller cannot tell from a stored 0.
    return control ? control->reference : 0;
}

WindowRef GetControlOwner(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control ? control->window : nullptr;
}

// ---- Creating and disposing ------------------------------------------------------------------

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* outControl) {
    return MakeControl(window, ControlType::PushButton, bounds, ToQString(title), outControl);
}

namespace {

// A check box or radio button, on (value 1) or off.
OSStatus MakeToggle(WindowRef window, ControlType type, const Rect* bounds, CFStringRef title,
                    SInt32 initialValue, Boolean autoToggle, ControlRef* outControl) {
    OSStatus status = MakeControl(window, type, bounds, ToQString(title), outControl);
    if (status == noErr) {
        // Needs no null test: noErr from MakeControl means that the reference was registered just
        // now.
        ToolboxControl* control = ControlFor(*outControl);
        control->autoToggle = autoToggle;
        // Any nonzero start value counts as on, so 2 or -1 is stored as 1.
        control->value = initialValue ? 1 : 0;
        SyncValueToWidget(control);
    }
    return status;
}

} // namespace

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title,
                               SInt32 initialValue, Boolean autoToggle, ControlRef* outControl) {
    return MakeToggle(window, ControlType::CheckBox, bounds, title, initialValue, autoToggle,
                      outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  SInt32 initialValue, Boolean autoToggle, ControlRef* outControl) {
    return MakeToggle(window, ControlType::RadioButton, bounds, title, initialValue, autoToggle,
                      outControl);
}

OSStatus CreateBevelButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  ControlBevelThickness, ControlBevelButtonBehavior,
                                  ControlButtonContentInfoPtr content, SInt16,
                                  ControlBevelButtonMenuBehavior, ControlBevelButtonMenuPlacement,
                                  ControlRef* outControl) {
    OSStatus status =
        MakeControl(window, ControlType::BevelButton, bounds, ToQString(title), outControl);
    // Content is set only once the control exists, since ShowButtonContent measures the button,
    // whose geometry MakeControl has set by then.
    if (status == noErr && content) {
        SetControlData(*outControl, 0, kControlBevelButtonContentTag, sizeof *content, content);
    }
    return status;
}

OSStatus CreateSliderControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum,
                             SInt32 maximum, ControlSliderOrientation, UInt16 numTickMarks, Boolean,
                             ControlActionUPP, ControlRef* outControl) {
    OSStatus status = MakeControl(window, ControlType::Slider, bounds, QString(), outControl);
    if (status == noErr) {
        ToolboxControl* control = ControlFor(*outControl);
        control->minimum = minimum;
        // std::clamp is undefined when the lower bound exceeds the upper one, so a maximum below
        // the minimum is raised to it: 10 and 5 give a range of just 10, and each start value
        // becomes 10.
        control->maximum = std::max(minimum, maximum);
        control->value = std::clamp(value, control->minimum, control->maximum);
        auto* slider = static_cast<QSlider*>(control->widget);
        // N marks leave N - 1 gaps: 11 marks over 0 to 100 stand 100 / 10 = 10 apart. A single
        // mark would divide by zero and is skipped, and a gap that rounds down to 0, as with 10
        // marks over 0 to 3, becomes 1.
        if (numTickMarks > 1) {
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(
                std::max(1, (control->maximum - control->minimum) / (numTickMarks - 1)));
        }
        SyncValueToWidget(control);
    }
    return status;
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
    OSStatus status =
        MakeControl(window, ControlType::StaticText, bounds, ToQString(text), outControl);
    if (status == noErr && style) {
        SetControlFontStyle(*outControl, style);
    }
    return status;
}

OSStatus CreateEditTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                               Boolean isPassword, Boolean, const ControlFontStyleRec* style,
                               ControlRef* outControl) {
    OSStatus status =
        MakeControl(window, ControlType::EditText, bounds, ToQString(text), outControl);
    if (status == noErr) {
        if (isPassword) {
            // Changes only what is drawn: text() still returns the real characters, so the data
            // tags work as for other fields.
            static_cast<QLineEdit*>(ControlFor(*outControl)->widget)
                ->setEchoMode(QLineEdit::Password);
        }
        if (style) {
            SetControlFontStyle(*outControl, style);
        }
    }
    return status;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32,
                               ControlRef* outControl) {
    return MakeControl(window, ControlType::UserPane, bounds, QString(), outControl);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef, SInt16,
                                  Boolean, SInt16, SInt16, Style, ControlRef* outControl) {
    // The button starts with no items. The program gets its menu through the 'mhan' tag and
    // appends to it, and each append refills the combo box.
    return MakeControl(window, ControlType::PopupButton, bounds, QString(), outControl);
}

void DisposeControl(ControlRef ref) {
    // A reference to no control is ignored, so disposing a control a second time does no harm.
    if (ControlFor(ref)) {
        events::DisposeControlHandle(ref);
    }
}

// ---- Values ----------------------------------------------------------------------------------

SInt32 GetControl32BitValue(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control ? control->value : 0;
}

void SetControl32BitValue(ControlRef ref, SInt32 value) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return;
    }
    // The upper bound is raised to the minimum when it lies below it, because the two setters can
    // leave the range inverted and std::clamp needs ordered bounds. In a range of 0 to 100, 130 is
    // stored as 100. No hit is sent, as SyncValueToWidget blocks the widget's signals.
    control->value =
        std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
    SyncValueToWidget(control);
}

SInt32 GetControl32BitMinimum(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control ? control->minimum : 0;
}

void SetControl32BitMinimum(ControlRef ref, SInt32 minimum) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return;
    }
    // A value below the new minimum is lifted to it: value 5 with minimum 20 becomes 20. The
    // maximum is not changed.
    control->minimum = minimum;
    control->value = std::max(control->value, minimum);
    SyncValueToWidget(control);
}

SInt32 GetControl32BitMaximum(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control ? control->maximum : 0;
}

void SetControl32BitMaximum(ControlRef ref, SInt32 maximum) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return;
    }
    control->maximum = maximum;
    // A value above the new maximum is lowered to it: 80 with maximum 50 becomes 50. With a
    // maximum below the minimum, the minimum is the limit instead.
    control->value = std::min(control->value, std::max(control->minimum, maximum));
    SyncValueToWidget(control);
}

SInt16 GetControlValue(ControlRef ref) {
    // Clamped before narrowing, because a plain cast would wrap: 40000 would come out as -25536,
    // whereas here it is 32767.
    return SInt16(std::clamp<SInt32>(GetControl32BitValue(ref), -32768, 32767));
}

void SetControlValue(ControlRef ref, SInt16 value) {
    SetControl32BitValue(ref, value);
}

// ---- Data tags -------------------------------------------------------------------------------

OSStatus SetControlData(ControlRef ref, ControlPartCode, ResType tag, Size size, const void* data) {
    // Each tag is handled in the same order: a control of the wrong kind gives
    // errDataNotSupported, then a wrong size gives paramErr, and only then is anything changed. A
    // failed call leaves the control as it was.
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return errInvalidControlRef;
    }
    // Null data is allowed with size 0, which empties the text under the 'text' tag. The tags of
    // fixed size refuse it in their own size check.
    if (size < 0 || (size > 0 && !data)) {
        return paramErr;
    }
    switch (tag) {
    case 'cfst':
        if (!IsTextControl(control)) {
            return errDataNotSupported;
        }
        if (size != sizeof(CFStringRef)) {
            return paramErr;
        }
        // For this tag the data is the string reference itself, so data points to a CFStringRef
        // and the size is that of a pointer, not of the text.
        SetWidgetText(control, ToQString(*static_cast<const CFStringRef*>(data)));
        return noErr;
    case 'text':
        if (!IsTextControl(control)) {
            return errDataNotSupported;
        }
        SetWidgetText(control, FromMacRoman(static_cast<const UInt8*>(data), size));
        return noErr;
    case 'sele': {
        auto* edit = qobject_cast<QLineEdit*>(control->widget);
        if (!edit) {
            return errDataNotSupported;
        }
        if (size != sizeof(ControlEditTextSelectionRec)) {
            return paramErr;
        }
        const auto* selection = static_cast<const ControlEditTextSelectionRec*>(data);
        int length = int(edit->text().size());
        // Both ends are brought into the text and into order: in a text of 5, a selection of 3 to
        // 99 becomes 3 to 5, and an end before the start gives an empty selection at the start. Qt
        // takes a start and a length, hence the subtraction.
        int start = std::clamp<int>(selection->selStart, 0, length);
        int end = std::clamp<int>(selection->selEnd, start, length);
        edit->setSelection(start, end - start);
        return noErr;
    }
    case 'fltr':
        if (control->type != ControlType::EditText) {
            return errDataNotSupported;
        }
        if (size != sizeof(ControlKeyFilterUPP)) {
            return paramErr;
        }
        // A null filter is accepted and makes the field handle its keys as a plain QLineEdit
        // again.
        control->keyFilter = *static_cast<const ControlKeyFilterUPP*>(data);
        return noErr;
    case 'draw':
        if (control->type != ControlType::UserPane) {
            return errDataNotSupported;
        }
        if (size != sizeof(ControlUserPaneDrawUPP)) {
            return paramErr;
        }
        control->drawProc = *static_cast<const ControlUserPaneDrawUPP*>(data);
        // Only asks for a repaint; the new procedure runs later, from paintEvent.
        control->widget->update();
        return noErr;
    case 'cont': {
        if (!IsButtonControl(control)) {
            return errDataNotSupported;
        }
        if (size != sizeof(ControlButtonContentInfo)) {
            return paramErr;
        }
        // The record is copied, but the picture or icon it names is not. The destructor does not
        // release it either, so it stays the caller's.
        control->content = *static_cast<const ControlButtonContentInfo*>(data);
        ShowButtonContent(control);
        return noErr;
    }
    case 'mhan':
        return errDataNotSupported; // the menu belongs to its button
    default:
        return errDataNotSupported;
    }
}

OSStatus GetControlData(ControlRef ref, ControlPartCode, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize) {
    ToolboxControl* control = ControlFor(ref);
    if (!control) {
        return errInvalidControlRef;
    }
    // Shared end of the tags. The full size is reported first, even without a buffer, so a caller
    // can ask for it alone. Fixed-size data needs a buffer of exactly that size; text is cut to
    // fit: 10 bytes into a buffer of 4 copies 4 and reports 10.
    auto give = [&](const void* bytes, Size size, bool exact) -> OSStatus {
        if (actualSize) {
            *actualSize = size;
        }
        if (!buffer) {
            return noErr;
        }
        if (exact ? bufferSize != size : bufferSize < 0) {
            return paramErr;
        }
        std::memcpy(buffer, bytes, std::size_t(std::min(size, bufferSize)));
        return noErr;
    };
    switch (tag) {
    case 'cfst': {
        if (!IsTextControl(control)) {
            return errDataNotSupported;
        }
        // Checked here although give checks it too, because a string made for a call that then
        // fails would never reach the caller. For the same reason none is made when only the size
        // is asked for.
        if (buffer && bufferSize != sizeof(CFStringRef)) {
            return paramErr;
        }
        CFStringRef text = buffer ? FromQString(WidgetText(control)) : nullptr;
        OSStatus status = give(&text, sizeof text, true);
        return status;
    }
    case 'text': {
        if (!IsTextControl(control)) {
            return errDataNotSupported;
        }
        // The bytes are given without a terminator or a length byte; the caller has to use the
        // reported size.
        std::string bytes = ToMacRoman(WidgetText(control));
        return give(bytes.data(), Size(bytes.size()), false);
    }
    case 'sele': {
        auto* edit = qobject_cast<QLineEdit*>(control->widget);
        if (!edit) {
            return errDataNotSupported;
        }
        ControlEditTextSelectionRec selection{};
        // With nothing selected, both ends are the caret position, so an empty selection still
        // tells where typing would go.
        if (edit->hasSelectedText()) {
            selection.selStart = SInt16(edit->selectionStart());
            selection.selEnd = SInt16(edit->selectionStart() + edit->selectedText().size());
        } else {
            selection.selStart = selection.selEnd = SInt16(edit->cursorPosition());
        }
        return give(&selection, sizeof selection, true);
    }
    case 'fltr':
        if (control->type != ControlType::EditText) {
            return errDataNotSupported;
        }
        return give(&control->keyFilter, sizeof control->keyFilter, true);
    case 'draw':
        if (control->type != ControlType::UserPane) {
            return errDataNotSupported;
        }
        return give(&control->drawProc, sizeof control->drawProc, true);
    case 'cont':
        if (!IsButtonControl(control)) {
            return errDataNotSupported;
        }
        return give(&control->content, sizeof control->content, true);
    case 'mhan': {
        if (!control->menu) {
            return errDataNotSupported;
        }
        // The reference is lent, not copied: the control's destructor disposes the menu, and
        // MenuFor finds nothing under it from then on.
        MenuRef menu = reinterpret_cast<MenuRef>(control->menu);
        return give(&menu, sizeof menu, true);
    }
    default:
        return errDataNotSupported;
    }
}

OSStatus GetControlDataSize(ControlRef ref, ControlPartCode part, ResType tag, Size* outMaxSize) {
    // A null buffer makes GetControlData stop after reporting the size, so the rules on which tag
    // suits which control are the same in both.
    return GetControlData(ref, part, tag, 0, nullptr, outMaxSize);
}

OSStatus SetControlTitleWithCFString(ControlRef ref, CFStringRef title) {
    return OnControl(ref, [&](ToolboxControl& control) {
        // Works on each widget with a text, so for static and edit texts it replaces their
        // content.
        SetWidgetText(&control, ToQString(title));
        return noErr;
    });
}

OSStatus CopyControlTitleAsCFString(ControlRef ref, CFStringRef* outTitle) {
    return OnControl(ref, outTitle, [](ToolboxControl& control, CFStringRef& title) {
        title = FromQString(WidgetText(&control));
    });
}

OSStatus SetControlFontStyle(ControlRef ref, const ControlFontStyleRec* style) {
    return OnControl(ref, style, [](ToolboxControl& control, const ControlFontStyleRec& given) {
        control.fontStyle = given;
        // Starts from the application's font each time, not from the control's current one, so a
        // second style replaces the first and the small factor does not build up.
        QFont font = QApplication::font();
        // The small system font is nine tenths of the application's size: 10 points become 9. An
        // explicit size is applied after it and so wins when both flags are set.
        if ((given.flags & kControlUseFontMask) && given.font == kControlFontSmallSystemFont) {
            font.setPointSizeF(font.pointSizeF() * 0.9);
        }
        if ((given.flags & kControlUseSizeMask) && given.size > 0) {
            font.setPointSize(given.size);
        }
        if (given.flags & kControlUseFaceMask) {
            // With the face flag set, missing bits count too: a style of plain turns bold and
            // italic off.
            font.setBold(given.style & bold);
            font.setItalic(given.style & italic);
        }
        control.widget->setFont(font);
    });
}

// ---- State, geometry, focus ------------------------------------------------------------------

namespace {

OSStatus SetControlActive(ControlRef ref, bool active) {
    return OnControl(ref, [&](ToolboxControl& control) {
        // The flag is stored before ApplyEnabled reads it. It also governs DefaultButton,
        // CancelButton and SetKeyboardFocus, which pass over or refuse an inactive control.
        control.active = active;
        ApplyEnabled(&control);
        return noErr;
    });
}

} // namespace

OSStatus ActivateControl(ControlRef ref) {
    return SetControlActive(ref, true);
}

OSStatus DeactivateControl(ControlRef ref) {
    return SetControlActive(ref, false);
}

Boolean IsControlActive(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control && control->active;
}

OSStatus EnableControl(ControlRef ref) {
    // Enabled and active are one and the same state here, so disabling a control and then
    // activating it leaves it usable.
    return ActivateControl(ref);
}
OSStatus DisableControl(ControlRef ref) {
    return DeactivateControl(ref);
}
Boolean IsControlEnabled(ControlRef ref) {
    return IsControlActive(ref);
}

void ShowControl(ControlRef ref) {
    if (ToolboxControl* control = ControlFor(ref)) {
        // The flag records what was asked for the control itself, not whether it is on screen: in
        // a hidden window, IsControlVisible still answers true.
        control->visible = true;
        control->widget->setVisible(true);
    }
}

void HideControl(ControlRef ref) {
    if (ToolboxControl* control = ControlFor(ref)) {
        control->visible = false;
        control->widget->setVisible(false);
    }
}

Boolean IsControlVisible(ControlRef ref) {
    ToolboxControl* control = ControlFor(ref);
    return control && control->visible;
}

Rect* GetControlBounds(ControlRef ref, Rect* bounds) {
    if (!bounds) {
        return nullptr;
    }
    *bounds = Rect{0, 0, 0, 0};
    if (ToolboxControl* control = ControlFor(ref)) {
        QRect geometry = control->widget->geometry();
        bounds->left = short(geometry.x());
        bounds->top = short(geometry.y());
        // Rect's right edge lies just past the last pixel, so it is x + width; QRect's own right()
        // would be one less. This matches SetControlBounds, and bounds read here can be set again
        // without a change in size.
        bounds->right = short(geometry.x() + geometry.width());
        bounds->bottom = short(geometry.y() + geometry.height());
    }
    return bounds;
}

void SetControlBounds(ControlRef ref, const Rect* bounds) {
    ToolboxControl* control = ControlFor(ref);
    if (!control || !bounds) {
        return;
    }
    control->widget->setGeometry(bounds->left, bounds->top, bounds->right - bounds->left,
                                 bounds->bottom - bounds->top);
}

void MoveControl(ControlRef ref, SInt16 h, SInt16 v) {
    if (ToolboxControl* control = ControlFor(ref)) {
        control->widget->move(h, v);
    }
}

void SizeControl(ControlRef ref, SInt16 width, SInt16 height) {
    if (ToolboxControl* control = ControlFor(ref)) {
        // A negative size is taken as 0.
        control->widget->resize(std::max<int>(0, width), std::max<int>(0, height));
    }
}

void Draw1Control(ControlRef ref) {
    if (ToolboxControl* control = ControlFor(ref)) {
        control->widget->update();
    }
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef ref, ControlFocusPart part) {
    if (!WindowFor(window)) {
        return errInvalidWindowRef;
    }
    // Handled before the control is looked up, so the reference may be null or invalid when the
    // focus is only to be removed.
    if (part == kControlFocusNoPart) {
        return ClearKeyboardFocus(window);
    }
    ToolboxControl* control = ControlFor(ref);
    // A control of another window is refused like an invalid reference, so the call cannot move
    // the focus outside the window it names.
    if (!control || control->window != window) {
        return errInvalidControlRef;
    }
    if (!control->visible || !control->active) {
        return errControlHiddenOrDisabled;
    }
    control->widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control->widget)) {
        // The whole text is selected, so that typing replaces it.
        edit->selectAll();
    }
    // The keyboard focus is shown with its frame from the start, as once Tab has moved it: a
    // button that Space presses is seen to have it.
    control->widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    return noErr;
}

OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (!outControl) {
        return paramErr;
    }
    *outControl = nullptr;
    // For a window, focusWidget() is the child that has the focus or would get it on activation,
    // so the answer also holds while the window is in the background. When that child is no
    // control of this window, the result is null with noErr.
    QWidget* focus = object->widget->focusWidget();
    if (focus) {
        ControlRef control = events::ControlForWidget(focus);
        if (control && GetControlOwner(control) == window) {
            *outControl = control;
        }
    }
    return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef window) {
    ToolboxWindow* object = WindowFor(window);
    if (!object) {
        return errInvalidWindowRef;
    }
    if (QWidget* focus = object->widget->focusWidget()) {
        focus->clearFocus();
    }
    return noErr;
}

// ---- Menus -----------------------------------------------------------------------------------

OSStatus AppendMenuItemTextWithCFString(MenuRef ref, CFStringRef text,
                                        MenuItemAttributes attributes, MenuCommand command,
                                        MenuItemIndex* outNewItem) {
    Menu* menu = MenuFor(ref);
    if (!menu) {
        return paramErr;
    }
    // Item numbers start at 1, so the new item's number is simply the count after the append.
    // Adding to an empty menu returns 1.
    menu->items.push_back(MenuItem{ToQString(text), attributes, command});
    if (outNewItem) {
        *outNewItem = MenuItemIndex(menu->items.size());
    }
    if (ToolboxControl* owner = ControlFor(menu->owner)) {
        SyncMenuToWidget(owner);
    }
    return noErr;
}

void DeleteMenuItem(MenuRef ref, MenuItemIndex item) {
    Menu* menu = MenuFor(ref);
    if (!menu || item < 1 || item > menu->items.size()) {
        return;
    }
    // Item 1 is the first element, hence the subtraction. The check above has refused 0 and
    // numbers past the end, and later items move down by one.
    menu->items.erase(menu->items.begin() + (item - 1));
    if (ToolboxControl* owner = ControlFor(menu->owner)) {
        SyncMenuToWidget(owner);
    }
}

UInt16 CountMenuItems(MenuRef ref) {
    Menu* menu = MenuFor(ref);
    return menu ? UInt16(menu->items.size()) : 0;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef ref, MenuItemIndex item, CFStringRef* outText) {
    Menu* menu = MenuFor(ref);
    if (!menu || !outText) {
        return paramErr;
    }
    // A bad menu reference and a bad item number give different errors, and the output is left
    // unwritten in both cases.
    if (item < 1 || item > menu->items.size()) {
        return menuItemNotFoundErr;
    }
    *outText = FromQString(menu->items[item - 1].text);
    return noErr;
}

void GetMenuItemText(MenuRef ref, MenuItemIndex item, Str255 itemString) {
    if (!itemString) {
        return;
    }
    // The result is made a valid empty Pascal string first, so a bad menu or item number leaves no
    // old text behind.
    itemString[0] = 0;
    Menu* menu = MenuFor(ref);
    if (!menu || item < 1 || item > menu->items.size()) {
        return;
    }
    std::string bytes = ToMacRoman(menu->items[item - 1].text);
    // The length has to fit in the first byte and the text in the other 255, so longer titles are
    // cut there.
    std::size_t length = std::min<std::size_t>(bytes.size(), 255);
    itemString[0] = UInt8(length);
    std::memcpy(itemString + 1, bytes.data(), length);
}

// ---- Keyboard layout -------------------------------------------------------------------------

namespace {
// Serves only as a non-null address to hand out as the keyboard layout; KeyTranslate does not look
// at the layout it is given.
const char g_keyboardLayout[] = "us";
}

long GetScriptManagerVariable(short selector) {
    return selector == smKCHRCache ? long(reinterpret_cast<std::intptr_t>(g_keyboardLayout)) : 0;
}

UInt32 KeyTranslate(const void*, UInt16 keycode, UInt32* state) {
    // Each key is translated on its own, with no dead keys waiting for a second one, so the state
    // is always cleared.
    if (state) {
        *state = 0;
    }
    // The low seven bits are the key code. The bits above them, where callers pass modifiers, are
    // dropped, so the result is the key's character without Shift or Option.
    unsigned long keysym = events::KeysymForMacKeyCode(keycode & 0x7F);
    // The keypad's digits and signs type their ASCII characters (KP_0 0xFFB0 is '0', KP_Add
    // 0xFFAB '+', KP_Equal 0xFFBD '=').
    if ((keysym >= XK_KP_Multiply && keysym <= XK_KP_9) || keysym == XK_KP_Equal) {
        // The low seven bits of these keysyms are the ASCII code: KP_7 is 0xFFB7, and masking
        // leaves 0x37, which is '7'.
        keysym &= 0x7F;
    }
    // Latin-1 keysyms are their own characters.
    if (keysym >= 0x20 && keysym <= 0xFF) {
        unsigned char roman = 0;
        // ASCII comes out unchanged, while a character such as 0xE9 becomes its MacRoman code,
        // 142. Keys outside this range, such as arrows and function keys, and characters MacRoman
        // lacks give 0.
        if (text::UnicodeToMacRoman(UInt32(keysym), &roman)) {
            return roman;
        }
    }
    return 0;
}

void hitoolbox::SetIconRenderer(IconRenderer renderer) {
    // Buttons that were given icon content earlier are not redrawn; they need their content set
    // again to show an icon.
    g_iconRenderer = renderer;
}
