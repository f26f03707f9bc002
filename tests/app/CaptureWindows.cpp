// The capture-type window and the two option panes on the real nib, driven through the toolkit as
// a user would (clicks, typed keys, Tab, Space), with CaptureApp behind them and a recording
// overlay that clamps rectangles into a 1000 x 800 screen as the real one does.
#include "../ui/UiTestSupport.h"
#include "DialogTestSupport.h"

#include "app/CaptureApp.h"
#include "app/CaptureTypeWindow.h"
#include "app/SelectionSaver.h"
#include "platform/events/EventCore.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "platform/nav/Navigation.h"
#include "ui/MessageBox.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using hitoolbox::testing::AlertSeen;
using hitoolbox::testing::Click;
using hitoolbox::testing::IsShown;
using hitoolbox::testing::PressKey;
using hitoolbox::testing::ProcessEvents;
using hitoolbox::testing::TextOf;

// Keeps two views of the same traffic: `requested` holds the rectangles exactly as the pane sent
// them, `selection` the one the overlay settled on. Comparing them tells whether a wrong number
// came from the pane's arithmetic or from the clamping. Opening, closing and showing have no
// effect here.
class ClampingOverlay : public CaptureOverlay {
public:
    bool Open() override { return true; }
    void Close() override {}
    void Show(bool) override {}
    void BringToFront() override {}
    void SetMode(int m) override { mode = m; }
    // The rectangle is both input and result: the caller gets back the ordered and clamped one,
    // and the return value is true just when nothing had to change. Rect runs top, left, bottom,
    // right, so {100, 900, 340, 1220} comes back as {100, 900, 340, 1000} with false, and the
    // width has dropped from 320 to 100.
    bool SetSelection(Rect* rect) override {
        // Recorded before any correction, so that a test can see an out-of-range request such as a
        // left edge of 32767.
        requested.push_back(*rect);
        Rect r = *rect;
        // Put in order before clamping: clamping keeps two ordered edges in order but would leave
        // a reversed pair reversed.
        if (r.left > r.right) {
            std::swap(r.left, r.right);
        }
        if (r.top > r.bottom) {
            std::swap(r.top, r.bottom);
        }
        // A rectangle wholly beyond an edge is not rejected but collapses onto it: left 5000 and
        // right 5320 both become 1000, which leaves a width of 0. It is then up to the pane to
        // refuse the empty selection.
        r.left = std::clamp<short>(r.left, 0, 1000);
        r.right = std::clamp<short>(r.right, 0, 1000);
        r.top = std::clamp<short>(r.top, 0, 800);
        r.bottom = std::clamp<short>(r.bottom, 0, 800);
        // This comparison has to come before the caller's rectangle is overwritten, or it would
        // compare the result with itself and always be true.
        bool unchanged = r.left == rect->left && r.right == rect->right && r.top == rect->top &&
                         r.bottom == rect->bottom;
        *rect = r;
        // Stored even when the rectangle was altered or became empty, so a caller that refuses the
        // result must send the old selection again to get it back.
        selection = r;
        return unchanged;
    }
    // Nothing sets the flag back to false, so it tells that a clear happened at some time in the
    // test, not when or how often.
    void ClearSelection() override { cleared = true; }
    void DrawContent() override { ++draws; }
    Rect GetSelection() const override { return selection; }
    // A running count, so a test takes the value before an action and compares the difference
    // afterwards.
    int draws = 0;

    // In order of the calls, the oldest first. It also holds what opening a pane sends, so a test
    // interested in one typed value empties it beforehand.
    std::vector<Rect> requested;
    // Starts as 300 x 300, which differs from the capture rectangle in SetUp. Tests that need the
    // two to agree from the start assign it before they open the session.
    Rect selection{0, 0, 300, 300};
    // Holds -1 until the first SetMode call.
    int mode = -1;
    bool cleared = false;
};

// An alert seen by the answerer, with the two dialog flags as they stood while it showed.
struct SeenAlert {
    // Takes the alert's message, while `text` takes its explanation. The tests compare both with
    // localized strings.
    std::string title;
    std::string text;
    bool paneFlag;
    bool windowFlag;
};

// Wires the three parts in both directions: the app gets the overlay and the window through
// `parts`, the window gets the app through SetApp. The usual order in a test is settings,
// StartSession, then one of the Open helpers, because the window and the panes are filled from the
// settings when they are made.
class CaptureWindowsTest : public ::testing::Test {
protected:
    // Tests that loop over cases also call this themselves, after the framework's own call, to
    // start each case with a new app and the same settings. The overlay and the list of alerts are
    // not reset here, so those tests clear or assign them where it matters.
    void SetUp() override {
        TestNib();
        // The pointers must be in `parts` before the app is constructed from it. The fixture keeps
        // ownership of both objects.
        parts.overlay = &overlay;
        parts.typeWindow = &window;
        app = std::make_unique<CaptureApp>(parts);
        // The window outlives the app when a test calls SetUp again, so it has to be pointed at
        // the new app each time.
        window.SetApp(app.get());
        Settings& s = app->settings();
        s.SetCaptureRect(Rect{100, 50, 340, 370}); // 320 x 240 at 50, 100
        s.SetShowCaptionOptions(true);
        s.SetKeepAspectRatio(false);
        s.SetMatchCaptureDimensions(false);
        s.SetOutputSize(320, 240, false);
        // A format for which the pane hides the quality field; tests that type a quality switch to
        // format 2 first.
        s.SetImageFormat(5);
        s.SetImageQuality(80);
        s.SetTimedScreenshot(false);
        // Stored in milliseconds, whereas the pane shows and takes seconds, so its field reads
        // "2".
        s.SetTimedScreenshotDelay(2000);
        // The alert is answered from inside the call that shows it, so a click that leads to an
        // alert returns without anyone at the screen.
        hitoolbox::testing::SetAlertAnswerer([this](const AlertSeen& alert) {
            // The flags are copied now because they are expected to be down again by the time the
            // triggering click has returned.
            alerts.push_back(
                {alert.message, alert.explanation, app->pane_dialog_open, app->window_dialog_open});
            return 1;
        });
    }
    // Looping tests call this at the end of each case and the framework calls it once more, so it
    // has to work with the windows already gone. The answerer goes first because its lambda refers
    // to the fixture. Events are processed last, while the window and the app still exist.
    void TearDown() override {
        hitoolbox::testing::SetAlertAnswerer(nullptr);
        window.DestroyWindows();
        ProcessEvents();
    }

    // A session as CaptureApp starts it, without its nested loop.
    void StartSession() {
        // A failed ASSERT in a helper leaves only the helper, not the test, so a test may run on
        // without a window after this has been reported.
        ASSERT_TRUE(window.Create());
        window.Show();
        ProcessEvents();
    }
    // Takes the same entry as the button, so the options box still decides whether a pane appears.
    // SetUp turns that option on. The reference is valid either way; without a pane its window
    // reference is null.
    ScreenPane& OpenScreen() {
        window.OpenScreenPane();
        ProcessEvents();
        return window.Screen();
    }
    ObjectsPane& OpenObjects() {
        window.OpenObjectsPane();
        ProcessEvents();
        return window.Objects();
    }
    // The context the overlay's callback gets: the window as the controller's interface.
    void* TypeUi() { return static_cast<CaptureTypeUi*>(&window); }
    // Gives null when no control has the focus, because the variable starts as null and the status
    // of the call is not looked at.
    ControlRef Focused(WindowRef w) {
        ControlRef focus = nullptr;
        GetKeyboardFocus(w, &focus);
        return focus;
    }
    // Types into a field and leaves it with Tab, as a user would.
    void TypeAndTab(Window& pane, EditField& field, const std::string& text) {
        // The text is set from code in one go, without key events, and widened character by
        // character, which is right for plain ASCII only. The field's check is then triggered by
        // the Tab, not by this call.
        field.SetText(std::wstring(text.begin(), text.end()).c_str(), true);
        ASSERT_EQ(
            SetKeyboardFocus(pane.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart),
            noErr);
        PressKey(pane.GetWindowRef(), Qt::Key_Tab, "\t");
        ProcessEvents();
    }

