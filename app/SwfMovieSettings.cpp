/*
 * Keeps the options of an SWF movie in a preferences store and can reset them to fixed values.
 * Save writes the fields under swf_ keys and Load reads them back, so a key's name and value type
 * must be changed in both together. Choices such as the loop mode pass through the tables below,
 * which serve both directions. Load does not call SetDefaults itself, so a caller that wants known
 * starting values must do that first. The audio settings read and write themselves through the
 * same store.
 */
#include "app/SwfMovieSettings.h"

#include "app/SettingsPreferencesKeys.h"
#include "foundation/Paths.h"
#include "foundation/PreferencesStore.h"

#include <cstring>

namespace {

using prefs_keys::EnumText;
using prefs_keys::ReadEnum;
using prefs_keys::ReadText;
using prefs_keys::WriteEnum;

// The texts are part of the stored preferences: changing one means that values saved under the old
// text no longer match an entry.
const EnumText kStartActions[] = {
    {L"play_automatically", SwfMovieSettings::kStartPlay},
    {L"play_after_pause", SwfMovieSettings::kStartPlayAfterPause},
    {L"stop_on_first_frame", SwfMovieSettings::kStartStopOnFirstFrame},
};
const EnumText kLoops[] = {
    {L"none", SwfMovieSettings::kLoopNone},
    {L"times", SwfMovieSettings::kLoopTimes},
    {L"forever", SwfMovieSettings::kLoopForever},
};
// Click and end actions share the same constants but not the same choices: unloading a movie is
// offered only in kEndActions. Each field must therefore be read and written with its own table.
const EnumText kClickActions[] = {
    {L"get_url", SwfMovieSettings::kActionGetUrl},
    {L"load_movie", SwfMovieSettings::kActionLoadMovie},
};
const EnumText kEndActions[] = {
    {L"get_url", SwfMovieSettings::kActionGetUrl},
    {L"load_movie", SwfMovieSettings::kActionLoadMovie},
    {L"unload_movie", SwfMovieSettings::kActionUnloadMovie},
};
const EnumText kVideoCodecs[] = {
    {L"tarpe_lossless", SwfMovieSettings::kVideoCodecLossless},
    {L"screen_video", SwfMovieSettings::kVideoCodecScreenVideo},
};

} // namespace

// Sets the switches and the values that depend on them separately: the size is 320 by 240 even
// though use_output_dimensions is on, and loop_count is 1 even though loop is kLoopNone.
void SwfMovieSettings::SetDefaults() {
    video_codec = kVideoCodecScreenVideo;
    width = 320;
    height = 240;
    fps = kDefaultFps;
    start_action = kStartPlay;
    start_pause_time = 0;
    loop = kLoopNone;
    loop_count = 1;
    end_action_type = kActionGetUrl;
    click_action_type = kActionGetUrl;
    preload_amount = 100;
    click_target = L"_self";
    click_url = L"http://";
    end_target = L"_self";
    end_url = L"http://";
    preload_text = L"Loading...";
    preload_text_color = 0xFFFFFF;
    // Only the size is set here; this function gives the font no name or style.
    preload_font.SetSize(FontRecord::kDefaultSize);
    preload_import_src.clear();
    preload_creator = false;
    preload = false;
    click_action = false;
    end_action = false;
    use_output_dimensions = true;
    use_capture_fps = true;
    compress = false;
    protect = false;
    audio.Reset();
}

