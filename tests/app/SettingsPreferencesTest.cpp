// Settings::Load and Settings::Save against the preferences domain, with Python's plistlib as
// the independent reader of what is written.
#include "app/Settings.h"
#include "app/SettingsTable.h"
#include "platform/cf/CFBundleTesting.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using plist_oracle::ConfigHome;
using plist_oracle::Entry;

// The fixture builds the stored file's path from this name, so it has to be the domain that
// Settings itself uses. With another name Stored() would look at a file that Save never wrote.
const char* const kDomain = "com.brannock.corvanelLite";

// A private XDG_CONFIG_HOME and HOME (the default output folder is HOME's Desktop).
class SettingsPrefs : public testing::Test {
protected:
    // config_ is a member and so is already built when this runs, which is why its root can serve
    // as HOME here. HOME has to be changed before a test makes a Settings, because the default
    // output folder is taken from it.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // The value is copied before setenv replaces it, since the pointer from getenv may not
        // outlive that call. getenv gives null for an unset variable, and a std::string must not
        // be made from null.
        oldHome_ = home ? home : "";
        setenv("HOME", config_.Root().c_str(), 1);
        // The program's own bundle, as when it runs: relative paths are taken from it.
        CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
    }
    // Runs while config_ still exists, so HOME stops pointing at the private folder before the
    // fixture's members are destroyed. The null path withdraws the bundle set in SetUp, so that it
    // does not carry over into later tests of the same program.
    void TearDown() override {
        CFBundleSetMainBundlePath(nullptr);
        setenv("HOME", oldHome_.c_str(), 1);
    }
    std::string File() const { return config_.File(kDomain); }
    // The file is read again at each call and the result is a map of its own. A test that indexes
    // it with a missing key only adds a blank Entry to that copy, and the comparison with the
    // expected Entry then fails.
    std::map<std::string, Entry> Stored() const { return plist_oracle::Read(File()); }
    // An item is written as key=kind:value, for example hot_key=int:36. The kind matters as much
    // as the value, because Load ignores a value stored as another kind.
    void Store(const std::vector<std::string>& items) { plist_oracle::Write(File(), items); }

    ConfigHome config_;
    // HOME as it was before SetUp, kept so that TearDown can put it back.
    std::string oldHome_;
};

// Asks fontconfig's own command for the family, so the expected name does not come from the code
// under test. The index [0] takes the first name where a family has several, and the given format
// prints no line end, so nothing has to be trimmed.
std::string SystemFontName() {
    int status = 0;
    return plist_oracle::Run("fc-match -f '%{family[0]}' sans-serif", &status);
}