    // Puts the keyboard focus on a field and replaces its text with typed keys (Ctrl+A first).
    void TypeKeys(Window& pane, EditField& field, const char* text) {
        // Leaves the keyboard in the field and nothing checked yet: the caller ends the entry with
        // Tab or Return and then processes the events.
        WindowRef w = pane.GetWindowRef();
        ASSERT_EQ(SetKeyboardFocus(w, field.GetControlRef(), kControlFocusNextPart), noErr);
        // Selects the old text so that the first typed key replaces it; without this the digits
        // would be added to what the field already shows.
        PressKey(w, Qt::Key_A, "\x01", Qt::ControlModifier);
        for (const char* k = text; *k; ++k) {
            // The character doubles as the key code, which works because Qt's codes for digits and
            // the minus sign equal their ASCII values. Lower-case letters would not match, since
            // Qt's letter codes are those of the capitals.
            PressKey(w, int(*k), std::string(1, *k));
        }
    }

    ClampingOverlay overlay;
    CaptureTypeWindow window;
    CaptureParts parts;
    // Declared after the overlay, the window and the parts it was built from, so it is destroyed
    // before them.
    std::unique_ptr<CaptureApp> app;
    // In the order shown. A test with several steps or cases empties it in between, so that a
    // count of 1 refers to the latest step.
    std::vector<SeenAlert> alerts;
};

TEST_F(CaptureWindowsTest, OpensWithTheScreenButtonFocusedAndTabReachesEveryControl) {
    StartSession();
    WindowRef w = window.GetWindowRef();
    ASSERT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Focused(w), window.ScreenButton().GetControlRef());

    std::set<UInt32> reached;
    // Thirty presses are well over twice the twelve controls looked for, so the focus goes round
    // completely even with some further stops. The set swallows the repeats.
    for (int i = 0; i < 30; ++i) {
        // Reset in each round, so that a failed lookup records a signature of 0 instead of
        // repeating the previous control and hiding the gap.
        ControlID id{0, 0};
        GetControlID(Focused(w), &id);
        reached.insert(id.signature);
        PressKey(w, Qt::Key_Tab, "\t");
        ProcessEvents();
    }
    for (UInt32 signature : {'bScr', 'bObj', 'bMov', 'cOpt', 'cNam', 'cOpn', 'cQut', 'bSv2', 'abou',
                             'pref', 'quit', 'not!'}) {
        // The failure text prints the four bytes as they lie in memory, so on a little-endian
        // machine the name appears backwards, 'bScr' as "rcSb".
        EXPECT_TRUE(reached.count(signature))
            << std::string(reinterpret_cast<char*>(&signature), 4);
    }
}

// Start-up makes the window once ahead of the first session and disposes it: nothing of it is
// left, and the first session makes and shows it as every later one does.
TEST_F(CaptureWindowsTest, PreparingLeavesNoWindowAndTheFirstSessionOpensAsUsual) {
    // A count taken beforehand rather than an expected 0, since the toolkit's list covers the
    // whole process and not just this fixture.
    const size_t before = events::AllWindows().size();
    window.Prepare();
    ProcessEvents();
    EXPECT_EQ(window.GetWindowRef(), nullptr);
    EXPECT_EQ(events::AllWindows().size(), before);

    StartSession();
    WindowRef w = window.GetWindowRef();
    ASSERT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Focused(w), window.ScreenButton().GetControlRef());
    // Exactly one more: a window left behind by Prepare would make it two.
    EXPECT_EQ(events::AllWindows().size(), before + 1);
}

TEST_F(CaptureWindowsTest, SpaceOnTheFocusedScreenButtonEntersAreaMode) {
    StartSession();
    // No focus is set here: the key relies on the screen button having the keyboard as soon as the
    // session opens. The pane appears because SetUp turns the caption options on.
    PressKey(window.GetWindowRef(), Qt::Key_Space, " ");
    ProcessEvents();
    EXPECT_EQ(app->state(), kCaptureAreaSelection);
    EXPECT_EQ(overlay.mode, kOverlayModeRectangle);
    ASSERT_NE(window.CurrentPane(), nullptr);
    EXPECT_EQ(window.CurrentPane(), window.Screen().GetWindowRef());
    EXPECT_FALSE(IsWindowVisible(window.GetWindowRef()));
}

// Crosses the box with the two buttons. The button alone decides state and overlay mode; the box
// alone decides whether a pane window is made, so the rows with and without it expect the same
// state.
TEST_F(CaptureWindowsTest, TheOptionsBoxDecidesWhetherAPaneOpens) {
    struct Case {
        bool options;
        bool objects;
        CaptureState state;
        int overlayMode;
    } cases[] = {
        {false, false, kCaptureAreaSelection, kOverlayModeRectangle},
        {true, false, kCaptureAreaSelection, kOverlayModeRectangle},
        {false, true, kCaptureObjectSelection, kOverlayModeWindowPick},
        {true, true, kCaptureObjectSelection, kOverlayModeWindowPick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " " + std::to_string(c.objects));
        app->settings().SetShowCaptionOptions(!c.options); // the box counts, not the setting
        StartSession();
        // Set after the window was made, because creating it fills the box from the setting, which
        // holds the opposite value here. A handler that read the setting would open a pane exactly
        // in the rows that expect none.
        window.OptionsBox().SetChecked(c.options, true);
        Click(c.objects ? window.ObjectsButton().GetControlRef()
                        : window.ScreenButton().GetControlRef());
        ProcessEvents();
        EXPECT_EQ(app->state(), c.state);
        EXPECT_EQ(overlay.mode, c.overlayMode);
        EXPECT_FALSE(IsWindowVisible(window.GetWindowRef()));
        Window& pane = c.objects ? static_cast<Window&>(window.Objects())
                                 : static_cast<Window&>(window.Screen());
        if (c.options) {
            ASSERT_NE(pane.GetWindowRef(), nullptr);
            EXPECT_TRUE(pane.IsVisible());
            EXPECT_EQ(window.CurrentPane(), pane.GetWindowRef());
        } else {
            // Without the options no pane window may be made at all; a hidden one would not pass.
            EXPECT_EQ(pane.GetWindowRef(), nullptr);
            EXPECT_EQ(window.CurrentPane(), nullptr);
        }
        // This loop keeps one app for its four cases, so the windows and the capture state have to
        // be put back by hand before the next StartSession.
        window.DestroyWindows();
        app->CancelCapture();
    }
}

TEST_F(CaptureWindowsTest, MovieShowsTheNoticeWithBothDialogFlagsAndStaysInTheTypeChoice) {
    StartSession();
    Click(window.MovieButton().GetControlRef());
    ProcessEvents();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, Localized(134));
    EXPECT_EQ(alerts[0].title, Localized(132));
    // The copies show the flags up during the alert, and the two checks of the app that follow
    // show them lowered again. Either half alone would pass with flags that never change.
    EXPECT_TRUE(alerts[0].paneFlag);
    EXPECT_TRUE(alerts[0].windowFlag);
    EXPECT_FALSE(app->pane_dialog_open);
    EXPECT_FALSE(app->window_dialog_open);
    EXPECT_TRUE(IsWindowVisible(window.GetWindowRef()));
    EXPECT_EQ(window.CurrentPane(), nullptr);
}

TEST_F(CaptureWindowsTest, ApplyStoresTheFourBoxes) {
    StartSession();
    // The boxes are set from code and Apply is called directly, so this covers the transfer by
    // itself. The mix of ticked and unticked values would expose one value being stored for all
    // four.
    window.OptionsBox().SetChecked(false, true);
    window.ChooseNameBox().SetChecked(true, true);
    window.OpenBox().SetChecked(true, true);
    window.QuitBox().SetChecked(false, true);
    ASSERT_TRUE(window.Apply());
    const Settings& s = app->settings();
    EXPECT_FALSE(s.show_caption_options);
    EXPECT_TRUE(s.choose_filename);
    EXPECT_TRUE(s.open_after_saving);
    EXPECT_FALSE(s.quit_after_saving);
}

