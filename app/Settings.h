// Every capture and output option of the program, with its default. Exactly one instance lives
// in CaptureApp; the windows change it through setters that refuse out-of-range values, and
// everything else reads the fields directly.
#pragma once

#include "app/ImageFormatCode.h"
#include "app/SwfMovieSettings.h"
#include "foundation/WideString.h"
#include "media/SoundInputSettings.h"
#include "platform/base/MacTypes.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// One row of the creator table: the creator given to saved files of a file type, and the
// applications offered for it in the Preferences dialog.
struct CreatorTypeEntry {
    OSType file_type = 0;
    OSType creator = 0;
    std::vector<OSType> candidates;
};

// Kept beside the settings for a movie path nothing starts; nobody reads or stores it, so what
// its values mean is not known here: it holds four flags, three numbers, a text and its own
// index among the records.
struct SettingsExtraRecord {
    std::array<bool, 4> flags = {false, true, true, false};
    std::array<int, 3> numbers = {1, 1, 2000};
    WideString text;
    int index = 0;
};

// The automatic name of output number `number`: base + the number in three digits or more +
// extension ("screencapture001.png").
WideString NumberedName(const WideString& base, int number, const wchar_t* extension);

// The most bytes one file name can hold (NAME_MAX of the usual Linux file systems).
constexpr std::size_t kMaxFileNameBytes = 255;
// The bytes (UTF-8) left over in the longest file name the program makes from a base name and
// the thumbnail's prefix and suffix: the thumbnail of the last number with the longest
// extension. The prefix and suffix count also while thumbnails are off, as they can be switched
// on in a pane at any time. Negative by the bytes that name would be too long.
long FileNameRoom(const WideString& base, const WideString& prefix, const WideString& suffix);

// Why a name typed for a capture saved in `format` is refused: it ends in the extension of another
// output format (in any letter case), so the file's name would lie about its content. The text
// names both formats; empty when the name has no extension, one of the format's own (".jpg" or
// ".jpeg" for JPEG), or one that no output format uses.
WideString ChosenNameMismatch(const WideString& name, SInt32 format);

// An output format's name as the format pop-ups show it ("" for a code no format has).
const wchar_t* OutputFormatName(SInt32 format);
// The file type a still of the format is given ('PICT' for a code no format has).
OSType OutputFileType(SInt32 format);

class Settings {
public:
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 10000;
    static constexpr int kMaxBorderSize = 1000;
    static constexpr int kMaxTimedScreenshotDelay = 1000000;
    // Numbered names run from 1 to this.
    static constexpr int kMaxOutputNumber = 4999;

    Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Every field its default from the settings table.
    void SetDefaults();

    // Loaded from and saved to the preferences domain at start-up and exit
    // (app/SettingsPreferences.cpp), each table row under its key. Load: false when the domain
    // cannot be read; loaded values pass the setters' checks, a refused one keeps its field. Save:
    // false when the domain cannot be read or the values could not be written.
    bool Load();
    bool Save();

    // Any value, a known format or not.
    void SetImageFormat(int value) { image_format = static_cast<ImageFormatCode>(value); }
    bool SetImageQuality(int value);
    bool SetTimedScreenshotDelay(int value);
    bool SetMovieFps(int value) {
        movie_fps = value;
        return true;
    }
    void SetCameraMode(int value) { camera_mode = value; }
    void SetColorChange(int value) { color_change = value; }
    void SetBorder(int value) { border = value; }
    // The width of an edge fade's band, 1..kMaxBorderSize pixels (a wider band would leave
    // nothing of any capture but the fade's colour); false, storing nothing, outside that.
    bool SetBorderSize(int value) {
        if (value < 1 || value > kMaxBorderSize)
            return false;
        border_size = value;
        return true;
    }
    void SetBorderColor(UInt32 value) { border_color = value; }
    void SetBorderBgColor(UInt32 value) { border_bg_color = value; }
    void SetCaptureRect(const Rect& rect) { capture_rect = rect; }

    // Output sizes: 1..10000. With keep_aspect_ratio and adjust, the other side follows the
    // proportions of capture_rect (skipped when that side of the rectangle is 0; the derived
    // side is kept within 1..10000).
    bool SetOutputWidth(int width, bool adjust);
    bool SetOutputHeight(int height, bool adjust);
    bool SetOutputSize(int width, int height, bool adjust);
    bool SetObjectOutputWidth(int width, bool adjust);
    bool SetObjectOutputHeight(int height, bool adjust);

    bool SetWatermarkWidth(int value);
    bool SetWatermarkHeight(int value);
    void SetWatermarkX(int value) { watermark_x = value; }
    void SetWatermarkY(int value) { watermark_y = value; }
    bool SetWatermarkAlpha(int value);
    void SetWatermarkTransparentColor(UInt32 value) { watermark_transparent_color = value; }
    void SetWatermark(bool value) { watermark = value; }
    void SetWatermarkUseTransparentColor(bool value) { watermark_use_transparent_color = value; }
    void SetWatermarkAligned(bool value) { watermark_aligned = value; }
    void SetWatermarkKeepAspectRatio(bool value) { watermark_keep_aspect_ratio = value; }
    void SetWatermarkHAlign(int value) { watermark_halign = value; }
    void SetWatermarkVAlign(int value) { watermark_valign = value; }
    void SetWatermarkPath(const WideString& path) { watermark_path = path; }
    void UpdateWatermarkPosition();