// Every key a fresh Settings object writes, with its stored kind and value. Four-character
// codes are their big-endian 32-bit values: 'prvw' 1886549623, 'TVOD' 1414942532,
// 'SWF2' 1398228530, 'SWFL' 1398228556, 'raw ' 1918990112.
std::vector<std::pair<std::string, Entry>> DefaultKeys(const std::string& home) {
    const Entry prvw{"int", "1886549623"}, tvod{"int", "1414942532"};
    // Kind and value are both compared, so the real 12.0 of swf_fps and the integer 12 of
    // movie_fps are different entries. Data is given as hex digits: swf_preload_font has 2 + 54
    // digits, which is 28 bytes, and its first byte 0c is the number 12. A setting added to the
    // stored keys needs an entry here too, or the count in ExpectDefaultsStored no longer agrees.
    return {
        {"image_format", {"str", "swf"}},
        {"image_quality", {"int", "80"}},
        {"timed_screenshot", {"bool", "false"}},
        {"timed_screenshot_delay", {"int", "5000"}},
        {"movie_format", {"int", "1398228556"}},
        {"movie_fps", {"int", "12"}},
        {"camera_mode", {"str", "fixed"}},
        {"color_change", {"str", "none"}},
        {"border", {"str", "none"}},
        {"border_size", {"int", "20"}},
        {"border_color", {"int", "16777215"}},
        {"border_bg_color", {"int", "16777215"}},
        {"watermark", {"bool", "false"}},
        {"watermark_path", {"str", ""}},
        {"watermark_width", {"int", "80"}},
        {"watermark_height", {"int", "80"}},
        {"watermark_x", {"int", "0"}},
        {"watermark_y", {"int", "0"}},
        {"watermark_transparent_color", {"int", "0"}},
        {"watermark_use_transparent_color", {"bool", "false"}},
        {"watermark_alpha", {"int", "255"}},
        {"watermark_keep_aspect_ratio", {"bool", "true"}},
        {"watermark_halign", {"str", "left"}},
        {"watermark_valign", {"str", "top"}},
        {"mic_sample_rate", {"real", "44100.0"}},
        {"mic_sample_size", {"int", "16"}},
        {"mic_channels", {"int", "1"}},
        {"mic_compression_type", {"int", "1918990112"}},
        {"mic_volume", {"int", "256"}},
        {"record_mic", {"bool", "false"}},
        {"thumbnail", {"bool", "false"}},
        {"thumbnail_prefix", {"str", ""}},
        {"thumbnail_suffix", {"str", "_thumb"}},
        {"thumbnail_width", {"int", "80"}},
        {"thumbnail_height", {"int", "80"}},
        {"thumbnail_scale_type", {"str", "custom"}},
        {"keep_aspect_ratio", {"bool", "true"}},
        {"match_capture_dimensions", {"bool", "true"}},
        {"open_after_saving", {"bool", "true"}},
        {"choose_filename", {"bool", "false"}},
        {"quit_after_saving", {"bool", "true"}},
        {"show_caption_options", {"bool", "true"}},
        {"interface_sounds", {"bool", "true"}},
        {"dim_selection", {"bool", "true"}},
        {"show_cursor", {"bool", "true"}},
        {"show_startup_message", {"bool", "true"}},
        {"hot_key_modifier", {"int", "768"}},
        {"hot_key", {"int", "23"}},
        {"base_filename", {"str", "screencapture"}},
        {"gmk_path", {"str", ""}},
        {"default_bmp_creator_type", prvw},
        {"default_gif_creator_type", prvw},
        {"default_jpeg_creator_type", prvw},
        {"default_pdf_creator_type", prvw},
        {"default_pict_creator_type", prvw},
        {"default_png_creator_type", prvw},
        {"default_psd_creator_type", prvw},
        {"default_swf_creator_type", {"int", "1398228530"}},
        {"default_tga_creator_type", prvw},
        {"default_tiff_creator_type", prvw},
        {"default_avi_creator_type", tvod},
        {"default_dvc_creator_type", tvod},
        {"default_flc_creator_type", tvod},
        {"default_image_sequence_creator_type", tvod},
        {"default_mp4_creator_type", tvod},
        {"default_mov_creator_type", tvod},
        {"output_folder", {"str", home + "/Desktop"}},
        {"swf_preload", {"bool", "false"}},
        {"swf_preload_creator", {"str", "app"}},
        {"swf_preload_import_src", {"str", ""}},
        {"swf_preload_amount", {"int", "100"}},
        {"swf_preload_text", {"str", "Loading..."}},
        {"swf_preload_text_color", {"int", "16777215"}},
        {"swf_preload_font_name", {"str", SystemFontName()}},
        {"swf_preload_font", {"data", "0c" + std::string(54, '0')}},
        {"swf_preload_type", {"str", "simple"}},
        {"swf_movie_start_action", {"str", "play_automatically"}},
        {"swf_movie_start_pause_time", {"int", "0"}},
        {"swf_loop", {"str", "none"}},
        {"swf_loop_count", {"int", "1"}},
        {"swf_mouse_click_action", {"bool", "false"}},
        {"swf_mouse_click_action_type", {"str", "get_url"}},
        {"swf_mouse_click_action_url", {"str", "http://"}},
        {"swf_mouse_click_action_target", {"str", "_self"}},
        {"swf_movie_end_action", {"bool", "false"}},
        {"swf_movie_end_action_type", {"str", "get_url"}},
        {"swf_movie_end_action_url", {"str", "http://"}},
        {"swf_movie_end_action_target", {"str", "_self"}},
        {"swf_video_codec", {"str", "screen_video"}},
        {"swf_width", {"int", "320"}},
        {"swf_height", {"int", "240"}},
        {"swf_fps", {"real", "12.0"}},
        {"swf_use_output_dimensions", {"bool", "true"}},
        {"swf_use_capture_fps", {"bool", "true"}},
        {"swf_compress", {"bool", "false"}},
        {"swf_protect", {"bool", "false"}},
        {"audio_export_mic", {"bool", "false"}},
        {"audio_codec", {"str", "mp3"}},
        {"audio_sample_rate", {"int", "22050"}},
        {"audio_bit_rate", {"int", "64"}},
        {"audio_channels", {"str", "mono"}},
    };
}

// Checks in both directions: each expected key is looked up and compared, and then the number of
// stored keys shows whether there are others. The home argument must be the HOME in force when the
// settings were made, because output_folder is expected to be its Desktop.
void ExpectDefaultsStored(const std::map<std::string, Entry>& stored, const std::string& home) {
    auto expected = DefaultKeys(home);
    for (const auto& [key, entry] : expected) {
        auto it = stored.find(key);
        if (it == stored.end()) {
            ADD_FAILURE() << "missing key " << key;
            // Goes on with the next key, so one run names each missing key, and the end iterator
            // is not dereferenced below.
            continue;
        }
        EXPECT_EQ(it->second, entry) << key;
    }
    // app_path: the bundle's own folder, ending in '/'.
    auto app = stored.find("app_path");
    // A failed ASSERT returns from the function it stands in, which is why this helper returns
    // void. It leaves only the helper, not the test that called it, but it does keep the next line
    // from using an end iterator.
    ASSERT_NE(app, stored.end());
    // The extra parentheses around Entry are needed: the macro would otherwise split its arguments
    // at the comma inside the braces. The same form is used in the tests below.
    EXPECT_EQ(app->second, (Entry{"str", std::string(CORVANEL_TEST_BUNDLE_DIR) + "/"}));
    // No key beyond the table (and app_path); an empty movie_qt_settings writes nothing.
    EXPECT_EQ(stored.size(), expected.size() + 1);
    // The count above would already be wrong if this key were written, but this line names the key
    // that caused it.
    EXPECT_EQ(stored.count("movie_qt_settings"), 0u);
}

TEST_F(SettingsPrefs, SavingTheDefaultsWritesEveryKey) {
    Settings settings;
    ASSERT_TRUE(settings.Save());
    ExpectDefaultsStored(Stored(), config_.Root());
}

// A missing file is not a failure: Load returns true and leaves the fields as the constructor set
// them. The Save that follows makes those fields visible, so the same check serves as in the test
// above.
TEST_F(SettingsPrefs, EmptyDomainLoadsAndKeepsEveryDefault) {
    Settings settings;
    ASSERT_TRUE(settings.Load());
    EXPECT_FALSE(std::filesystem::exists(File())) << "loading writes nothing";
    ASSERT_TRUE(settings.Save());
    ExpectDefaultsStored(Stored(), config_.Root());
}