// A box clicked or toggled with Space is kept in the settings at once: after the session is
// cancelled, the next session's window shows each box as the user left it.
TEST_F(CaptureWindowsTest, AChangedBoxStaysAsSetAfterTheSessionIsCancelled) {
    struct Case {
        const char* name;
        // An accessor rather than a control, because the window is destroyed and made again within
        // a case and the box has to be looked up anew each time.
        CheckBox& (CaptureTypeWindow::*box)();
        // The settings field that belongs to the box, used both to preset the value and to read it
        // back.
        bool Settings::*setting;
    } cases[] = {
        {"options", &CaptureTypeWindow::OptionsBox, &Settings::show_caption_options},
        {"choose name", &CaptureTypeWindow::ChooseNameBox, &Settings::choose_filename},
        {"open", &CaptureTypeWindow::OpenBox, &Settings::open_after_saving},
        {"quit", &CaptureTypeWindow::QuitBox, &Settings::quit_after_saving},
    };
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            // By a click when it was ticked, by Space on the focused box when it was not.
            SCOPED_TRACE(std::string(c.name) + (before ? " ticked" : " unticked"));
            app->settings().*c.setting = before;
            StartSession();
            ControlRef box = (window.*c.box)().GetControlRef();
            // Makes sure the new window took the preset value from the settings; otherwise the
            // toggle below would start from the wrong side.
            ASSERT_EQ((window.*c.box)().IsChecked(), before);
            if (before) {
                Click(box);
            } else {
                SetKeyboardFocus(window.GetWindowRef(), box, kControlFocusNextPart);
                PressKey(window.GetWindowRef(), Qt::Key_Space, " ");
            }
            ProcessEvents();
            ASSERT_EQ((window.*c.box)().IsChecked(), !before);
            // Checked before anything is applied or committed, so the value can only have been
            // stored by the toggle itself.
            EXPECT_EQ(app->settings().*c.setting, !before) << "not stored at once";
            app->CancelCapture(); // what Escape does in the type choice
            window.DestroyWindows();
            // A second window, filled from the settings again. It would show the old state if
            // cancelling had put the setting back.
            StartSession();
            EXPECT_EQ((window.*c.box)().IsChecked(), !before) << "back as it was before the change";
            window.DestroyWindows();
        }
    }
}

TEST_F(CaptureWindowsTest, CancelInAPaneGoesBackToTheTypeChoice) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    // Confirms that the pane did open, so that the null reference checked after Cancel means it
    // was closed.
    ASSERT_NE(pane.GetWindowRef(), nullptr);
    Click(ControlOf(pane, 'not!'));
    ProcessEvents();
    EXPECT_EQ(app->state(), kCaptureTypeChoice);
    EXPECT_EQ(pane.GetWindowRef(), nullptr);
    EXPECT_EQ(window.CurrentPane(), nullptr);
    EXPECT_TRUE(IsWindowVisible(window.GetWindowRef()));
    EXPECT_TRUE(overlay.cleared);
}

TEST_F(CaptureWindowsTest, ScreenPaneShowsTheSettings) {
    Settings& s = app->settings();
    // Changed before the session starts, because the pane takes its values from the settings when
    // it opens.
    s.SetImageFormat(2);
    s.SetBorder(5);
    s.SetTimedScreenshot(true);
    StartSession();
    ScreenPane& pane = OpenScreen();
    // The capture rectangle {100, 50, 340, 370} is top, left, bottom, right: x is 50, y is 100,
    // the width 370 - 50 = 320 and the height 340 - 100 = 240.
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "50");
    EXPECT_EQ(TextOf(pane.YField().GetControlRef()), "100");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), "320");
    EXPECT_EQ(TextOf(pane.HeightField().GetControlRef()), "240");
    EXPECT_EQ(TextOf(pane.DelayField().GetControlRef()), "2"); // seconds
    // The popup's selection counts from 0, like the setting, so format 2 is the third entry.
    EXPECT_EQ(pane.FormatPopup().GetSelection(nullptr, false), 2);
    EXPECT_TRUE(IsShown(pane.QualityField().GetControlRef()));
    EXPECT_EQ(pane.BorderPopup().GetSelection(nullptr, false), 5);
    EXPECT_EQ(pane.FormatPopup().GetCount(), 11);
    EXPECT_EQ(pane.ColorPopup().GetCount(), 7);
    EXPECT_EQ(pane.BorderPopup().GetCount(), 10);
}

TEST_F(CaptureWindowsTest, BorderAndFormatDecideWhichControlsShow) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    struct Case {
        // Counts from 0, as the border setting does.
        int item;
        // The three flags say which groups of controls are visible. The size and background groups
        // include a label that has to come and go with its control. Of the listed items only 5
        // shows two groups, size and colour together.
        bool size, colour, background;
    } borders[] = {
        {0, false, false, false}, {2, false, false, true}, {3, true, false, false},
        {4, true, false, false},  {5, true, true, false},  {7, false, false, true},
        {8, false, false, true},  {9, false, false, true},
    };
    for (const Case& c : borders) {
        SCOPED_TRACE(c.item);
        // ChoosePopupItem counts from 1 while the table counts from 0, hence the added 1. Choosing
        // through the popup also runs the pane's handler, which is what shows and hides the
        // controls.
        ASSERT_TRUE(
            hitoolbox::testing::ChoosePopupItem(pane.BorderPopup().GetControlRef(), c.item + 1));
        ProcessEvents();
        EXPECT_EQ(IsShown(pane.BorderSizeField().GetControlRef()), c.size);
        EXPECT_EQ(IsShown(pane.BorderSizeLabel().GetControlRef()), c.size) << "\"Size:\"";
        EXPECT_EQ(IsShown(pane.BorderColorButton().GetControlRef()), c.colour);
        EXPECT_EQ(IsShown(pane.BackgroundColorButton().GetControlRef()), c.background);
        EXPECT_EQ(IsShown(pane.BackgroundColorLabel().GetControlRef()), c.background)
            << "the background colour's label";
    }
    // Covers the eleven entries of the popup, 0 to 10, so that a format with the quality field
    // shown by mistake is caught as well.
    for (int format = 0; format <= 10; ++format) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(
            hitoolbox::testing::ChoosePopupItem(pane.FormatPopup().GetControlRef(), format + 1));
        ProcessEvents();
        bool quality = format == 2 || format == 7;
        EXPECT_EQ(IsShown(pane.QualityField().GetControlRef()), quality);
        EXPECT_EQ(IsShown(pane.QualityLabel().GetControlRef()), quality);
    }
}

