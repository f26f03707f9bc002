// The real program under Xvfb: it starts without a window and holds its hot keys on the X
// server; the emergency-exit key ends it at once without touching the preferences; SIGTERM ends
// it through the normal shutdown.
#include "tests/e2e/ProgramRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// X keysyms and modifier masks of the two hot keys.
constexpr unsigned kKeypadEnter = 0xff8d;
constexpr unsigned kFive = 0x35;
constexpr unsigned kShift = 0x1, kLock = 0x2, kControl = 0x4, kAlt = 0x8, kSuper = 0x40;
constexpr unsigned kEmergencyMods = kShift | kControl | kAlt | kSuper;
constexpr unsigned kCaptureMods = kShift | kSuper; // Command+Shift, the default

// Generous bounds: the sanitizer build on a busy machine starts slowly; the polls end early.
constexpr double kStartSeconds = 60;
constexpr double kExitSeconds = 30;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The preferences as Python's plistlib reads them: "key=value" lines for the keys asked for.
std::string PreferencesAsPython(const std::string& path, const std::string& keys) {
    const std::string script = "import plistlib,sys\n"
                               "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                               "for k in sys.argv[2].split(','): print(k+'='+str(d.get(k)))\n";
    return ProgramRunner::ToolOutput({"/usr/bin/python3", "-c", script, path, keys});
}

// Preferences that only turn the start-up message off (the Part's case of no window at start),
// unless the test wrote its own.
void QuietStart(ProgramRunner& program) {
    if (!std::filesystem::exists(program.PreferencesFile())) {
        program.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n");
    }
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Connected()) {
            GTEST_SKIP() << "no X display (these tests run under xvfb-run): " << x.Error();
        }
        ASSERT_FALSE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods))
            << "another program already holds the emergency-exit key";
    }

    // Starts the program and waits until it holds its hot keys.
    void StartAndWaitUntilReady() {
        QuietStart(program);
        ASSERT_TRUE(program.Start());
        // The program grabs each combination once for every state of CapsLock and NumLock, one
        // after another, the emergency-exit key last: its last variant held means all are.
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods | kLock | x.NumLockMask(), true,
                                     kStartSeconds))
            << "the program did not grab its emergency-exit key; it wrote:\n"
            << program.Log() << "\nits threads:\n"
            << program.Stacks();
        ASSERT_TRUE(program.Running());
    }

    DisplayTurn turn;
    XProbe x;
    ProgramRunner program;
};

TEST_F(ProgramTest, StartsWithoutAWindowAndHoldsBothHotKeys) {
    StartAndWaitUntilReady();
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kCaptureMods)) << "the capture hot key";
    // Whatever the state of NumLock and CapsLock, the keys still reach the program.
    unsigned numLock = x.NumLockMask();
    ASSERT_NE(numLock, 0u);
    for (unsigned lock : {kLock, numLock, kLock | numLock}) {
        EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kCaptureMods | lock)) << lock;
        EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods | lock)) << lock;
    }
    EXPECT_FALSE(x.IsKeyHeldByOthers(kFive, kSuper)) << "only the combination is taken";
    EXPECT_EQ(x.ViewableWindowsOf(program.pid()), 0);
    // The program's temporary subfolder, private to the user.
    struct stat info {};
    ASSERT_EQ(lstat((program.home() + "/runtime/_corvanellite").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
}

TEST_F(ProgramTest, WithFreshPreferencesTheStartUpMessageNamesHotKeysAlreadyHeld) {
    // No preferences: the start-up message shows which keys capture; the hot keys are taken
    // before it shows, so the key it names is really held, and they stay once it is closed.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), kStartSeconds)) << program.Log();
    EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kCaptureMods));
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStartSeconds)) << "the message stayed";
    EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kCaptureMods));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
}

TEST_F(ProgramTest, EmergencyExitKeyEndsItAtOnceLeavingThePreferences) {
    // Preferences of an earlier run.
    std::filesystem::create_directories(program.ConfigHome() + "/cfprefs");
    const std::string earlier =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>image_quality</key>\n\t<integer>42</integer>\n"
        "\t<key>show_startup_message</key>\n\t<false/>\n</dict>\n</plist>\n";
    std::ofstream(program.PreferencesFile(), std::ios::binary) << earlier;
    auto before = std::filesystem::last_write_time(program.PreferencesFile());

    StartAndWaitUntilReady();
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "super+ctrl+alt+shift+KP_Enter"}), 0);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds)) << "still running after the emergency key";
    ASSERT_TRUE(WIFEXITED(program.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
    EXPECT_EQ(ReadFile(program.PreferencesFile()), earlier);
    EXPECT_EQ(std::filesystem::last_write_time(program.PreferencesFile()), before);
    EXPECT_FALSE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods)) << "the grab died with it";
}

