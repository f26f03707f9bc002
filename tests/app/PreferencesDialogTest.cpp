// The Preferences dialog on the real nib, and the locator of the sibling tool's plug-in with the
// tool's preferences domain written by Python's plistlib in a private configuration folder.
#include "DialogTestSupport.h"

#include "../platform/cf-prefs/PlistOracle.h"
#include "../ui/UiTestSupport.h"

#include "app/CaptureApp.h"
#include "app/PreferencesDialog.h"
#include "app/StartupDialog.h"
#include "app/Settings.h"
#include "foundation/CFStringUtils.h"
#include "foundation/SiblingToolLocator.h"
#include "platform/events/EventCore.h"
#include "platform/events/MemoryEventSource.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "platform/nav/Navigation.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hitoolbox::testing::ChoosePopupItem;
using hitoolbox::testing::Click;
using hitoolbox::testing::PressKey;

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern
        // needs its own writable string, and the path is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "dialogs-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing, which matters because an exception leaving a destructor ends the whole test
        // run.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

WideString Wide(const std::string& s) {
    return Utf8ToWide(s);
}

// Takes the record through four states in turn: no domain, a domain without the key, a record with
// a plug-in beside the tool, and a record pointing to a folder without one. The same path variable
// is passed on between them, so each state also shows what happens to an earlier value.
TEST(ProtectionPluginLocator, FromTheToolsRecord) {
    plist_oracle::ConfigHome home;
    TempFolder tool;
    fs::create_directories(tool.path / "Gromlet.app");
    fs::create_directories(tool.path / "gml.bundle");
    const std::string app = (tool.path / "Gromlet.app").string();

    // A marker value: when there is no record to read, the locator must return false and leave the
    // caller's path as it was.
    WideString path = L"/kept";
    EXPECT_FALSE(LocateProtectionPlugin(path)) << "no domain";
    EXPECT_EQ(path, L"/kept");

    // The domain exists now but holds only an unrelated key, which must count the same as having
    // no domain.
    plist_oracle::Write(home.File("Gromlet"), {"other=str:x"});
    EXPECT_FALSE(LocateProtectionPlugin(path)) << "no key";
    EXPECT_EQ(path, L"/kept");

    // The record names the application itself. The locator drops that last component and looks for
    // gml.bundle in the same folder, so a record of X/Gromlet.app gives X/gml.bundle.
    plist_oracle::Write(home.File("Gromlet"), {"app_path=str:" + app});
    WideString read;
    ASSERT_TRUE(ReadProtectionToolPath(read));
    EXPECT_EQ(read, Wide(app));
    EXPECT_TRUE(LocateProtectionPlugin(path));
    EXPECT_EQ(path, Wide(tool.path.string() + "/gml.bundle"));

    // A record whose folder has no plug-in still sets the path, and says it is missing.
    plist_oracle::Write(home.File("Gromlet"), {"app_path=str:/nowhere/Gromlet.app"});
    EXPECT_FALSE(LocateProtectionPlugin(path));
    EXPECT_EQ(path, L"/nowhere/gml.bundle");
}

// A folder may come with or without its trailing slash. The root is the edge case: it is nothing
// but a slash, and must give /gml.bundle, not //gml.bundle.
TEST(ProtectionPluginLocator, PluginInFolderJoinsWithOneSlash) {
    EXPECT_EQ(ProtectionPluginInFolder(L"/opt/tool"), L"/opt/tool/gml.bundle");
    EXPECT_EQ(ProtectionPluginInFolder(L"/opt/tool/"), L"/opt/tool/gml.bundle");
    EXPECT_EQ(ProtectionPluginInFolder(L"/"), L"/gml.bundle");
}