// Leaving a field of the screen pane: what the fields then show, which message (if any) was
// shown, and what the settings hold.
TEST_F(CaptureWindowsTest, LeavingScreenPaneFields) {
    // These values index the `fields` array further down, so the two must keep the same order.
    enum Field { X, W, H, OW, OH, Q, D, B };
    struct Case {
        const char* name;
        bool keepAspect;
        bool match;
        Field field;
        // Some of these would look valid after wrapping. 4294968 seconds are 4294968000 ms, which
        // cut to 32 bits is 704, and 18446744073709551617 is 2^64 + 1, which cut to 64 bits is 1.
        // Both have to be refused by their size as typed.
        const char* typed;
        int message; // 0: none
        // What the fields show after the Tab. A refused entry puts back the old value. With keep
        // aspect a width of 160 makes the selection 160 x 240, and the output width of 320 is
        // held, so the output height becomes 320 * 240 / 160 = 480.
        std::string width, height, outWidth, outHeight, fieldAfter;
        // The stored delay in milliseconds, checked in each case, so that a refused delay or an
        // unrelated field leaves it at 2000.
        int delayMs;
    } cases[] = {
        {"width 0 is refused", false, false, W, "0", 108, "320", "240", "320", "240", "320", 2000},
        {"a width beyond 64 bits is refused", false, false, W, "99999999999999999999999", 108,
         "320", "240", "320", "240", "320", 2000},
        {"height 10001 is refused", false, false, H, "10001", 109, "320", "240", "320", "240",
         "240", 2000},
        {"a new width sets the output size", false, false, W, "400", 0, "400", "240", "400", "240",
         "400", 2000},
        {"keep aspect derives the output height", true, false, W, "160", 0, "160", "240", "320",
         "480", "160", 2000},
        {"output width 640 with keep aspect gives 480", true, false, OW, "640", 0, "320", "240",
         "640", "480", "640", 2000},
        {"output width 0 is refused", false, false, OW, "0", 106, "320", "240", "320", "240", "320",
         2000},
        {"output height 10001 is refused", false, false, OH, "10001", 107, "320", "240", "320",
         "240", "240", 2000},
        {"match gives the output the selection size", false, true, W, "400", 0, "400", "240", "400",
         "240", "400", 2000},
        {"quality 101 is refused", false, false, Q, "101", 105, "320", "240", "320", "240", "80",
         2000},
        {"a delay of 5 seconds is 5000 ms", false, false, D, "5", 0, "320", "240", "320", "240",
         "5", 5000},
        {"a delay of 1001 seconds is refused", false, false, D, "1001", 130, "320", "240", "320",
         "240", "2", 2000},
        {"a delay that wraps when multiplied is refused", false, false, D, "4294968", 130, "320",
         "240", "320", "240", "2", 2000},
        {"a delay beyond 64 bits is refused", false, false, D, "18446744073709551617", 130, "320",
         "240", "320", "240", "2", 2000},
        {"a fade 40 wide is taken", false, false, B, "40", 0, "320", "240", "320", "240", "40",
         2000},
        {"a fade 0 wide is refused", false, false, B, "0", 142, "320", "240", "320", "240", "20",
         2000},
        {"a fade 1001 wide is refused", false, false, B, "1001", 142, "320", "240", "320", "240",
         "20", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        SetUp();
        // Has to follow SetUp, which switches both options off, and precede StartSession, which
        // brings them to the window.
        app->settings().SetKeepAspectRatio(c.keepAspect);
        app->settings().SetMatchCaptureDimensions(c.match);
        if (c.field == Q) {
            app->settings().SetImageFormat(2); // the quality shows for JPEG
        }
        if (c.field == B) {
            app->settings().SetBorder(3); // the size shows for a fade
        }
        StartSession();
        ScreenPane& pane = OpenScreen();
        EditField* fields[] = {
            &pane.XField(),           &pane.WidthField(),        &pane.HeightField(),
            &pane.OutputWidthField(), &pane.OutputHeightField(), &pane.QualityField(),
            &pane.DelayField(),       &pane.BorderSizeField()};
        // SetUp leaves the timed screenshot off, so the box and the field are switched on by hand
        // before the delay is typed.
        if (c.field == D) {
            pane.DelayBox().SetChecked(true, true);
            pane.DelayField().Enable(true);
        }
        EditField& field = *fields[c.field];
        TypeAndTab(pane, field, c.typed);
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].text, Localized(c.message));
            EXPECT_EQ(alerts[0].title, Localized(10001));
            EXPECT_TRUE(alerts[0].paneFlag);
            EXPECT_TRUE(alerts[0].windowFlag);
            // A refused entry holds the user in the field: the keyboard is back there although Tab
            // was pressed.
            EXPECT_EQ(Focused(pane.GetWindowRef()), field.GetControlRef());
        } else {
            // The streamed text is evaluated only when the check fails, and then the list has an
            // entry; with an empty list `alerts[0]` is never reached.
            EXPECT_TRUE(alerts.empty()) << alerts[0].text;
        }
        EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), c.width);
        EXPECT_EQ(TextOf(pane.HeightField().GetControlRef()), c.height);
        EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), c.outWidth);
        EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), c.outHeight);
        EXPECT_EQ(TextOf(field.GetControlRef()), c.fieldAfter);
        EXPECT_EQ(app->settings().timed_screenshot_delay, c.delayMs);
        EXPECT_FALSE(app->pane_dialog_open);
        TearDown();
    }
}

// Keep aspect with the output size set apart from the selection: typing the selection's width
// and then its height (each ended with Tab, the last also with Return) keeps the output side the
// user set and gives the other the selection's proportion, whatever order the sides are typed
// in; a side that was only derived in one step is not the base of the next.
TEST_F(CaptureWindowsTest, TypedSelectionSidesKeepTheOutputSideTheUserSet) {
    enum Field { W, H, OW, OH };
    struct Step {
        // An index into the `fields` array of the test, whose order must match the enum.
        Field field;
        const char* typed;
    };
    struct Case {
        const char* name;
        Rect selection;
        int outWidth, outHeight; // before the steps
        // Carried out one after another in the same pane, so each starts from what the previous
        // one left. In the last row an output height of 120 is typed; the width 640 then gives 120
        // * 640 / 240 = 320, and the typed 240 changes nothing.
        std::vector<Step> steps;
        // From 1000 x 800, a width of 320 first gives a selection of 320 x 800 and a derived
        // output height of 1000 * 800 / 320 = 2500. Typing 240 then gives 1000 * 240 / 320 = 750.
        // Had the derived 2500 been taken as the base, the width would have become about 3333.
        int expectWidth, expectHeight;
    } cases[] = {
        {"whole screen, then 320 by 240",
         Rect{0, 0, 800, 1000},
         1000,
         800,
         {{W, "320"}, {H, "240"}},
         1000,
         750},
        {"320 by 240 doubled, width first",
         Rect{100, 50, 340, 370},
         320,
         240,
         {{W, "640"}, {H, "480"}},
         320,
         240},
        {"320 by 240 doubled, height first",
         Rect{100, 50, 340, 370},
         320,
         240,
         {{H, "480"}, {W, "640"}},
         320,
         240},
        {"output width typed, then the selection",
         Rect{100, 50, 340, 370},
         320,
         240,
         {{OW, "640"}, {W, "160"}, {H, "120"}},
         640,
         480},
        {"output height typed, then the selection",
         Rect{100, 50, 340, 370},
         320,
         240,
         {{OH, "120"}, {W, "640"}, {H, "240"}},
         320,
         120},
    };
    for (bool returnAtEnd : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (returnAtEnd ? ", Return" : ", Tab"));
            alerts.clear();
            SetUp();
            Settings& s = app->settings();
            s.SetCaptureRect(c.selection);
            // SetUp leaves the overlay as the previous case had it, so its selection is brought in
            // line with the settings here.
            overlay.selection = c.selection;
            s.SetOutputSize(c.outWidth, c.outHeight, false);
            s.SetKeepAspectRatio(true);
            StartSession();
            ScreenPane& pane = OpenScreen();
            EditField* fields[] = {&pane.WidthField(), &pane.HeightField(),
                                   &pane.OutputWidthField(), &pane.OutputHeightField()};
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                EditField& field = *fields[step.field];
                TypeKeys(pane, field, step.typed);
                // Guards the set-up of the step: the keys must have replaced the old text, or the
                // results below would say nothing about the typed number.
                ASSERT_EQ(TextOf(field.GetControlRef()), step.typed);
                // Only the last entry is ended with Return. Earlier ones use Tab, since Return
                // commits the capture and ends the editing.
                if (returnAtEnd && i + 1 == c.steps.size()) {
                    PressKey(pane.GetWindowRef(), Qt::Key_Return, "\r");
                } else {
                    PressKey(pane.GetWindowRef(), Qt::Key_Tab, "\t");
                }
                ProcessEvents();
            }
            EXPECT_TRUE(alerts.empty()) << alerts[0].text;
            // Return commits, so the result is read from the settings; after a Tab it is read from
            // the fields of the pane that is still open.
            if (returnAtEnd) {
                ASSERT_EQ(app->state(), kCaptureAreaNow);
                EXPECT_EQ(s.output_width, c.expectWidth);
                EXPECT_EQ(s.output_height, c.expectHeight);
            } else {
                EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()),
                          std::to_string(c.expectWidth));
                EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()),
                          std::to_string(c.expectHeight));
            }
            TearDown();
        }
    }
}