TEST_F(ProgramTest, TerminationSignalEndsItThroughTheNormalShutdown) {
    for (int signal : {SIGTERM, SIGINT}) {
        ProgramRunner run;
        QuietStart(run);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
            << run.Log();
        kill(run.pid(), signal);
        ASSERT_TRUE(run.WaitForExit(kExitSeconds)) << signal;
        // A normal return from main, not a death by the signal.
        ASSERT_TRUE(WIFEXITED(run.ExitStatus())) << signal;
        EXPECT_EQ(WEXITSTATUS(run.ExitStatus()), 0) << signal;
        EXPECT_FALSE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods)) << signal;
    }
}

TEST_F(ProgramTest, SettingsAreSavedAtANormalEnd) {
    StartAndWaitUntilReady();
    EXPECT_EQ(PreferencesAsPython(program.PreferencesFile(), "hot_key"), "hot_key=None\n");
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
    EXPECT_EQ(
        PreferencesAsPython(program.PreferencesFile(), "hot_key,hot_key_modifier,image_quality"),
        "hot_key=23\nhot_key_modifier=768\nimage_quality=80\n")
        << program.Log();
}

// The toolkit ends the program with exit() when its X connection breaks: the session's settings
// are saved on that way out too. The test's own server is the one that goes away.
TEST(ProgramLostServerTest, TheSettingsAreSavedWhenTheXServerGoesAway) {
    auto desktop = std::make_unique<TestDesktop>(DesktopOptions{});
    ASSERT_TRUE(desktop->Ready()) << desktop->Error();
    ProgramRunner program;
    QuietStart(program);
    {
        XProbe x;
        ASSERT_TRUE(x.Connected()) << x.Error();
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods | kLock | x.NumLockMask(), true,
                                     kStartSeconds))
            << program.Log();
    }
    EXPECT_EQ(PreferencesAsPython(program.PreferencesFile(), "hot_key"), "hot_key=None\n");
    desktop.reset(); // the X server ends
    ASSERT_TRUE(program.WaitForExit(kExitSeconds)) << program.Log();
    EXPECT_EQ(
        PreferencesAsPython(program.PreferencesFile(), "hot_key,hot_key_modifier,image_quality"),
        "hot_key=23\nhot_key_modifier=768\nimage_quality=80\n")
        << program.Log();
}

TEST_F(ProgramTest, TheCaptureHotKeyComesFromThePreferences) {
    // Control+F5 instead of Command+Shift+5; the stored quality survives the run.
    program.WritePreferences("\t<key>hot_key</key>\n\t<integer>96</integer>\n"
                             "\t<key>hot_key_modifier</key>\n\t<integer>4096</integer>\n"
                             "\t<key>image_quality</key>\n\t<integer>42</integer>\n"
                             "\t<key>show_startup_message</key>\n\t<false/>\n");
    StartAndWaitUntilReady();
    constexpr unsigned kF5 = 0xffc2;
    EXPECT_TRUE(x.IsKeyHeldByOthers(kF5, kControl));
    EXPECT_FALSE(x.IsKeyHeldByOthers(kFive, kCaptureMods));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
    EXPECT_EQ(
        PreferencesAsPython(program.PreferencesFile(), "hot_key,hot_key_modifier,image_quality"),
        "hot_key=96\nhot_key_modifier=4096\nimage_quality=42\n");
}

TEST_F(ProgramTest, ARefusedCaptureHotKeyIsReportedAndTheProgramRuns) {
    // Another program holds Command+Shift+5 before ours starts.
    ASSERT_FALSE(x.IsKeyHeldByOthers(kFive, kCaptureMods));
    ASSERT_TRUE(x.Grab(kFive, kCaptureMods));
    StartAndWaitUntilReady();
    // Reported in a message box (and the log) once both keys are registered.
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), kStartSeconds)) << program.Log();
    EXPECT_NE(program.Log().find("another program uses that key combination"), std::string::npos)
        << program.Log();
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
    EXPECT_TRUE(WIFEXITED(program.ExitStatus()));
}

// With the start-up message on and the capture hot key held by another program, the first
// window is the message saying so, not a start-up message naming a key that is not held.
TEST_F(ProgramTest, ARefusedCaptureHotKeyIsReportedInsteadOfTheStartUpMessage) {
    ASSERT_TRUE(x.Grab(kFive, kCaptureMods));
    program.WritePreferences("\t<key>show_startup_message</key>\n\t<true/>\n");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), kStartSeconds)) << program.Log();
    // The message's text is logged before it is shown.
    EXPECT_NE(program.Log().find("another program uses that key combination"), std::string::npos)
        << "the first window is not the message about the hot key; the log:\n"
        << program.Log();
    EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods)) << "the emergency exit works";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
}

