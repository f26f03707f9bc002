/*
 * Gives settings their defaults, reads them from the preferences store and writes them back, all
 * driven by one table of rows. A row holds an accessor for its field, and std::visit picks the
 * conversion from the field's C++ type, so a new setting of a known type needs only a row. Loading
 * goes from store to local value to check to field, then runs the row's loaded hook; saving writes
 * the field without checking it. A row without a key takes part in the defaults and the checks but
 * is never stored.
 */
#include "app/SettingsTable.h"

#include "foundation/Paths.h"
#include "foundation/PreferencesStore.h"
#include "platform/events/KeyCodes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace settings_table {

namespace {

using prefs_keys::EnumText;

// Each code stands here once, so a saved format loads back as the same code. A code that is not
// listed, which SetImageFormat lets through, has no text and is not written on save.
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
// The codes have gaps, here 1 and in the borders 1 and 6. A code in a gap has no stored form:
// saving skips it and loading cannot produce it.
const EnumText kColorChanges[] = {{L"none", 0}, {L"bw", 2},        {L"gray", 3},
                                  {L"256", 4},  {L"thousands", 5}, {L"millions", 6}};
const EnumText kBorders[] = {{L"none", 0},          {L"drop_shadow", 2},   {L"fade_to_white", 3},
                             {L"fade_to_black", 4}, {L"fade_to_color", 5}, {L"normal_window", 7},
                             {L"square_window", 8}, {L"round_window", 9}};
const EnumText kHAligns[] = {{L"left", 0}, {L"center", 1}, {L"right", 2}};
const EnumText kVAligns[] = {{L"top", 0}, {L"center", 1}, {L"bottom", 2}};
// Apart from "custom", the code is the number in its text, so "25" loads as 25. A number outside
// the list, such as 35, is neither loaded nor saved.
const EnumText kThumbnailScales[] = {
    {L"custom", 0}, {L"10", 10}, {L"20", 20}, {L"25", 25}, {L"30", 30}, {L"40", 40},  {L"50", 50},
    {L"60", 60},    {L"70", 70}, {L"75", 75}, {L"80", 80}, {L"90", 90}, {L"100", 100}};

// The modifier bits the capture hot key may use: Command, Shift, Option, Control. A hot key
// without a modifier would take the bare key from every program.
bool IsHotKeyModifier(double value) {
    // The default 0x300 is 0x100 | 0x200 and passes; 0 fails the first test, and 0x500 fails the
    // second because 0x400 is outside the mask.
    constexpr SInt64 kBits = 0x100 | 0x200 | 0x800 | 0x1000;
    const SInt64 bits = SInt64(value);
    return bits != 0 && (bits & ~kBits) == 0;
}

bool IsKeyOfTheKeyboard(double value) {
    // The sign is tested first because converting a negative double to an unsigned integer is
    // undefined.
    return value >= 0 && events::KeysymForMacKeyCode(UInt32(value)) != 0;
}

// The recorder hands the rate on as 16.16 fixed point: 1 Hz up to below 65536 Hz.
bool IsRecorderRate(double value) {
    // The upper limit is excluded because 65536 times 65536 is 2^32, one more than 32 unsigned
    // bits can hold.
    return std::isfinite(value) && value >= 1.0 && value < 65536.0;
}

bool IsSampleSize(double value) {
    return value == 8 || value == 16;
}

bool IsChannelCount(double value) {
    return value == 1 || value == 2;
}

// A stored value that is refused keeps the field, and the refusal is said with its reason.
void ReportRefused(const Row& row, double value) {
    // %g keeps six significant digits, so a large refused number is shown rounded: 1234567 appears
    // as 1.23457e+06.
    std::fprintf(stderr, "settings: the stored %ls %g is refused (%s expected); %s\n", row.key,
                 value, row.expected, "the value in use is kept");
    std::fflush(stderr);
}

void ExportTheMicrophoneToo(Settings& settings) {
    // Runs only when record_mic was really read from the store, and before Settings::Load goes on
    // to swf_movie.Load, which follows the table rows.
    settings.swf_movie.audio.SetExportMic(settings.record_mic);
}

// A folder stored with a final '/' is kept as the folder without it.
void DropFinalSlash(Settings& settings) {
    // The argument is a reference to the very field being set, so SetOutputFolder has to work with
    // a path that aliases output_folder.
    settings.SetOutputFolder(settings.output_folder);
}

constexpr SInt64 kMinSize = Settings::kMinSize;
constexpr SInt64 kMaxSize = Settings::kMaxSize;

// clang-format off
const Row kRows[] = {
    {.key = L"image_format", .field = &Field<&Settings::image_format>,
     .initial = kImageFormatSwfJpeg, .names = kImageFormats, .namesIgnoreCase = true},
    {.key = L"image_quality", .field = &Field<&Settings::image_quality>,
     .initial = 80, .min = 0, .max = 100},
    {.key = L"timed_screenshot_delay", .field = &Field<&Settings::timed_screenshot_delay>,
     .initial = 5000, .min = 0, .max = Settings::kMaxTimedScreenshotDelay},
    {.key = L"movie_format", .field = &Field<&Settings::movie_format>, .initial = 'SWFL'},
    {.key = L"movie_fps", .field = &Field<&Settings::movie_fps>, .initial = 12},
    {.key = L"camera_mode", .field = &Field<&Settings::camera_mode>, .names = kCameraModes},
    {.key = L"color_change", .field = &Field<&Settings::color_change>, .names = kColorChanges},
    {.key = L"border", .field = &Field<&Settings::border>, .names = kBorders},
    {.key = L"border_size", .field = &Field<&Settings::border_size>,
     .initial = 20, .min = 1, .max = Settings::kMaxBorderSize},
    {.key = L"border_color", .field = &Field<&Settings::border_color>, .initial = 0xFFFFFF},
    {.key = L"border_bg_color", .field = &Field<&Settings::border_bg_color>, .initial = 0xFFFFFF},
    {.field = &Field<&Settings::output_width>, .initial = 320, .min = kMinSize, .max = kMaxSize},
    {.field = &Field<&Settings::output_height>, .initial = 240, .min = kMinSize, .max = kMaxSize},
    {.field = &Field<&Settings::object_output_width>,
     .initial = 320, .min = kMinSize, .max = kMaxSize},
    {.field = &Field<&Settings::object_output_height>,
     .initial = 240, .min = kMinSize, .max = kMaxSize},
    {.key = L"watermark_width", .field = &Field<&Settings::watermark_width>,
     .initial = 80, .min = kMinSize, .max = kMaxSize},
    {.key = L"watermark_height", .field = &Field<&Settings::watermark_height>,
     .initial = 80, .min = kMinSize, .max = kMaxSize},
    {.key = L"watermark_x", .field = &Field<&Settings::watermark_x>},
    {.key = L"watermark_y", .field = &Field<&Settings::watermark_y>},
    {.key = L"watermark_alpha", .field = &Field<&Settings::watermark_alpha>,
     .initial = 255, .min = 0, .max = 255},
    {.key = L"watermark_transparent_color",
     .field = &Field<&Settings::watermark_transparent_color>},
    {.key = L"watermark", .field = &Field<&Settings::watermark>},
    {.key = L"watermark_use_transparent_color",
     .field = &Field<&Settings::watermark_use_transparent_color>},
    {.field = &Field<&Settings::watermark_aligned>, .initial = true},
    {.key = L"watermark_keep_aspect_ratio", .field = &Field<&Settings::watermark_keep_aspect_ratio>,
     .initial = true},
    {.key = L"watermark_halign", .field = &Field<&Settings::watermark_halign>, .names = kHAligns},
    {.key = L"watermark_valign", .field = &Field<&Settings::watermark_valign>, .names = kVAligns},
    {.key = L"watermark_path", .field = &Field<&Settings::watermark_path>,
     .storedAbsolute = true},
    {.key = L"thumbnail_prefix", .field = &Field<&Settings::thumbnail_prefix>,
     .text = TextRule::kNamePart},
    {.key = L"thumbnail_suffix", .field = &Field<&Settings::thumbnail_suffix>,
     .initialText = L"_thumb", .text = TextRule::kNamePart},
    {.key = L"thumbnail_scale_type", .field = &Field<&Settings::thumbnail_scale_type>,
     .names = kThumbnailScales},
    {.key = L"thumbnail_width", .field = &Field<&Settings::thumbnail_width>,
     .initial = 80, .min = kMinSize, .max = kMaxSize},
    {.key = L"thumbnail_height", .field = &Field<&Settings::thumbnail_height>,
     .initial = 80, .min = kMinSize, .max = kMaxSize},
    {.key = L"thumbnail", .field = &Field<&Settings::thumbnail>},
    // The microphone's format has the defaults of its own record.
    {.key = L"mic_sample_rate",
     .field = &Nested<&Settings::sound_input, &SoundInputSettings::sample_rate>,
     .ownDefault = true, .accepts = &IsRecorderRate, .expected = "a rate from 1 to 65535 Hz"},
    {.key = L"mic_sample_size",
     .field = &Nested<&Settings::sound_input, &SoundInputSettings::sample_size>,
     .ownDefault = true, .accepts = &IsSampleSize, .expected = "8 or 16 bits"},
    {.key = L"mic_channels",
     .field = &Nested<&Settings::sound_input, &SoundInputSettings::channels>,
     .ownDefault = true, .accepts = &IsChannelCount, .expected = "1 or 2 channels"},
    {.key = L"mic_compression_type",
     .field = &Nested<&Settings::sound_input, &SoundInputSettings::compression>,
     .ownDefault = true},
    // The volume is a 16-bit field of 8.8 fixed point: a value it cannot hold is refused.
    {.key = L"mic_volume",
     .field = &Nested<&Settings::sound_input, &SoundInputSettings::volume>,
     .ownDefault = true, .min = INT16_MIN, .max = INT16_MAX, .expected = "a 16-bit volume"},
    {.key = L"record_mic", .field = &Field<&Settings::record_mic>,
     .loaded = &ExportTheMicrophoneToo},
    {.key = L"timed_screenshot", .field = &Field<&Settings::timed_screenshot>},
    {.key = L"open_after_saving", .field = &Field<&Settings::open_after_saving>, .initial = true},
    {.key = L"choose_filename", .field = &Field<&Settings::choose_filename>},
    {.key = L"quit_after_saving", .field = &Field<&Settings::quit_after_saving>, .initial = true},
    {.key = L"show_caption_options", .field = &Field<&Settings::show_caption_options>,
     .initial = true},
    {.key = L"interface_sounds", .field = &Field<&Settings::interface_sounds>, .initial = true},
    {.key = L"dim_selection", .field = &Field<&Settings::dim_selection>, .initial = true},
    {.key = L"show_cursor", .field = &Field<&Settings::show_cursor>, .initial = true},
    {.key = L"keep_aspect_ratio", .field = &Field<&Settings::keep_aspect_ratio>, .initial = true},
    {.key = L"match_capture_dimensions", .field = &Field<&Settings::match_capture_dimensions>,
     .initial = true},
    {.key = L"show_startup_message", .field = &Field<&Settings::show_startup_message>,
     .initial = true},
    {.key = L"hot_key_modifier", .field = &Field<&Settings::hot_key_modifier>,
     .initial = Settings::kDefaultHotKeyModifier, .accepts = &IsHotKeyModifier,
     .expected = "at least one of Super, Shift, Alt and Control, and no other bit"},
    {.key = L"hot_key", .field = &Field<&Settings::hot_key>, .initial = Settings::kDefaultHotKey,
     .accepts = &IsKeyOfTheKeyboard, .expected = "a key of the keyboard"},
    {.key = L"base_filename", .field = &Field<&Settings::base_filename>,
     .initialText = L"screencapture", .text = TextRule::kNamePart},
    // The Desktop folder, found at start-up (Settings::SetDefaults).
    {.key = L"output_folder", .field = &Field<&Settings::output_folder>, .ownDefault = true,
     .text = TextRule::kAbsolute, .storedAbsolute = true, .loaded = &DropFinalSlash},
};
// clang-format on

// A stored enumeration text into *code; false when the key holds none of the row's texts.
bool ReadCode(const Row& row, const PreferencesStore& store, int* code) {
    // A missing key and an unknown text give the same result, and neither is reported; *code is
    // then unchanged.
    return prefs_keys::ReadEnum(store, row.key, row.names, code, row.namesIgnoreCase);
}

} // namespace

