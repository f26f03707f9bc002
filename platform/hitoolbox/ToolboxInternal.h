// The objects behind WindowRef, ControlRef and MenuRef, shared by the window toolkit's sources.
// Qt types appear here, so only platform/hitoolbox's .cpp files include this header.
#pragma once

#include "platform/events/EventCore.h"
#include "platform/hitoolbox/Controls.h"

#include <QString>
#include <QWidget>

#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hitoolbox {

constexpr OSType kWindowKind = 'HIwn';
constexpr OSType kControlKind = 'HIct';
// Qt properties of a label whose text is cut in the middle when it does not fit, and the whole
// text such a label was given.
constexpr const char* kElideProperty = "corvanelElide";
constexpr const char* kElidedWholeText = "corvanelWholeText";

class WindowWidget;

struct ToolboxWindow : events::WindowObject {
    OSType Kind() const override { return kWindowKind; }
    void OnDisposed() override;
    ~ToolboxWindow() override;

    WindowRef ref = nullptr;
    WindowClass windowClass = kDocumentWindowClass;
    WindowAttributes attributes = 0;
    WindowWidget* widget = nullptr; // deleted later, once the handle is gone
    std::map<std::pair<OSType, OSType>, std::vector<UInt8>> properties;
    GWorldPtr port = nullptr;
    WindowRef sheetParent = nullptr;
    // The program's window that had the keyboard focus when this one was shown: it gets the
    // focus back when this one goes.
    QPointer<QWidget> opener;
    std::uint64_t raiseOrder = 0;
    bool painting = false;
};

enum class ControlType {
    PushButton,
    BevelButton,
    CheckBox,
    RadioButton,
    Slider,
    StaticText,
    EditText,
    UserPane,
    PopupButton,
    DataBrowser,
};

struct MenuItem {
    QString text;
    MenuItemAttributes attributes = 0;
    MenuCommand command = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    ControlRef owner = nullptr; // the pop-up button that shows this menu
};

struct ToolboxControl : events::ControlObject {
    OSType Kind() const override { return kControlKind; }
    void OnDisposed() override;
    ~ToolboxControl() override;

    ControlRef ref = nullptr;
    WindowRef window = nullptr;
    ControlType type = ControlType::PushButton;
    QWidget* widget = nullptr; // a child of the window's widget
    ControlID id{0, 0};
    UInt32 command = 0;
    SRefCon reference = 0;
    SInt32 value = 0;
    SInt32 minimum = 0;
    SInt32 maximum = 0;
    bool autoToggle = true;
    bool active = true;
    bool visible = true;
    bool isDefault = false;
    bool isCancel = false;
    ControlKeyFilterUPP keyFilter = nullptr;
    ControlUserPaneDrawUPP drawProc = nullptr;
    Menu* menu = nullptr; // pop-up and bevel buttons; owned through the menu registry
    ControlButtonContentInfo content{kControlContentTextOnly, {nullptr}};
    ControlFontStyleRec fontStyle{};
};

ToolboxWindow* WindowFor(WindowRef window);
ToolboxControl* ControlFor(ControlRef control);
Menu* MenuFor(MenuRef menu);
MenuRef NewMenuFor(ControlRef owner);
void DisposeMenu(MenuRef menu);

// Builds a control object around a widget made by the caller (a child of the window's widget),
// registers both with the event core and returns the handle.
ControlRef AdoptControl(WindowRef window, std::unique_ptr<ToolboxControl> control);
// Makes the widget of a control type inside the window, at the bounds (window coordinates).
OSStatus MakeControl(WindowRef window, ControlType type, const Rect* bounds, const QString& title,
                     ControlRef* outControl);

// Sends ('cntl', kEventControlHit) for the control; when nobody handled it and the control has
// a command ID, ('cmds', kEventCommandProcess) to the owner window. Returns the hit's status.
OSStatus SendControlHit(ControlRef control, ControlPartCode part);
// Pushes the control's value into its widget, and its title or text.
void SyncValueToWidget(ToolboxControl* control);

// The window's default or cancel button, if it is visible and active.
ToolboxControl* DefaultButton(WindowRef window);
ToolboxControl* CancelButton(WindowRef window);

QString ToQString(CFStringRef text);
CFStringRef FromQString(const QString& text);

} // namespace hitoolbox
