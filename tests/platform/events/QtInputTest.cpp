// Qt input turned into Carbon events: keys to the focused control and on through its window to
// the application, mouse events to the window, close to the window's chain; handled events are
// taken from Qt, unhandled ones reach Qt's own processing.
#include "platform/events/EventCore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Supplies nothing but a kind code, so whatever the tests see comes from the base class and the
// event layer. The widget is attached afterwards, in SetUp, through SetWindowWidget.
class WidgetWindow : public events::WindowObject {
public:
    OSType Kind() const override { return 'qtwn'; }
};
class WidgetControl : public events::ControlObject {
public:
    OSType Kind() const override { return 'qtct'; }
};

// One record per handler call. The fields start at zero because SpyHandler ignores the results of
// GetEventParameter, and mouse and close events pass through the same code as keys. A keyCode of 0
// is therefore ambiguous by itself: it is also the code of the A key.
struct Seen {
    std::string where;
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    UInt32 keyCode = 0;
    UInt8 charCode = 0;
    UInt32 modifiers = 0;
};

// Settings of one handler. Its address is the handler's user data, so a Spy must outlive the
// installed handler; tests may change takes and takeMouse at any time, as they are read at each
// call.
struct Spy {
    std::string where;
    // Shared by the three spies, so the order of the records is the order in which the targets
    // were asked.
    std::vector<Seen>* log;
    // Key codes this handler takes; every other event passes on.
    std::vector<UInt32> takes;
    bool takeMouse = false;
};

// Records the event first and decides afterwards, so a handler that takes an event still appears
// in the log. noErr ends the chain and eventNotHandledErr passes the event on: with takes = {36}
// on the window, Return is logged by the control and the window but not by the application.
OSStatus SpyHandler(EventHandlerCallRef, EventRef event, void* data) {
    auto* spy = static_cast<Spy*>(data);
    Seen seen;
    seen.where = spy->where;
    seen.eventClass = GetEventClass(event);
    seen.kind = GetEventKind(event);
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, 4, nullptr, &seen.keyCode);
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr,
                      &seen.charCode);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, 4, nullptr,
                      &seen.modifiers);
    spy->log->push_back(seen);
    if (seen.eventClass == kEventClassMouse && spy->takeMouse) {
        return noErr;
    }
    // The class is compared along with the code, since an event without a key leaves keyCode at 0
    // and could otherwise match a handler that takes the A key.
    for (UInt32 code : spy->takes) {
        if (seen.eventClass == kEventClassKeyboard && code == seen.keyCode) {
            return noErr;
        }
    }
    return eventNotHandledErr;
}

// Raw key down must stay first: the queue tests pass the address of element 0 with a count of 1 to
// wait for that type alone.
const EventTypeSpec kInputTypes[] = {
    {kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyUp},
    {kEventClassMouse, kEventMouseDown},     {kEventClassMouse, kEventMouseUp},
    {kEventClassWindow, kEventWindowClose},
};

// Pairs a Qt window holding one line edit with a Carbon window and control, and puts a spy on each
// of the three targets a key passes: control, window, application.
class QtInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first, as Qt allows no QWidget to be constructed before the application
        // object exists.
        events::EnsureQtApplication();
        top = new QWidget;
        top->setGeometry(100, 50, 300, 200);
        field = new QLineEdit(top);
        field->setGeometry(10, 10, 200, 30);
        window = events::NewWindowHandle(std::make_unique<WidgetWindow>());
        control = events::NewControlHandle(window, std::make_unique<WidgetControl>());
        events::SetWindowWidget(window, top);
        events::SetControlWidget(control, field);
        top->show();
        QApplication::setActiveWindow(top);
        field->setFocus();
        // Lets showing, activation and focus settle before the spies are installed, so these do
        // not show up as input in a test.
        QApplication::processEvents();
        Install(GetControlEventTarget(control), &controlSpy);
        Install(GetWindowEventTarget(window), &windowSpy);
        Install(GetApplicationEventTarget(), &appSpy);
        log.clear();
    }
    void TearDown() override {
        // The application target outlives the test while the spies are members of the fixture. A
        // handler left on it would be called in the next test with a pointer to a destroyed Spy.
        for (EventHandlerRef h : handlers) {
            RemoveEventHandler(h);
        }
        events::DisposeWindowHandle(window);
        delete top;
        // The main queue is shared by the whole process, so an event left here would be received
        // by a later test.
        FlushEventQueue(GetMainEventQueue());
    }
    void Install(EventTargetRef target, Spy* spy) {
        EventHandlerRef h = nullptr;
        InstallEventHandler(target, SpyHandler, std::size(kInputTypes), kInputTypes, spy, &h);
        handlers.push_back(h);
    }
    // sendEvent returns after delivery, so the log and the field can be checked on the next line.
    // While ReceiveNextEvent waits, the same call ends with the event in the Carbon queue instead.
    // No release is sent.
    void Press(QWidget* to, int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(to, &press);
    }
    std::vector<std::string> Places() const {
        std::vector<std::string> places;
        for (const Seen& s : log) {
            places.push_back(s.where);
        }
        return places;
    }

    std::vector<Seen> log;
    // With takes empty and takeMouse false by default, the spies watch and pass on everything
    // until a test says otherwise.
    Spy controlSpy{"control", &log, {}};
    Spy windowSpy{"window", &log, {}};
    Spy appSpy{"app", &log, {}};
    QWidget* top = nullptr;
    QLineEdit* field = nullptr;
    WindowRef window = nullptr;
    ControlRef control = nullptr;
    std::vector<EventHandlerRef> handlers;
};