// Gives each test an app with known settings and an alert hook that answers at once and records
// what was shown, so that no message waits for a user.
class PreferencesDialogTest : public ::testing::Test {
protected:
    // Tests that loop over a table call this again for each row, to undo what the previous row
    // saved. It resets the settings and the alert hook but not messages or paneFlags, which such
    // tests clear themselves where they count them.
    void SetUp() override {
        TestNib();
        Settings& s = app.settings();
        // Key code 96 is shown as F5 in the dialog.
        s.SetHotKey(96);
        // 0x300 is Command (0x100) plus Shift (0x200), so the dialog opens with those two boxes
        // checked and Control and Option clear.
        s.hot_key_modifier = 0x300;
        s.SetInterfaceSounds(true);
        s.SetDimSelection(false);
        s.SetShowStartupMessage(true);
        s.SetBaseFilename(L"capture");
        s.gmk_path = L"/opt/tool/gml.bundle";
        // Answers every alert with button 1. The pane flag is sampled while the alert is up,
        // because by the time the test can look at it the dialog has already put it back.
        hitoolbox::testing::SetAlertAnswerer([this](const hitoolbox::testing::AlertSeen& alert) {
            messages.push_back(alert.explanation);
            paneFlags.push_back(app.pane_dialog_open);
            return 1;
        });
    }
    void TearDown() override {
        // The hooks outlive the fixture and the answerer captures this, so they must be removed
        // before the fixture is destroyed.
        hitoolbox::testing::SetAlertAnswerer(nullptr);
        nav::testing::SetScript(nullptr);
    }
    // The action runs while the dialog is open and has to close it. The result is the command that
    // closed it: 'ok  ' for confirming, 'not!' for cancelling.
    int Run(PreferencesDialog& dialog, std::function<void()> action) {
        return RunDialog(dialog, kPreferencesNibName, kPreferencesDialogNumber, std::move(action));
    }
    bool Checked(Window& dialog, OSType signature) {
        return GetControl32BitValue(ControlOf(dialog, signature)) != 0;
    }
    CaptureApp app;
    std::vector<std::string> messages;
    // Filled in step with messages by the answerer from SetUp, so index 0 of both belongs to the
    // same alert. A test that installs its own answerer may fill messages alone.
    std::vector<bool> paneFlags;
};

// Reads every control against the values from SetUp, then confirms without touching anything, so
// that a setting lost or altered between loading and storing shows up.
TEST_F(PreferencesDialogTest, OpensWithTheSettingsAndConfirmingKeepsThem) {
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'eHky'), "F5");
        EXPECT_TRUE(Checked(dialog, 'cCmd'));
        EXPECT_TRUE(Checked(dialog, 'cShf'));
        EXPECT_FALSE(Checked(dialog, 'cCtl'));
        EXPECT_FALSE(Checked(dialog, 'cOpt'));
        EXPECT_TRUE(Checked(dialog, 'cSnd'));
        EXPECT_FALSE(Checked(dialog, 'cDim'));
        EXPECT_TRUE(Checked(dialog, 'cMs0'));
        EXPECT_EQ(TextOfControl(dialog, 'eNam'), "capture");
        // The sample is built from the base name: "capture", a three-digit number and an
        // extension.
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "capture001.jpg");
        // The setting holds the path of the plug-in, while the dialog shows the folder around it:
        // /opt/tool/gml.bundle appears as /opt/tool.
        EXPECT_EQ(TextOfControl(dialog, 'sGmk'), "/opt/tool");
        EXPECT_EQ(TextOfControl(dialog, 'mFty'), "BMP");
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "Preview");
        EXPECT_TRUE(SaveDialogPicture(dialog, "preferences"));
        Click(ControlOf(dialog, 'bPok'));
    });
    EXPECT_EQ(result, int('ok  '));
    const Settings& s = app.settings();
    EXPECT_EQ(s.hot_key, 96);
    EXPECT_EQ(s.hot_key_modifier, 0x300);
    EXPECT_TRUE(s.interface_sounds);
    EXPECT_FALSE(s.dim_selection);
    EXPECT_TRUE(s.show_startup_message);
    EXPECT_EQ(s.base_filename, L"capture");
    EXPECT_EQ(s.gmk_path, L"/opt/tool/gml.bundle") << "a missing plug-in path is not copied";
    EXPECT_EQ(s.GetDefaultCreator('SWFL'), OSType('SWF2'));
    EXPECT_TRUE(messages.empty());
}

