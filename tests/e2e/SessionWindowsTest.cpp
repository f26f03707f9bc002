// The windows of a capture session as a user meets them, under a window manager as well as
// without: each dialog opened from the capture-type window or a pane takes the keyboard, closes
// with Escape (Return for a message), and gives the keyboard back to the window that opened it,
// where Space presses the button that opened it again; the emergency exit ends the program in
// the middle of a session without writing a file or the preferences.
#include "tests/e2e/ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kKeypadEnter = 0xff8d;
constexpr unsigned kShift = 0x1, kControl = 0x4, kAlt = 0x8, kSuper = 0x40;
constexpr unsigned kEmergencyMods = kShift | kControl | kAlt | kSuper;
constexpr double kStartSeconds = 60;
constexpr double kStepSeconds = 30;

// Sizes of the capture-type window and the area pane in the nib, and the places of the buttons
// the tests press (their centres, from the window's top-left corner).
constexpr int kTypeWidth = 392, kTypeHeight = 264;
constexpr int kPaneWidth = 420, kPaneHeight = 482;
struct Spot {
    int x, y;
};
constexpr Spot kScreenButton{16 + 56, 14 + 40};
constexpr Spot kObjectsButton{140 + 56, 14 + 40};
constexpr int kObjectsPaneHeight = 446;
constexpr Spot kMovieButton{264 + 56, 14 + 40};
constexpr Spot kAboutButton{16 + 36, 222 + 13};
constexpr Spot kPreferencesButton{96 + 52, 222 + 13};
constexpr Spot kWatermarkButton{140 + 48, 368 + 13};
constexpr Spot kThumbnailButton{140 + 48, 398 + 13};
constexpr Spot kPreviewButton{12 + 48, 442 + 13};
constexpr Spot kBorderColourButton{348 + 24, 266 + 13};
constexpr Spot kWatermarkBox{16 + 40, 370 + 11};
constexpr Spot kChooseButton{412 + 48, 14 + 13}; // in the Watermark dialog
constexpr Spot kPictureInChooser{170, 70};       // the first file of the chooser's list
// The inside of the Watermark dialog's Cancel button, which looks the same with and without a
// picture (the OK button's look follows the focus).
constexpr Spot kDialogButtons{326, 314}, kDialogButtonsSize{84, 22};
constexpr Spot kDimBox{224 + 20, 112 + 11}; // in Preferences


std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int Tool(const std::vector<std::string>& argv) {
    return ProgramRunner::RunTool(argv);
}

class SessionWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Connected()) {
            GTEST_SKIP() << "no X display";
        }
        ASSERT_FALSE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods));
    }

    void WritePreferences(const std::string& entries) {
        program.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n"
                                 "\t<key>interface_sounds</key>\n\t<false/>\n"
                                 "\t<key>image_format</key>\n\t<string>png</string>\n"
                                 "\t<key>show_caption_options</key>\n\t<true/>\n"
                                 "\t<key>open_after_saving</key>\n\t<false/>\n"
                                 "\t<key>quit_after_saving</key>\n\t<false/>\n" +
                                 entries);
    }

    // The program started, its hot keys held, the hot key pressed: the capture-type window, once
    // it has the keyboard.
    XProbe::ClientWindow StartSession() {
        XProbe::ClientWindow type;
        EXPECT_TRUE(program.Start());
        EXPECT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
            << program.Log();
        EXPECT_EQ(Tool({"xdotool", "mousemove", std::to_string(x.ScreenWidth() - 10),
                        std::to_string(x.ScreenHeight() - 10), "key", "super+shift+5"}),
                  0);
        EXPECT_TRUE(x.WaitForWindowOf(program.pid(), kTypeWidth, kTypeHeight, &type, kStepSeconds))
            << program.Log();
        EXPECT_TRUE(x.WaitForFocusIn(type.id, kStepSeconds))
            << "the capture-type window did not get the keyboard";
        return type;
    }

    // A click, once it is on its way to the program (ahead of keys typed next).
    void Click(const XProbe::ClientWindow& window, Spot spot) {
        ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(window.x + spot.x),
                        std::to_string(window.y + spot.y), "click", "1"}),
                  0);
        ASSERT_TRUE(x.SyncWithWindowManager(kStepSeconds));
    }

    // A window of the program that is not among `known`, once one is on the screen.
    bool WaitForNewWindow(const std::set<unsigned>& known, XProbe::ClientWindow* found) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(
                                                               kStepSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const XProbe::ClientWindow& w : x.WindowsOf(program.pid())) {
                if (!known.count(w.id)) {
                    *found = w;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool WaitForGone(unsigned window) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(
                                                               kStepSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto windows = x.WindowsOf(program.pid());
            if (std::none_of(windows.begin(), windows.end(),
                             [&](const XProbe::ClientWindow& w) { return w.id == window; })) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::set<unsigned> Shown() {
        std::set<unsigned> ids;
        for (const XProbe::ClientWindow& w : x.WindowsOf(program.pid())) {
            ids.insert(w.id);
        }
        return ids;
    }

    // Opens a dialog with the button at `spot` of `opener`, checks that it has the keyboard,
    // closes it with `closeKey`, checks that the keyboard is back in the opener, and then that
    // Space there opens the same dialog again (the opener's button still has the focus), which
    // closes the same way; a third time it is opened with Space and closed with the window
    // manager's close button (or what it sends without a manager).
    // `inside`, when given, is clicked in the dialog before the key (a box that the cancelled
    // dialog must not store).
    void OpenAndClose(const XProbe::ClientWindow& opener, Spot spot, const char* closeKey,
                      const Spot* inside = nullptr) {
        const std::set<unsigned> known = Shown();
        Click(opener, spot);
        for (const char* opening : {"click", "space", "space, then the close button"}) {
            SCOPED_TRACE(opening);
            const bool closeButton = std::string(opening).find("close") != std::string::npos;
            XProbe::ClientWindow dialog;
            ASSERT_TRUE(WaitForNewWindow(known, &dialog)) << program.Log();
            ASSERT_TRUE(x.WaitForFocusIn(dialog.id, kStepSeconds))
                << "the dialog " << dialog.id << " did not get the keyboard; it is in "
                << x.FocusedClient() << ", the active window is " << x.ActiveWindow();
            TestDesktop::Current()->Screenshot("dialog-" + std::to_string(dialog.width) + "x" +
                                               std::to_string(dialog.height));
            if (inside) {
                Click(dialog, *inside);
            }
            if (closeButton) {
                x.RequestClose(dialog.id);
            } else {
                ASSERT_EQ(Tool({"xdotool", "key", closeKey}), 0);
            }
            ASSERT_TRUE(WaitForGone(dialog.id)) << "the dialog did not close";
            ASSERT_TRUE(x.WaitForFocusSettledIn(opener.id, kStepSeconds))
                << "the keyboard did not come back to the opener " << opener.id << "; it is in "
                << x.FocusedClient() << ", the active window is " << x.ActiveWindow();
            if (!closeButton) {
                ASSERT_EQ(Tool({"xdotool", "key", "space"}), 0);
            }
        }
    }

    // From the area pane: Escape back to the capture-type window, Escape out of the session
    // (nothing captured), then the program is ended.
    void LeaveThePaneAndEnd() {
        ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(
            x.WaitForWindowOf(program.pid(), kTypeWidth, kTypeHeight, nullptr, kStepSeconds));
        ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
        kill(program.pid(), SIGTERM);
        ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    }

    DisplayTurn turn;
    XProbe x;
    ProgramRunner program;
};

TEST_F(SessionWindowsTest, EveryDialogGivesTheKeyboardBackToItsOpener) {
    WritePreferences("\t<key>thumbnail</key>\n\t<true/>\n\t<key>watermark</key>\n\t<true/>\n"
                     "\t<key>match_capture_dimensions</key>\n\t<true/>\n"
                     "\t<key>dim_selection</key>\n\t<false/>\n");
    const XProbe::ClientWindow type = StartSession();
    ASSERT_NE(type.id, 0u);
    {
        SCOPED_TRACE("About");
        OpenAndClose(type, kAboutButton, "Escape");
    }
    {
        SCOPED_TRACE("Preferences");
        // The focus leaves the hot-key field (which takes any key as the new hot key) for a box.
        OpenAndClose(type, kPreferencesButton, "Escape", &kDimBox);
    }
    {
        SCOPED_TRACE("the Movie notice");
        OpenAndClose(type, kMovieButton, "Return");
    }
    {
        SCOPED_TRACE("the Movie notice closed with Escape");
        OpenAndClose(type, kMovieButton, "Escape");
    }
    Click(type, kScreenButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds)) << "the pane did not get the keyboard";
    {
        SCOPED_TRACE("thumbnail settings");
        OpenAndClose(pane, kThumbnailButton, "Escape");
    }
    {
        SCOPED_TRACE("watermark settings");
        OpenAndClose(pane, kWatermarkButton, "Escape");
    }
    {
        SCOPED_TRACE("preview");
        OpenAndClose(pane, kPreviewButton, "Escape");
    }
    {
        SCOPED_TRACE("preview closed with Return");
        OpenAndClose(pane, kPreviewButton, "Return");
    }
    // Escape leaves the pane, then the session; nothing was captured.
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kTypeWidth, kTypeHeight, nullptr, kStepSeconds));
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_TRUE(fs::is_empty(fs::path(program.home()) / "Desktop"));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    // The box clicked in Preferences was not stored: Escape cancelled the dialog.
    EXPECT_EQ(ProgramRunner::ToolOutput(
                  {"/usr/bin/python3", "-c",
                   "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))"
                   "['dim_selection'])",
                   program.PreferencesFile()}),
              "False\n");
}