// One enumerated setting: its key, every code that has a text, and its field.
// An enumeration field, an int or an ImageFormatCode, written and read as its code.
class CodeField {
public:
    // Neither constructor is explicit, so the reference returned by an EnumCase lambda turns into
    // a CodeField by itself. Each constructor sets one of the two pointers and leaves the other
    // null, and the operators below rely on that to choose.
    CodeField(int& field) : number_(&field) {}
    CodeField(ImageFormatCode& field) : format_(&field) {}
    // Writes through to the Settings member, so assigning to the temporary that field() returns
    // still changes the object. The code is not checked, which lets a test put in -1 as a mark
    // that belongs to no text.
    CodeField& operator=(int code) {
        if (number_) {
            *number_ = code;
        } else {
            *format_ = static_cast<ImageFormatCode>(code);
        }
        return *this;
    }
    // Lets a CodeField be compared with an int directly, as in the round-trip test. It reads the
    // member at the moment of use, so a value changed by Load is seen.
    operator int() const { return number_ ? *number_ : *format_; }

private:
    // Points into a Settings object that the caller owns, so a CodeField must not be kept longer
    // than that object. Null when the field is an ImageFormatCode.
    int* number_ = nullptr;
    ImageFormatCode* format_ = nullptr;
};

struct EnumCase {
    const char* key;
    // The codes need not follow one another: color_change has no 1, and border has neither 1 nor
    // 6. Those gaps are the codes that CodeWithoutTextWritesNothingAndKeepsTheStoredValue uses.
    std::vector<std::pair<int, std::string>> texts;
    // Called anew for each access, once with the object that is saved and once with the one that
    // is loaded, so one case serves both.
    std::function<CodeField(Settings&)> field;
};

// The lambdas name a reference as their return type. Without it they would return a copy, and the
// CodeField constructors, which take a non-const reference, could not accept it. In
// thumbnail_scale_type the code is the number in the text, such as 25 for "25", with 0 kept for
// "custom".
std::vector<EnumCase> EnumCases() {
    return {
        {"image_format",
         {{0, "bmp"},
          {1, "gif"},
          {2, "jpg"},
          {3, "pdf"},
          {4, "pict"},
          {5, "png"},
          {6, "psd"},
          {7, "swf"},
          {8, "swf_lossless"},
          {9, "tga"},
          {10, "tiff"}},
         [](Settings& s) -> ImageFormatCode& { return s.image_format; }},
        {"camera_mode",
         {{0, "fixed"}, {1, "follow_cursor"}, {2, "pan"}},
         [](Settings& s) -> int& { return s.camera_mode; }},
        {"color_change",
         {{0, "none"}, {2, "bw"}, {3, "gray"}, {4, "256"}, {5, "thousands"}, {6, "millions"}},
         [](Settings& s) -> int& { return s.color_change; }},
        {"border",
         {{0, "none"},
          {2, "drop_shadow"},
          {3, "fade_to_white"},
          {4, "fade_to_black"},
          {5, "fade_to_color"},
          {7, "normal_window"},
          {8, "square_window"},
          {9, "round_window"}},
         [](Settings& s) -> int& { return s.border; }},
        {"watermark_halign",
         {{0, "left"}, {1, "center"}, {2, "right"}},
         [](Settings& s) -> int& { return s.watermark_halign; }},
        {"watermark_valign",
         {{0, "top"}, {1, "center"}, {2, "bottom"}},
         [](Settings& s) -> int& { return s.watermark_valign; }},
        {"thumbnail_scale_type",
         {{0, "custom"},
          {10, "10"},
          {20, "20"},
          {25, "25"},
          {30, "30"},
          {40, "40"},
          {50, "50"},
          {60, "60"},
          {70, "70"},
          {75, "75"},
          {80, "80"},
          {90, "90"},
          {100, "100"}},
         [](Settings& s) -> int& { return s.thumbnail_scale_type; }},
        {"swf_movie_start_action",
         {{0, "play_automatically"}, {1, "play_after_pause"}, {2, "stop_on_first_frame"}},
         [](Settings& s) -> int& { return s.swf_movie.start_action; }},
        {"swf_loop",
         {{0, "none"}, {1, "times"}, {2, "forever"}},
         [](Settings& s) -> int& { return s.swf_movie.loop; }},
        {"swf_mouse_click_action_type",
         {{0, "get_url"}, {1, "load_movie"}},
         [](Settings& s) -> int& { return s.swf_movie.click_action_type; }},
        {"swf_movie_end_action_type",
         {{0, "get_url"}, {1, "load_movie"}, {2, "unload_movie"}},
         [](Settings& s) -> int& { return s.swf_movie.end_action_type; }},
        {"swf_video_codec",
         {{0, "tarpe_lossless"}, {1, "screen_video"}},
         [](Settings& s) -> int& { return s.swf_movie.video_codec; }},
    };
}

TEST_F(SettingsPrefs, EveryEnumerationTextRoundTrips) {
    for (const auto& c : EnumCases()) {
        for (const auto& [code, text] : c.texts) {
            SCOPED_TRACE(std::string(c.key) + " " + text);
            // Removes what the previous pass stored. Otherwise a Save that wrote nothing could
            // still find a text in the file.
            std::filesystem::remove(File());
            {
                Settings saved;
                c.field(saved) = code;
                ASSERT_TRUE(saved.Save());
            }
            EXPECT_EQ(Stored()[c.key], (Entry{"str", text}));
            Settings loaded;
            // No case uses -1 as a code, so the comparison below can succeed only if Load sets the
            // field. Without it a text that stands for the default, such as "none" for 0, would
            // appear to be read even if it were ignored.
            c.field(loaded) = -1;
            ASSERT_TRUE(loaded.Load());
            EXPECT_EQ(c.field(loaded), code);
        }
    }
}

