// The settings record: defaults, the setters' ranges, the creator table, the aspect coupling,
// the watermark placement and the numbered output names.
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks the Settings record by building one, calling its setters and reading its fields back,
// with no dialog involved. The output folder is worked out while the record is constructed, so
// tests that care about it set HOME and XDG_CONFIG_HOME first and construct afterwards. Range and
// proportion checks run from tables, with a new record for each row so that one row's result
// cannot leak into the next. The naming tests need real files, because the next free number
// depends on what the folder holds; TempFolder supplies a directory that is deleted with its
// contents when the test ends.
class TempFolder {
public:
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal. The result points into that array and is copied into path_
    // before the array goes out of scope.
    TempFolder() {
        char pattern[] = "/tmp/corvanel-settings-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }
    // Widens byte by byte, which is right only because the path is plain ASCII.
    WideString wide() const { return WideString(std::wstring(path_.begin(), path_.end())); }
    // An empty file is enough, since a name counts as taken by existing. The ASSERT leaves only
    // this method, so a calling test carries on after a failure here.
    void Touch(const std::string& name) const {
        int fd = open((path_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }

private:
    std::string path_;
};

TEST(Settings, DefaultsOfANewRecord) {
    TempFolder home;
    // Both variables must be set before the record is constructed; the empty home holds no
    // user-dirs.dirs that could name another desktop.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    Settings s;
    EXPECT_EQ(s.image_format, kImageFormatSwfJpeg);
    EXPECT_EQ(s.image_quality, 80);
    EXPECT_EQ(s.timed_screenshot_delay, 5000);
    // A four-character constant has type int; the cast gives both sides the same unsigned type.
    EXPECT_EQ(s.movie_format, OSType('SWFL'));
    EXPECT_EQ(s.movie_fps, 12);
    EXPECT_EQ(s.border_size, 20);
    EXPECT_EQ(s.border_color, 0xFFFFFFu);
    // The rectangle is 400 - 80 = 320 wide and 320 - 80 = 240 high, the same as the default output
    // size below.
    EXPECT_EQ(s.capture_rect.top, 80);
    EXPECT_EQ(s.capture_rect.left, 80);
    EXPECT_EQ(s.capture_rect.bottom, 320);
    EXPECT_EQ(s.capture_rect.right, 400);
    EXPECT_EQ(s.output_width, 320);
    EXPECT_EQ(s.output_height, 240);
    EXPECT_EQ(s.watermark_alpha, 255);
    EXPECT_TRUE(s.watermark_aligned);
    EXPECT_EQ(s.thumbnail_suffix, L"_thumb");
    EXPECT_EQ(s.thumbnail_prefix, L"");
    EXPECT_TRUE(s.open_after_saving);
    EXPECT_TRUE(s.quit_after_saving);
    EXPECT_TRUE(s.interface_sounds);
    EXPECT_TRUE(s.show_startup_message);
    EXPECT_FALSE(s.timed_screenshot);
    EXPECT_FALSE(s.choose_filename);
    EXPECT_EQ(s.hot_key, 23);
    EXPECT_EQ(s.hot_key_modifier, 0x300);
    EXPECT_EQ(s.base_filename, L"screencapture");
    // The test never creates this Desktop folder, so the path is given whether or not it exists.
    EXPECT_EQ(s.output_folder, home.wide() + L"/Desktop");
    // ASSERT rather than EXPECT, because the next lines index into the vector.
    ASSERT_EQ(s.extra_records.size(), 2u);
    EXPECT_EQ(s.extra_records[1].index, 1);
    EXPECT_EQ(s.extra_records[0].numbers[2], 2000);
}

// A desktop whose path cannot be turned into text gives the home folder; a home that cannot
// either gives no output folder, never a name relative to the program's own folder.
TEST(Settings, TheOutputFolderFallsBackWhenTheDesktopPathIsNotText) {
    TempFolder root;
    // A lone 0xFC byte is not valid UTF-8. The hex escape ends at the r, which is no hex digit.
    const std::string latin1 = root.path() + "/B\xFCro";                     // "Büro" in Latin-1
    const std::string longPath = root.path() + "/" + std::string(5000, 'd'); // beyond PATH_MAX
    struct Case {
        std::string home;
        std::string desktop; // XDG_DESKTOP_DIR
        // True when the home folder is expected as the output folder, false when the folder must
        // be empty and no path may be produced.
        bool homeIsOutput;
    } cases[] = {
        {root.path() + "/home", latin1, true},
        {root.path() + "/home", longPath, true},
        {latin1, latin1 + "/Desktop", false},
    };
    fs::create_directories(root.path() + "/home");
    // The Latin-1 desktop really exists, so the fallback is caused by its name and not by a
    // missing folder.
    fs::create_directories(latin1 + "/Desktop");
    for (const Case& c : cases) {
        // Cut to 80 characters so that the 5000-character path does not flood a failure message.
        SCOPED_TRACE(c.desktop.substr(0, 80));
        setenv("HOME", c.home.c_str(), 1);
        // The configuration folder lies outside the home, so its path stays plain ASCII even in
        // the row whose home is Latin-1.
        const std::string config = root.path() + "/config";
        fs::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Mode "w" empties the file, so each row leaves exactly one desktop entry.
        FILE* dirs = std::fopen((config + "/user-dirs.dirs").c_str(), "w");
        ASSERT_NE(dirs, nullptr);
        std::fprintf(dirs, "XDG_DESKTOP_DIR=\"%s\"\n", c.desktop.c_str());
        // Closing flushes the entry to disk; it has to happen before the record below is
        // constructed and reads the file.
        std::fclose(dirs);
        Settings s;
        if (c.homeIsOutput) {
            EXPECT_EQ(s.output_folder, WideString(std::wstring(c.home.begin(), c.home.end())));
        } else {
            EXPECT_TRUE(s.output_folder.empty())
                << std::string(s.output_folder.begin(), s.output_folder.end());
        }
        WideString path;
        // With no output folder the call must fail instead of returning a bare file name.
        EXPECT_EQ(s.NextOutputPath(path), c.homeIsOutput);
        if (c.homeIsOutput) {
            // rfind with start position 0 can match only at the beginning, so this is a "starts
            // with" test. The added slash keeps a sibling such as "/home2" from matching.
            EXPECT_EQ(path.rfind(std::wstring(c.home.begin(), c.home.end()) + L"/", 0), 0u);
        }
    }
}

TEST(Settings, CreatorTable) {
    Settings s;
    // Guards the direct index 10 further down.
    ASSERT_EQ(s.creator_table.size(), 17u);
    EXPECT_EQ(s.GetDefaultCreator('SWFL'), OSType('SWF2'));
    EXPECT_EQ(s.GetDefaultCreator('JPEG'), OSType('prvw'));
    EXPECT_EQ(s.GetDefaultCreator('MooV'), OSType('TVOD'));
    // A type without a row still gets a creator, here the general fallback.
    EXPECT_EQ(s.GetDefaultCreator('zzzz'), OSType('TVOD'));
    EXPECT_EQ(s.creator_table[10]->file_type, 0u) << "the separator row";
    // The comparison covers the order of the candidates as well as their values.
    EXPECT_EQ(s.FindCreatorEntry('SWFL')->candidates, (std::vector<OSType>{'SWF2', 'TVOD'}));
    EXPECT_EQ(s.FindCreatorEntry('TIFF')->candidates,
              (std::vector<OSType>{'8BIM', 'prvw', 'TVOD'}));
    s.SetCreator('JPEG', '8BIM');
    EXPECT_EQ(s.GetDefaultCreator('JPEG'), OSType('8BIM'));
    // Setting a creator for an unknown type is ignored: no row is added, so the lookup below still
    // gives null.
    s.SetCreator('zzzz', '8BIM');
    EXPECT_EQ(s.FindCreatorEntry('zzzz'), nullptr);
    // Defaults do not reset the creators the user chose.
    s.SetDefaults();
    EXPECT_EQ(s.GetDefaultCreator('JPEG'), OSType('8BIM'));
}

// Each row pairs a setter with the field it writes through member pointers, so one loop covers
// them all. The rows sit on both sides of the limits: quality 0 to 100, delay 0 to 1000000, alpha
// 0 to 255, watermark and thumbnail sizes 1 to 10000. The frame rate has no lower limit at zero:
// -5 is accepted.
TEST(Settings, RangedSettersRefuseAndKeepTheOldValue) {
    struct Case {
        const char* what;
        bool (Settings::*set)(int);
        int Settings::*field;
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {"quality 101", &Settings::SetImageQuality, &Settings::image_quality, 101, false},
        {"quality -1", &Settings::SetImageQuality, &Settings::image_quality, -1, false},
        {"quality 100", &Settings::SetImageQuality, &Settings::image_quality, 100, true},
        {"quality 0", &Settings::SetImageQuality, &Settings::image_quality, 0, true},
        {"delay 1000000", &Settings::SetTimedScreenshotDelay, &Settings::timed_screenshot_delay,
         1000000, true},
        {"delay 1000001", &Settings::SetTimedScreenshotDelay, &Settings::timed_screenshot_delay,
         1000001, false},
        {"delay -1", &Settings::SetTimedScreenshotDelay, &Settings::timed_screenshot_delay, -1,
         false},
        {"watermark width 0", &Settings::SetWatermarkWidth, &Settings::watermark_width, 0, false},
        {"watermark width 10001", &Settings::SetWatermarkWidth, &Settings::watermark_width, 10001,
         false},
        {"watermark width 1", &Settings::SetWatermarkWidth, &Settings::watermark_width, 1, true},
        {"watermark height 10000", &Settings::SetWatermarkHeight, &Settings::watermark_height,
         10000, true},
        {"alpha 256", &Settings::SetWatermarkAlpha, &Settings::watermark_alpha, 256, false},
        {"alpha -1", &Settings::SetWatermarkAlpha, &Settings::watermark_alpha, -1, false},
        {"alpha 0", &Settings::SetWatermarkAlpha, &Settings::watermark_alpha, 0, true},
        {"thumbnail width 0", &Settings::SetThumbnailWidth, &Settings::thumbnail_width, 0, false},
        {"thumbnail height 10001", &Settings::SetThumbnailHeight, &Settings::thumbnail_height,
         10001, false},
        {"thumbnail height 10000", &Settings::SetThumbnailHeight, &Settings::thumbnail_height,
         10000, true},
        {"movie fps any", &Settings::SetMovieFps, &Settings::movie_fps, -5, true},
        {"border size 1", &Settings::SetBorderSize, &Settings::border_size, 1, true},
        {"border size 1000", &Settings::SetBorderSize, &Settings::border_size, 1000, true},
        {"border size 0", &Settings::SetBorderSize, &Settings::border_size, 0, false},
        {"border size 123456", &Settings::SetBorderSize, &Settings::border_size, 123456, false},
    };
    for (const Case& c : cases) {
        Settings s;
        // Read from the new record, so a refused value must leave the default: quality 101 returns
        // false and the field stays 80.
        int before = s.*c.field;
        EXPECT_EQ((s.*c.set)(c.value), c.accepted) << c.what;
        EXPECT_EQ(s.*c.field, c.accepted ? c.value : before) << c.what;
    }
}

// With the aspect ratio kept and adjust set, changing one side derives the other from the capture
// rectangle; otherwise the other side is left alone.
TEST(Settings, OutputSizeFollowsTheCaptureProportions) {
    struct Case {
        const char* what;
        // The order is top, left, bottom, right: {80, 80, 320, 400} is 320 wide and 240 high.
        Rect capture;
        bool keep;
        bool adjust;
        int width;
        int expectWidth, expectHeight;
    };
    // Derived height is width x capture height / capture width, rounded and then clamped to
    // 1..10000. 640 x 240 / 320 = 480; 2 x 1 / 3 = 0.67 gives 1 where truncation would give 0;
    // 5000 x 1000 / 1 is cut to 10000; 100 x 1 / 1000 = 0.1 is raised to 1. A capture of zero
    // width has no ratio to divide by, so the height keeps its default 240.
    const Case cases[] = {
        {"4:3 with adjust", {80, 80, 320, 400}, true, true, 640, 640, 480},
        {"without adjust the height stays", {80, 80, 320, 400}, true, false, 640, 640, 240},
        {"aspect ratio off", {80, 80, 320, 400}, false, true, 640, 640, 240},
        {"rounds half up", {0, 0, 1, 3}, true, true, 2, 2, 1},
        {"zero-width capture leaves the height", {0, 50, 100, 50}, true, true, 500, 500, 240},
        {"derived height clamped to the maximum", {0, 0, 1000, 1}, true, true, 5000, 5000, 10000},
        {"derived height clamped to the minimum", {0, 0, 1, 1000}, true, true, 100, 100, 1},
    };
    for (const Case& c : cases) {
        Settings s;
        s.SetCaptureRect(c.capture);
        s.SetKeepAspectRatio(c.keep);
        EXPECT_TRUE(s.SetOutputWidth(c.width, c.adjust)) << c.what;
        EXPECT_EQ(s.output_width, c.expectWidth) << c.what;
        EXPECT_EQ(s.output_height, c.expectHeight) << c.what;
    }
    // From here on one record is reused, and each check builds on the sizes left by the one
    // before.
    Settings s;
    // The opposite direction: 480 x 320 / 240 = 640.
    EXPECT_TRUE(s.SetOutputHeight(480, true));
    EXPECT_EQ(s.output_width, 640);
    EXPECT_FALSE(s.SetOutputWidth(0, true));
    // One side out of range refuses the pair; the valid width 10 is not stored either.
    EXPECT_FALSE(s.SetOutputSize(10, 10001, true));
    EXPECT_EQ(s.output_width, 640);
    EXPECT_EQ(s.output_height, 480);
    // 100 x 240 / 320 = 75, so the 999 passed in is dropped.
    EXPECT_TRUE(s.SetOutputSize(100, 999, true));
    EXPECT_EQ(s.output_height, 75) << "the height is derived from the width";
    // The object output size is a separate pair of fields that follows the same capture
    // proportions: 800 x 3 / 4 = 600.
    EXPECT_TRUE(s.SetObjectOutputWidth(800, true));
    EXPECT_EQ(s.object_output_height, 600);
    // Top equals bottom, so the height is 0 and no width can be derived; the setter still succeeds
    // and the object width stays 800.
    s.SetCaptureRect(Rect{10, 10, 10, 20});
    EXPECT_TRUE(s.SetObjectOutputHeight(50, true)) << "zero-height capture";
    EXPECT_EQ(s.object_output_width, 800);
}

TEST(Settings, WatermarkPlacement) {
    struct Case {
        int halign, valign;
        int expectX, expectY;
    };
    // Output 321 x 241, watermark 81 x 41: each operand is halved on its own.
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 1, 120, 100},
        {2, 2, 240, 200},
        {7, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Settings s;
        // The fields are written directly, so the position is recomputed by the explicit
        // UpdateWatermarkPosition call below, which must come after them.
        s.output_width = 321;
        s.output_height = 241;
        s.watermark_width = 81;
        s.watermark_height = 41;
        s.SetWatermarkHAlign(c.halign);
        s.SetWatermarkVAlign(c.valign);
        s.UpdateWatermarkPosition();
        EXPECT_EQ(s.watermark_x, c.expectX) << c.halign;
        EXPECT_EQ(s.watermark_y, c.expectY) << c.valign;
    }
    Settings s;
    // With alignment off, the chosen x survives the update although right alignment is selected.
    s.SetWatermarkAligned(false);
    s.SetWatermarkX(7);
    s.SetWatermarkHAlign(2);
    s.UpdateWatermarkPosition();
    EXPECT_EQ(s.watermark_x, 7);
}

TEST(Settings, NumberedOutputNames) {
    TempFolder folder;
    Settings s;
    s.SetOutputFolder(folder.wide());
    s.SetImageFormat(kImageFormatJpeg);
    // Numbers 1 and 2 are occupied, so the next name must use 003.
    folder.Touch("screencapture001.jpg");
    folder.Touch("screencapture002.jpg");
    WideString path;
    ASSERT_TRUE(s.NextOutputPath(path));
    EXPECT_EQ(path, folder.wide() + L"/screencapture003.jpg");
    EXPECT_EQ(s.NextOutputFileName(), L"screencapture003.jpg");

    struct Case {
        int format;
        const wchar_t* name;
    };
    // Only .jpg files exist, so these formats all start at 001: a number is taken per full name,
    // extension included. Format 11 gives a name with no extension.
    const Case cases[] = {{0, L"screencapture001.bmp"},   {4, L"screencapture001.pict"},
                          {6, L"screencapture001.psd"},   {8, L"screencapture001.swf"},
                          {10, L"screencapture001.tiff"}, {11, L"screencapture001"}};
    for (const Case& c : cases) {
        s.SetImageFormat(c.format);
        EXPECT_EQ(s.NextOutputFileName(), c.name) << c.format;
    }
    // A trailing slash on the folder does not double.
    s.SetOutputFolder(folder.wide() + L"/");
    s.SetImageFormat(kImageFormatJpeg);
    ASSERT_TRUE(s.NextOutputPath(path));
    EXPECT_EQ(path, folder.wide() + L"/screencapture003.jpg");
}

TEST(Settings, AllNumbersTaken) {
    TempFolder folder;
    Settings s;
    s.SetOutputFolder(folder.wide());
    s.SetImageFormat(kImageFormatPng);
    s.SetBaseFilename(L"x");
    for (int n = 1; n <= Settings::kMaxOutputNumber; ++n) {
        char name[32];
        // %03d pads to three digits but does not cut longer numbers: x001, x999, x1000.
        snprintf(name, sizeof name, "x%03d.png", n);
        folder.Touch(name);
    }
    // A marker value that shows a failed call leaves its output argument untouched.
    WideString path = L"unchanged";
    EXPECT_FALSE(s.NextOutputPath(path));
    EXPECT_EQ(path, L"unchanged");
    // The name-only call still answers when the folder is full, so only the result of
    // NextOutputPath tells a caller that no number is free.
    EXPECT_EQ(s.NextOutputFileName(), L"x4999.png");
}

TEST(Settings, BaseFilenameCannotLeaveTheFolder) {
    Settings s;
    // The base name is joined to the output folder, so a name containing a path is refused and the
    // previous one stays.
    EXPECT_FALSE(s.SetBaseFilename(L"../escape"));
    EXPECT_FALSE(s.SetBaseFilename(L"/etc/passwd"));
    EXPECT_EQ(s.base_filename, L"screencapture");
    EXPECT_TRUE(s.SetBaseFilename(L"shot-"));
    EXPECT_EQ(s.base_filename, L"shot-");
}

} // namespace
