// SWF movie settings in the preferences: defaults, round trips, the frame-rate fallback, the
// preloader font and the end action's own keys.
#include "app/SwfMovieSettings.h"
#include "foundation/PreferencesStore.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using plist_oracle::ConfigHome;
using plist_oracle::Entry;

// Must stay the same name as the narrow string in File(), because the tests write through the
// store under one and read the plist through the other.
const wchar_t* const kDomain = L"org.example.swf-test";

class SwfMoviePrefs : public testing::Test {
protected:
    // Path of the plist for kDomain under this test's own home, so a test can read, write or
    // delete the stored file without going through PreferencesStore.
    std::string File() const { return home_.File("org.example.swf-test"); }
    // Runs one whole open, save, close cycle, so the plist can be read right after it returns. A
    // failed ASSERT_TRUE leaves only this helper; the calling test carries on.
    void SaveIt(const SwfMovieSettings& movie) {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        EXPECT_TRUE(movie.Save(store));
        EXPECT_TRUE(store.Close());
    }
    // Loads over whatever the caller has put in movie, without resetting it first. Tests use this
    // to tell a value Load sets from one it leaves alone.
    void LoadIt(SwfMovieSettings& movie) {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        EXPECT_TRUE(movie.Load(store));
    }
    // googletest builds a new fixture object for each test, so each one gets its own ConfigHome.
    ConfigHome home_;
};

// Asks fontconfig which family stands for monospace on this machine, so the font round trip uses a
// name that can be resolved. family[0] takes the first name where a font lists several. Widening
// byte by byte holds for ASCII names.
std::wstring MonospaceFamily() {
    int status = 0;
    std::string out = plist_oracle::Run("fc-match -f '%{family[0]}' monospace", &status);
    return std::wstring(out.begin(), out.end());
}

TEST_F(SwfMoviePrefs, DefaultsSaveAndLoadBackUnchanged) {
    SwfMovieSettings defaults;
    SaveIt(defaults);
    auto stored = plist_oracle::Read(File());
    EXPECT_EQ(stored["swf_video_codec"], (Entry{"str", "screen_video"}));
    EXPECT_EQ(stored["swf_preload_creator"], (Entry{"str", "app"}));
    EXPECT_EQ(stored["swf_preload_type"], (Entry{"str", "simple"}));
    SwfMovieSettings loaded;
    // Spoiled on purpose: the defaults expected below for these four fields can then only come
    // from the stored file.
    loaded.video_codec = 0;
    loaded.preload_creator = true;
    loaded.preload_text = L"changed";
    loaded.width = 1;
    LoadIt(loaded);
    EXPECT_EQ(loaded.video_codec, SwfMovieSettings::kVideoCodecScreenVideo);
    EXPECT_FALSE(loaded.preload_creator);
    EXPECT_EQ(loaded.preload_text, L"Loading...");
    EXPECT_EQ(loaded.width, 320);
    EXPECT_EQ(loaded.click_url, L"http://");
    EXPECT_EQ(loaded.end_target, L"_self");
}

