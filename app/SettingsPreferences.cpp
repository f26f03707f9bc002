// Settings::Load and Settings::Save: the whole settings record against the program's
// preferences domain. The key names, kinds and enumeration texts are the program's external
// configuration interface.
#include "app/Settings.h"
#include "app/SettingsPreferencesKeys.h"
#include "foundation/Paths.h"
#include "foundation/PreferencesStore.h"
#include "platform/events/KeyCodes.h"

#include <cmath>
#include <cstdio>

namespace {

using prefs_keys::EnumText;
using prefs_keys::ReadEnum;
using prefs_keys::ReadText;
using prefs_keys::WriteEnum;

const wchar_t* const kDomain = L"com.brannock.corvanelLite";
const wchar_t* const kPluginName = L"gml.bundle";
constexpr size_t kMaxMovieSettingsBytes = 102400;
// The modifier bits the capture hot key may use: Command, Shift, Option, Control.
constexpr SInt32 kHotKeyModifierBits = 0x100 | 0x200 | 0x800 | 0x1000;

const EnumText kImageFormats[] = {
    {L"bmp", kImageFormatBmp},
    {L"gif", kImageFormatGif},
    {L"jpg", kImageFormatJpeg},
    {L"pdf", kImageFormatPdf},
    {L"pict", kImageFormatPict},
    {L"png", kImageFormatPng},
    {L"psd", kImageFormatPhotoshop},
    {L"swf", kImageFormatSwfJpeg},
    {L"swf_lossless", kImageFormatSwfLossless},
    {L"tga", kImageFormatTarga},
    {L"tiff", kImageFormatTiff},
};
const EnumText kCameraModes[] = {{L"fixed", 0}, {L"follow_cursor", 1}, {L"pan", 2}};
const EnumText kColorChanges[] = {{L"none", 0}, {L"bw", 2},        {L"gray", 3},
                                  {L"256", 4},  {L"thousands", 5}, {L"millions", 6}};
const EnumText kBorders[] = {{L"none", 0},          {L"drop_shadow", 2},   {L"fade_to_white", 3},
                             {L"fade_to_black", 4}, {L"fade_to_color", 5}, {L"normal_window", 7},
                             {L"square_window", 8}, {L"round_window", 9}};
const EnumText kHAligns[] = {{L"left", 0}, {L"center", 1}, {L"right", 2}};
const EnumText kVAligns[] = {{L"top", 0}, {L"center", 1}, {L"bottom", 2}};
const EnumText kThumbnailScales[] = {
    {L"custom", 0}, {L"10", 10}, {L"20", 20}, {L"25", 25}, {L"30", 30}, {L"40", 40},  {L"50", 50},
    {L"60", 60},    {L"70", 70}, {L"75", 75}, {L"80", 80}, {L"90", 90}, {L"100", 100}};

struct CreatorKey {
    OSType fileType;
    const wchar_t* key;
};
const CreatorKey kCreatorKeys[] = {
    {'BMPf', L"default_bmp_creator_type"},  {'GIFf', L"default_gif_creator_type"},
    {'JPEG', L"default_jpeg_creator_type"}, {'PDF ', L"default_pdf_creator_type"},
    {'PICT', L"default_pict_creator_type"}, {'PNGf', L"default_png_creator_type"},
    {'8BPS', L"default_psd_creator_type"},  {'SWFL', L"default_swf_creator_type"},
    {'TPIC', L"default_tga_creator_type"},  {'TIFF', L"default_tiff_creator_type"},
    {'VfW ', L"default_avi_creator_type"},  {'dvc!', L"default_dvc_creator_type"},
    {'FLC ', L"default_flc_creator_type"},  {'grex', L"default_image_sequence_creator_type"},
    {'mpg4', L"default_mp4_creator_type"},  {'MooV', L"default_mov_creator_type"},
};

const wchar_t* CreatorKeyFor(OSType fileType) {
    for (const auto& entry : kCreatorKeys) {
        if (entry.fileType == fileType) {
            return entry.key;
        }
    }
    return nullptr;
}

// Reads an integer and hands it to a checking setter; a refused value keeps the field.
template <typename Setter>
void ReadChecked(const PreferencesStore& store, const wchar_t* key, Setter set) {
    SInt32 value = 0;
    if (store.ReadInt(key, &value)) {
        set(value);
    }
}

// A stored value that is refused keeps the field, and the refusal is said with its reason.
void ReportRefused(const wchar_t* key, double value, const char* why) {
    std::fprintf(stderr, "settings: the stored %ls %g is refused (%s expected); %s\n", key, value,
                 why, "the value in use is kept");
    std::fflush(stderr);
}

// Reads an integer and keeps it only when `valid` accepts it; otherwise says why not.
template <typename Valid, typename Setter>
void ReadInRange(const PreferencesStore& store, const wchar_t* key, const char* expected,
                 Valid valid, Setter set) {
    SInt32 value = 0;
    if (store.ReadInt(key, &value)) {
        if (valid(value)) {
            set(value);
        } else {
            ReportRefused(key, value, expected);
        }
    }
}

template <typename Setter>
void ReadFlag(const PreferencesStore& store, const wchar_t* key, Setter set) {
    bool value = false;
    if (store.ReadBool(key, &value)) {
        set(value);
    }
}

} // namespace