// Another program's window is on the screen, and the user worked in it before the hot key: each
// time About (from the capture-type window) or the Preview (from the area pane) closes, the
// keyboard comes back to the window that opened it, not to the other program's window.
TEST_F(SessionWindowsTest, AboutAndThePreviewGiveTheKeyboardBackBesideAnotherProgram) {
    WritePreferences("\t<key>dim_selection</key>\n\t<false/>\n");
    ASSERT_NE(x.ShowSolidWindow(20, 20, 400, 300, 0x3366cc), 0u);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "150", "click", "1"}), 0);
    const XProbe::ClientWindow type = StartSession();
    ASSERT_NE(type.id, 0u);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("About, round " + std::to_string(round));
        OpenAndClose(type, kAboutButton, "Escape");
    }
    Click(type, kScreenButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds)) << "the pane did not get the keyboard";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("the Preview, round " + std::to_string(round));
        OpenAndClose(pane, kPreviewButton, "Escape");
    }
    LeaveThePaneAndEnd();
}

// Another client's window has the keyboard (the user was working there) when the program shows
// its start-up message, and again when the hot key starts a session: each time the program's
// window takes the keyboard from it.
// What the window manager shows in a window's title bar, as xdotool reads it.
std::string WindowTitle(unsigned window) {
    std::string name =
        ProgramRunner::ToolOutput({"xdotool", "getwindowname", std::to_string(window)});
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

// A message box over a session window carries the box's title in its title bar: the program's
// name for the Movie notice, "Invalid Input" for a refused field.
TEST_F(SessionWindowsTest, MessageBoxesCarryTheirTitles) {
    WritePreferences("");
    const XProbe::ClientWindow type = StartSession();
    ASSERT_NE(type.id, 0u);
    constexpr int kWidthFieldX = 210 + 28, kWidthFieldY = 34 + 12;
    struct Case {
        const char* name;
        bool movie; // the Movie button, else a width of 0 in the area pane
        const char* title;
    } cases[] = {{"the Movie notice", true, "Corvanel Lite"},
                 {"a width of 0", false, "Invalid Input"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<unsigned> known;
        if (c.movie) {
            known = Shown();
            Click(type, kMovieButton);
        } else {
            Click(type, kScreenButton);
            XProbe::ClientWindow pane;
            ASSERT_TRUE(
                x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
            ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds));
            Click(pane, Spot{kWidthFieldX, kWidthFieldY});
            ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "0"}), 0);
            known = Shown();
            ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        }
        XProbe::ClientWindow message;
        ASSERT_TRUE(WaitForNewWindow(known, &message)) << program.Log();
        EXPECT_EQ(WindowTitle(message.id), c.title);
        // Closed with the title bar's close button (xfwm4 leaves such a message without the
        // keyboard).
        x.RequestClose(message.id);
        ASSERT_TRUE(WaitForGone(message.id));
    }
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