// The result is true whatever the store held, so it does not tell a caller whether any key was
// found.
bool SwfMovieSettings::Load(const PreferencesStore& store) {
    ReadEnum(store, L"swf_movie_start_action", kStartActions, &start_action);
    store.ReadInt(L"swf_movie_start_pause_time", &start_pause_time);
    ReadEnum(store, L"swf_loop", kLoops, &loop);
    store.ReadInt(L"swf_loop_count", &loop_count);
    store.ReadBool(L"swf_mouse_click_action", &click_action);
    ReadEnum(store, L"swf_mouse_click_action_type", kClickActions, &click_action_type);
    ReadText(store, L"swf_mouse_click_action_url", &click_url);
    ReadText(store, L"swf_mouse_click_action_target", &click_target);
    store.ReadBool(L"swf_movie_end_action", &end_action);
    ReadEnum(store, L"swf_movie_end_action_type", kEndActions, &end_action_type);
    ReadText(store, L"swf_movie_end_action_url", &end_url);
    ReadText(store, L"swf_movie_end_action_target", &end_target);
    ReadEnum(store, L"swf_video_codec", kVideoCodecs, &video_codec);
    store.ReadInt(L"swf_width", &width);
    store.ReadInt(L"swf_height", &height);
    // The frame rate falls back to 12 when the key is missing or unreadable.
    float storedFps = static_cast<float>(kDefaultFps);
    store.ReadFloat(L"swf_fps", &storedFps);
    // Assigned whether or not the read succeeded, so a store without the key replaces an earlier
    // rate with 12 instead of keeping it.
    fps = storedFps;
    store.ReadBool(L"swf_use_output_dimensions", &use_output_dimensions);
    store.ReadBool(L"swf_use_capture_fps", &use_capture_fps);
    store.ReadBool(L"swf_compress", &compress);
    store.ReadBool(L"swf_protect", &protect);
    store.ReadBool(L"swf_preload", &preload);
    WideString creator;
    if (store.ReadString(L"swf_preload_creator", &creator)) {
        // Only the exact text gmk gives true; app, or any other text, gives false. When the key
        // cannot be read, the field keeps its earlier value.
        preload_creator = creator == L"gmk";
    }
    ReadText(store, L"swf_preload_import_src", &preload_import_src);
    store.ReadInt(L"swf_preload_amount", &preload_amount);
    ReadText(store, L"swf_preload_text", &preload_text);
    store.ReadUInt(L"swf_preload_text_color", &preload_text_color);
    WideString fontName;
    if (store.ReadString(L"swf_preload_font_name", &fontName)) {
        preload_font.SetFontNameLater(fontName.c_str());
    }
    // Only a whole style record is taken; one of another length is ignored.
    FontStyleRecord style;
    // One byte longer than the record, so that too long an entry shows. With a buffer of exactly
    // the record's size, an entry cut off to fit could pass for a whole one.
    UInt8 bytes[sizeof style + 1];
    if (store.ReadData(L"swf_preload_font", bytes, sizeof bytes) == sizeof style) {
        // Copied through memcpy because a byte array need not have the alignment of the record.
        std::memcpy(&style, bytes, sizeof style);
        preload_font.SetStyle(style);
    }
    audio.Load(store);
    return true;
}

// Writes every option, including those switched off at the moment: the click URL is stored even
// when click_action is false, so it is still there when the action is turned on again. The results
// of the single writes are not looked at, and the function returns true.
bool SwfMovieSettings::Save(PreferencesStore& store) const {
    store.WriteBool(L"swf_preload", preload);
    store.WriteString(L"swf_preload_creator", preload_creator ? L"gmk" : L"app");
    // Stored as an absolute path, so that its meaning does not depend on the folder it is later
    // resolved against. Load takes the text back as it is.
    store.WriteString(L"swf_preload_import_src", MakeAbsolutePath(preload_import_src).c_str());
    store.WriteInt(L"swf_preload_amount", preload_amount);
    store.WriteString(L"swf_preload_text", preload_text.c_str());
    store.WriteUInt(L"swf_preload_text_color", preload_text_color);
    store.WriteString(L"swf_preload_font_name", preload_font.GetName());
    FontStyleRecord style;
    preload_font.GetStyle(&style);
    // The record is stored as raw bytes, which makes its layout part of the stored format. If its
    // size changes, Load ignores the styles saved before; if only the order of its fields changes,
    // old bytes would be accepted and misread.
    store.WriteData(L"swf_preload_font", &style, sizeof style);
    // A constant that depends on no field; Load does not read this key.
    store.WriteString(L"swf_preload_type", L"simple");
    WriteEnum(store, L"swf_movie_start_action", kStartActions, start_action);
    store.WriteInt(L"swf_movie_start_pause_time", start_pause_time);
    WriteEnum(store, L"swf_loop", kLoops, loop);
    store.WriteInt(L"swf_loop_count", loop_count);
    store.WriteBool(L"swf_mouse_click_action", click_action);
    WriteEnum(store, L"swf_mouse_click_action_type", kClickActions, click_action_type);
    store.WriteString(L"swf_mouse_click_action_url", click_url.c_str());
    store.WriteString(L"swf_mouse_click_action_target", click_target.c_str());
    store.WriteBool(L"swf_movie_end_action", end_action);
    WriteEnum(store, L"swf_movie_end_action_type", kEndActions, end_action_type);
    store.WriteString(L"swf_movie_end_action_url", end_url.c_str());
    store.WriteString(L"swf_movie_end_action_target", end_target.c_str());
    WriteEnum(store, L"swf_video_codec", kVideoCodecs, video_codec);
    store.WriteInt(L"swf_width", width);
    store.WriteInt(L"swf_height", height);
    // Stored in single precision, the type Load reads it back with.
    store.WriteFloat(L"swf_fps", static_cast<float>(fps));
    store.WriteBool(L"swf_use_output_dimensions", use_output_dimensions);
    store.WriteBool(L"swf_use_capture_fps", use_capture_fps);
    store.WriteBool(L"swf_compress", compress);
    store.WriteBool(L"swf_protect", protect);
    audio.Save(store);
    return true;
}