// The span views a static array, so it can be kept for as long as the program runs. Settings::Load
// and Settings::Save walk it in table order, and the hook of one row runs before the next row is
// read.
std::span<const Row> Rows() {
    return kRows;
}

// Matches by accessor, not by key, so rows without a key, such as output_width, are found too.
// Each field must have one row at most, as a second one would never be returned here.
const Row& RowOf(FieldOf field) {
    for (const Row& row : kRows) {
        if (row.field == field) {
            return row;
        }
    }
    std::abort(); // every field a setter checks has its row
}

bool Accepts(const Row& row, SInt64 value) {
    // Both limits are included, and the row's own test runs only for a value within them. An
    // image_quality of 100 passes and 101 does not.
    return value >= row.min && value <= row.max && (!row.accepts || row.accepts(double(value)));
}

bool AcceptsReal(const Row& row, double value) {
    // The row's min and max are not consulted for real numbers; a limit for such a field has to be
    // in its accepts function, as IsRecorderRate does for mic_sample_rate.
    return !row.accepts || row.accepts(value);
}

// Sees the text only up to its first NUL. Load therefore stores just that part of a name, so that
// no unchecked '/' after a NUL reaches the field.
bool Accepts(const Row& row, const wchar_t* text) {
    switch (row.text) {
    case TextRule::kNamePart:
        // A null or empty text holds no '/' and passes, so a prefix or suffix can be cleared;
        // "shots/a" is refused.
        return !(text && std::wcschr(text, L'/'));
    case TextRule::kAbsolute:
        // Null and "" are both refused here, unlike for a name part, so an empty stored folder
        // cannot replace the output folder in use.
        return text && text[0] == L'/';
    case TextRule::kAny:
        break;
    }
    return true;
}