TEST_F(SettingsPrefs, CodeWithoutTextWritesNothingAndKeepsTheStoredValue) {
    // The seeded texts are not the defaults. If Save removed the key or fell back to "none" for a
    // code it cannot name, the comparison below would show it.
    Store({"color_change=str:gray", "border=str:drop_shadow"});
    Settings settings;
    settings.color_change = 1; // the pop-up's separator: no text
    settings.border = 6;
    ASSERT_TRUE(settings.Save());
    auto stored = Stored();
    EXPECT_EQ(stored["color_change"], (Entry{"str", "gray"}));
    EXPECT_EQ(stored["border"], (Entry{"str", "drop_shadow"}));
}

// The values set here differ from the defaults listed in DefaultKeys, and the reading is done by a
// second object. What that object holds in the end must therefore have come through the file.
TEST_F(SettingsPrefs, EveryOtherFieldRoundTrips) {
    // 10 + 600 + 9 characters make a path of 619, well past the 255 at which a fixed buffer might
    // cut it.
    WideString longPath = L"/captures/" + std::wstring(600, L'p') + L"/mark.png";
    {
        Settings s;
        s.image_quality = 55;
        s.timed_screenshot = true;
        s.timed_screenshot_delay = 1000000;
        s.movie_format = 'MooV';
        s.movie_fps = 30;
        // The zero byte in the middle shows that the data is stored by its length and does not end
        // at the first zero. It appears as the 00 in 01020300ff below.
        s.movie_qt_settings = {1, 2, 3, 0, 255};
        s.border_size = 7;
        s.border_color = 0x123456;
        s.border_bg_color = 0xFFFFFFFFu;
        s.watermark = true;
        s.watermark_path = longPath;
        s.watermark_width = 10000;
        s.watermark_height = 1;
        s.watermark_x = -5;
        s.watermark_y = 9;
        s.watermark_transparent_color = 0x80000000u;
        s.watermark_use_transparent_color = true;
        s.watermark_alpha = 0;
        s.watermark_keep_aspect_ratio = false;
        s.sound_input.sample_rate = 22050.0;
        s.sound_input.sample_size = 8;
        s.sound_input.channels = 2;
        s.sound_input.compression = 'ima4';
        s.sound_input.volume = -2;
        s.record_mic = true;
        s.thumbnail = true;
        s.thumbnail_prefix = L"th_";
        // The last character lies outside the 16-bit range, so it takes four bytes in UTF-8 and
        // two units in UTF-16. Placed at the end of a long text, it would show a conversion that
        // splits it or drops its tail.
        s.thumbnail_suffix = std::wstring(300, L's') + L"\U0001F600";
        s.thumbnail_width = 64;
        s.thumbnail_height = 48;
        s.keep_aspect_ratio = false;
        s.match_capture_dimensions = false;
        s.open_after_saving = false;
        s.choose_filename = true;
        s.quit_after_saving = false;
        s.show_caption_options = false;
        s.interface_sounds = false;
        s.dim_selection = false;
        s.show_cursor = false;
        s.show_startup_message = false;
        s.hot_key_modifier = 0x1800;
        s.hot_key = 36;
        s.base_filename = L"shot";
        s.output_folder = L"/srv/captures";
        s.gmk_path = L"/opt/tool/gml.bundle";
        s.SetCreator('JPEG', '8BIM');
        // Above 0x7FFFFFFF, so the code has its top bit set and must come back unsigned.
        // border_bg_color tests the same with 0xFFFFFFFF, which is stored as -1.
        s.SetCreator('MooV', 0xFFFFFFFEu);
        ASSERT_TRUE(s.Save());
    }
    auto stored = Stored();
    EXPECT_EQ(stored["border_bg_color"], (Entry{"int", "-1"})) << "the signed 32-bit pattern";
    // Save cuts the last part off the plug-in path and Load puts it back: /opt/tool/gml.bundle is
    // stored as /opt/tool and is read as /opt/tool/gml.bundle again.
    EXPECT_EQ(stored["gmk_path"], (Entry{"str", "/opt/tool"})) << "the plug-in's folder";
    EXPECT_EQ(stored["mic_volume"], (Entry{"int", "-2"}));
    EXPECT_EQ(stored["movie_qt_settings"], (Entry{"data", "01020300ff"}));

    Settings l;
    ASSERT_TRUE(l.Load());
    EXPECT_EQ(l.image_quality, 55);
    EXPECT_TRUE(l.timed_screenshot);
    EXPECT_EQ(l.timed_screenshot_delay, 1000000);
    EXPECT_EQ(l.movie_format, OSType('MooV'));
    EXPECT_EQ(l.movie_fps, 30);
    EXPECT_EQ(l.movie_qt_settings, (std::vector<UInt8>{1, 2, 3, 0, 255}));
    EXPECT_EQ(l.border_size, 7);
    EXPECT_EQ(l.border_color, 0x123456u);
    EXPECT_EQ(l.border_bg_color, 0xFFFFFFFFu);
    EXPECT_TRUE(l.watermark);
    EXPECT_EQ(l.watermark_path, longPath) << "read whole, beyond 255 characters";
    EXPECT_EQ(l.watermark_width, 10000);
    EXPECT_EQ(l.watermark_height, 1);
    EXPECT_EQ(l.watermark_x, -5);
    EXPECT_EQ(l.watermark_y, 9);
    EXPECT_EQ(l.watermark_transparent_color, 0x80000000u);
    EXPECT_TRUE(l.watermark_use_transparent_color);
    EXPECT_EQ(l.watermark_alpha, 0);
    EXPECT_FALSE(l.watermark_keep_aspect_ratio);
    EXPECT_EQ(l.sound_input.sample_rate, 22050.0);
    EXPECT_EQ(l.sound_input.sample_size, 8);
    EXPECT_EQ(l.sound_input.channels, 2);
    EXPECT_EQ(l.sound_input.compression, OSType('ima4'));
    EXPECT_EQ(l.sound_input.volume, -2);
    EXPECT_TRUE(l.record_mic);
    EXPECT_TRUE(l.thumbnail);
    EXPECT_EQ(l.thumbnail_prefix, L"th_");
    EXPECT_EQ(l.thumbnail_suffix, std::wstring(300, L's') + L"\U0001F600");
    EXPECT_EQ(l.thumbnail_width, 64);
    EXPECT_EQ(l.thumbnail_height, 48);
    EXPECT_FALSE(l.keep_aspect_ratio);
    EXPECT_FALSE(l.match_capture_dimensions);
    EXPECT_FALSE(l.open_after_saving);
    EXPECT_TRUE(l.choose_filename);
    EXPECT_FALSE(l.quit_after_saving);
    EXPECT_FALSE(l.show_caption_options);
    EXPECT_FALSE(l.interface_sounds);
    EXPECT_FALSE(l.dim_selection);
    EXPECT_FALSE(l.show_cursor);
    EXPECT_FALSE(l.show_startup_message);
    EXPECT_EQ(l.hot_key_modifier, 0x1800);
    EXPECT_EQ(l.hot_key, 36);
    EXPECT_EQ(l.base_filename, L"shot");
    EXPECT_EQ(l.output_folder, L"/srv/captures");
    EXPECT_EQ(l.gmk_path, L"/opt/tool/gml.bundle");
    EXPECT_EQ(l.GetDefaultCreator('JPEG'), OSType('8BIM'));
    EXPECT_EQ(l.GetDefaultCreator('MooV'), 0xFFFFFFFEu);
    // This type was given no creator above, so it must still have its default. It shows that
    // setting the codes for JPEG and MooV did not spread to another type.
    EXPECT_EQ(l.GetDefaultCreator('GIFf'), OSType('prvw'));
}