// Keep aspect with one output side typed (keys, then Tab to the other side, then Return there):
// the typed side stays as typed, the other is the selection's proportion of it to the nearest
// pixel, and what the fields show is what is stored for the capture, on both panes, also when
// the proportion leaves a fraction either way.
TEST_F(CaptureWindowsTest, ATypedOutputSideIsSavedAsShownWithKeepAspect) {
    struct Case {
        Rect selection;
        // Tells which output side is typed; the other one is derived from it.
        bool typedWidth;
        const char* typed;
    } cases[] = {
        {Rect{80, 80, 305, 382}, true, "151"},  // 302 x 225: 112.5 -> 113, back 151.7
        {Rect{80, 80, 305, 382}, false, "113"}, // 151.7 -> 152, back 113.2
        {Rect{10, 20, 210, 353}, true, "100"},  // 333 x 200: 60.06
        {Rect{10, 20, 210, 353}, false, "77"},  // 128.2
        {Rect{0, 0, 3, 7}, true, "10"},         // 7 x 3: 4.29, back 10.0
        {Rect{0, 0, 3, 7}, false, "10"},        // 23.3, back 9.99
    };
    for (bool objects : {false, true}) {
        for (const Case& c : cases) {
            const int selWidth = c.selection.right - c.selection.left;
            const int selHeight = c.selection.bottom - c.selection.top;
            SCOPED_TRACE(std::string(objects ? "objects " : "screen ") + std::to_string(selWidth) +
                         " x " + std::to_string(selHeight) + (c.typedWidth ? ", width " : ", height ") +
                         c.typed);
            alerts.clear();
            SetUp();
            Settings& s = app->settings();
            s.SetKeepAspectRatio(true);
            s.SetCaptureRect(c.selection);
            overlay.selection = c.selection;
            StartSession();
            CapturePane* pane = nullptr;
            if (objects) {
                pane = &OpenObjects();
                // The objects pane learns its size from the selection callback, as when a window
                // is picked. Assigning the overlay's selection above does not notify it.
                CaptureApp::OnSelectionChanged(c.selection, TypeUi());
            } else {
                pane = &OpenScreen();
            }
            // With the match box ticked the output would follow the selection instead of the typed
            // side, so the case only means something in this combination.
            ASSERT_TRUE(pane->KeepAspectBox().IsChecked());
            ASSERT_FALSE(pane->MatchBox().IsChecked());
            WindowRef w = pane->GetWindowRef();
            EditField& typed = c.typedWidth ? pane->OutputWidthField() : pane->OutputHeightField();
            EditField& other = c.typedWidth ? pane->OutputHeightField() : pane->OutputWidthField();
            TypeKeys(*pane, typed, c.typed);
            PressKey(w, Qt::Key_Tab, "\t");
            ProcessEvents();
            // The other side is the proportion of the typed one, to the nearest pixel.
            const double exact = c.typedWidth ? std::atof(c.typed) * selHeight / selWidth
                                              : std::atof(c.typed) * selWidth / selHeight;
            const std::string shownOther = TextOf(other.GetControlRef());
            // Half a pixel either way accepts both neighbours of an exact tie: for 112.5 the
            // fields may show 112 or 113.
            EXPECT_LE(std::abs(std::atof(shownOther.c_str()) - exact), 0.5) << shownOther;
            // The derived side must not be calculated back onto the typed one. For a typed width
            // of 151 the height is 113, and 113 * 302 / 225 = 151.7 would turn the 151 into 152.
            EXPECT_EQ(TextOf(typed.GetControlRef()), c.typed);
            // Return where the Tab went: the size shown is the size stored for the capture.
            ASSERT_EQ(SetKeyboardFocus(w, other.GetControlRef(), kControlFocusNextPart), noErr);
            // Return checks the derived field as well, although the user did not change it. That
            // must not make it the new base, or the stored width would drift away from the one
            // shown.
            PressKey(w, Qt::Key_Return, "\r");
            ProcessEvents();
            EXPECT_TRUE(alerts.empty()) << alerts[0].text;
            ASSERT_EQ(app->state(), objects ? kCaptureObjectNow : kCaptureAreaNow);
            const std::string shownWidth = c.typedWidth ? c.typed : shownOther;
            const std::string shownHeight = c.typedWidth ? shownOther : c.typed;
            // Objects have their own pair of output settings, separate from that of the area
            // capture, so the pair to read depends on the pane.
            EXPECT_EQ(std::to_string(objects ? s.object_output_width : s.output_width), shownWidth);
            EXPECT_EQ(std::to_string(objects ? s.object_output_height : s.output_height),
                      shownHeight);
            TearDown();
        }
    }
}

TEST_F(CaptureWindowsTest, PositionsAreClampedBeforeTheyAreNarrowed) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    // Drops what opening the pane has sent, so that the front entry is the request made for the
    // typed position.
    overlay.requested.clear();
    TypeAndTab(pane, pane.XField(), "70000"); // beyond a 16-bit coordinate
    ASSERT_FALSE(overlay.requested.empty());
    const Rect& asked = overlay.requested.front();
    EXPECT_EQ(asked.left, 32767); // not wrapped to a negative coordinate
    // The right edge needs the same limit: 32767 + 320 = 33087 would wrap to -32449 in 16 bits and
    // fall to the left of the left edge.
    EXPECT_GE(asked.right, asked.left);
    // The overlay could only make it empty at the screen's edge: refused with the selection's
    // own message, and the selection stays where it was.
    ASSERT_EQ(alerts.size(), 1u);
    // Both edges end at 1000, so the width is 0, and the message is the one a typed width of 0
    // gives.
    EXPECT_EQ(alerts[0].text, Localized(108));
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "50");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), "320");
    EXPECT_EQ(app->settings().capture_rect.left, 50);
    // The overlay had already taken over the collapsed rectangle, so finding 50 and 370 here means
    // that the pane sent the old selection again after refusing.
    EXPECT_EQ(overlay.selection.left, 50);
    EXPECT_EQ(overlay.selection.right, 370);
    EXPECT_EQ(Focused(pane.GetWindowRef()), pane.XField().GetControlRef());

    // Partly beyond: the overlay's correction is shown, nothing refused.
    alerts.clear();
    // Asks for 900 to 900 + 320 = 1220. The overlay ends it at 1000, which leaves a width of 100,
    // and the pane accepts that.
    TypeAndTab(pane, pane.XField(), "900");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "900");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), "100");
    EXPECT_EQ(app->settings().capture_rect.right, 1000);
}

// Return while a field is being edited: what was typed is checked and captured, as if the field
// had been left first; a selection without width is refused with its own message, and nothing
// is committed.
TEST_F(CaptureWindowsTest, ReturnInAFieldCommitsWhatWasTyped) {
    enum Field { X, W, H, OW };
    struct Case {
        const char* name;
        Field field;
        const char* typed;
        int message;   // 0: none, the capture is committed
        // In the order top, left, bottom, right: {100, 50, 340, 450} is 400 wide, and {100, 60,
        // 340, 380} is the old size moved to x 60. Refused entries expect the original rectangle.
        Rect captured; // the overlay's selection afterwards
        const char* fieldAfter;
    } cases[] = {
        {"a new width", W, "400", 0, Rect{100, 50, 340, 450}, "400"},
        {"a new position", X, "60", 0, Rect{100, 60, 340, 380}, "60"},
        {"a width of 0", W, "0", 108, Rect{100, 50, 340, 370}, "320"},
        {"a height of 0", H, "0", 109, Rect{100, 50, 340, 370}, "240"},
        {"a position beyond the screen", X, "5000", 108, Rect{100, 50, 340, 370}, "50"},
        {"an output width of 0", OW, "0", 106, Rect{100, 50, 340, 370}, "320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        SetUp();
        // Needed because a case such as the output width of 0 expects the original selection, and
        // SetUp does not reset what the previous case left in the overlay.
        overlay.selection = app->settings().capture_rect;
        StartSession();
        ScreenPane& pane = OpenScreen();
        EditField* fields[] = {&pane.XField(), &pane.WidthField(), &pane.HeightField(),
                               &pane.OutputWidthField()};
        EditField& field = *fields[c.field];
        field.SetText(std::wstring(c.typed, c.typed + std::strlen(c.typed)).c_str(), true);
        ASSERT_EQ(
            SetKeyboardFocus(pane.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart),
            noErr);
        // No Tab comes first, so the commit itself has to leave the field and run its check.
        PressKey(pane.GetWindowRef(), Qt::Key_Return, "\r");
        ProcessEvents();
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].text, Localized(c.message));
            EXPECT_EQ(app->state(), kCaptureAreaSelection) << "nothing is captured";
        } else {
            EXPECT_TRUE(alerts.empty()) << alerts[0].text;
            EXPECT_EQ(app->state(), kCaptureAreaNow);
        }
        EXPECT_EQ(overlay.selection.left, c.captured.left);
        EXPECT_EQ(overlay.selection.top, c.captured.top);
        EXPECT_EQ(overlay.selection.right, c.captured.right);
        EXPECT_EQ(overlay.selection.bottom, c.captured.bottom);
        // The field is looked at only after a refusal, when the pane stays open for another try.
        if (c.message) {
            EXPECT_EQ(TextOf(field.GetControlRef()), c.fieldAfter);
        }
        TearDown();
    }
}