TEST_F(QtInputTest, UnhandledKeyPassesTheChainAndReachesTheField) {
    Press(field, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(Places(), (std::vector<std::string>{"control", "window", "app"}));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].kind, UInt32(kEventRawKeyDown));
    // Here 0 is the real code of the A key, not a missing parameter; the character code on the
    // next line confirms that the event carried its key.
    EXPECT_EQ(log[0].keyCode, 0u);
    EXPECT_EQ(log[0].charCode, 'a');
    EXPECT_EQ(field->text(), "a");
}

TEST_F(QtInputTest, HandledKeyNeverReachesQt) {
    int returns = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
    // 36 is the key code of Return. The window takes it, so neither the application spy nor the
    // line edit's returnPressed may see it.
    windowSpy.takes = {36};
    Press(field, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(Places(), (std::vector<std::string>{"control", "window"}));
    EXPECT_EQ(log[0].charCode, 13);
    EXPECT_EQ(returns, 0);
    windowSpy.takes = {};
    Press(field, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(returns, 1) << "an unhandled Return is the field's own again";
}

TEST_F(QtInputTest, KeyCodesAndModifiers) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        UInt32 keyCode;
        UInt8 charCode;
        UInt32 modifiers;
    };
    // Both Enter and Return arrive with the text "\r", yet the keypad's gives character 3 and the
    // main one 13. The digit 5 is key 23, or 87 with the keypad flag. Meta becomes cmdKey, Control
    // controlKey and Alt optionKey. F5 has no text, so its character code is 0.
    const Case cases[] = {
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 76, 3, 0},
        {Qt::Key_Return, Qt::NoModifier, "\r", 36, 13, 0},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 53, 27, 0},
        {Qt::Key_5, Qt::MetaModifier | Qt::ShiftModifier, "%", 23, '%', cmdKey | shiftKey},
        {Qt::Key_5, Qt::KeypadModifier, "5", 87, '5', 0},
        {Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, "", 96, 0, controlKey | optionKey},
    };
    for (const Case& c : cases) {
        // Makes log[0] the control's record of this case's key and not of the first one.
        log.clear();
        Press(field, c.key, c.mods, c.text);
        ASSERT_FALSE(log.empty()) << c.keyCode;
        EXPECT_EQ(log[0].keyCode, c.keyCode);
        EXPECT_EQ(log[0].charCode, c.charCode) << c.keyCode;
        EXPECT_EQ(log[0].modifiers, c.modifiers) << c.keyCode;
    }
}

TEST_F(QtInputTest, MouseGoesToTheWindow) {
    windowSpy.takeMouse = true;
    QPointF local(20, 15);
    // The local point belongs to the field, so it goes through the top widget: (20, 15) in a field
    // placed at (10, 10) is (30, 25) in the window, which is then mapped to the screen.
    QPointF global = QPointF(top->mapToGlobal(field->mapTo(top, local.toPoint())));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    // The control is not asked about mouse events, and the application is missing because the
    // window took this one.
    ASSERT_EQ(Places(), std::vector<std::string>{"window"});
    EXPECT_EQ(log[0].eventClass, UInt32(kEventClassMouse));
    EXPECT_EQ(log[0].kind, UInt32(kEventMouseDown));
}

TEST_F(QtInputTest, CloseGoesToTheChainNotToQt) {
    QCloseEvent close;
    QApplication::sendEvent(top, &close);
    ASSERT_EQ(Places(), (std::vector<std::string>{"window", "app"}));
    EXPECT_EQ(log[0].kind, UInt32(kEventWindowClose));
    // No spy takes the close, and the window still stays open. Unlike an unhandled key, an
    // unhandled close is not handed back to Qt.
    EXPECT_TRUE(top->isVisible());
}