// An accepted text gives its own code, while an ignored one leaves the field as it was before
// Load. So "JPG" gives 2, but "jpeg" is no known text and image_format stays at its default 7, as
// it does for an integer 2.
TEST_F(SettingsPrefs, EnumerationTextsMatchExactlyButImageFormatIgnoresCase) {
    struct Case {
        std::string stored;
        std::function<int(const Settings&)> field;
        // For the ignored texts this is the value before Load: the presets 2, 50 and 3 for
        // camera_mode, thumbnail_scale_type and border, and the defaults 7 and 0 for image_format
        // and swf_loop.
        int expected;
    } cases[] = {
        {"image_format=str:JPG", [](const Settings& s) { return s.image_format; }, 2},
        {"image_format=str:Tiff", [](const Settings& s) { return s.image_format; }, 10},
        {"image_format=str:SWF_Lossless", [](const Settings& s) { return s.image_format; }, 8},
        {"image_format=str:jpeg", [](const Settings& s) { return s.image_format; }, 7},
        {"image_format=int:2", [](const Settings& s) { return s.image_format; }, 7},
        {"camera_mode=str:Fixed", [](const Settings& s) { return s.camera_mode; }, 2},
        {"camera_mode=str:follow_cursor", [](const Settings& s) { return s.camera_mode; }, 1},
        {"thumbnail_scale_type=str:25", [](const Settings& s) { return s.thumbnail_scale_type; },
         25},
        {"thumbnail_scale_type=str:15", [](const Settings& s) { return s.thumbnail_scale_type; },
         50},
        {"border=str:Round_Window", [](const Settings& s) { return s.border; }, 3},
        {"swf_video_codec=str:tarpe_lossless",
         [](const Settings& s) { return s.swf_movie.video_codec; }, 0},
        {"swf_loop=str:Forever", [](const Settings& s) { return s.swf_movie.loop; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::filesystem::remove(File());
        Store({c.stored});
        Settings s;
        // Preset fields, so that an ignored text is seen to leave them.
        s.camera_mode = 2;
        s.thumbnail_scale_type = 50;
        s.border = 3;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(c.field(s), c.expected);
    }
}

// A stored number outside a setting's range is dropped alone: Load still returns true and the
// field keeps its default. Several rows sit right at a limit, such as a delay of 1000001, refused
// here, against 1000000, which the round trip above accepts.
TEST_F(SettingsPrefs, LoadedValuesPassTheSettersChecks) {
    struct Case {
        std::string stored;
        std::function<long(const Settings&)> field;
        // The default where the stored value is refused, otherwise the stored value itself. -1 is
        // a mark for the output folder row, whose text does not fit in a long; a new row must not
        // use it for a number.
        long expected;
    } cases[] = {
        {"image_quality=int:500", [](const Settings& s) { return s.image_quality; }, 80},
        {"image_quality=int:-1", [](const Settings& s) { return s.image_quality; }, 80},
        {"image_quality=int:100", [](const Settings& s) { return s.image_quality; }, 100},
        {"timed_screenshot_delay=int:1000001",
         [](const Settings& s) { return s.timed_screenshot_delay; }, 5000},
        {"timed_screenshot_delay=int:2147483647",
         [](const Settings& s) { return s.timed_screenshot_delay; }, 5000},
        {"timed_screenshot_delay=int:0", [](const Settings& s) { return s.timed_screenshot_delay; },
         0},
        {"hot_key_modifier=int:0", [](const Settings& s) { return s.hot_key_modifier; }, 0x300},
        {"hot_key_modifier=int:65536", [](const Settings& s) { return s.hot_key_modifier; }, 0x300},
        {"hot_key_modifier=int:2048", [](const Settings& s) { return s.hot_key_modifier; }, 0x800},
        {"thumbnail_width=int:0", [](const Settings& s) { return s.thumbnail_width; }, 80},
        {"thumbnail_height=int:10001", [](const Settings& s) { return s.thumbnail_height; }, 80},
        {"watermark_width=int:0", [](const Settings& s) { return s.watermark_width; }, 80},
        {"watermark_height=int:-3", [](const Settings& s) { return s.watermark_height; }, 80},
        {"watermark_alpha=int:256", [](const Settings& s) { return s.watermark_alpha; }, 255},
        {"border_size=int:99999", [](const Settings& s) { return s.border_size; }, 20},
        {"border_size=int:0", [](const Settings& s) { return s.border_size; }, 20},
        {"border_size=int:1000", [](const Settings& s) { return s.border_size; }, 1000},
        {"mic_volume=int:70000", [](const Settings& s) { return s.sound_input.volume; }, 256},
        // A key code that no key of the keyboard has is refused; 0 is the A key.
        {"hot_key=int:65535", [](const Settings& s) { return s.hot_key; }, 23},
        {"hot_key=int:-1", [](const Settings& s) { return s.hot_key; }, 23},
        {"hot_key=int:0", [](const Settings& s) { return s.hot_key; }, 0},
        {"mic_sample_size=int:12", [](const Settings& s) { return s.sound_input.sample_size; }, 16},
        {"mic_sample_size=int:8", [](const Settings& s) { return s.sound_input.sample_size; }, 8},
        {"mic_channels=int:0", [](const Settings& s) { return s.sound_input.channels; }, 1},
        {"mic_channels=int:3", [](const Settings& s) { return s.sound_input.channels; }, 1},
        {"mic_channels=int:2", [](const Settings& s) { return s.sound_input.channels; }, 2},
        {"mic_sample_rate=real:0",
         [](const Settings& s) { return long(s.sound_input.sample_rate); }, 44100},
        {"mic_sample_rate=real:1e9",
         [](const Settings& s) { return long(s.sound_input.sample_rate); }, 44100},
        {"mic_sample_rate=real:22050",
         [](const Settings& s) { return long(s.sound_input.sample_rate); }, 22050},
        {"output_folder=str:relative/folder",
         [](const Settings& s) { return long(s.output_folder.size()); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::filesystem::remove(File());
        Store({c.stored});
        Settings s;
        ASSERT_TRUE(s.Load());
        if (c.expected == -1) {
            // A relative folder is refused, so the result must equal the default of a new
            // Settings. That default is made under the same HOME and is therefore the same Desktop
            // path.
            EXPECT_EQ(s.output_folder, Settings().output_folder);
        } else {
            EXPECT_EQ(c.field(s), c.expected);
        }
    }
    // A base name, a thumbnail prefix or suffix that would lead out of the output folder is
    // refused too.
    std::filesystem::remove(File());
    // Each of the three texts contains a '/', so joined to the output folder and a file name it
    // would name a place in another folder. For instance ../elsewhere/shot leads to a neighbour of
    // the output folder.
    Store({"base_filename=str:../elsewhere/shot", "thumbnail_prefix=str:../../escaped_",
           "thumbnail_suffix=str:/x"});
    Settings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.base_filename, L"screencapture");
    EXPECT_EQ(s.thumbnail_prefix, L"");
    EXPECT_EQ(s.thumbnail_suffix, L"_thumb");
    // An empty prefix with an empty suffix is kept as stored, not exchanged for a default: each
    // capture then says why its thumbnail is not saved, and the thumbnail settings show it.
    std::filesystem::remove(File());
    Store({"thumbnail_prefix=str:", "thumbnail_suffix=str:"});
    Settings both;
    ASSERT_TRUE(both.Load());
    EXPECT_EQ(both.thumbnail_prefix, L"");
    // The telling one of the two: the default prefix is empty anyway, but the default suffix is
    // "_thumb", so an empty suffix here must come from the file.
    EXPECT_EQ(both.thumbnail_suffix, L"");
}

// An output folder stored with a final '/' is used and shown without it; the root stays "/".
TEST_F(SettingsPrefs, AStoredOutputFolderLosesItsFinalSlash) {
    // The second case has two final slashes and loses both. The third must keep its one slash,
    // because without it the text would be empty and would no longer name the root.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"/srv/captures/", L"/srv/captures"}, {"/srv//", L"/srv"}, {"/", L"/"}};
    for (const auto& [stored, loaded] : cases) {
        SCOPED_TRACE(stored);
        std::filesystem::remove(File());
        Store({std::string("output_folder=str:") + stored});
        Settings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.output_folder, WideString(loaded));
    }
}

// A refused value is said, with the key, the value and what was expected.
TEST_F(SettingsPrefs, ARefusedValueIsReportedWithWhatWasWrong) {
    Store({"hot_key=int:65535", "mic_channels=int:9"});
    Settings s;
    // Capturing has to start before Load, which is what writes the messages. GetCapturedStderr
    // ends it and returns the text.
    testing::internal::CaptureStderr();
    // Refusing a value does not make Load fail, so a caller learns of it from the message and not
    // from the result.
    ASSERT_TRUE(s.Load());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("hot_key 65535 is refused (a key of the keyboard expected)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("mic_channels 9 is refused (1 or 2 channels expected)"),
              std::string::npos)
        << report;
}

TEST_F(SettingsPrefs, ValuesOfAnotherKindAreIgnored) {
    // The values are chosen so that a conversion would show: "90" would become 90, true would
    // become key code 1, 1.5 would become colour 1, and 0 would turn show_cursor off. In each case
    // the default has to remain.
    Store({"image_quality=str:90", "hot_key=bool:true", "border_color=real:1.5",
           "show_cursor=int:0", "thumbnail_suffix=int:3", "movie_format=str:MooV",
           "mic_sample_rate=str:fast", "gmk_path=int:1"});
    Settings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.image_quality, 80);
    EXPECT_EQ(s.hot_key, 23);
    EXPECT_EQ(s.border_color, 0xFFFFFFu);
    EXPECT_TRUE(s.show_cursor);
    EXPECT_EQ(s.thumbnail_suffix, L"_thumb");
    EXPECT_EQ(s.movie_format, OSType('SWFL'));
    EXPECT_EQ(s.sound_input.sample_rate, 44100.0);
    EXPECT_TRUE(s.gmk_path.empty());
}

// 102400 bytes, which is 100 * 1024, is the largest size that Load takes. One byte more is
// ignored, and so is a value that is not data.
TEST_F(SettingsPrefs, MovieSettingsDataIsLimitedInSize) {
    struct Case {
        size_t size;
        bool taken;
    } cases[] = {{102400, true}, {102401, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove(File());
        {
            Settings saved;
            saved.movie_qt_settings.assign(c.size, 0x5A);
            ASSERT_TRUE(saved.Save());
        }
        if (c.size == 0) {
            Store({"movie_qt_settings=str:"}); // a stored value of another kind
        }
        Settings loaded;
        // A one-byte preset tells the outcomes apart by size alone: 102400 if the stored data was
        // taken, 1 if the field was left as it was.
        loaded.movie_qt_settings = {9};
        ASSERT_TRUE(loaded.Load());
        EXPECT_EQ(loaded.movie_qt_settings.size(), c.taken ? c.size : 1u);
    }
}

TEST_F(SettingsPrefs, PathsAreStoredAbsoluteAndThePluginAsItsFolder) {
    {
        Settings s;
        // A relative path is completed with the app folder when it is saved. app_path ends in '/',
        // so the expected text below is simply the two joined.
        s.watermark_path = L"marks/logo.png";
        ASSERT_TRUE(s.Save());
    }
    auto stored = Stored();
    std::string app = stored["app_path"].value;
    EXPECT_EQ(stored["watermark_path"], (Entry{"str", app + "marks/logo.png"}));
    EXPECT_EQ(stored["gmk_path"], (Entry{"str", ""}));
    Settings l;
    ASSERT_TRUE(l.Load());
    // An empty folder has to be told apart from the root: adding the plug-in's name to it would
    // give a path the user never chose.
    EXPECT_TRUE(l.gmk_path.empty()) << "an empty stored folder stays empty";

    std::filesystem::remove(File());
    // The root already ends in '/', so the plug-in's name must be joined without a second one,
    // giving /gml.bundle. The empty watermark path is a valid stored value, so it replaces the
    // preset /old.png instead of being ignored.
    Store({"gmk_path=str:/", "watermark_path=str:"});
    Settings top;
    top.watermark_path = L"/old.png";
    ASSERT_TRUE(top.Load());
    EXPECT_EQ(top.gmk_path, L"/gml.bundle");
    EXPECT_TRUE(top.watermark_path.empty());
}

TEST_F(SettingsPrefs, UnusableFolderMakesSaveFailWithoutHarm) {
    // An ordinary file takes the place of the preferences folder, so no file can be opened below
    // it. Load treats that as nothing stored and succeeds, while Save has to report the failure.
    plist_oracle::Spill(config_.Folder(), "a file where the folder should be");
    Settings s;
    EXPECT_TRUE(s.Load()) << "nothing stored: defaults";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Save());
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Not a directory"), std::string::npos) << report;
    // The file in the way belongs to someone else as far as Save can tell, so it must neither be
    // replaced nor changed.
    EXPECT_EQ(plist_oracle::Slurp(config_.Folder()), "a file where the folder should be");
}

TEST_F(SettingsPrefs, CorruptFileIsSetAsideAndTheDefaultsApply) {
    // The text breaks off after a key, with no value and no closing tags, so it cannot be parsed
    // as a property list.
    plist_oracle::Spill(File(), "<?xml version=\"1.0\"?><plist><dict><key>hot_key</key>");
    Settings s;
    s.hot_key = 99;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.Load());
    testing::internal::GetCapturedStderr();
    // With the broken file moved away nothing is stored, and Load leaves fields without a stored
    // value alone. The preset 99 therefore stays and is not reset to the default 23.
    EXPECT_EQ(s.hot_key, 99);
    EXPECT_TRUE(std::filesystem::exists(File() + ".unreadable-1"));
    // Because the broken file now has another name, Save can write a new one in its place without
    // destroying the old content.
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Stored()["hot_key"], (Entry{"int", "99"}));
}

