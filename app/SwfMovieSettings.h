// The options for exporting a recorded movie as an SWF file, with its audio choices. One
// instance lives in Settings and is loaded and saved with it under the swf_ and audio_ keys.
#pragma once

#include "foundation/FontRecord.h"
#include "foundation/WideString.h"
#include "media/SoundInputSettings.h"

class PreferencesStore;

class SwfMovieSettings {
public:
    enum : int { kVideoCodecLossless = 0, kVideoCodecScreenVideo = 1 };
    enum : int { kStartPlay = 0, kStartPlayAfterPause = 1, kStartStopOnFirstFrame = 2 };
    enum : int { kLoopNone = 0, kLoopTimes = 1, kLoopForever = 2 };
    enum : int { kActionGetUrl = 0, kActionLoadMovie = 1, kActionUnloadMovie = 2 };
    static constexpr double kDefaultFps = 12.0;

    SwfMovieSettings() { SetDefaults(); }
    SwfMovieSettings(const SwfMovieSettings&) = delete;
    SwfMovieSettings& operator=(const SwfMovieSettings&) = delete;

    // Every field to its default (the font only to 12 points), then the audio defaults.
    void SetDefaults();
    // Reads the swf_ keys and then the audio_ keys from an open store. Always true.
    bool Load(const PreferencesStore& store);
    // Writes the swf_ keys and then the audio_ keys into an open store. Always true.
    bool Save(PreferencesStore& store) const;

    AudioExportSettings audio;
    int video_codec = kVideoCodecScreenVideo;
    int width = 320;
    int height = 240;
    double fps = kDefaultFps;
    int start_action = kStartPlay;
    int start_pause_time = 0;
    int loop = kLoopNone;
    int loop_count = 1;
    int end_action_type = kActionGetUrl;
    int click_action_type = kActionGetUrl;
    int preload_amount = 100;
    WideString click_target;
    WideString click_url;
    WideString end_target;
    WideString end_url;
    WideString preload_text;
    UInt32 preload_text_color = 0xFFFFFF;
    FontRecord preload_font;
    WideString preload_import_src;
    bool preload_creator = false; // true: the preloader comes from the sibling tool
    bool preload = false;
    bool click_action = false;
    bool end_action = false;
    bool use_output_dimensions = true;
    bool use_capture_fps = true;
    bool compress = false;
    bool protect = false;
};