TEST_F(SessionWindowsTest, TheStartUpMessageAndTheCaptureTypeWindowTakeTheKeyboardFromOthers) {
    const unsigned other = x.ShowSolidWindow(20, 20, 200, 150, 0x3366cc);
    ASSERT_NE(other, 0u);
    const bool managed = TestDesktop::Current() && TestDesktop::Current()->HasWindowManager();
    auto focusOther = [&] {
        ASSERT_EQ(Tool({"xdotool", managed ? "windowactivate" : "windowfocus", "--sync",
                        std::to_string(other)}),
                  0);
        ASSERT_TRUE(x.WaitForFocusIn(other, kStepSeconds)) << "the test's window has no focus";
        // The user works there: a click in it.
        ASSERT_EQ(Tool({"xdotool", "mousemove", "100", "90", "click", "1"}), 0);
    };
    focusOther();
    // No preferences: the start-up message comes first.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), kStartSeconds)) << program.Log();
    const std::vector<XProbe::ClientWindow> shown = x.WindowsOf(program.pid());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(x.WaitForFocusIn(shown[0].id, kStepSeconds))
        << "the start-up message did not get the keyboard; it is in " << x.FocusedClient();
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << "the message stayed";
    ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
        << program.Log();

    focusOther();
    ASSERT_EQ(Tool({"xdotool", "key", "super+shift+5"}), 0);
    XProbe::ClientWindow type;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kTypeWidth, kTypeHeight, &type, kStepSeconds))
        << program.Log();
    EXPECT_TRUE(x.WaitForFocusIn(type.id, kStepSeconds))
        << "the capture-type window did not get the keyboard; it is in " << x.FocusedClient();
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// The capture-type window opens with the keyboard on Screen, and shows it there as it does once
// Tab has moved the keyboard; Return then presses the focused button as Space does: Screen opens
// the area pane, Objects (reached with Tab) the objects pane.
TEST_F(SessionWindowsTest, TheTypeWindowShowsItsFocusAndReturnPressesTheFocusedButton) {
    WritePreferences("\t<key>dim_selection</key>\n\t<false/>\n");
    const XProbe::ClientWindow type = StartSession();
    ASSERT_NE(type.id, 0u);
    // What a button shows (its nib frame: 112 x 80 around the centre), the mouse away from it:
    // the colours of its 32-bit pixels, without the unused fourth byte, which depends on how
    // the pixel was put on the screen.
    auto button = [&](Spot centre) {
        std::string pixels =
            x.ScreenArea(type.x + centre.x - 56, type.y + centre.y - 40, 112, 80);
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 0;
        }
        return pixels;
    };
    auto waitFor = [](const std::function<bool()>& shown) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(kStepSeconds);
        while (!shown()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    // The window is drawn as the active one a moment after it has the keyboard (under xfwm4):
    // its look at the start is taken once it holds still.
    auto settled = [&](Spot centre) {
        std::string before = button(centre);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::string now = button(centre);
            if (now == before) {
                break;
            }
            before = now;
        }
        return before;
    };
    const std::string screenAtStart = settled(kScreenButton);
    const std::string objectsAtStart = button(kObjectsButton);
    TestDesktop::Current()->Screenshot("type-window-at-start");
    ASSERT_EQ(Tool({"xdotool", "key", "Tab"}), 0);
    ASSERT_TRUE(waitFor([&] { return button(kObjectsButton) != objectsAtStart; }))
        << "Tab did not move the focus frame onto Objects";
    EXPECT_TRUE(waitFor([&] { return button(kScreenButton) != screenAtStart; }))
        << "Screen looks the same with and without the keyboard: its focus was not shown";
    ASSERT_EQ(Tool({"xdotool", "key", "shift+Tab"}), 0);
    EXPECT_TRUE(waitFor([&] { return button(kScreenButton) == screenAtStart; }))
        << "Screen reached with the keyboard looks other than at the start";

    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, nullptr, kStepSeconds))
        << "Return on Screen did not open the area pane";
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    XProbe::ClientWindow again;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kTypeWidth, kTypeHeight, &again, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(again.id, kStepSeconds));
    ASSERT_EQ(Tool({"xdotool", "key", "Tab", "Return"}), 0);
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kObjectsPaneHeight, nullptr,
                                  kStepSeconds))
        << "Return on Objects did not open the objects pane";
    LeaveThePaneAndEnd();
    EXPECT_TRUE(fs::is_empty(fs::path(program.home()) / "Desktop"));
}

