// The window base class: how events reach the virtual handlers, modal runs and their results.
#include "UiTestSupport.h"

#include "platform/events/EventCore.h"
#include "platform/hitoolbox/FontPanel.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/Control.h"
#include "ui/EditField.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records every virtual call as a line of text, and answers "handled" for the calls listed in
// `handles`.
class RecordingWindow : public Window {
public:
    std::vector<std::string> calls;
    std::vector<std::string> handles;
    bool closeOnCommand = false;

    // Records the call first, so a test sees it whether or not it is answered, then looks for an
    // entry of handles that is a prefix of the call. An entry "command" answers every command,
    // while "command fst " answers just that one; with handles empty the answer is false.
    bool Answer(const std::string& call) {
        calls.push_back(call);
        for (const std::string& h : handles) {
            if (call.rfind(h, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // Turns the command ID back into its four characters, high byte first, so 'fst ' is recorded
    // as "command fst " with its trailing space.
    bool OnCommand(UInt32 command, EventRef*) override {
        char code[5] = {char(command >> 24), char(command >> 16), char(command >> 8), char(command),
                        0};
        // The answer is taken before Destroy, so the call is recorded and the same result returned
        // whether or not the window closes itself here.
        bool handled = Answer(std::string("command ") + code);
        if (closeOnCommand) {
            Destroy();
        }
        return handled;
    }
    // Goes round Answer, so handles has no effect on switches; the text tells whether there was a
    // previous control.
    bool OnControlSwitch(ControlRef, ControlRef previous) override {
        calls.push_back(previous ? "switch from control" : "switch from none");
        return false;
    }
    bool OnLButtonDown(int x, int y, UInt32) override {
        return Answer("ldown " + std::to_string(x) + "," + std::to_string(y));
    }
    bool OnRButtonDown(int x, int y, UInt32) override {
        return Answer("rdown " + std::to_string(x) + "," + std::to_string(y));
    }
    bool OnLButtonUp(int, int, UInt32) override { return Answer("lup"); }
    bool OnMouseMove(int, int, UInt32) override { return Answer("move"); }
    bool OnMove(int left, int top) override {
        return Answer("moved " + std::to_string(left) + "," + std::to_string(top));
    }
    bool OnSize(int width, int height) override {
        return Answer("sized " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool OnKeyDown(EventRef*) override { return Answer("keydown"); }
    bool OnKeyUp(EventRef*) override { return Answer("keyup"); }
    bool OnPaint() override { return Answer("paint"); }
    bool OnEvent(UInt32, UInt32 kind, EventRef*) override {
        return Answer("event " + std::to_string(kind));
    }
};

// The caller owns the returned event and has to release it; the tests do so by passing it to Send.
EventRef Make(UInt32 eventClass, UInt32 kind) {
    EventRef event = nullptr;
    CreateEvent(nullptr, eventClass, kind, 0, 0, &event);
    return event;
}

// Dispatches the event straight to the window's target and uses up the caller's reference, so an
// event must not be touched or sent again afterwards. The status tells whether a handler took it:
// noErr or eventNotHandledErr.
OSStatus Send(EventRef event, WindowRef window) {
    OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);
    return status;
}

// The control travels as the direct object, because the tests send this event to the window's
// target and not to the control's.
EventRef ControlHit(ControlRef control) {
    EventRef event = Make(kEventClassControl, kEventControlHit);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof control, &control);
    return event;
}

EventRef Mouse(UInt32 kind, short x, short y, UInt32 modifiers, EventMouseButton button) {
    EventRef event = Make(kEventClassMouse, kind);
    // A QuickDraw Point holds v before h, so y comes first in the initializer.
    Point where{y, x};
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
    return event;
}

// Both rectangles go into one event, since only their comparison tells a move from a resize. Rect
// fields run top, left, bottom, right.
EventRef BoundsChanged(Rect before, Rect after) {
    EventRef event = Make(kEventClassWindow, kEventWindowBoundsChanged);
    SetEventParameter(event, kEventParamPreviousBounds, typeQDRectangle, sizeof before, &before);
    SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof after, &after);
    return event;
}

// A window with two buttons that records what its handlers are called with. The buttons are
// declared after the window, so they are destroyed before it.
class WindowDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Create(10, 10, 200, 100, 0, nullptr));
        // Given as top, left, bottom, right: each button is 20 high and 70 wide, and the second
        // starts 10 below the first, so they do not overlap.
        Rect a{10, 10, 30, 80};
        Rect b{40, 10, 60, 80};
        ASSERT_TRUE(first.Create(&window, 'fst ', &a, L"First"));
        ASSERT_TRUE(second.Create(&window, 'snd ', &b, L"Second"));
    }
    RecordingWindow window;
    PushButton first;
    PushButton second;
};