// A second copy of the program, started while the first holds both hot keys, holds neither: its
// message must not offer the emergency exit (pressed, it would end the first copy), and when the
// user declines to choose another capture hot key (No, or the Preferences cancelled), it ends
// instead of running on where no key reaches it. The first copy keeps running with its keys.
TEST_F(ProgramTest, ASecondCopyWithoutAnyHotKeyEndsWhenTheUserDeclines) {
    struct Case {
        const char* name;
        bool openPreferences; // Return (Yes) first, then Escape in the Preferences
    } cases[] = {
        {"Escape answers No", false},
        {"Return opens the Preferences, Escape cancels them", true},
    };
    StartAndWaitUntilReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRunner second;
        second.WritePreferences("\t<key>show_startup_message</key>\n\t<true/>\n");
        ASSERT_TRUE(second.Start());
        XProbe::ClientWindow message;
        ASSERT_TRUE(x.WaitForWindowOf(second.pid(), 0, 0, &message, kStartSeconds)) << second.Log();
        // The message is logged before it is shown.
        const std::string said = second.Log();
        EXPECT_NE(said.find("another program uses those key combinations"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("Enter ends Corvanel Lite"), std::string::npos)
            << "the message offers the emergency exit, which the first copy holds:\n"
            << said;
        ASSERT_TRUE(x.WaitForFocusIn(message.id, kStartSeconds)) << "the message has no keyboard";
        if (c.openPreferences) {
            ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Return"}), 0);
            ASSERT_TRUE(
                x.WaitForNoWindowOf(second.pid(), message.width, message.height, kStartSeconds));
            XProbe::ClientWindow preferences;
            ASSERT_TRUE(x.WaitForWindowOf(second.pid(), 0, 0, &preferences, kStartSeconds))
                << "the Preferences did not open";
            ASSERT_TRUE(x.WaitForFocusIn(preferences.id, kStartSeconds))
                << "the Preferences have no keyboard";
        }
        ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(second.WaitForExit(kExitSeconds))
            << "the second copy runs on, and no key reaches it:\n"
            << second.Log();
        ASSERT_TRUE(WIFEXITED(second.ExitStatus()));
        EXPECT_EQ(WEXITSTATUS(second.ExitStatus()), 0);
        EXPECT_TRUE(program.Running());
        EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kCaptureMods)) << "the first copy's keys";
        EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods));
    }
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
}

// The 16-bit samples of a sound of the bundle's sources, as Python's wave module reads them.
std::string WaveSamples(const std::string& name) {
    const std::string script = "import sys,wave\n"
                               "w=wave.open(sys.argv[1])\n"
                               "sys.stdout.buffer.write(w.readframes(w.getnframes()))\n";
    return ProgramRunner::ToolOutput(
        {"/usr/bin/python3", "-c", script,
         std::string(CORVANEL_SOURCE_DIR) + "/resources/rsrc/sounds/" + name});
}

// Polls until the program's sound output holds exactly `samples`.
bool WaitForSound(ProgramRunner& program, const std::string& samples, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ReadFile(program.SoundFile()) != samples) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_F(ProgramTest, TheCaptureHotKeyStartsACaptureSessionWithItsSound) {
    const std::string started = WaveSamples("session_start.wav");
    const std::string cancelled = WaveSamples("capture_cancelled.wav");
    ASSERT_GT(started.size(), 1000u);
    ASSERT_NE(started, cancelled);
    program.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n");
    program.CaptureSound();
    StartAndWaitUntilReady();
    EXPECT_FALSE(std::filesystem::exists(program.SoundFile())) << "no sound before the hot key";

    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "super+shift+5"}), 0);
    // Idle: sound 129 plays and the session shows its overlay and capture-type window.
    EXPECT_TRUE(WaitForSound(program, started, 30)) << ReadFile(program.SoundFile()).size();
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), 30)) << program.Log();
    // In full-screen mode the program holds the keyboard, so the session's keys reach it.
    EXPECT_TRUE(x.IsKeyboardHeldByOthers());

    // Escape in the type choice ends the session with the cancel sound; the windows go.
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(WaitForSound(program, cancelled, 30));
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), 30));
    EXPECT_FALSE(x.IsKeyboardHeldByOthers()) << "the keyboard is given back with the session";

    // Idle again: a second hot key starts a new session.
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "super+shift+5"}), 0);
    EXPECT_TRUE(WaitForSound(program, started, 30));
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), 30));
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), 30));

    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
    ASSERT_TRUE(WIFEXITED(program.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
}

TEST_F(ProgramTest, InterfaceSoundsOffKeepTheSessionSilent) {
    program.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n"
                             "\t<key>interface_sounds</key>\n\t<false/>\n");
    program.CaptureSound();
    StartAndWaitUntilReady();
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "super+shift+5"}), 0);
    ASSERT_TRUE(x.WaitForWindowsOf(program.pid(), 30)) << program.Log();
    ASSERT_EQ(ProgramRunner::RunTool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), 30));
    EXPECT_FALSE(std::filesystem::exists(program.SoundFile()));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitSeconds));
}

} // namespace