void ApplyDefault(const Row& row, Settings& settings) {
    // The field is left alone, so its value must come from elsewhere: the sound record's own
    // initial values, or the folder set for output_folder.
    if (row.ownDefault) {
        return;
    }
    // The lambda is instantiated once per field type, and if constexpr drops the branch that would
    // not compile for it, such as casting a number to a WideString. Neither the row's checks nor
    // its loaded hook runs for a default.
    std::visit(
        [&](auto field) {
            auto& value = field(settings);
            using Value = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, WideString>) {
                value = row.initialText;
            } else {
                // One numeric member serves flags, colours, codes and sizes alike; the cast brings
                // it to the field's type, so an initial of true arrives as 1 and becomes true
                // again.
                value = static_cast<Value>(row.initial);
            }
        },
        row.field);
}

// Returns true only when the field took a value from the store. A missing key, a wrong text and a
// refused number all return false.
bool Load(const Row& row, const PreferencesStore& store, Settings& settings) {
    if (!row.key) {
        return false;
    }
    // A return inside the lambda ends only the lambda, so the hook test after the visit is reached
    // on every path.
    const bool taken = std::visit(
        [&](auto field) {
            auto& value = field(settings);
            using Value = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                // Flags and UInt32 values go straight from the store to the field. Min, max,
                // accepts and names set on such a row would have no effect on loading.
                return store.ReadBool(row.key, &value);
            } else if constexpr (std::is_same_v<Value, UInt32>) {
                return store.ReadUInt(row.key, &value);
            } else if constexpr (std::is_same_v<Value, double>) {
                // Read as float because Save writes one. Its 24 significant bits hold 44100
                // exactly and step by 1/256 near it, so a fractional rate may come back slightly
                // rounded.
                float number = 0;
                if (!store.ReadFloat(row.key, &number)) {
                    return false;
                }
                if (!AcceptsReal(row, double(number))) {
                    if (row.expected) {
                        ReportRefused(row, number);
                    }
                    return false;
                }
                value = number;
                return true;
            } else if constexpr (std::is_same_v<Value, WideString>) {
                // Read into a local first, so a refused text cannot disturb the field. Text
                // refusals are silent: a base_filename of "a/b" or an output_folder of "Shots" is
                // just passed over.
                WideString text;
                if (!prefs_keys::ReadText(store, row.key, &text) || !Accepts(row, text.c_str())) {
                    return false;
                }
                // A part of a file name is taken as the C string it is set with.
                value = row.text == TextRule::kNamePart ? WideString(text.c_str()) : text;
                return true;
            } else if (!row.names.empty()) {
                // Named codes share their C++ type with plain numbers, so this choice is made at
                // run time from the row. The local int is needed because the field may be an
                // enumeration, which ReadCode cannot write to.
                int code = 0;
                if (!ReadCode(row, store, &code)) {
                    return false;
                }
                value = static_cast<Value>(code);
                return true;
            } else {
                // Read at full 32-bit width and checked before it is narrowed. A mic_volume of
                // 40000 is refused here; cast to 16 bits first, it would turn into -25536 and pass
                // the range.
                SInt32 number = 0;
                if (!store.ReadInt(row.key, &number)) {
                    return false;
                }
                if (!Accepts(row, SInt64(number))) {
                    // Only rows with an expected text report a refusal; an image_quality of 150 is
                    // dropped without a message.
                    if (row.expected) {
                        ReportRefused(row, number);
                    }
                    return false;
                }
                value = static_cast<Value>(number);
                return true;
            }
        },
        row.field);
    // Runs after the field has its new value, since hooks read it from the settings. With the key
    // absent the hook does not run and whatever it would adjust stays as it was.
    if (taken && row.loaded) {
        row.loaded(settings);
    }
    return taken;
}