// While the colour picker of the area pane is open (the session's windows hidden under it),
// another program's window takes the keyboard: the program comes back to the front, and the
// picker gets the keyboard again.
TEST_F(SessionWindowsTest, TheColourPickerTakesTheKeyboardBackFromAnotherProgram) {
    WritePreferences("\t<key>border</key>\n\t<string>fade_to_color</string>\n");
    const unsigned other = x.ShowSolidWindow(20, 20, 200, 150, 0x3366cc);
    ASSERT_NE(other, 0u);
    const XProbe::ClientWindow type = StartSession();
    Click(type, kScreenButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds)) << "the pane did not get the keyboard";
    const std::set<unsigned> known = Shown();
    Click(pane, kBorderColourButton);
    XProbe::ClientWindow picker;
    ASSERT_TRUE(WaitForNewWindow(known, &picker)) << program.Log();
    ASSERT_TRUE(x.WaitForFocusIn(picker.id, kStepSeconds)) << "the picker has no keyboard";
    ASSERT_TRUE(WaitForGone(pane.id)) << "the pane stayed over the picker";
    // The user turns to the other window: a click on it under a window manager, the focus
    // put there without one.
    const bool managed = TestDesktop::Current() && TestDesktop::Current()->HasWindowManager();
    if (managed) {
        ASSERT_EQ(Tool({"xdotool", "mousemove", "100", "90", "click", "1"}), 0);
    } else {
        ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(other)}), 0);
    }
    EXPECT_TRUE(x.WaitForFocusIn(picker.id, kStepSeconds))
        << "the picker did not take the keyboard back; it is in " << x.FocusedClient();
    TestDesktop::Current()->Screenshot("picker-back");
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(WaitForGone(picker.id)) << "Escape did not close the picker";
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    LeaveThePaneAndEnd();
}