// The first hit has no previous control and records "switch from none". The second hits the same
// button and gives a command without a switch. The third goes to the other button, so its switch
// does have a previous control.
TEST_F(WindowDispatch, ControlHitsCallOnCommandAndSwitchOnlyWhenTheControlChanges) {
    window.handles = {"command fst "};
    EXPECT_EQ(Send(ControlHit(first.GetControlRef()), window.GetWindowRef()), noErr);
    EXPECT_EQ(Send(ControlHit(first.GetControlRef()), window.GetWindowRef()), noErr);
    // Not handled: the switch still happens and the event goes on to the standard handler.
    EXPECT_EQ(Send(ControlHit(second.GetControlRef()), window.GetWindowRef()), eventNotHandledErr);
    std::vector<std::string> expected = {"command fst ", "switch from none", "command fst ",
                                         "command snd ", "switch from control"};
    EXPECT_EQ(window.calls, expected);
}

// Drives the field by real clicks instead of made-up control hit events, to show that a click ends
// up in OnCommand with the field's own signature.
TEST_F(WindowDispatch, AClickIntoAnEditFieldIsAControlHit) {
    EditField field;
    Rect bounds{70, 10, 94, 100};
    ASSERT_TRUE(field.Create(&window, 'eFld', &bounds, L""));
    // As in the nib: no command ID, so an unhandled hit raises no command event after it.
    SetControlCommandID(field.GetControlRef(), 0);
    SelectWindow(window.GetWindowRef());
    ASSERT_TRUE(hitoolbox::testing::Click(field.GetControlRef()));
    // The second click lands in the field that is already current, so it must add a command but no
    // further switch.
    ASSERT_TRUE(hitoolbox::testing::Click(field.GetControlRef()));
    // The mouse events reach the window too (at the global mouse location).
    std::vector<std::string> hits;
    // Drops the mouse calls, whose coordinates depend on where the window stands, and keeps
    // commands and switches in their order. An "ldown" is matched by prefix because its position
    // follows it.
    for (const std::string& call : window.calls) {
        if (call.rfind("ldown", 0) != 0 && call != "lup") {
            hits.push_back(call);
        }
    }
    EXPECT_EQ(hits, (std::vector<std::string>{"command eFld", "switch from none", "command eFld"}));
    // The very first call is the button press, so the window sees the mouse event before the hit
    // it leads to.
    EXPECT_EQ(window.calls.front().rfind("ldown", 0), 0u);
}

// The command handler destroys the window while its event is still being dispatched. A first hit
// would otherwise record "switch from none", so its absence shows that dispatch stops once the
// window is gone.
TEST_F(WindowDispatch, NoSwitchAfterTheCommandClosedTheWindow) {
    window.closeOnCommand = true;
    window.handles = {"command"};
    Send(ControlHit(first.GetControlRef()), window.GetWindowRef());
    EXPECT_EQ(window.calls, std::vector<std::string>{"command fst "});
    EXPECT_EQ(window.GetWindowRef(), nullptr);
}