// The keyboard starts outside the hot-key field: Return and keypad Enter confirm the dialog as it
// stands and Escape cancels it; only after a click into the field does Return become the key.
TEST_F(PreferencesDialogTest, ReturnEnterAndEscapeActOnTheDialogUnlessTheFieldWasClicked) {
    struct Key {
        int qtKey;
        const char* text;
        unsigned modifiers;
    };
    const Key returnKey{Qt::Key_Return, "\r", 0};
    // Return and keypad Enter both carry "\r" as their text, so the key and the keypad modifier
    // are what tell them apart. As hot keys they are stored as different codes, 36 and 76.
    const Key enterKey{Qt::Key_Enter, "\r", Qt::KeypadModifier};
    const Key escapeKey{Qt::Key_Escape, "\x1b", 0};
    struct Case {
        const char* name;
        bool clickField; // into the hot-key field first
        bool tabToField; // the keyboard moved onto the field without a click
        std::vector<Key> keys;
        int result;
        // The key code expected in the settings afterwards: 96 where no new key was taken,
        // otherwise the code of the first key pressed.
        int hotKey;
    } cases[] = {
        {"Return confirms", false, false, {returnKey}, int('ok  '), 96},
        {"keypad Enter confirms", false, false, {enterKey}, int('ok  '), 96},
        {"Escape cancels", false, false, {escapeKey}, int('not!'), 96},
        {"Return on the field reached by the keyboard confirms", false, true, {returnKey},
         int('ok  '), 96},
        {"Escape in the clicked field cancels", true, false, {escapeKey}, int('not!'), 96},
        {"a click, then Return is the key, and Return confirms", true, false,
         {returnKey, returnKey}, int('ok  '), 36},
        {"a click, then keypad Enter is the key", true, false, {enterKey, returnKey}, int('ok  '),
         76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have saved another hot key, so the settings go back to F5 before this
        // row's dialog reads them.
        SetUp();
        PreferencesDialog dialog(app);
        std::vector<std::string> shown;
        // EndDialog disposes of the window.
        auto open = [&] { return dialog.GetWindowRef() != nullptr; };
        int result = Run(dialog, [&] {
            ControlRef field = ControlOf(dialog, 'eHky');
            // Checks the starting point that all rows rely on: if the field had the keyboard from
            // the start, the rows without a click would prove nothing.
            ControlRef focus = nullptr;
            GetKeyboardFocus(dialog.GetWindowRef(), &focus);
            EXPECT_NE(focus, field) << "the dialog opens with the keyboard elsewhere";
            if (c.clickField) {
                // A click gives the field the keyboard and arms it.
                hitoolbox::testing::FocusWithMouse(field);
                Click(field);
            } else if (c.tabToField) {
                // Moves the keyboard without the mouse, which leaves the field unarmed, so the
                // next Return still confirms the dialog.
                SetKeyboardFocus(dialog.GetWindowRef(), field, kControlFocusNextPart);
            }
            for (const Key& key : c.keys) {
                // A key that closes the dialog takes its window away, and neither a further key
                // nor the field's text could be reached after that.
                if (!open()) {
                    break;
                }
                PressKey(dialog.GetWindowRef(), key.qtKey, key.text, key.modifiers);
                // Only keys that left the dialog open are recorded. With a click and two Returns,
                // the first puts "Return" in the field and is recorded, the second confirms and is
                // not, so one entry remains.
                if (open()) {
                    shown.push_back(TextOfControl(dialog, 'eHky'));
                }
            }
            // Without this cancel, a row whose keys did not close the dialog would leave it
            // running instead of just failing.
            if (open()) {
                ADD_FAILURE() << "the keys left the dialog open";
                Click(ControlOf(dialog, 'not!'));
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(app.settings().hot_key, c.hotKey);
        EXPECT_EQ(app.settings().hot_key_modifier, 0x300);
        EXPECT_EQ(app.settings().base_filename, L"capture");
        if (c.hotKey != 96) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.hotKey == 36 ? "Return" : "Enter");
        }
    }
}

struct HotKeyMessages : MessageReporter {
    // Only the message number is kept; it is enough to tell which message was reported, and in
    // what order.
    void ShowError(int, int text) override { shown.push_back(text); }
    std::vector<int> shown;
};

// Chooses the key in the Preferences dialog once it is the newest window, and confirms it.
void ChooseKeyAndConfirm(int qtKey, int attempts = 1000) {
    // The newest window is the last in the list. Looking up the hot-key field in it by signature
    // and dialog number tells whether it is the Preferences: in an alert or any other window the
    // lookup fails.
    std::vector<WindowRef> windows = events::AllWindows();
    ControlID fieldId{'eHky', kPreferencesDialogNumber};
    ControlID okId{'bPok', kPreferencesDialogNumber};
    ControlRef field = nullptr, ok = nullptr;
    WindowRef window = windows.empty() ? nullptr : windows.back();
    if (!window || GetControlByID(window, &fieldId, &field) != noErr) {
        // Not open yet (a message comes first): looked for again a little later.
        ASSERT_GT(attempts, 0) << "the Preferences never opened";
        // Captured by value, since this call returns before the next one runs. The count drops by
        // one each time, so a dialog that does not open ends in a failed assertion instead of an
        // endless wait.
        Later([qtKey, attempts] { ChooseKeyAndConfirm(qtKey, attempts - 1); });
        return;
    }
    ASSERT_EQ(GetControlByID(window, &okId, &ok), noErr);
    // Keyboard focus without a click is enough for a function key. Return would not work here,
    // because in an unarmed field it confirms the dialog.
    SetKeyboardFocus(window, field, kControlFocusNextPart);
    // The text is empty because a function key types no character; the field must go by the key
    // itself.
    PressKey(window, qtKey, "");
    Click(ok);
}

// A combination another program holds, chosen in the Preferences: reported, and the settings
// keep the hot key that works (saved, the refused one would leave the next start without one).
TEST_F(PreferencesDialogTest, ARefusedHotKeyIsNotKept) {
    // Stands in for the system's key grabs: it can refuse chosen combinations and tells which ones
    // are held. It must exist before the first registration.
    events::MemoryEventSource source;
    HotKeyMessages reported;
    SetHotKeyMessageReporter(&reported);
    // F5 has to be held first, so that there is a working hot key to keep when F6 is refused.
    ASSERT_TRUE(RegisterCaptureHotKey(96, 0x300));
    source.Refuse(97, 0x300); // F6
    // Queued before the dialog is run, because RunPreferences returns only after the dialog has
    // closed.
    Later([] { ChooseKeyAndConfirm(Qt::Key_F6); });
    // The dialog itself is still confirmed. The refusal shows in the reported message and the
    // unchanged settings, not in the result.
    EXPECT_EQ(RunPreferences(app, TestNib(), nullptr, true), int('ok  '));
    EXPECT_EQ(app.settings().hot_key, 96);
    EXPECT_EQ(app.settings().hot_key_modifier, 0x300);
    EXPECT_EQ(reported.shown, std::vector<int>{kMessageHotKeyKept});
    EXPECT_TRUE(source.IsGrabbed(96, 0x300));
    // A free one is taken and kept.
    Later([] { ChooseKeyAndConfirm(Qt::Key_F7); });
    EXPECT_EQ(RunPreferences(app, TestNib(), nullptr, true), int('ok  '));
    EXPECT_EQ(app.settings().hot_key, 98);
    // Taking the new key must also release the old one, or two combinations would start a capture.
    EXPECT_TRUE(source.IsGrabbed(98, 0x300));
    EXPECT_FALSE(source.IsGrabbed(96, 0x300));
    // The reporter is a local object and the grabs belong to the local source, so both are let go
    // before they leave scope.
    UnregisterHotKeys();
    SetHotKeyMessageReporter(nullptr);
}

// At start-up, with the stored and the default combination both held by others, the message
// offers the Preferences; a free combination chosen there becomes the capture hot key.
TEST_F(PreferencesDialogTest, AtStartUpWithNoHotKeyThePreferencesAreOffered) {
    events::MemoryEventSource source;
    // Code 96 is the stored combination and 23, the 5 key, is the default one. With both refused
    // there is nothing to fall back on.
    source.Refuse(96, 0x300);
    source.Refuse(23, 0x300);
    bool exitRegistered = false;
    // The exit callback captures nothing, so it reaches the local flag through a static pointer.
    // Its assignment marks that it was called and also returns true, which says the exit key is
    // held.
    static bool* registered = nullptr;
    registered = &exitRegistered;
    // Queued before the start-up message appears. The helper finds no hot-key field while the
    // message is up, and tries again until the Preferences open.
    Later([] { ChooseKeyAndConfirm(Qt::Key_F7); });
    // The key chosen in the Preferences is held, but the start-up message does not follow the
    // message that no key could be.
    EXPECT_EQ(TakeStartupHotKey(app, TestNib(), [] { return *registered = true; }),
              StartupKeys::kReported);
    EXPECT_TRUE(exitRegistered);
    ASSERT_EQ(messages.size(), 1u);
    // The message must name the stored combination, the default one and the emergency exit, each
    // spelled out with its modifiers.
    EXPECT_NE(messages[0].find("Super + Shift + F5"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Super + Shift + 5"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Super + Control + Alt + Shift + Enter"), std::string::npos)
        << messages[0];
    EXPECT_TRUE(paneFlags[0]) << "the keys reach the message";
    EXPECT_TRUE(HasCaptureHotKey());
    EXPECT_TRUE(source.IsGrabbed(98, 0x300));
    EXPECT_EQ(app.settings().hot_key, 98);
    UnregisterHotKeys();

    // The stored one held, the default free: said, and the default taken.
    messages.clear();
    app.settings().SetHotKey(96);
    source.Ungrab(98, 0x300);
    // From here the newer source receives the registrations. It refuses only F5, so the default
    // combination is free in it.
    events::MemoryEventSource other;
    other.Refuse(96, 0x300);
    EXPECT_EQ(TakeStartupHotKey(app, TestNib(), nullptr), StartupKeys::kCaptureHotKeyHeld);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is Super + Shift + 5 instead"), std::string::npos) << messages[0];
    // The fallback is stored as well, so it is the combination tried first at the next start.
    EXPECT_EQ(app.settings().hot_key, 23);
    EXPECT_TRUE(other.IsGrabbed(23, 0x300));
    UnregisterHotKeys();

    // The stored one free: held, and nothing said.
    messages.clear();
    // The settings hold 23 from the step before and this source does not refuse it, so the stored
    // combination is taken at the first try.
    EXPECT_EQ(TakeStartupHotKey(app, TestNib(), nullptr), StartupKeys::kCaptureHotKeyHeld);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(other.IsGrabbed(23, 0x300));
    UnregisterHotKeys();
}

// Cancels the Preferences dialog with Escape once it is the newest window.
void CancelPreferences(int attempts = 1000) {
    // Waits in the same way as ChooseKeyAndConfirm: the lookup of the field only tells that the
    // Preferences are open, and the field itself is not used.
    std::vector<WindowRef> windows = events::AllWindows();
    ControlID fieldId{'eHky', kPreferencesDialogNumber};
    ControlRef field = nullptr;
    WindowRef window = windows.empty() ? nullptr : windows.back();
    if (!window || GetControlByID(window, &fieldId, &field) != noErr) {
        ASSERT_GT(attempts, 0) << "the Preferences never opened";
        Later([attempts] { CancelPreferences(attempts - 1); });
        return;
    }
    // Escape cancels wherever the keyboard is, so the focus need not be moved first.
    PressKey(window, Qt::Key_Escape, "\x1b");
}

// At start-up with no capture hot key: the emergency exit is promised only when it is held (held
// by another copy of the program, it would end that one), and when it is not held either, the
// user's No or a cancelled Preferences dialog ends the program, which nothing could reach.
TEST_F(PreferencesDialogTest, AtStartUpWithoutAnyKeyDecliningEndsTheProgram) {
    // The user's answer to the start-up message, and what is done in the Preferences if the answer
    // opens them.
    enum class Then { kNo, kYesThenCancel, kYesThenFreeKey };
    struct Case {
        const char* name;
        bool exitHeld;
        // When set, the stored combination is the default one, so a single refusal blocks both.
        // Otherwise 96 is refused as well as 23.
        bool storedIsDefault;
        Then then;
        StartupKeys outcome;
    } cases[] = {
        {"exit held, No", true, true, Then::kNo, StartupKeys::kReported},
        {"exit held, Preferences cancelled", true, false, Then::kYesThenCancel,
         StartupKeys::kReported},
        {"no exit, No", false, true, Then::kNo, StartupKeys::kEndProgram},
        {"no exit nor default, No", false, false, Then::kNo, StartupKeys::kEndProgram},
        {"no exit, Preferences cancelled", false, true, Then::kYesThenCancel,
         StartupKeys::kEndProgram},
        {"no exit, a free key chosen", false, false, Then::kYesThenFreeKey, StartupKeys::kReported},
    };
    // Static so that the callback below can read it without a capture; each row sets it just
    // before the call.
    static bool exitHeld = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows change the stored key to 23 or to the one chosen in the dialog, and the rows that
        // refuse 96 need it stored again.
        SetUp();
        messages.clear();
        // A new source for each row, so that refusals and grabs do not carry over.
        events::MemoryEventSource source;
        source.Refuse(23, 0x300);
        if (c.storedIsDefault) {
            app.settings().SetHotKey(23);
        } else {
            source.Refuse(96, 0x300);
        }
        const bool yes = c.then != Then::kNo;
        // Replaces the answerer SetUp has just installed: 1 accepts the offer and opens the
        // Preferences, 2 declines it.
        hitoolbox::testing::SetAlertAnswerer(
            [this, yes](const hitoolbox::testing::AlertSeen& alert) {
                messages.push_back(alert.explanation);
                return yes ? 1 : 2;
            });
        // Nothing is queued for No, since the dialog does not open then and a waiting helper would
        // run on into the next row.
        if (c.then == Then::kYesThenCancel) {
            Later([] { CancelPreferences(); });
        } else if (c.then == Then::kYesThenFreeKey) {
            Later([] { ChooseKeyAndConfirm(Qt::Key_F7); });
        }
        exitHeld = c.exitHeld;
        EXPECT_EQ(TakeStartupHotKey(app, TestNib(), [] { return exitHeld; }), c.outcome);
        ASSERT_EQ(messages.size(), 1u);
        const std::string promise = "Super + Control + Alt + Shift + Enter ends Corvanel Lite";
        // Comparing with the flag checks both directions: the promise must be present when the
        // exit key is held and absent when it is not. The next check does the reverse for the
        // warning that the program ends.
        EXPECT_EQ(messages[0].find(promise) != std::string::npos, c.exitHeld) << messages[0];
        EXPECT_EQ(messages[0].find("Otherwise Corvanel Lite ends") != std::string::npos,
                  !c.exitHeld)
            << messages[0];
        EXPECT_NE(messages[0].find("Super + Shift + 5"), std::string::npos) << messages[0];
        // Only a key chosen in the Preferences can leave a capture hot key held, as both stored
        // and default are refused in every row.
        EXPECT_EQ(HasCaptureHotKey(), c.then == Then::kYesThenFreeKey);
        UnregisterHotKeys();
    }
}

TEST_F(PreferencesDialogTest, NoModifierShowsMessage112AndStoresNothingElse) {
    PreferencesDialog dialog(app);
    Run(dialog, [&] {
        // Both boxes start checked, so these two clicks leave the hot key with no modifier at all.
        // The click on 'cSnd' adds a valid change, which must not be stored either.
        Click(ControlOf(dialog, 'cCmd'));
        Click(ControlOf(dialog, 'cShf'));
        Click(ControlOf(dialog, 'cSnd'));
        dialog.PluginPath(); // untouched
        Click(ControlOf(dialog, 'bPok'));
        EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
        Click(ControlOf(dialog, 'not!'));
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("modifier"), std::string::npos) << messages[0];
    EXPECT_TRUE(paneFlags[0]) << "Return must not commit a capture under the message";
    // The flag is raised only around the message. Left set, it would still mark a pane dialog as
    // open after this one is gone.
    EXPECT_FALSE(app.pane_dialog_open);
    EXPECT_EQ(app.settings().hot_key_modifier, 0x300);
    EXPECT_TRUE(app.settings().interface_sounds);
}

// Unchecking Command takes 0x100 from 0x300 and leaves 0x200: Shift alone is accepted as a
// modifier. The 5 key is stored as code 23.
TEST_F(PreferencesDialogTest, ShiftAloneWithKey23) {
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        Click(ControlOf(dialog, 'cCmd'));
        // An ordinary key is taken once the field has been reached with the mouse.
        hitoolbox::testing::FocusWithMouse(ControlOf(dialog, 'eHky'));
        PressKey(dialog.GetWindowRef(), Qt::Key_5, "5");
        EXPECT_EQ(TextOfControl(dialog, 'eHky'), "5");
        Click(ControlOf(dialog, 'bPok'));
    });
    EXPECT_EQ(result, int('ok  '));
    EXPECT_EQ(app.settings().hot_key, 23);
    EXPECT_EQ(app.settings().hot_key_modifier, 0x200);
}

