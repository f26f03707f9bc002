// The real program under Xvfb and its preferences file: rewritten whole at a normal exit, keeping
// what other programs stored in it, and refused stored values fall back to their defaults (the
// capture hot key it then holds on the X server is the default one).
#include "tests/e2e/ProgramRunner.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using plist_oracle::Entry;

// X keysyms and modifier masks.
constexpr unsigned kKeypadEnter = 0xff8d;
constexpr unsigned kFive = 0x35;
constexpr unsigned kShift = 0x1, kControl = 0x4, kAlt = 0x8, kSuper = 0x40;
constexpr unsigned kEmergencyMods = kShift | kControl | kAlt | kSuper;
constexpr unsigned kDefaultCaptureMods = kShift | kSuper; // Command+Shift

constexpr double kStartSeconds = 20;
constexpr double kExitSeconds = 10;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Connected()) {
            GTEST_SKIP() << "no X display (these tests run under xvfb-run): " << x.Error();
        }
    }

    // Starts the program on the stored preferences and waits until it holds its hot keys.
    void Start(const std::vector<std::string>& stored) {
        plist_oracle::Write(program.PreferencesFile(), stored);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
            << program.Log();
    }

    // Ends the program through its normal shutdown and returns what it left in the file.
    std::map<std::string, Entry> StopAndRead() {
        kill(program.pid(), SIGTERM);
        EXPECT_TRUE(program.WaitForExit(kExitSeconds)) << program.Log();
        EXPECT_EQ(program.ExitStatus(), 0) << program.Log();
        return plist_oracle::Read(program.PreferencesFile());
    }

    DisplayTurn turn;
    XProbe x;
    ProgramRunner program;
};

TEST_F(PreferencesTest, FileIsRewrittenWholeAtExitKeepingOtherProgramsKeys) {
    Start({"show_startup_message=bool:false", "image_quality=int:55", "another_program=str:kept",
           "stamp=date:2021-05-06T07:08:09"});
    auto stored = StopAndRead();
    EXPECT_EQ(stored["show_startup_message"], (Entry{"bool", "false"}));
    EXPECT_EQ(stored["image_quality"], (Entry{"int", "55"}));
    EXPECT_EQ(stored["another_program"], (Entry{"str", "kept"}));
    EXPECT_EQ(stored["stamp"], (Entry{"date", "2021-05-06T07:08:09"}));
    // Every key is written, the ones that were not there before included.
    EXPECT_EQ(stored["image_format"], (Entry{"str", "swf"}));
    EXPECT_EQ(stored["swf_fps"], (Entry{"real", "12.0"}));
    EXPECT_EQ(stored["audio_channels"], (Entry{"str", "mono"}));
    EXPECT_EQ(stored["default_swf_creator_type"], (Entry{"int", "1398228530"})); // 'SWF2'
    EXPECT_EQ(stored["app_path"], (Entry{"str", std::string(CORVANEL_TEST_BUNDLE_DIR) + "/"}));
    std::error_code ignored;
    auto mode = std::filesystem::status(program.PreferencesFile(), ignored).permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(program.ConfigHome() + "/cfprefs")) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"com.brannock.corvanelLite.plist"})
        << "no temporary file is left";
}

TEST_F(PreferencesTest, RefusedStoredValuesFallBackToTheirDefaults) {
    // A modifier mask of 0 would take the bare key from every program: the default stays.
    Start({"hot_key_modifier=int:0", "show_startup_message=bool:false",
           "timed_screenshot_delay=int:2000000000", "thumbnail_width=int:0"});
    EXPECT_TRUE(x.WaitForKeyHeld(kFive, kDefaultCaptureMods, true, kStartSeconds)) << program.Log();
    auto stored = StopAndRead();
    EXPECT_EQ(stored["hot_key_modifier"], (Entry{"int", "768"}));
    EXPECT_EQ(stored["timed_screenshot_delay"], (Entry{"int", "5000"}));
    EXPECT_EQ(stored["thumbnail_width"], (Entry{"int", "80"}));
}

} // namespace