// A typed selection the overlay keeps within the screen (1000 x 800 here): the output fields
// follow the selection it became, as they follow a drag, so that with "Match capture size" they
// show the size saved, without keep aspect the selection's size, and with it one output side
// kept and the other its proportion; Return stores what they show.
TEST_F(CaptureWindowsTest, OutputFieldsFollowAClampedSelection) {
    enum Field { X, Y, W, H };
    struct Step {
        Field field;
        const char* typed;
    };
    struct Case {
        const char* name;
        // An x of -50 with the width 320 asks for -50 to 270, and the overlay keeps 0 to 270, so
        // the width field has to drop to 270. A width of 5000 from x 0 then ends at 1000.
        std::vector<Step> steps;
    } cases[] = {
        {"x before the screen, then a width beyond it", {{X, "-50"}, {W, "5000"}}},
        {"y before the screen, then a height beyond it", {{Y, "-30"}, {H, "5000"}}},
        {"a width beyond the screen", {{W, "5000"}}},
        {"x near the right edge", {{X, "900"}}},
    };
    // The two options are tried one at a time and both off. Both on together is not among the
    // modes.
    struct Mode {
        bool keepAspect, match;
    } modes[] = {{false, true}, {false, false}, {true, false}};
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode.match ? ", match" : "") +
                         (mode.keepAspect ? ", keep aspect" : ""));
            alerts.clear();
            SetUp();
            Settings& s = app->settings();
            s.SetKeepAspectRatio(mode.keepAspect);
            s.SetMatchCaptureDimensions(mode.match);
            overlay.selection = s.capture_rect; // 320 x 240 at 50, 100
            StartSession();
            ScreenPane& pane = OpenScreen();
            WindowRef w = pane.GetWindowRef();
            EditField* fields[] = {&pane.XField(), &pane.YField(), &pane.WidthField(),
                                   &pane.HeightField()};
            // Reads a field as a double, so that the proportions worked out below are not cut to
            // whole pixels.
            auto number = [](EditField& field) {
                return std::atof(TextOf(field.GetControlRef()).c_str());
            };
            for (const Step& step : c.steps) {
                TypeKeys(pane, *fields[step.field], step.typed);
                PressKey(w, Qt::Key_Tab, "\t");
                ProcessEvents();
                SCOPED_TRACE(step.typed);
                const double selWidth = number(pane.WidthField());
                const double selHeight = number(pane.HeightField());
                // The fields must show what the overlay kept, not what was typed.
                EXPECT_EQ(selWidth, overlay.selection.right - overlay.selection.left);
                EXPECT_EQ(selHeight, overlay.selection.bottom - overlay.selection.top);
                const double outWidth = number(pane.OutputWidthField());
                const double outHeight = number(pane.OutputHeightField());
                if (mode.keepAspect) {
                    // One side stays as it was (320 x 240), the other is its proportion.
                    const bool widthHeld = outWidth == 320 &&
                                           std::abs(outHeight - 320 * selHeight / selWidth) <= 0.5;
                    // Either side may be the one held. For a selection of 270 x 240, holding the
                    // width gives 320 x 284 (284.4 rounded), holding the height gives 270 x 240;
                    // both keep the proportion, and both are accepted.
                    const bool heightHeld = outHeight == 240 &&
                                            std::abs(outWidth - 240 * selWidth / selHeight) <= 0.5;
                    EXPECT_TRUE(widthHeld || heightHeld) << outWidth << " x " << outHeight;
                } else {
                    EXPECT_EQ(outWidth, selWidth);
                    EXPECT_EQ(outHeight, selHeight);
                }
            }
            EXPECT_TRUE(alerts.empty()) << alerts[0].text;
            // Read before Return is pressed, so that the stored size is compared with what the
            // user last saw.
            const std::string shownWidth = TextOf(pane.OutputWidthField().GetControlRef());
            const std::string shownHeight = TextOf(pane.OutputHeightField().GetControlRef());
            PressKey(w, Qt::Key_Return, "\r");
            ProcessEvents();
            ASSERT_EQ(app->state(), kCaptureAreaNow);
            EXPECT_EQ(std::to_string(s.output_width), shownWidth);
            EXPECT_EQ(std::to_string(s.output_height), shownHeight);
            TearDown();
        }
    }
}

TEST_F(CaptureWindowsTest, ScreenPaneFollowsTheSelection) {
    struct Case {
        bool keepAspect, match;
        Rect selection;
        // Starting from 320 x 240, a selection 480 wide and 120 high is 4 to 1, so at the held
        // height of 240 the width becomes 240 * 4 = 960.
        std::string outWidth, outHeight;
    } cases[] = {
        {false, false, Rect{0, 0, 300, 500}, "500", "300"},
        {false, true, Rect{0, 0, 300, 500}, "500", "300"},
        // Keep aspect: the width follows the selection's proportions at the output height.
        {true, false, Rect{0, 0, 120, 480}, "960", "240"},
        // A selection without height gives no proportion: the output width stays.
        {true, false, Rect{10, 10, 10, 200}, "320", "240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outWidth);
        SetUp();
        app->settings().SetKeepAspectRatio(c.keepAspect);
        app->settings().SetMatchCaptureDimensions(c.match);
        StartSession();
        OpenScreen();
        // Called directly, as the overlay would after a drag, so the overlay's own selection stays
        // as it was. The context must be converted to the interface pointer before it becomes a
        // void pointer: the address of the window object itself may differ from that of its
        // CaptureTypeUi part.
        CaptureApp::OnSelectionChanged(c.selection, TypeUi());
        ScreenPane& pane = window.Screen();
        EXPECT_EQ(TextOf(pane.XField().GetControlRef()), std::to_string(c.selection.left));
        EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()),
                  std::to_string(c.selection.right - c.selection.left));
        EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), c.outWidth);
        EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), c.outHeight);
        TearDown();
    }
}

TEST_F(CaptureWindowsTest, SelectAllTakesTheWholeScreen) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    // The size comes from the toolkit's main screen, not from the 1000 x 800 limit of the overlay.
    Rect screen = GetMainScreenBounds();
    Click(ControlOf(pane, 'bSal'));
    ProcessEvents();
    std::string width = std::to_string(screen.right - screen.left);
    std::string height = std::to_string(screen.bottom - screen.top);
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "0");
    EXPECT_EQ(TextOf(pane.YField().GetControlRef()), "0");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), width);
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), height);
    ASSERT_FALSE(overlay.requested.empty());
    // Looks at the request as it was sent, which does not depend on any clamping afterwards.
    EXPECT_EQ(overlay.requested.back().right, screen.right - screen.left);
    EXPECT_EQ(overlay.requested.back().bottom, screen.bottom - screen.top);
}