TEST_F(QtInputTest, ModalLoopBlocksInputToWindowsBelow) {
    WindowRef modal = events::NewWindowHandle(std::make_unique<WidgetWindow>());
    // The timer fires once the modal loop is running, so the key comes while the other window is
    // blocked. The quit call must be in the same callback, as nothing else ends the loop.
    QTimer::singleShot(0, [&] {
        Press(field, Qt::Key_B, Qt::NoModifier, "b");
        QuitAppModalLoopForWindow(modal);
    });
    RunAppModalLoopForWindow(modal);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(field->text(), "");
    events::DisposeWindowHandle(modal);
}

TEST_F(QtInputTest, WhileReceiveWaitsInputIsQueuedAndGivenBackWhenUnhandled) {
    QTimer::singleShot(0, [&] { Press(field, Qt::Key_C, Qt::NoModifier, "c"); });
    EventRef event = nullptr;
    // Waits up to 5 seconds for a raw key down. The true argument removes the event from the
    // queue, which leaves this test to release it.
    ASSERT_EQ(ReceiveNextEvent(1, &kInputTypes[0], 5.0, true, &event), noErr);
    EXPECT_TRUE(log.empty()) << "taken from the queue, not dispatched yet";
    EXPECT_EQ(field->text(), "");
    // Dispatching runs the three spies, and since none takes the key it is then redelivered to Qt.
    // The result stays eventNotHandledErr although the field has typed the letter.
    EXPECT_EQ(SendEventToEventTarget(event, GetEventDispatcherTarget()), eventNotHandledErr);
    ReleaseEvent(event);
    EXPECT_EQ(Places(), (std::vector<std::string>{"control", "window", "app"}));
    EXPECT_EQ(field->text(), "c");
}

} // namespace

namespace {

// A queued key whose redelivery runs a nested loop (as a click that opens a modal dialog does):
// the input of the nested loop still becomes Carbon events.
TEST_F(QtInputTest, InputDuringARedeliveredEventIsStillCarbonInput) {
    bool nestedKeySeen = false;
    bool nestedRan = false;
    std::vector<Seen>* seenLog = &log;
    QObject::connect(field, &QLineEdit::textEdited, [&] {
        if (nestedRan) {
            return;
        }
        // Set before the nested loop starts, because the 'd' typed there emits textEdited again
        // and would otherwise open a second loop inside the first.
        nestedRan = true;
        // Runs inside the redelivery of 'c': a nested loop in which another key arrives.
        size_t before = seenLog->size();
        QTimer::singleShot(0, [&] { Press(field, Qt::Key_D, Qt::NoModifier, "d"); });
        QEventLoop nested;
        QTimer::singleShot(50, &nested, &QEventLoop::quit);
        nested.exec();
        // The records of 'c' were written before its redelivery began, so growth beyond that count
        // can only come from the nested key.
        nestedKeySeen = seenLog->size() > before;
    });
    QTimer::singleShot(0, [&] { Press(field, Qt::Key_C, Qt::NoModifier, "c"); });
    EventRef event = nullptr;
    ASSERT_EQ(ReceiveNextEvent(1, &kInputTypes[0], 5.0, true, &event), noErr);
    EXPECT_EQ(SendEventToEventTarget(event, GetEventDispatcherTarget()), eventNotHandledErr);
    ReleaseEvent(event);
    EXPECT_TRUE(nestedKeySeen) << "the key of the nested loop reached the Carbon handlers";
    EXPECT_EQ(field->text(), "cd");
}

} // namespace

namespace {

// Keys typed faster than the program handles them: a Tab and then a letter wait in the queue
// together. The letter goes where the Tab moved the focus, as it would had the program kept
// up, and the Tab's own handlers still see it in turn.
TEST_F(QtInputTest, AKeyTypedAfterAQueuedTabReachesTheNextField) {
    // As a child of the top widget it is deleted with it in TearDown, and being created after the
    // field it follows it in the Tab order.
    auto* next = new QLineEdit(top);
    next->setGeometry(10, 50, 200, 30);
    next->show();
    // Both keys are sent from one callback, before the Tab has been dispatched. The focus has not
    // moved yet, so the 'x' is addressed to the first field and has to be redirected later.
    QTimer::singleShot(0, [&] {
        Press(field, Qt::Key_Tab, Qt::NoModifier, "\t");
        // The toolkit sends a key to the widget that has the focus when the key comes.
        Press(QApplication::focusWidget(), Qt::Key_X, Qt::NoModifier, "x");
    });
    // The first pass dispatches the Tab, whose redelivery moves the focus; the second dispatches
    // the 'x', which must then follow it.
    for (int i = 0; i < 2; ++i) {
        EventRef event = nullptr;
        ASSERT_EQ(ReceiveNextEvent(1, &kInputTypes[0], 5.0, true, &event), noErr);
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().where, "control") << "the Tab reached the field it left";
    EXPECT_EQ(log.front().keyCode, 48u);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(next->text(), "x");
    EXPECT_EQ(QApplication::focusWidget(), next);
}

} // namespace