// A picture chosen in the watermark picture chooser with a double-click in its list, with other
// programs' windows on the desktop: the chooser closes and the Watermark dialog is back in front,
// above the area pane it was opened from, each time it is opened. Where the two overlap, the
// screen shows again what it showed of the dialog's Cancel button when it opened.
TEST_F(SessionWindowsTest, TheWatermarkDialogIsInFrontAfterAPictureIsChosen) {
    WritePreferences("\t<key>thumbnail</key>\n\t<true/>\n");
    const fs::path pictures = fs::path(program.home()) / "Pictures";
    fs::create_directories(pictures);
    ASSERT_EQ(Tool({"convert", "-size", "40x30", "xc:#20a040", (pictures / "logo.png").string()}),
              0);
    XProbe others;
    ASSERT_NE(others.ShowSolidWindow(100, 100, 484, 316, 0x202020), 0u);
    ASSERT_NE(others.ShowSolidWindow((x.ScreenWidth() - 300) / 2, (x.ScreenHeight() - 200) / 2,
                                     300, 200, 0xe0e0e0),
              0u);
    // The user worked in one of them.
    ASSERT_EQ(Tool({"xdotool", "mousemove", "300", "200", "click", "1"}), 0);
    const XProbe::ClientWindow type = StartSession();
    Click(type, kScreenButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds)) << "the pane did not get the keyboard";
    Click(pane, kWatermarkBox);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("Watermark dialog " + std::to_string(round));
        std::set<unsigned> known = Shown();
        Click(pane, kWatermarkButton);
        XProbe::ClientWindow dialog;
        ASSERT_TRUE(WaitForNewWindow(known, &dialog)) << program.Log();
        ASSERT_TRUE(x.WaitForFocusIn(dialog.id, kStepSeconds));
        // The dialog's Cancel button, where the pane is under it.
        const int left = std::max(dialog.x + kDialogButtons.x, pane.x);
        const int top = std::max(dialog.y + kDialogButtons.y, pane.y);
        const int right =
            std::min(dialog.x + kDialogButtons.x + kDialogButtonsSize.x, pane.x + pane.width);
        const int bottom =
            std::min(dialog.y + kDialogButtons.y + kDialogButtonsSize.y, pane.y + pane.height);
        ASSERT_GT(right - left, 20);
        ASSERT_GT(bottom - top, 20);
        auto shown = [&] { return x.ScreenArea(left, top, right - left, bottom - top); };
        // Once the dialog is drawn: the same pixels twice in a row, and not all of one colour
        // (a window not yet drawn shows its background only; the button has a frame and a
        // label).
        auto drawn = [](const std::string& pixels) {
            for (std::size_t i = 4; i + 3 <= pixels.size(); i += 4) {
                if (pixels.compare(i, 3, pixels, 0, 3) != 0) {
                    return true;
                }
            }
            return false;
        };
        std::string opened = shown();
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string again = shown();
            if (again == opened && drawn(again)) {
                break;
            }
            opened = again;
        }
        ASSERT_FALSE(opened.empty());
        known = Shown();
        Click(dialog, kChooseButton);
        XProbe::ClientWindow chooser;
        ASSERT_TRUE(WaitForNewWindow(known, &chooser)) << program.Log();
        ASSERT_TRUE(x.WaitForFocusIn(chooser.id, kStepSeconds));
        ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(chooser.x + kPictureInChooser.x),
                        std::to_string(chooser.y + kPictureInChooser.y), "click", "--repeat", "2",
                        "--delay", "150", "1"}),
                  0);
        ASSERT_TRUE(WaitForGone(chooser.id)) << "the double-click did not choose the picture";
        ASSERT_TRUE(x.WaitForFocusIn(dialog.id, kStepSeconds));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown() != opened && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        TestDesktop::Current()->Screenshot("watermark-" + std::to_string(round) + "-picked");
        EXPECT_TRUE(shown() == opened) << "the dialog is not in front where the pane is";
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(WaitForGone(dialog.id));
        ASSERT_TRUE(x.WaitForFocusSettledIn(pane.id, kStepSeconds))
            << "the keyboard did not come back to the pane; it is in " << x.FocusedClient()
            << ", the active window is " << x.ActiveWindow();
    }
    LeaveThePaneAndEnd();
}