TEST_F(CaptureWindowsTest, ReturnInAreaModeAppliesThePaneAndCommits) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    // Keep aspect is off in SetUp, so the two output sides are independent and the height can be
    // wrong while the width is valid.
    pane.OutputWidthField().SetText(L"640", true);
    pane.OutputHeightField().SetText(L"0", true);
    // A failing check: the message, no commit, the width before it already stored.
    EXPECT_TRUE(app->CommitCapture());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, Localized(107));
    EXPECT_EQ(app->state(), kCaptureAreaSelection);
    EXPECT_EQ(app->settings().output_width, 640);
    pane.OutputHeightField().SetText(L"480", true);
    pane.DelayBox().SetChecked(true, true);
    pane.DelayField().SetText(L"3", true);
    // Format 2 brings the quality field into use; with the format from SetUp it is hidden.
    pane.FormatPopup().SetSelection(2);
    pane.QualityField().SetText(L"55", true);
    Click(ControlOf(pane, 'ok  '));
    ProcessEvents();
    // The delay box is ticked, so the commit leads to the delayed state and not to the immediate
    // one. The 3 seconds typed are stored as 3000 ms.
    EXPECT_EQ(app->state(), kCaptureAreaDelayed);
    const Settings& s = app->settings();
    EXPECT_EQ(s.output_height, 480);
    EXPECT_TRUE(s.timed_screenshot);
    EXPECT_EQ(s.timed_screenshot_delay, 3000);
    EXPECT_EQ(s.image_format, 2);
    EXPECT_EQ(s.image_quality, 55);
}

TEST_F(CaptureWindowsTest, ObjectsPaneShowsThePickedWindow) {
    StartSession();
    ObjectsPane& pane = OpenObjects();
    EXPECT_EQ(TextOf(pane.SizeLabel().GetControlRef()), "100 x 100");
    // Top 20, left 30, bottom 320, right 530: the width is 530 - 30 = 500 and the height 320 - 20
    // = 300.
    CaptureApp::OnSelectionChanged(Rect{20, 30, 320, 530}, TypeUi());
    EXPECT_EQ(TextOf(pane.SizeLabel().GetControlRef()), "500 x 300");
    EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), "500");
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "300");
    // The picked size stays for the next session.
    window.DestroyWindows();
    app->CancelCapture();
    StartSession();
    ObjectsPane& again = OpenObjects();
    EXPECT_EQ(TextOf(again.SizeLabel().GetControlRef()), "500 x 300");
}

// A click on the desktop picks nothing: the pane shows 0 x 0 for the window and the output, and
// Return saves nothing until a window is picked. With the pane, Return (in the pane, or in the
// overlay, where the application's key handler commits) tells the user to pick a window, with
// the dialog flags set while the message shows; without the pane there is only a beep.
TEST_F(CaptureWindowsTest, NoWindowPickedMeansReturnCapturesNothing) {
    enum Return { InPane, InOverlay, NoPane };
    for (Return where : {InPane, InOverlay, NoPane}) {
        const bool withPane = where != NoPane;
        SCOPED_TRACE(where == InPane ? "Return in the pane"
                                     : (withPane ? "Return in the overlay" : "without the pane"));
        alerts.clear();
        SetUp();
        app->settings().SetShowCaptionOptions(withPane);
        StartSession();
        window.OpenObjectsPane();
        ProcessEvents();
        ObjectsPane& pane = window.Objects();
        ASSERT_EQ(pane.GetWindowRef() != nullptr, withPane);
        // Sets both sides of a pick: the selection the overlay reports when asked, and the
        // notification from which the pane updates its fields.
        auto pick = [&](const Rect& r) {
            overlay.selection = r;
            CaptureApp::OnSelectionChanged(r, TypeUi());
        };
        // In the two cases without a key press in the pane, the commit is called directly, which
        // is what the application's key handler does for Return.
        auto pressReturn = [&] {
            if (where == InPane) {
                PressKey(pane.GetWindowRef(), Qt::Key_Return, "\r");
                ProcessEvents();
            } else {
                app->CommitCapture();
            }
        };
        pick(Rect{20, 30, 222, 332}); // a window of 302 x 202
        // Follows a real pick on purpose of the case: the size of the window picked before must
        // not survive and be captured. The empty rectangle has width and height 0.
        pick(Rect{0, 0, 0, 0});       // then the desktop
        if (withPane) {
            EXPECT_EQ(TextOf(pane.SizeLabel().GetControlRef()), "0 x 0");
            EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), "0");
            EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "0");
        }
        pressReturn();
        EXPECT_EQ(app->state(), kCaptureObjectSelection) << "nothing picked, nothing captured";
        if (withPane) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].text, Localized(kMessageNoWindowPicked));
            EXPECT_EQ(alerts[0].title, Localized(10001));
            EXPECT_TRUE(alerts[0].paneFlag);
            EXPECT_TRUE(alerts[0].windowFlag);
            EXPECT_FALSE(app->pane_dialog_open);
            EXPECT_TRUE(IsWindowVisible(pane.GetWindowRef()));
        } else {
            // Without the pane no message may appear. The beep itself is not observed here.
            EXPECT_TRUE(alerts.empty());
        }
        alerts.clear();
        // 200 wide and 100 high. A valid pick after the refusal has to be enough to make the same
        // Return succeed.
        pick(Rect{40, 50, 140, 250});
        if (withPane) {
            EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), "200");
            EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "100");
        }
        pressReturn();
        EXPECT_TRUE(alerts.empty()) << alerts[0].text;
        EXPECT_EQ(app->state(), kCaptureObjectNow);
        TearDown();
    }
}

TEST_F(CaptureWindowsTest, ObjectsPaneKeepAspectAndChecks) {
    Settings& s = app->settings();
    s.SetObjectOutputWidth(400, false);
    s.SetObjectOutputHeight(200, false);
    StartSession();
    ObjectsPane& pane = OpenObjects();
    CaptureApp::OnSelectionChanged(Rect{0, 0, 200, 400}, TypeUi());
    // Unticked from code first, so that the click surely ticks the box and runs the handler that
    // starts keeping the proportion.
    pane.KeepAspectBox().SetChecked(false, true);
    Click(pane.KeepAspectBox().GetControlRef());
    ProcessEvents();
    ASSERT_TRUE(pane.KeepAspectBox().IsChecked());
    // Opening with keep aspect leaves the area output size alone.
    EXPECT_EQ(s.output_width, 320);
    EXPECT_EQ(s.output_height, 240);
    // The picked window is 400 x 200, or 2 to 1, so a width of 200 gives a height of 100.
    TypeAndTab(pane, pane.OutputWidthField(), "200");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "100");
    TypeAndTab(pane, pane.OutputHeightField(), "0");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, Localized(107));
    // As in the screen pane, a refused value runs its message with both flags up and then gives
    // way to the stored height.
    EXPECT_TRUE(alerts[0].paneFlag && alerts[0].windowFlag);
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()),
              std::to_string(s.object_output_height));
    // Commit: the object output size is stored; the delay does not apply to objects. The
    // height field still has the keyboard, so the commit leaves it first: with keep aspect the
    // width follows the typed height.
    s.SetTimedScreenshot(true);
    pane.OutputHeightField().SetText(L"120", true);
    EXPECT_TRUE(app->CommitCapture());
    EXPECT_EQ(app->state(), kCaptureObjectNow);
    // The typed height of 120 at 2 to 1 gives 120 * 2 = 240, which replaces the 200 typed earlier.
    EXPECT_EQ(s.object_output_width, 240);
    EXPECT_EQ(s.object_output_height, 120);
}

