// The microphone format kept in the settings, and the audio choices of a movie's SWF export.
#pragma once

#include "platform/base/MacTypes.h"

class PreferencesStore;

// Microphone format: rate, sample size, channel count, compression and volume.
struct SoundInputSettings {
    double sample_rate = 44100.0; // Hz
    SInt32 sample_size = 16;      // bits
    SInt32 channels = 1;
    OSType compression = 'raw ';
    SInt16 volume = 256; // 8.8 fixed point, 256 = 1.0
};

// Audio of an exported SWF movie. Loaded and saved under the audio_ keys.
class AudioExportSettings {
public:
    enum : SInt32 { kChannelsMono = 0, kChannelsStereo = 1 };
    enum : SInt32 { kCodecMp3 = 0 };

    AudioExportSettings() { Reset(); }
    void Reset();
    void SetExportMic(bool flag) { export_mic = flag; }

    // Reads each audio_ key that is present; unknown texts leave their field. Always true.
    bool Load(const PreferencesStore& store);
    // Writes the audio_ keys; a codec or channel value without a text writes nothing. Always true.
    bool Save(PreferencesStore& store) const;

    SInt32 sample_rate = 22050; // Hz
    SInt32 bit_rate = 64;       // kbit/s
    SInt32 channels = kChannelsMono;
    SInt32 codec = kCodecMp3;
    bool export_mic = false;
};
