// MP3 encoding through the LAME encoder bundle "lame_encU.bundle" in the application bundle's
// resources: a movie's sound is exported to a temporary AIFF file, which is encoded chunk by
// chunk into a temporary MP3 file that is read back into memory.
#pragma once

#include "foundation/PluginBundle.h"
#include "foundation/WideString.h"
#include "media/BladeEncoder.h"
#include "media/QuickTimeMovie.h"
#include "platform/base/MacTypes.h"

// The request and the result of one encoding.
struct Mp3Settings {
    Mp3Settings();

    UInt32 bitRate;  // kbit/s
    UInt32 duration; // ms of the movie to export, 0 for all of it
    UInt32 unused1;
    UInt32 outputSize; // bytes of MP3 data (result)
    UInt32 sourceChannels;
    UInt32 sourceSampleRate; // Hz
    UInt32 sourceSampleSize; // bits
    UInt32 targetChannels;
    UInt32 targetSampleRate;
    UInt32 targetSampleSize;
    UInt32 unused2;
    // The MP3 bytes (result); the caller frees them with delete[].
    UInt8* outputData;
};

enum : UInt32 {
    kLameErrorNone = 0,
    kLameErrorNoBundle = 1,
    kLameErrorMissingEntryPoint = 2,
};

class LameEncoder : public PluginBundle {
public:
    LameEncoder();
    ~LameEncoder();

    // Loads the encoder bundle and looks up its five entry points; false with the error state set
    // (kLameErrorNoBundle, kLameErrorMissingEntryPoint) when that fails.
    bool Load();
    // Encodes the temporary AIFF file "audrw.aif" as the settings say. The MP3 bytes, also stored
    // in the settings with their size; null on any failure or when the reporter cancels. No
    // temporary MP3 file is left behind either way.
    UInt8* Encode(Mp3Settings& settings, ProgressReporter* progress);
    // Exports the movie's sound to "audrw.aif" (the source fields of the settings are taken from
    // it), encodes it and deletes it. Null on any failure, leaving no temporary file.
    UInt8* EncodeMovieSound(const WideString& moviePath, Mp3Settings& settings,
                            ProgressReporter* progress);

    // Fills the encoder configuration record for the settings (rates, mode, bit rate).
    void Configure(const Mp3Settings& settings);
    const blade::Config& GetConfiguration() const { return config_; }
    // The 16-bit samples (all channels) of one encoded chunk, as the last stream reported.
    UInt32 GetSamplesPerChunk() const { return samplesPerChunk_; }
    UInt32 GetErrorState() const { return error_; }

private:
    blade::Config config_;
    blade::Stream stream_ = nullptr;
    blade::CloseStreamProc closeStream_ = nullptr;
    blade::DeinitStreamProc deinitStream_ = nullptr;
    blade::EncodeChunkProc encodeChunk_ = nullptr;
    blade::InitStreamProc initStream_ = nullptr;
    blade::VersionProc version_ = nullptr;
    UInt32 samplesPerChunk_ = 0;
    UInt32 error_ = kLameErrorNone;
};