TEST_F(CaptureWindowsTest, ChooseOutputFolderTakesTheChosenFolderAndACancelChangesNothing) {
    // The chooser names a folder with a final '/': it is stored and shown without one, except
    // the root folder, which is "/" itself.
    struct Case {
        const char* chosen;
        const wchar_t* stored;
        const char* shown;
    } cases[] = {{"/var", L"/var", "/var"}, {"/", L"/", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        app->settings().SetOutputFolder(L"/tmp");
        StartSession();
        bool flags = false;
        bool windowHidden = false;
        std::string location;
        // The script runs while the chooser is up, in the middle of the click below. State that
        // exists only during the dialog is copied into the locals here and checked after the click
        // has returned.
        nav::testing::SetScript([&](nav::testing::Dialog& dialog) {
            EXPECT_EQ(dialog.GetMode(), nav::testing::Mode::ChooseFolder);
            location = dialog.Location();
            flags = app->pane_dialog_open && app->window_dialog_open;
            windowHidden = !IsWindowVisible(window.GetWindowRef());
            nav::testing::Answer answer;
            answer.confirm = true;
            answer.paths = {c.chosen};
            return answer;
        });
        Click(ControlOf(window, 'bSv2'));
        ProcessEvents();
        EXPECT_TRUE(flags);
        EXPECT_EQ(location, "/tmp") << "the chooser opens in the output folder";
        EXPECT_TRUE(windowHidden) << "the dialog would be hidden behind the session's windows";
        // The window was hidden only for the time of the dialog and has to be back once a folder
        // is chosen.
        EXPECT_TRUE(IsWindowVisible(window.GetWindowRef()));
        EXPECT_EQ(app->settings().output_folder, WideString(c.stored));
        EXPECT_EQ(TextOf(window.FolderText().GetControlRef()), c.shown);
        EXPECT_FALSE(app->pane_dialog_open || app->window_dialog_open);

        // An answer left at its defaults plays the user's Cancel. The folder from the first round
        // must stay both in the settings and on display.
        nav::testing::SetScript([](nav::testing::Dialog&) { return nav::testing::Answer{}; });
        Click(ControlOf(window, 'bSv2'));
        ProcessEvents();
        EXPECT_EQ(app->settings().output_folder, WideString(c.stored));
        EXPECT_EQ(TextOf(window.FolderText().GetControlRef()), c.shown);
        // The script is set through a free function and TearDown does not remove it, so the test
        // takes it away itself.
        nav::testing::SetScript(nullptr);
        window.DestroyWindows();
    }
}

// A folder too long for "Save to:" is cut in the middle, with the whole path as the tooltip.
TEST_F(CaptureWindowsTest, ALongOutputFolderIsCutInTheMiddle) {
    const std::string folder = "/home/someone/a rather long folder name/pictures/screenshots";
    app->settings().SetOutputFolder(WideString(std::wstring(folder.begin(), folder.end())));
    StartSession();
    ControlRef text = window.FolderText().GetControlRef();
    const std::string shown = TextOf(text);
    const std::string ellipsis = "\u2026";
    // The ellipsis takes several bytes in UTF-8, so the tail is found by skipping its whole length
    // and not a single character.
    std::size_t cut = shown.find(ellipsis);
    ASSERT_NE(cut, std::string::npos) << shown;
    EXPECT_GT(cut, 0u);
    EXPECT_EQ(folder.compare(0, cut, shown, 0, cut), 0) << "the start is kept: " << shown;
    const std::string tail = shown.substr(cut + ellipsis.size());
    // An empty tail would pass the comparison below with any folder, so it is ruled out first.
    ASSERT_FALSE(tail.empty()) << shown;
    EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail) << "the end is kept: " << shown;
    EXPECT_EQ(hitoolbox::testing::ToolTipOf(text), folder);
    // The control's own text stays whole.
    Size size = 0;
    EXPECT_EQ(GetControlDataSize(text, 0, kControlStaticTextTextTag, &size), noErr);
    // One byte for each character, as the path is plain ASCII. The shortening therefore affects
    // only what is drawn, and code reading the control gets the whole path.
    EXPECT_EQ(size, Size(folder.size()));
}

// The dialogs a pane and the capture-type window open run with both dialog flags set, above
// their opener, and end with their own Cancel.
TEST_F(CaptureWindowsTest, DialogsOfThePaneAndTheWindowHoldBothFlags) {
    StartSession();
    ScreenPane& pane = OpenScreen();
    struct Seen {
        bool ran = false;
        bool flags = false;
        std::string title;
    };
    struct Case {
        OSType button;
        // The dialog's Cancel carries this number as its control id, next to the signature 'not!',
        // which the other windows use for their Cancel as well.
        int dialogNumber;
    } cases[] = {{'bThm', 1103}, {'bMrk', 1102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogNumber);
        Seen seen;
        // Has to be queued before the click: the dialog runs inside the click, which does not
        // return until the dialog has ended, so this is the chance to look at it and close it.
        Later([&] {
            std::vector<WindowRef> all = events::AllWindows();
            seen.ran = !all.empty();
            seen.flags = app->pane_dialog_open && app->window_dialog_open;
            ControlID id{'not!', c.dialogNumber};
            ControlRef cancel = nullptr;
            // The newest window is the last in the list, so the lookup goes to the dialog and not
            // to the pane or the type window.
            GetControlByID(all.back(), &id, &cancel);
            ASSERT_NE(cancel, nullptr) << "the newest window is not the settings dialog";
            Click(cancel);
        });
        // The boxes are ticked and the buttons enabled by hand, so that each of the two dialogs
        // can be opened by a click whatever the settings say.
        pane.ThumbnailBox().SetChecked(true, true);
        pane.ThumbnailButton().Enable(true);
        pane.WatermarkBox().SetChecked(true, true);
        pane.WatermarkButton().Enable(true);
        Click(ControlOf(pane, c.button));
        ProcessEvents();
        EXPECT_TRUE(seen.ran);
        EXPECT_TRUE(seen.flags);
        EXPECT_FALSE(app->pane_dialog_open || app->window_dialog_open);
        EXPECT_TRUE(pane.IsVisible()) << "cancelling the dialog leaves the pane";
        EXPECT_EQ(app->state(), kCaptureAreaSelection);
    }
}

// Preferences from the capture-type window: both flags while it runs; Cancel changes nothing, OK
// with a new dimming redraws the overlay.
TEST_F(CaptureWindowsTest, PreferencesRunWithBothFlagsAndOkRedrawsTheOverlayForANewDimming) {
    StartSession();
    // Cancel comes first and OK second, in one session, so the second round also shows that a
    // cancelled dialog can be opened again.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // The old value and the count of draws are taken in each round, because the test checks
        // the change and not a fixed result.
        bool dim = app->settings().dim_selection;
        int draws = overlay.draws;
        bool ran = false, flags = false;
        Later([&] {
            WindowRef dialog = events::AllWindows().back();
            ran = true;
            flags = app->pane_dialog_open && app->window_dialog_open;
            ControlRef control = nullptr;
            ControlID dimId{'cDim', 1100};
            ASSERT_EQ(GetControlByID(dialog, &dimId, &control), noErr);
            // The dimming is toggled in both rounds, so the way the dialog is ended is the only
            // difference between them.
            Click(control);
            ControlID end{ok ? OSType('bPok') : OSType('not!'), 1100};
            ASSERT_EQ(GetControlByID(dialog, &end, &control), noErr);
            Click(control);
        });
        Click(ControlOf(window, 'pref'));
        ProcessEvents();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(flags);
        EXPECT_FALSE(app->pane_dialog_open || app->window_dialog_open);
        EXPECT_EQ(app->settings().dim_selection, ok ? !dim : dim);
        // Exactly one redraw after OK with the changed value and none after Cancel, although the
        // box was clicked there too.
        EXPECT_EQ(overlay.draws, ok ? draws + 1 : draws);
        EXPECT_TRUE(IsWindowVisible(window.GetWindowRef()));
    }
}

// The cause of a failure stands under the message's text as a sentence: with a capital letter,
// and otherwise as it was recorded.
TEST(BoxMessagesTest, TheCauseUnderAMessageBeginsWithACapital) {
    // The rows cover a lower-case start, one that is already a capital, a cause of a single letter
    // and one that begins with a digit, which has no capital form and stays as it is.
    struct Case {
        const char* cause;
        const char* shown;
    } cases[] = {
        {"a file of that name exists (saving /tmp/x.png)",
         "A file of that name exists (saving /tmp/x.png)"},
        {"No such file or directory (creating a file in /tmp/gone)",
         "No such file or directory (creating a file in /tmp/gone)"},
        {"x", "X"},
        {"42 bytes short", "42 bytes short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // Made anew for each case, so that the count of 1 refers to this one message.
        MessageRecorder recorder;
        BoxMessages box;
        box.ShowErrorWithDetail(kMessageTitleError, 10042, c.cause);
        ASSERT_EQ(recorder.messages.size(), 1u);
        const std::string& shown = recorder.messages[0].text;
        // The cause comes after an empty line. Only the end of the message is compared, so the
        // wording of the message itself is left open.
        const std::string expected = std::string("\n\n") + c.shown;
        // Protects the subtraction below: the sizes are unsigned, so with a shorter text it would
        // wrap to a huge position and substr would throw instead of reporting the text.
        ASSERT_GE(shown.size(), expected.size()) << shown;
        EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected) << shown;
    }
}

} // namespace