    // The thumbnail's prefix and suffix may not lead out of the output folder either: a text
    // holding '/' is refused and the old one kept.
    bool SetThumbnailPrefix(const wchar_t* text);
    bool SetThumbnailSuffix(const wchar_t* text);
    void SetThumbnailScaleType(int value) { thumbnail_scale_type = value; }
    bool SetThumbnailWidth(int value);
    bool SetThumbnailHeight(int value);
    void SetThumbnail(bool value) { thumbnail = value; }

    void SetRecordMic(bool value);
    void SetTimedScreenshot(bool value) { timed_screenshot = value; }
    void SetOpenAfterSaving(bool value) { open_after_saving = value; }
    void SetChooseFilename(bool value) { choose_filename = value; }
    void SetQuitAfterSaving(bool value) { quit_after_saving = value; }
    void SetShowCaptionOptions(bool value) { show_caption_options = value; }
    void SetInterfaceSounds(bool value) { interface_sounds = value; }
    void SetDimSelection(bool value) { dim_selection = value; }
    void SetShowCursor(bool value) { show_cursor = value; }
    void SetKeepAspectRatio(bool value) { keep_aspect_ratio = value; }
    void SetMatchCaptureDimensions(bool value) { match_capture_dimensions = value; }
    void SetShowStartupMessage(bool value) { show_startup_message = value; }
    void SetHotKey(int value) { hot_key = value; }
    // The capture hot key of fresh settings: Command (Super) + Shift + 5.
    static constexpr int kDefaultHotKey = 23;
    static constexpr int kDefaultHotKeyModifier = 0x300;
    // The base name may not lead out of the output folder: a text holding '/' is refused.
    bool SetBaseFilename(const wchar_t* text);
    // Stored without a final '/' ("/" itself stays), as the folder is shown and joined.
    void SetOutputFolder(const WideString& path);

    int GetCaptureWidth() const { return capture_rect.right - capture_rect.left; }
    int GetCaptureHeight() const { return capture_rect.bottom - capture_rect.top; }
    static int GetMinOutputWidth() { return kMinSize; }
    static int GetMaxOutputWidth() { return kMaxSize; }
    static int GetMinOutputHeight() { return kMinSize; }
    static int GetMaxOutputHeight() { return kMaxSize; }

    // The first row with the file type, or null.
    CreatorTypeEntry* FindCreatorEntry(OSType fileType) const;
    // Sets the creator of the file type's row; unknown types are ignored.
    void SetCreator(OSType fileType, OSType creator);
    // The creator of the file type's row, "TVOD" when no row has the type.
    OSType GetDefaultCreator(OSType fileType) const;

    // The extension of image_format (".jpg"), empty for an unknown format.
    const wchar_t* OutputExtension() const;
    // The first free numbered path in the output folder (base name, "%03d", extension); false,
    // leaving `path` alone, when every number up to 4999 is taken.
    bool NextOutputPath(WideString& path) const;
    // The file name of that path; the name for 4999 when every number is taken.
    WideString NextOutputFileName() const;

    // Fields, named by their preference keys. Their keys, defaults and checks are declared once,
    // in the settings table (app/SettingsTable.cpp).
    WideString gmk_path;
    SwfMovieSettings swf_movie;
    std::vector<SettingsExtraRecord> extra_records;
    ImageFormatCode image_format = kImageFormatBmp;
    std::vector<std::unique_ptr<CreatorTypeEntry>> creator_table;
    int image_quality = 0;
    int timed_screenshot_delay = 0;
    OSType movie_format = 0;
    // Opaque movie-export settings bytes.
    std::vector<UInt8> movie_qt_settings;
    int movie_fps = 0;
    int camera_mode = 0;
    int color_change = 0;
    int border = 0;
    int border_size = 0;
    UInt32 border_color = 0;
    UInt32 border_bg_color = 0;
    Rect capture_rect{};
    int output_width = 0;
    int output_height = 0;
    int object_output_width = 0;
    int object_output_height = 0;
    int watermark_width = 0;
    int watermark_height = 0;
    int watermark_x = 0;
    int watermark_y = 0;
    int watermark_alpha = 0;
    UInt32 watermark_transparent_color = 0;
    bool watermark = false;
    bool watermark_use_transparent_color = false;
    bool watermark_aligned = false;
    bool watermark_keep_aspect_ratio = false;
    int watermark_halign = 0;
    int watermark_valign = 0;
    WideString watermark_path;
    WideString thumbnail_prefix;
    WideString thumbnail_suffix;
    int thumbnail_scale_type = 0;
    int thumbnail_width = 0;
    int thumbnail_height = 0;
    bool thumbnail = false;
    SoundInputSettings sound_input;
    bool record_mic = false;
    bool timed_screenshot = false;
    bool open_after_saving = false;
    bool choose_filename = false;
    bool quit_after_saving = false;
    bool show_caption_options = false;
    bool interface_sounds = false;
    bool dim_selection = false;
    bool show_cursor = false;
    bool keep_aspect_ratio = false;
    bool match_capture_dimensions = false;
    bool show_startup_message = false;
    int hot_key_modifier = 0;
    int hot_key = 0;
    WideString base_filename;
    WideString output_folder;

private:
    void BuildCreatorTable();
    // The size derived from the other side through the capture rectangle's proportions.
    static bool Derive(int given, int from, int to, int* derived);
    bool CoupleSize(int* width, int* height, bool fromWidth, bool adjust);
};