TEST_F(SessionWindowsTest, TheEmergencyExitEndsASessionWritingNothing) {
    WritePreferences("");
    const std::string before = ReadFile(program.PreferencesFile());
    const auto written = fs::last_write_time(program.PreferencesFile());
    const XProbe::ClientWindow type = StartSession();
    Click(type, kScreenButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(x.WaitForWindowOf(program.pid(), kPaneWidth, kPaneHeight, &pane, kStepSeconds));
    ASSERT_TRUE(x.WaitForFocusIn(pane.id, kStepSeconds));
    // The keypad Enter of the combination would commit the capture if it were taken as a key.
    ASSERT_EQ(Tool({"xdotool", "key", "super+ctrl+alt+shift+KP_Enter"}), 0);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds)) << "still running after the emergency key";
    ASSERT_TRUE(WIFEXITED(program.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
    EXPECT_TRUE(fs::is_empty(fs::path(program.home()) / "Desktop")) << "a capture was saved";
    EXPECT_EQ(ReadFile(program.PreferencesFile()), before);
    EXPECT_EQ(fs::last_write_time(program.PreferencesFile()), written);
    EXPECT_FALSE(x.IsKeyboardHeldByOthers()) << "the keyboard died with it";
}

// The objects pane stays off a window in the middle of the screen: that window is seen on the
// screen while the pane is open, a click on it picks it and Return saves it (with the frame a
// window manager gives it).
TEST_F(SessionWindowsTest, AnObjectCaptureOfACentredWindowSeesAndSavesIt) {
    WritePreferences("\t<key>dim_selection</key>\n\t<false/>\n"
                     "\t<key>show_cursor</key>\n\t<false/>\n"
                     "\t<key>match_capture_dimensions</key>\n\t<true/>\n");
    constexpr int kWidth = 300, kHeight = 200;
    constexpr uint32_t kColour = 0xC03010;
    const int left = (x.ScreenWidth() - kWidth) / 2, top = (x.ScreenHeight() - kHeight) / 2;
    XProbe other;
    ASSERT_NE(other.ShowSolidWindow(left, top, kWidth, kHeight, kColour), 0u);
    XProbe::ClientWindow target;
    ASSERT_TRUE(x.FindWindowOf(getpid(), kWidth, kHeight, &target));
    const XProbe::ClientWindow type = StartSession();
    Click(type, kObjectsButton);
    XProbe::ClientWindow pane;
    ASSERT_TRUE(
        x.WaitForWindowOf(program.pid(), kPaneWidth, kObjectsPaneHeight, &pane, kStepSeconds));
    // The window shows through the overlay at its middle and at its four corners.
    const Spot points[] = {{target.x + kWidth / 2, target.y + kHeight / 2},
                           {target.x + 2, target.y + 2},
                           {target.x + kWidth - 3, target.y + 2},
                           {target.x + 2, target.y + kHeight - 3},
                           {target.x + kWidth - 3, target.y + kHeight - 3}};
    for (const Spot& p : points) {
        EXPECT_TRUE(x.WaitForPixel(p.x, p.y, kColour, kStepSeconds))
            << "the window is hidden at " << p.x << "," << p.y << ": the screen shows "
            << std::hex << x.PixelAt(p.x, p.y);
    }
    TestDesktop::Current()->Screenshot("objects-pane");
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(points[0].x),
                    std::to_string(points[0].y), "click", "1"}),
              0);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    const fs::path saved = fs::path(program.home()) / "Desktop" / "screencapture001.png";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(saved) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(saved)) << program.Log();
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    // Decoded by ImageMagick: the window's frame around it, and inside the window itself.
    const int frameWidth = kWidth + target.frameLeft + target.frameRight;
    const int frameHeight = kHeight + target.frameTop + target.frameBottom;
    EXPECT_EQ(ProgramRunner::ToolOutput({"identify", "-format", "%wx%h", saved.string()}),
              std::to_string(frameWidth) + "x" + std::to_string(frameHeight));
    const std::string inside = ProgramRunner::ToolOutput(
        {"convert", saved.string(), "-crop",
         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
             std::to_string(target.frameLeft) + "+" + std::to_string(target.frameTop),
         "-depth", "8", "rgb:-"});
    std::string solid;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        solid += "\xC0\x30\x10";
    }
    EXPECT_TRUE(inside == solid) << "the saved window is not the window";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

} // namespace