// Each event must reach exactly one handler. The unequal coordinates 5 and 7 would show x and y
// being swapped on the way.
TEST_F(WindowDispatch, MouseEvents) {
    struct Case {
        UInt32 kind;
        UInt32 modifiers;
        EventMouseButton button;
        const char* expected;
    } cases[] = {
        {kEventMouseDown, 0, kEventMouseButtonPrimary, "ldown 5,7"},
        {kEventMouseDown, 0x1000, kEventMouseButtonPrimary, "rdown 5,7"}, // Control-click
        {kEventMouseDown, 0, kEventMouseButtonSecondary, "rdown 5,7"},
        {kEventMouseUp, 0, kEventMouseButtonPrimary, "lup"},
        {kEventMouseMoved, 0, kEventMouseButtonPrimary, "move"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below covers this event alone.
        window.calls.clear();
        Send(Mouse(c.kind, 5, 7, c.modifiers, c.button), window.GetWindowRef());
        ASSERT_EQ(window.calls.size(), 1u) << c.expected;
        EXPECT_EQ(window.calls[0], c.expected);
    }
    // A third button is nobody's.
    window.calls.clear();
    EXPECT_EQ(
        Send(Mouse(kEventMouseDown, 1, 1, 0, kEventMouseButtonTertiary), window.GetWindowRef()),
        eventNotHandledErr);
    EXPECT_TRUE(window.calls.empty());
}

// An unchanged size is a move and a changed size is a resize, even if the origin changes too. The
// start is 200 wide and 100 high. Moving it to top 30, left 50 gives "moved 50,30"; one more pixel
// on the right gives "sized 201x100"; the last rectangle has a new origin and size, and gives only
// "sized 200x120".
TEST_F(WindowDispatch, MoveVersusResize) {
    Send(BoundsChanged(Rect{10, 10, 110, 210}, Rect{30, 50, 130, 250}), window.GetWindowRef());
    Send(BoundsChanged(Rect{10, 10, 110, 210}, Rect{10, 10, 110, 211}), window.GetWindowRef());
    Send(BoundsChanged(Rect{10, 10, 110, 210}, Rect{0, 0, 120, 200}), window.GetWindowRef());
    std::vector<std::string> expected = {"moved 50,30", "sized 201x100", "sized 200x120"};
    EXPECT_EQ(window.calls, expected);
}

// Only the key press is answered, so the key release is recorded but still comes back as not
// handled. The text input event belongs to none of the specific handlers and falls through to
// OnEvent, recorded by its kind, 1.
TEST_F(WindowDispatch, KeysPaintAndOtherClasses) {
    window.handles = {"keydown"};
    EXPECT_EQ(Send(Make(kEventClassKeyboard, kEventRawKeyDown), window.GetWindowRef()), noErr);
    EXPECT_EQ(Send(Make(kEventClassKeyboard, kEventRawKeyUp), window.GetWindowRef()),
              eventNotHandledErr);
    Send(Make(kEventClassWindow, kEventWindowDrawContent), window.GetWindowRef());
    Send(Make(kEventClassTextInput, 1), window.GetWindowRef());
    // Font events are never handled, and no handler sees them.
    EXPECT_EQ(Send(Make(kEventClassFont, 1), window.GetWindowRef()), eventNotHandledErr);
    std::vector<std::string> expected = {"keydown", "keyup", "paint", "event 1"};
    EXPECT_EQ(window.calls, expected);
}

// handles is empty here, so the window's own OnCommand declines the command and yet noErr comes
// back: the base class acts on this ID after the virtual handler has refused it.
TEST_F(WindowDispatch, UnhandledFontPanelCommandTogglesThePanel) {
    // The state is read, not assumed, because the panel belongs to the whole process and not to
    // this window; the last two lines put it back for the tests that follow.
    bool before = FPIsFontPanelVisible();
    HICommand command{};
    command.commandID = 'shfp';
    EventRef event = Make(kEventClassCommand, kEventCommandProcess);
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    EXPECT_EQ(Send(event, window.GetWindowRef()), noErr);
    EXPECT_NE(bool(FPIsFontPanelVisible()), before);
    EXPECT_DOUBLE_EQ(FPSelectionSize(), 12.0);
    FPShowHideFontPanel();
    EXPECT_EQ(bool(FPIsFontPanelVisible()), before);
}

// Files dropped on a window through the toolkit's drag and drop reach OnDragReceive, which hands
// them to OnDropFile sorted by name without regard to case; only the first gets the drop point.
class DropWindow : public Window {
public:
    struct Drop {
        std::string path;
        Point point;
    };
    std::vector<Drop> drops;
    int receives = 0;
    // Counts the drop and leaves the work to the base class, so the tests can tell one drop of two
    // files from two drops.
    OSStatus OnDragReceive(DragRef drag) override {
        ++receives;
        return Window::OnDragReceive(drag);
    }
    // Copies the point, so the record does not depend on the pointer after the call; the pointer
    // must not be null. Each wide character becomes one char, which keeps ASCII paths intact.
    void OnDropFile(const WideString& path, Point* point) override {
        drops.push_back({std::string(path.begin(), path.end()), *point});
    }
};

class WindowDrops : public ::testing::Test {
protected:
    void SetUp() override {
        // Process ID and test name make the folder unique, so tests running side by side do not
        // remove each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("drops-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // Each file holds its own name as its content, so it exists and is not empty when it is
        // dropped.
        for (const char* name : {"b.txt", "A.png"}) {
            std::ofstream(folder / name) << name;
        }
        ASSERT_TRUE(window.Create(50, 60, 200, 100, kWindowFlagShow, nullptr));
        // Lets the events raised by showing the window run before a test drops anything on it.
        hitoolbox::testing::ProcessEvents();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string File(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    DropWindow window;
};

// The files are passed with b.txt first, so getting A.png first shows the sorting. One drop makes
// one receive and two OnDropFile calls; the second carries 32767 in both coordinates in place of a
// position.
TEST_F(WindowDrops, TwoFilesArriveAsTwoPathsInNameOrder) {
    ASSERT_TRUE(window.AcceptFileDrops());
    Point at{80, 70}; // global: v, h inside the window
    ASSERT_TRUE(hitoolbox::testing::DropFiles(window.GetWindowRef(),
                                              {File("b.txt"), File("A.png")}, at));
    EXPECT_EQ(window.receives, 1);
    ASSERT_EQ(window.drops.size(), 2u);
    EXPECT_EQ(window.drops[0].path, File("A.png"));
    EXPECT_EQ(window.drops[0].point.h, 70);
    EXPECT_EQ(window.drops[0].point.v, 80);
    EXPECT_EQ(window.drops[1].path, File("b.txt"));
    EXPECT_EQ(window.drops[1].point.h, 32767);
    EXPECT_EQ(window.drops[1].point.v, 32767);
}

TEST_F(WindowDrops, OnlyAWindowThatAsksTakesDropsAndDestroyEndsThem) {
    EXPECT_FALSE(hitoolbox::testing::DropFiles(window.GetWindowRef(), {File("b.txt")}, {80, 70}));
    EXPECT_EQ(window.receives, 0);
    ASSERT_TRUE(window.AcceptFileDrops());
    EXPECT_FALSE(window.AcceptFileDrops()) << "one receive handler a window";
    // Kept aside because Destroy clears the window's own reference, and the last drop needs one to
    // aim at.
    WindowRef ref = window.GetWindowRef();
    ASSERT_TRUE(window.Destroy());
    EXPECT_FALSE(hitoolbox::testing::DropFiles(ref, {File("b.txt")}, {80, 70}));
    EXPECT_TRUE(window.drops.empty());
}

// The number of event types a window asks for depends on its flags: one for a sheet, sixteen for a
// plain window.
TEST(WindowEventTypes, SheetsListOnlyControlHits) {
    RecordingWindow sheet;
    ASSERT_TRUE(sheet.Create(0, 0, 100, 50, kWindowFlagSheet, nullptr));
    // Must have room for the plain window's full list, which fills all 16 entries below.
    EventTypeSpec types[16];
    ASSERT_EQ(sheet.GetEventTypes(types), 1);
    EXPECT_EQ(types[0].eventClass, UInt32(kEventClassControl));
    // So a mouse click never reaches its handlers.
    Send(Mouse(kEventMouseDown, 1, 1, 0, kEventMouseButtonPrimary), sheet.GetWindowRef());
    EXPECT_TRUE(sheet.calls.empty());

    RecordingWindow plain;
    ASSERT_TRUE(plain.Create(0, 0, 100, 50, 0, nullptr));
    EXPECT_EQ(plain.GetEventTypes(types), 16);
}

// ---- Modal runs ------------------------------------------------------------------------------

class EndingDialog : public Window {
public:
    int code = 0;
    bool closeInstead = false;
    // Queues the end of the dialog from inside its own start, since DoModal does not return until
    // the dialog ends. The timer fires in the modal loop, and the action then either ends the
    // dialog with code or sends the close event.
    bool OnInitDialog() override {
        // The closure holds this, so the dialog has to be alive when the timer fires; in the tests
        // it is a local that outlives DoModal.
        Later([this] {
            if (closeInstead) {
                EventRef event = Make(kEventClassWindow, kEventWindowClose);
                // Read when the action runs; it serves both as the event's direct object and as
                // the target it is sent to.
                WindowRef window = GetWindowRef();
                SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window,
                                  &window);
                Send(event, window);
            } else {
                EndDialog(code);
            }
        });
        return true;
    }
};

// A four-character code passes through DoModal unchanged as an int: 'ok  ' is 0x6F6B2020, which is
// positive and so cannot be taken for the -1 of a failed run. The window is gone when DoModal
// returns.
TEST(WindowModal, EndDialogCodeIsTheResult) {
    EndingDialog dialog;
    dialog.code = 'ok  ';
    EXPECT_EQ(dialog.DoModal(TestNib(), L"IDD_STARTUP", nullptr, 1101), int('ok  '));
    EXPECT_EQ(dialog.GetWindowRef(), nullptr);
}

// code keeps its 0 here, so the -1 can come only from the close event.
TEST(WindowModal, CloseBoxGivesMinusOne) {
    EndingDialog dialog;
    dialog.closeInstead = true;
    EXPECT_EQ(dialog.DoModal(TestNib(), L"IDD_PREVIEW", nullptr, 0), -1);
    EXPECT_EQ(dialog.GetWindowRef(), nullptr);
}

// An unknown name, a name with a path in it and a nib handle without a nib all give -1, the same
// result as the close box, so a caller cannot tell them apart by the code. One dialog object can
// be used again after a failed run.
TEST(WindowModal, MissingWindowOrNibGivesMinusOne) {
    EndingDialog dialog;
    EXPECT_EQ(dialog.DoModal(TestNib(), L"IDD_NO_SUCH_WINDOW", nullptr, 0), -1);
    EXPECT_EQ(dialog.DoModal(TestNib(), L"../IDD_STARTUP", nullptr, 0), -1);
    NibHandle missing{nullptr, 0};
    EXPECT_EQ(dialog.DoModal(&missing, L"IDD_STARTUP", nullptr, 1101), -1);
}

TEST(WindowNib, WindowsCarryTheirObjectAndTitle) {
    Window pane;
    ASSERT_TRUE(!pane.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000));
    // OnInitDialog's default answer is false, but the window exists.
    ASSERT_NE(pane.GetWindowRef(), nullptr);
    Window* stored = nullptr;
    ByteCount size = 0;
    // The window property holds the address of the Window object, not a copy, so the object has to
    // stay where it is while the window exists.
    ASSERT_EQ(GetWindowProperty(pane.GetWindowRef(), 'Brnk', 'DlgV', sizeof stored, &size, &stored),
              noErr);
    EXPECT_EQ(size, sizeof(Window*));
    EXPECT_EQ(stored, &pane);
    EXPECT_TRUE(pane.SetTitle(L"Area \u00e9\u4e2d"));
    CFStringRef title = nullptr;
    ASSERT_EQ(CopyWindowTitleAsCFString(pane.GetWindowRef(), &title), noErr);
    // Five characters of "Area " and two more make 7; both of the last two take a single UTF-16
    // unit.
    EXPECT_EQ(CFStringGetLength(title), 7);
    // The Copy call hands over a reference, which has to be released here.
    CFRelease(title);
    // A window disposed from outside leaves the object with a stale reference that is refused.
    WindowRef ref = pane.GetWindowRef();
    pane.Destroy();
    EXPECT_FALSE(IsValidWindowPtr(ref));
    EXPECT_FALSE(pane.Destroy());
}

} // namespace