TEST_F(PreferencesDialogTest, ApplicationChoicesFollowTheFileType) {
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        // Menu items count from 1. Changing the file type refills the application menu and selects
        // the application remembered for that type.
        ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mFty'), 8)); // SWF
        ControlRef apps = ControlOf(dialog, 'mCre');
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "Macromedia Flash Player");
        EXPECT_EQ(dialog.ApplicationPopup().GetCount(), 2);
        ASSERT_TRUE(ChoosePopupItem(apps, 2));
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "QuickTime");
        ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mFty'), 3)); // JPEG
        // The menu shows the application kept for JPEG, not whatever stands at the position last
        // chosen for SWF.
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "Preview");
        EXPECT_EQ(dialog.ApplicationPopup().GetCount(), 3);
        ASSERT_TRUE(ChoosePopupItem(apps, 1));                      // Adobe Photoshop for JPEG
        ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mFty'), 8)); // back to SWF
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "QuickTime") << "the SWF choice was kept";
        // The separator is no file type, so it has no applications. The menu must become empty,
        // and must fill again when a real type is chosen next.
        ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mFty'), 11)); // the separator
        EXPECT_EQ(dialog.ApplicationPopup().GetCount(), 0);
        ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mFty'), 17)); // QuickTime Movie
        EXPECT_EQ(TextOfControl(dialog, 'mCre'), "QuickTime");
        Click(ControlOf(dialog, 'bPok'));
    });
    EXPECT_EQ(result, int('ok  '));
    // Confirming stores the choices of every type visited, not just the one showing. PNG was not
    // touched and keeps its default.
    EXPECT_EQ(app.settings().GetDefaultCreator('SWFL'), OSType('TVOD'));
    EXPECT_EQ(app.settings().GetDefaultCreator('JPEG'), OSType('8BIM'));
    EXPECT_EQ(app.settings().GetDefaultCreator('PNGf'), OSType('prvw'));
}