void Save(const Row& row, PreferencesStore& store, Settings& settings) {
    if (!row.key) {
        return;
    }
    // The branches must mirror those in Load, type by type, or a value would be written in one
    // kind and looked for in another.
    std::visit(
        [&](auto field) {
            const auto& value = field(settings);
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                store.WriteBool(row.key, value);
            } else if constexpr (std::is_same_v<Value, UInt32>) {
                store.WriteUInt(row.key, value);
            } else if constexpr (std::is_same_v<Value, double>) {
                store.WriteFloat(row.key, static_cast<float>(value));
            } else if constexpr (std::is_same_v<Value, WideString>) {
                // The temporary from MakeAbsolutePath lives until the end of the full statement,
                // so its c_str() stays valid during the call. Only saving converts the path; Load
                // takes the stored text without making it absolute.
                store.WriteString(row.key, row.storedAbsolute ? MakeAbsolutePath(value).c_str()
                                                              : value.c_str());
            } else if (!row.names.empty()) {
                // A code without a text leaves the key unwritten instead of storing something Load
                // would not recognise.
                prefs_keys::WriteEnum(store, row.key, row.names, static_cast<int>(value));
            } else {
                // Narrower fields such as the 16-bit volume are widened to the 32-bit kind that
                // Load reads with ReadInt.
                store.WriteInt(row.key, static_cast<SInt32>(value));
            }
        },
        row.field);
}

} // namespace settings_table