namespace {

// Counts the draw-content events a window receives, painting its port blue each time.
OSStatus DrawBlue(EventHandlerCallRef, EventRef, void* data) {
    // data is the test's counter. The painting is done by Painter::Draw, which calls this first.
    auto* count = static_cast<int*>(data);
    ++*count;
    return noErr;
}

// Paints and flushes from inside the draw handler, where a flush that asked for another draw would
// loop without end, then checks the pixels that reach the screen.
TEST(WindowPort, DrawingFromAPaintDoesNotRepaintForEverAndShowsThePort) {
    Window window;
    ASSERT_TRUE(window.Create(30, 30, 120, 80, 0, nullptr));
    WindowRef ref = window.GetWindowRef();
    int draws = 0;
    struct Painter {
        static OSStatus Draw(EventHandlerCallRef call, EventRef event, void* data) {
            auto* state = static_cast<std::pair<WindowRef, int*>*>(data);
            DrawBlue(call, event, state->second);
            CGrafPtr port = GetWindowPort(state->first);
            CGrafPtr saved;
            GDHandle device;
            // The current port and device are saved and put back below, so that code running after
            // the handler does not draw into this window.
            GetGWorld(&saved, &device);
            SetGWorld(port, nullptr);
            // Components have 16 bits, so a full 0xFFFF here shows as 0xFF in the colours checked
            // below.
            RGBColor blue{0, 0, 0xFFFF};
            RGBForeColor(&blue);
            // Port coordinates from the top left corner: 80 high and 120 wide, the whole content.
            Rect all{0, 0, 80, 120};
            PaintRect(&all);
            QDFlushPortBuffer(port, nullptr);
            SetGWorld(saved, device);
            return noErr;
        }
    };
    // The handler gets a pointer to this local, which must therefore live until
    // RemoveEventHandler.
    std::pair<WindowRef, int*> state{ref, &draws};
    EventTypeSpec type{kEventClassWindow, kEventWindowDrawContent};
    EventHandlerRef handler = nullptr;
    ASSERT_EQ(
        InstallEventHandler(GetWindowEventTarget(ref), &Painter::Draw, 1, &type, &state, &handler),
        noErr);
    // The window was created hidden, so the handler is in place before the first draw and counts
    // it.
    ShowWindow(ref);
    // Twenty rounds give a repaint loop time to show itself: one more draw each round would take
    // the count well past 4.
    for (int i = 0; i < 20; ++i) {
        hitoolbox::testing::ProcessEvents();
    }
    // A flush from inside the paint schedules no further paint: a handful of paints at most.
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, 4);
    EXPECT_EQ(hitoolbox::testing::ShownColour(ref, 60, 40), 0x0000FFu);
    // Removed before the second part, so that no later draw event can paint the red corner blue
    // again.
    RemoveEventHandler(handler);