TEST_F(PreferencesDialogTest, TypedBaseNameShowsTheSampleAfterTab) {
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        ControlRef field = ControlOf(dialog, 'eNam');
        // Empties the field first, or the letters would be added to "capture".
        SetControlData(field, 0, kControlEditTextCFStringTag, 0, nullptr);
        SetKeyboardFocus(dialog.GetWindowRef(), field, kControlFocusNextPart);
        for (const char* c : {"s", "h", "o", "t"}) {
            PressKey(dialog.GetWindowRef(), 0, c);
        }
        // The sample is checked after Tab has moved the keyboard out of the field, which is when
        // the typed name is taken up.
        PressKey(dialog.GetWindowRef(), Qt::Key_Tab, "\t");
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "shot001.jpg");
        Click(ControlOf(dialog, 'bPok'));
    });
    EXPECT_EQ(result, int('ok  '));
    EXPECT_EQ(app.settings().base_filename, L"shot");
}

// A base name holding '/' would lead out of the output folder: it is refused with its message
// and the dialog stays open.
TEST_F(PreferencesDialogTest, ABaseNameWithASlashShowsItsMessage) {
    const WideString before = app.settings().base_filename;
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        ControlRef field = ControlOf(dialog, 'eNam');
        SetKeyboardFocus(dialog.GetWindowRef(), field, kControlFocusNextPart);
        // The field still holds its old text, so this adds to it. Where the two characters land
        // does not matter: a slash anywhere in the name is refused.
        for (const char* c : {"/", "x"}) {
            PressKey(dialog.GetWindowRef(), 0, c);
        }
        Click(ControlOf(dialog, 'bPok'));
        EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
        Click(ControlOf(dialog, 'not!'));
    });
    EXPECT_EQ(result, int('not!'));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot contain \"/\""), std::string::npos) << messages[0];
    EXPECT_EQ(app.settings().base_filename, before);
}