bool Settings::Load() {
    PreferencesStore store;
    if (!store.Open(kDomain, PreferencesStore::kScopeCurrentUserAnyHost)) {
        return false;
    }
    int code = 0;
    if (ReadEnum(store, L"image_format", kImageFormats, &code, true)) {
        SetImageFormat(code);
    }
    ReadChecked(store, L"image_quality", [this](SInt32 v) { SetImageQuality(v); });
    ReadFlag(store, L"timed_screenshot", [this](bool v) { SetTimedScreenshot(v); });
    ReadChecked(store, L"timed_screenshot_delay", [this](SInt32 v) { SetTimedScreenshotDelay(v); });
    store.ReadUInt(L"movie_format", &movie_format);
    ReadChecked(store, L"movie_fps", [this](SInt32 v) { SetMovieFps(v); });
    if (ReadEnum(store, L"camera_mode", kCameraModes, &code)) {
        SetCameraMode(code);
    }
    std::vector<UInt8> bytes(kMaxMovieSettingsBytes);
    if (size_t length = store.ReadData(L"movie_qt_settings", bytes.data(), bytes.size())) {
        movie_qt_settings.assign(bytes.begin(), bytes.begin() + static_cast<long>(length));
    }
    if (ReadEnum(store, L"color_change", kColorChanges, &code)) {
        SetColorChange(code);
    }
    if (ReadEnum(store, L"border", kBorders, &code)) {
        SetBorder(code);
    }
    ReadChecked(store, L"border_size", [this](SInt32 v) { SetBorderSize(v); });
    UInt32 color = 0;
    if (store.ReadUInt(L"border_color", &color)) {
        SetBorderColor(color);
    }
    if (store.ReadUInt(L"border_bg_color", &color)) {
        SetBorderBgColor(color);
    }
    ReadFlag(store, L"watermark", [this](bool v) { SetWatermark(v); });
    WideString text;
    if (ReadText(store, L"watermark_path", &text)) {
        SetWatermarkPath(text);
    }
    ReadChecked(store, L"watermark_width", [this](SInt32 v) { SetWatermarkWidth(v); });
    ReadChecked(store, L"watermark_height", [this](SInt32 v) { SetWatermarkHeight(v); });
    ReadChecked(store, L"watermark_x", [this](SInt32 v) { SetWatermarkX(v); });
    ReadChecked(store, L"watermark_y", [this](SInt32 v) { SetWatermarkY(v); });
    if (store.ReadUInt(L"watermark_transparent_color", &color)) {
        SetWatermarkTransparentColor(color);
    }
    ReadFlag(store, L"watermark_use_transparent_color",
             [this](bool v) { SetWatermarkUseTransparentColor(v); });
    ReadChecked(store, L"watermark_alpha", [this](SInt32 v) { SetWatermarkAlpha(v); });
    ReadFlag(store, L"watermark_keep_aspect_ratio",
             [this](bool v) { SetWatermarkKeepAspectRatio(v); });
    if (ReadEnum(store, L"watermark_halign", kHAligns, &code)) {
        SetWatermarkHAlign(code);
    }
    if (ReadEnum(store, L"watermark_valign", kVAligns, &code)) {
        SetWatermarkVAlign(code);
    }
    float rate = 0;
    if (store.ReadFloat(L"mic_sample_rate", &rate)) {
        // The recorder hands the rate on as 16.16 fixed point: 1 Hz up to below 65536 Hz.
        if (std::isfinite(rate) && rate >= 1.0f && rate < 65536.0f) {
            sound_input.sample_rate = rate;
        } else {
            ReportRefused(L"mic_sample_rate", rate, "a rate from 1 to 65535 Hz");
        }
    }
    ReadInRange(
        store, L"mic_sample_size", "8 or 16 bits", [](SInt32 v) { return v == 8 || v == 16; },
        [this](SInt32 v) { sound_input.sample_size = v; });
    ReadInRange(
        store, L"mic_channels", "1 or 2 channels", [](SInt32 v) { return v == 1 || v == 2; },
        [this](SInt32 v) { sound_input.channels = v; });
    store.ReadUInt(L"mic_compression_type", &sound_input.compression);
    // The volume is a 16-bit field of 8.8 fixed point: a value it cannot hold is refused.
    ReadInRange(
        store, L"mic_volume", "a 16-bit volume",
        [](SInt32 v) { return v >= INT16_MIN && v <= INT16_MAX; },
        [this](SInt32 v) { sound_input.volume = static_cast<SInt16>(v); });
    ReadFlag(store, L"record_mic", [this](bool v) { SetRecordMic(v); });
    ReadFlag(store, L"thumbnail", [this](bool v) { SetThumbnail(v); });
    if (ReadText(store, L"thumbnail_prefix", &text)) {
        SetThumbnailPrefix(text.c_str());
    }
    if (ReadText(store, L"thumbnail_suffix", &text)) {
        SetThumbnailSuffix(text.c_str());
    }
    ReadChecked(store, L"thumbnail_width", [this](SInt32 v) { SetThumbnailWidth(v); });
    ReadChecked(store, L"thumbnail_height", [this](SInt32 v) { SetThumbnailHeight(v); });
    if (ReadEnum(store, L"thumbnail_scale_type", kThumbnailScales, &code)) {
        SetThumbnailScaleType(code);
    }
    ReadFlag(store, L"keep_aspect_ratio", [this](bool v) { SetKeepAspectRatio(v); });
    ReadFlag(store, L"match_capture_dimensions", [this](bool v) { SetMatchCaptureDimensions(v); });
    ReadFlag(store, L"open_after_saving", [this](bool v) { SetOpenAfterSaving(v); });
    ReadFlag(store, L"choose_filename", [this](bool v) { SetChooseFilename(v); });
    ReadFlag(store, L"quit_after_saving", [this](bool v) { SetQuitAfterSaving(v); });
    ReadFlag(store, L"show_caption_options", [this](bool v) { SetShowCaptionOptions(v); });
    ReadFlag(store, L"interface_sounds", [this](bool v) { SetInterfaceSounds(v); });
    ReadFlag(store, L"dim_selection", [this](bool v) { SetDimSelection(v); });
    ReadFlag(store, L"show_cursor", [this](bool v) { SetShowCursor(v); });
    ReadFlag(store, L"show_startup_message", [this](bool v) { SetShowStartupMessage(v); });
    // A hot key without a modifier would take the bare key from every program.
    ReadInRange(
        store, L"hot_key_modifier",
        "at least one of Super, Shift, Alt and Control, and no other bit",
        [](SInt32 v) { return v != 0 && (v & ~kHotKeyModifierBits) == 0; },
        [this](SInt32 v) { hot_key_modifier = v; });
    ReadInRange(
        store, L"hot_key", "a key of the keyboard",
        [](SInt32 v) { return v >= 0 && events::KeysymForMacKeyCode(UInt32(v)) != 0; },
        [this](SInt32 v) { SetHotKey(v); });
    if (ReadText(store, L"base_filename", &text)) {
        SetBaseFilename(text.c_str());
    }
    // The output folder is restored when an absolute one was stored.
    if (ReadText(store, L"output_folder", &text) && !text.empty() && text[0] == L'/') {
        SetOutputFolder(text);
    }
    if (ReadText(store, L"gmk_path", &text)) {
        // The plug-in's folder is stored; an empty folder means no plug-in is known.
        WideString folder = MakeAbsolutePath(text);
        if (!folder.empty() && folder.back() != L'/') {
            folder += L'/';
        }
        gmk_path = text.empty() ? WideString() : folder + kPluginName;
    }
    for (const auto& entry : kCreatorKeys) {
        UInt32 creator = 0;
        if (store.ReadUInt(entry.key, &creator)) {
            SetCreator(entry.fileType, creator);
        }
    }
    swf_movie.Load(store);
    store.Close();
    return true;
}