// Differs from the corrupt file above, where Load sets the file aside and succeeds. Here the file
// cannot be read at all, so Load and Save both return false, and neither the fields nor the folder
// at that path may change.
TEST_F(SettingsPrefs, UnreadableDomainLeavesEverythingAlone) {
    std::filesystem::create_directories(File()); // a folder where the file should be
    Settings s;
    s.hot_key = 99;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Load());
    EXPECT_FALSE(s.Save());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.hot_key, 99);
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

// Works in memory without Load or Save, so it does not need the fixture. It covers the nested
// parts, which SetDefaults has to reset along with the fields of Settings itself.
TEST(SettingsMovieParts, DefaultsResetTheMovieAndMicrophoneSettings) {
    Settings s;
    s.swf_movie.width = 1;
    s.swf_movie.audio.bit_rate = 1;
    s.sound_input.sample_rate = 8000.0;
    s.SetDefaults();
    EXPECT_EQ(s.swf_movie.width, 320);
    EXPECT_EQ(s.swf_movie.audio.bit_rate, 64);
    EXPECT_EQ(s.sound_input.sample_rate, 44100.0);
    // The microphone choice is also passed on to the movie's audio settings, in both directions,
    // so the two must not drift apart.
    s.SetRecordMic(true);
    EXPECT_TRUE(s.swf_movie.audio.export_mic);
    s.SetRecordMic(false);
    EXPECT_FALSE(s.swf_movie.audio.export_mic);
}