// The click and end actions get different targets and URLs, so a key shared by both would show up
// as a wrong value in the plist or after loading.
TEST_F(SwfMoviePrefs, EveryFieldRoundTripsAndTheEndActionKeepsItsOwnUrl) {
    std::wstring mono = MonospaceFamily();
    {
        SwfMovieSettings m;
        m.video_codec = SwfMovieSettings::kVideoCodecLossless;
        m.width = 800;
        m.height = 600;
        // Has no exact float form, so the stored value comes back as about 29.9699993, which is
        // why the check below compares with double(29.97f).
        m.fps = 29.97;
        m.start_action = SwfMovieSettings::kStartStopOnFirstFrame;
        m.start_pause_time = 1500;
        m.loop = SwfMovieSettings::kLoopTimes;
        m.loop_count = 3;
        m.end_action_type = SwfMovieSettings::kActionUnloadMovie;
        m.click_action_type = SwfMovieSettings::kActionLoadMovie;
        m.preload_amount = 40;
        m.click_target = L"_blank";
        m.click_url = L"http://example.org/click";
        m.end_target = L"_top";
        m.end_url = L"http://example.org/end";
        // Long text must come back whole, with none of its 400 characters cut off.
        m.preload_text = std::wstring(400, L'L');
        m.preload_text_color = 0xFF00FF00u;
        // Seven values: the first is the size, 18, and the fifth the face, 1, as GetSize and
        // GetFace report after loading.
        FontStyleRecord style = {{18, 0, 0, 0, 1, 0, 0}};
        m.preload_font.SetFont(mono.c_str(), style);
        m.preload_import_src = L"/movies/intro.swf";
        m.preload_creator = true;
        m.preload = true;
        m.click_action = true;
        m.end_action = true;
        m.use_output_dimensions = false;
        m.use_capture_fps = false;
        m.compress = true;
        m.protect = true;
        m.audio.channels = AudioExportSettings::kChannelsStereo;
        SaveIt(m);
    }
    auto stored = plist_oracle::Read(File());
    EXPECT_EQ(stored["swf_preload_creator"], (Entry{"str", "gmk"}));
    EXPECT_EQ(stored["swf_mouse_click_action_url"], (Entry{"str", "http://example.org/click"}));
    EXPECT_EQ(stored["swf_movie_end_action_url"], (Entry{"str", "http://example.org/end"}));
    EXPECT_EQ(stored["swf_movie_end_action_target"], (Entry{"str", "_top"}));
    // The record is stored as 28 raw bytes, seven little-endian 32-bit values: 18 is 12000000,
    // three zeros make 24 digits, face 1 is 01000000 and two zeros make 16.
    EXPECT_EQ(stored["swf_preload_font"], (Entry{"data", "12000000" + std::string(24, '0') +
                                                             "01000000" + std::string(16, '0')}));
    EXPECT_EQ(stored["swf_preload_font_name"].value, std::string(mono.begin(), mono.end()));

    SwfMovieSettings l;
    LoadIt(l);
    EXPECT_EQ(l.video_codec, SwfMovieSettings::kVideoCodecLossless);
    EXPECT_EQ(l.width, 800);
    EXPECT_EQ(l.height, 600);
    EXPECT_EQ(l.fps, double(29.97f)) << "stored as a float";
    EXPECT_EQ(l.start_action, SwfMovieSettings::kStartStopOnFirstFrame);
    EXPECT_EQ(l.start_pause_time, 1500);
    EXPECT_EQ(l.loop, SwfMovieSettings::kLoopTimes);
    EXPECT_EQ(l.loop_count, 3);
    EXPECT_EQ(l.end_action_type, SwfMovieSettings::kActionUnloadMovie);
    EXPECT_EQ(l.click_action_type, SwfMovieSettings::kActionLoadMovie);
    EXPECT_EQ(l.preload_amount, 40);
    EXPECT_EQ(l.click_target, L"_blank");
    EXPECT_EQ(l.click_url, L"http://example.org/click");
    EXPECT_EQ(l.end_target, L"_top");
    EXPECT_EQ(l.end_url, L"http://example.org/end");
    EXPECT_EQ(l.preload_text, std::wstring(400, L'L'));
    EXPECT_EQ(l.preload_text_color, 0xFF00FF00u);
    EXPECT_EQ(std::wstring(l.preload_font.GetName()), mono);
    EXPECT_EQ(l.preload_font.GetSize(), 18);
    EXPECT_EQ(l.preload_font.GetFace(), 1);
    EXPECT_EQ(l.preload_import_src, L"/movies/intro.swf");
    EXPECT_TRUE(l.preload_creator);
    EXPECT_TRUE(l.preload);
    EXPECT_TRUE(l.click_action);
    EXPECT_TRUE(l.end_action);
    EXPECT_FALSE(l.use_output_dimensions);
    EXPECT_FALSE(l.use_capture_fps);
    EXPECT_TRUE(l.compress);
    EXPECT_TRUE(l.protect);
    EXPECT_EQ(l.audio.channels, AudioExportSettings::kChannelsStereo);
}