// A base name too long for the file names made from it (the thumbnail's of the last number,
// with the longest extension) is refused when it is typed and Return pressed: a message gives
// the length that fits, the dialog stays open and the field keeps what was typed. The file
// system decides which names are too long.
TEST_F(PreferencesDialogTest, ABaseNameTooLongForAFileNameIsRefused) {
    // The thumbnail's prefix and suffix lengthen its file name, so they count against the room
    // left for the base name.
    app.settings().SetThumbnailPrefix(L"th_");
    app.settings().SetThumbnailSuffix(L"_s");
    // Adds 14 bytes to the base name: 3 for "th_" and 11 for "4999_s.tiff". Where names may have
    // 255 bytes, 241 remain for the base name.
    const auto longestName = [](const std::string& base) {
        return "th_" + base + "4999_s.tiff";
    };
    const std::size_t fits =
        LongestNameThatFits([&](std::size_t n) { return longestName(std::string(n, 'a')); });
    // Guards the rest of the test: if the probe found almost no length that fits, the cases below
    // would mean little.
    ASSERT_GT(fits, 100u);
    const auto accented = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += "\u00e9"; // two bytes in UTF-8
        }
        return text;
    };
    // The limit is in bytes, not letters. If 241 bytes remain, 120 accented letters (240 bytes)
    // fit and 121 (242 bytes) do not, although 121 plain letters would.
    const std::size_t accentedCount =
        LongestNameThatFits([&](std::size_t n) { return longestName(accented(n)); });
    const std::string accentedFits = accented(accentedCount);
    const std::string accentedTooLong = accented(accentedCount + 1);
    const std::vector<std::string> typed = {
        std::string(fits, 'a'), std::string(fits + 1, 'a'), std::string(260, 'a'), accentedFits,
        accentedTooLong};
    for (const std::string& name : typed) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        // The expectation comes from the file system itself, so the test holds wherever the
        // temporary names are limited differently.
        const bool taken = FileSystemTakesName(longestName(name));
        messages.clear();
        app.settings().SetBaseFilename(L"capture");
        PreferencesDialog dialog(app);
        bool stayedOpen = false;
        std::string kept;
        int result = Run(dialog, [&] {
            TypeInto(dialog.GetWindowRef(), ControlOf(dialog, 'eNam'), name);
            PressKey(dialog.GetWindowRef(), Qt::Key_Return, "\r");
            // The window is gone if the name was accepted. Otherwise the state and the text must
            // be read before Escape closes the dialog.
            if (dialog.GetWindowRef()) {
                stayedOpen = dialog.IsModal();
                kept = TextOfControl(dialog, 'eNam');
                PressKey(dialog.GetWindowRef(), Qt::Key_Escape, "\x1b");
            }
        });
        if (taken) {
            EXPECT_EQ(result, int('ok  '));
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(WideToUtf8(app.settings().base_filename), name);
        } else {
            EXPECT_TRUE(stayedOpen) << "the dialog stays open";
            EXPECT_EQ(kept, name) << "the field keeps what was typed";
            EXPECT_EQ(result, int('not!'));
            ASSERT_EQ(messages.size(), 1u);
            // The message gives the limit for plain one-byte letters, and gives the same number
            // when the name typed was an accented one.
            EXPECT_NE(messages[0].find("at most " + std::to_string(fits) + " letters"),
                      std::string::npos)
                << messages[0];
            EXPECT_EQ(app.settings().base_filename, L"capture");
        }
    }
}