bool Settings::Save() {
    PreferencesStore store;
    if (!store.Open(kDomain, PreferencesStore::kScopeCurrentUserAnyHost)) {
        return false;
    }
    store.WriteString(L"app_path", GetAppBundlePath().c_str());
    WriteEnum(store, L"image_format", kImageFormats, image_format);
    store.WriteInt(L"image_quality", image_quality);
    store.WriteBool(L"timed_screenshot", timed_screenshot);
    store.WriteInt(L"timed_screenshot_delay", timed_screenshot_delay);
    store.WriteUInt(L"movie_format", movie_format);
    store.WriteInt(L"movie_fps", movie_fps);
    WriteEnum(store, L"camera_mode", kCameraModes, camera_mode);
    if (!movie_qt_settings.empty()) {
        store.WriteData(L"movie_qt_settings", movie_qt_settings.data(), movie_qt_settings.size());
    }
    WriteEnum(store, L"color_change", kColorChanges, color_change);
    WriteEnum(store, L"border", kBorders, border);
    store.WriteInt(L"border_size", border_size);
    store.WriteUInt(L"border_color", border_color);
    store.WriteUInt(L"border_bg_color", border_bg_color);
    store.WriteBool(L"watermark", watermark);
    store.WriteString(L"watermark_path", MakeAbsolutePath(watermark_path).c_str());
    store.WriteInt(L"watermark_width", watermark_width);
    store.WriteInt(L"watermark_height", watermark_height);
    store.WriteInt(L"watermark_x", watermark_x);
    store.WriteInt(L"watermark_y", watermark_y);
    store.WriteUInt(L"watermark_transparent_color", watermark_transparent_color);
    store.WriteBool(L"watermark_use_transparent_color", watermark_use_transparent_color);
    store.WriteInt(L"watermark_alpha", watermark_alpha);
    store.WriteBool(L"watermark_keep_aspect_ratio", watermark_keep_aspect_ratio);
    WriteEnum(store, L"watermark_halign", kHAligns, watermark_halign);
    WriteEnum(store, L"watermark_valign", kVAligns, watermark_valign);
    store.WriteBool(L"record_mic", record_mic);
    store.WriteFloat(L"mic_sample_rate", static_cast<float>(sound_input.sample_rate));
    store.WriteInt(L"mic_sample_size", sound_input.sample_size);
    store.WriteInt(L"mic_channels", sound_input.channels);
    store.WriteUInt(L"mic_compression_type", sound_input.compression);
    store.WriteInt(L"mic_volume", sound_input.volume);
    store.WriteBool(L"thumbnail", thumbnail);
    store.WriteString(L"thumbnail_prefix", thumbnail_prefix.c_str());
    store.WriteString(L"thumbnail_suffix", thumbnail_suffix.c_str());
    store.WriteInt(L"thumbnail_width", thumbnail_width);
    store.WriteInt(L"thumbnail_height", thumbnail_height);
    WriteEnum(store, L"thumbnail_scale_type", kThumbnailScales, thumbnail_scale_type);
    store.WriteBool(L"keep_aspect_ratio", keep_aspect_ratio);
    store.WriteBool(L"match_capture_dimensions", match_capture_dimensions);
    store.WriteBool(L"open_after_saving", open_after_saving);
    store.WriteBool(L"choose_filename", choose_filename);
    store.WriteBool(L"quit_after_saving", quit_after_saving);
    store.WriteBool(L"show_caption_options", show_caption_options);
    store.WriteBool(L"interface_sounds", interface_sounds);
    store.WriteBool(L"dim_selection", dim_selection);
    store.WriteBool(L"show_cursor", show_cursor);
    store.WriteBool(L"show_startup_message", show_startup_message);
    store.WriteInt(L"hot_key_modifier", hot_key_modifier);
    store.WriteInt(L"hot_key", hot_key);
    store.WriteString(L"base_filename", base_filename.c_str());
    store.WriteString(L"output_folder", MakeAbsolutePath(output_folder).c_str());
    store.WriteString(L"gmk_path", GetParentPath(gmk_path, false).c_str());
    for (const auto& row : creator_table) {
        if (const wchar_t* key = CreatorKeyFor(row->file_type)) {
            store.WriteUInt(key, row->creator);
        }
    }
    swf_movie.Save(store);
    // The values reach the disk here: a failure to write them is the result.
    return store.Close();
}