// Three cases: no swf_fps key at all, a string that is no number, and an integer. The first two
// give 12; the integer 25 is accepted and loads as 25.0.
TEST_F(SwfMoviePrefs, MissingOrUnreadableFrameRateFallsBackToTwelve) {
    for (const char* stored : {"swf_width=int:640", "swf_fps=str:fast", "swf_fps=int:25"}) {
        SCOPED_TRACE(stored);
        std::filesystem::remove(File());
        plist_oracle::Write(File(), {stored});
        SwfMovieSettings m;
        // Neither 12 nor 25, so a Load that left the field alone would be caught.
        m.fps = 30.0;
        LoadIt(m);
        EXPECT_EQ(m.fps, std::string(stored) == "swf_fps=int:25" ? 25.0 : 12.0);
    }
}

// Unknown text is handled in two ways: "FOREVER" matches no loop name exactly, so loop keeps the
// value it had, while a creator other than "gmk" turns preload_creator off even though it was on.
TEST_F(SwfMoviePrefs, PreloadTypeIsAlwaysSimpleAndEnumerationsMatchExactly) {
    plist_oracle::Write(File(), {"swf_preload_type=str:fancy", "swf_video_codec=str:tarpe_lossless",
                                 "swf_loop=str:FOREVER", "swf_preload_creator=str:other"});
    SwfMovieSettings m;
    m.loop = SwfMovieSettings::kLoopTimes;
    m.preload_creator = true;
    LoadIt(m);
    EXPECT_EQ(m.video_codec, SwfMovieSettings::kVideoCodecLossless);
    EXPECT_EQ(m.loop, SwfMovieSettings::kLoopTimes);
    EXPECT_FALSE(m.preload_creator) << "only \"gmk\" means the sibling tool";
    m.loop = 7; // no text: writes nothing, the stored "FOREVER" stays
    // Saves into the existing file, so a key that Save skips keeps its old text, while "fancy" is
    // overwritten with "simple".
    SaveIt(m);
    auto stored = plist_oracle::Read(File());
    EXPECT_EQ(stored["swf_preload_type"], (Entry{"str", "simple"}));
    EXPECT_EQ(stored["swf_loop"], (Entry{"str", "FOREVER"}));
}

// Only a record of exactly 28 bytes is taken. The last one gives size 0x18 = 24 and, from the byte
// at offset 16, face 2; after the other two, a fresh object still has size 12 and face 0.
TEST_F(SwfMoviePrefs, FontRecordOfTheWrongLengthIsIgnored) {
    struct Case {
        const char* hex;
        SInt32 size;
        SInt16 face;
    } cases[] = {
        {"18000000", 12, 0},                                                   // too short
        {"1800000000000000000000000000000002000000000000000000000000", 12, 0}, // 29 bytes
        {"18000000000000000000000000000000020000000000000000000000", 24, 2},   // 28 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        // Removes the previous case's record, so that no case can pass on what an earlier one
        // stored.
        std::filesystem::remove(File());
        // Written through the store: plistlib's writer has no hex form for data.
        {
            std::string hex = c.hex;
            std::vector<UInt8> bytes;
            // Two hex digits make one byte, so "18" becomes 24.
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<UInt8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            // Lives only in this block, so the store is gone before LoadIt opens the same domain.
            PreferencesStore store;
            ASSERT_TRUE(store.Open(kDomain, 1));
            store.WriteData(L"swf_preload_font", bytes.data(), bytes.size());
        }
        SwfMovieSettings m;
        LoadIt(m);
        EXPECT_EQ(m.preload_font.GetSize(), c.size);
        EXPECT_EQ(m.preload_font.GetFace(), c.face);
    }
}

TEST_F(SwfMoviePrefs, UnknownFontNameKeepsThePreviousFamily) {
    plist_oracle::Write(File(), {"swf_preload_font_name=str:No Such Family 12345"});
    SwfMovieSettings m;
    // Held as a wstring of its own, so loading can't change the name compared against.
    std::wstring before = m.preload_font.GetName();
    LoadIt(m);
    EXPECT_EQ(m.preload_font.GetName(), before);
}

} // namespace