TEST_F(PreferencesDialogTest, CancelAfterChangesLeavesTheSettings) {
    PreferencesDialog dialog(app);
    int result = Run(dialog, [&] {
        // Each click turns a box to the opposite of its value from SetUp, so anything stored
        // before confirming would be noticed.
        Click(ControlOf(dialog, 'cCtl'));
        Click(ControlOf(dialog, 'cDim'));
        Click(ControlOf(dialog, 'cMs0'));
        // Item 2 for SWF differs from its default, so the check on 'SWFL' below shows that the
        // creator choices wait for confirmation too.
        ChoosePopupItem(ControlOf(dialog, 'mFty'), 8);
        ChoosePopupItem(ControlOf(dialog, 'mCre'), 2);
        Click(ControlOf(dialog, 'not!'));
    });
    EXPECT_EQ(result, int('not!'));
    const Settings& s = app.settings();
    EXPECT_EQ(s.hot_key_modifier, 0x300);
    EXPECT_FALSE(s.dim_selection);
    EXPECT_TRUE(s.show_startup_message);
    EXPECT_EQ(s.GetDefaultCreator('SWFL'), OSType('SWF2'));
}

TEST_F(PreferencesDialogTest, LocatingThePluginFolder) {
    TempFolder withPlugin;
    fs::create_directories(withPlugin.path / "gml.bundle");
    TempFolder without;
    // A cancelled chooser is the user's own choice: nothing is said, nothing changes.
    struct Case {
        bool confirm;
        fs::path folder;
        bool found;
        bool told; // the plug-in message is shown
    } cases[] = {
        {false, {}, false, false},
        {true, without.path, false, true},
        {true, withPlugin.path, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        messages.clear();
        std::string title;
        // Answers the folder chooser in place of the user and notes its title. A cancelled answer
        // carries no paths.
        nav::testing::SetScript([&](nav::testing::Dialog& d) {
            EXPECT_EQ(d.GetMode(), nav::testing::Mode::ChooseFolder);
            title = d.Title();
            nav::testing::Answer answer;
            answer.confirm = c.confirm;
            if (c.confirm) {
                answer.paths.push_back(c.folder.string());
            }
            return answer;
        });
        Settings& s = app.settings();
        // Each row starts from a path that is not any row's folder, so a change can only come from
        // the chooser.
        s.gmk_path = L"/opt/tool/gml.bundle";
        PreferencesDialog dialog(app);
        std::string shown;
        Run(dialog, [&] {
            Click(ControlOf(dialog, 'bGmk'));
            shown = TextOfControl(dialog, 'sGmk');
            // Confirming, not cancelling, makes the last checks count: a path that stays the same
            // was held back by the dialog, not dropped with it.
            Click(ControlOf(dialog, 'bPok'));
        });
        EXPECT_EQ(title, "Choose the folder that holds Gromlet");
        if (c.told) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("plug-in"), std::string::npos) << messages[0];
        } else {
            // The streamed text is evaluated only when the check fails, so messages[0] is not read
            // from an empty list.
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
        if (c.found) {
            EXPECT_EQ(shown, c.folder.string());
            EXPECT_EQ(s.gmk_path, Wide((c.folder / "gml.bundle").string()));
        } else {
            EXPECT_EQ(shown, "/opt/tool") << "the shown folder stays";
            EXPECT_EQ(s.gmk_path, L"/opt/tool/gml.bundle");
        }
        // The dialog's own path and the stored one part ways in the second row: PluginPath gives
        // the chosen folder's gml.bundle, while the setting and the folder shown keep the old
        // value because no plug-in is there.
        if (c.confirm) {
            EXPECT_EQ(dialog.PluginPath(), Wide((c.folder / "gml.bundle").string()))
                << "the locator's path is kept even when the plug-in is missing";
        } else {
            EXPECT_EQ(dialog.PluginPath(), L"/opt/tool/gml.bundle");
        }
    }
}

} // namespace