    // A flush from outside a paint shows the flushed rectangle.
    CGrafPtr port = GetWindowPort(ref);
    SetGWorld(port, nullptr);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect corner{0, 0, 10, 10};
    PaintRect(&corner);
    RgnHandle region = NewRgn();
    RectRgn(region, &corner);
    // The region limits the flush to the 10 by 10 corner: the pixel at 5,5 turns red, while 60,40
    // keeps the blue flushed earlier.
    QDFlushPortBuffer(port, region);
    DisposeRgn(region);
    EXPECT_EQ(hitoolbox::testing::ShownColour(ref, 5, 5), 0xFF0000u);
    EXPECT_EQ(hitoolbox::testing::ShownColour(ref, 60, 40), 0x0000FFu);
}

TEST(ButtonIcons, ScreenObjectsAndMovieButtonsShowTheirIcons) {
    Window window;
    // The result is not checked, because it is OnInitDialog's answer and that is false by default;
    // the binds below fail if there is no window.
    window.CreateFromNib(TestNib(), L"IDD_CAPTURE_TYPE", nullptr, 0);
    struct Case {
        OSType signature;
        short icon;
        OSType creator;
    } cases[] = {{'bScr', 3000, 'iCpw'}, {'bObj', 3001, 'iCpo'}, {'bMov', 3002, 'iCpm'}};
    // Made at full size at once, so no button moves in memory after it has been bound.
    std::vector<PushButton> buttons(3);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(window.BindControl(cases[i].signature, &buttons[i]));
        EXPECT_TRUE(buttons[i].SetIcon(cases[i].icon, cases[i].creator));
        EXPECT_TRUE(hitoolbox::testing::ShowsImage(buttons[i].GetControlRef(), 16));
    }
    PushButton missing;
    ASSERT_TRUE(window.BindControl('abou', &missing));
    // An icon that does not exist is reported as false on a button that is itself properly bound.
    EXPECT_FALSE(missing.SetIcon(4999, 'iXxx'));
}

} // namespace