// Every stored row, given a value other than its default that it accepts, reads back the same
// value from the saved file.
TEST_F(SettingsPrefs, EveryTableRowRoundTripsAValueOtherThanItsDefault) {
    Settings saved;
    for (const settings_table::Row& row : settings_table::Rows()) {
        // A row without a key has no name in the file, so there is nothing to read back. The
        // second loop skips the same rows.
        if (!row.key) {
            continue;
        }
        // row.field holds one of several kinds of accessor, and visiting it builds the lambda once
        // for each kind. That is why the branches are chosen with if constexpr: an assignment
        // meant for a text would not compile for a bool or a number.
        std::visit(
            [&](auto field) {
                // Has to be a reference into saved. A copy would be changed and thrown away, and
                // Save would then write the defaults.
                auto& value = field(saved);
                using Value = std::remove_reference_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, WideString>) {
                    // A row that demands an absolute path gets a text starting with '/', since a
                    // relative one can be refused, as output_folder shows. The other text has no
                    // '/', because names such as base_filename refuse one that leads elsewhere.
                    value = row.text == settings_table::TextRule::kAbsolute ? L"/round/trip"
                                                                            : L"round trip";
                } else if constexpr (std::is_same_v<Value, bool>) {
                    value = !value;
                } else if constexpr (std::is_same_v<Value, double>) {
                    // A half is exact in binary, so 44100.0 becomes 44100.5 and can be compared
                    // for equality after the trip through the file.
                    value = value + 0.5;
                } else if constexpr (std::is_same_v<Value, UInt32>) {
                    // Adds one to each of the three low bytes. White, 0xFFFFFF, becomes 0x1010100,
                    // which is still within 32 bits.
                    value = value + 0x10101;
                } else if (!row.names.empty()) {
                    // The last code with a text that is not the default.
                    for (const auto& name : row.names) {
                        if (name.code != int(value)) {
                            value = static_cast<Value>(name.code);
                        }
                    }
                } else {
                    // The first of these numbers that the row takes and that is not the default:
                    // near the bottom of its range, a sample size, a channel count, a key code,
                    // hot-key modifiers.
                    const SInt64 candidates[] = {row.min + 7, 8, 16, 1, 2, 36, 0x300 | 0x800};
                    for (SInt64 candidate : candidates) {
                        // Accepts applies the row's own rule, so Load will not refuse the number
                        // later. For the channel count, 8 and 16 are refused and 1 is the default,
                        // which leaves 2.
                        if (candidate != SInt64(value) && settings_table::Accepts(row, candidate)) {
                            value = static_cast<Value>(candidate);
                            // The comparison above is with the current value, so without leaving
                            // the loop a later candidate could replace the one just chosen.
                            break;
                        }
                    }
                }
            },
            row.field);
    }
    ASSERT_TRUE(saved.Save());

    // A new object starts from the defaults, so a changed value found in it must have been read
    // from the file.
    Settings loaded;
    ASSERT_TRUE(loaded.Load());
    for (const settings_table::Row& row : settings_table::Rows()) {
        if (!row.key) {
            continue;
        }
        // The key is a wide string and the trace wants a narrow one. Copying it character by
        // character is enough for keys of plain ASCII letters and underscores.
        SCOPED_TRACE(std::string(row.key, row.key + std::wcslen(row.key)));
        std::visit(
            [&](auto field) {
                auto& expected = field(saved);
                auto& got = field(loaded);
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(got)>, WideString>) {
                    // Relative texts are stored made absolute where the row says so.
                    if (!row.storedAbsolute) {
                        EXPECT_EQ(got, expected);
                    } else {
                        // Making a relative text absolute puts a folder in front of it, as with
                        // marks/logo.png above, so the whole texts may differ. The end is
                        // unaffected, so only the last character is compared. back() needs a text
                        // that is not empty, which the first loop provides.
                        EXPECT_EQ(got.back(), expected.back());
                    }
                } else {
                    EXPECT_EQ(got, expected);
                }
            },
            row.field);
    }
}


} // namespace
