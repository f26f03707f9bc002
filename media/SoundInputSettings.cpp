/*
 * Sets the audio export choices to their defaults and carries them to and from the preferences
 * store, numbers as they are and the codec and channel choices as words.
 */
#include "media/SoundInputSettings.h"

#include "foundation/PreferencesStore.h"

void AudioExportSettings::Reset() {
    sample_rate = 22050;
    bit_rate = 64;
    channels = kChannelsMono;
    codec = kCodecMp3;
    export_mic = false;
}

// A missing key or an unknown word keeps the value held before, so a fresh object falls back on
// the defaults from Reset.
bool AudioExportSettings::Load(const PreferencesStore& store) {
    store.ReadBool(L"audio_export_mic", &export_mic);
    store.ReadInt(L"audio_sample_rate", &sample_rate);
    store.ReadInt(L"audio_bit_rate", &bit_rate);
    WideString text;
    if (store.ReadString(L"audio_codec", &text) && text == L"mp3") {
        codec = kCodecMp3;
    }
    // text is shared by both reads, so the result is tested first and the codec's word is not
    // taken for a channel word.
    if (store.ReadString(L"audio_channels", &text)) {
        if (text == L"mono") {
            channels = kChannelsMono;
        } else if (text == L"stereo") {
            channels = kChannelsStereo;
        }
    }
    return true;
}

bool AudioExportSettings::Save(PreferencesStore& store) const {
    store.WriteBool(L"audio_export_mic", export_mic);
    if (codec == kCodecMp3) {
        store.WriteString(L"audio_codec", L"mp3");
    }
    store.WriteInt(L"audio_sample_rate", sample_rate);
    store.WriteInt(L"audio_bit_rate", bit_rate);
    if (channels == kChannelsMono) {
        store.WriteString(L"audio_channels", L"mono");
    } else if (channels == kChannelsStereo) {
        store.WriteString(L"audio_channels", L"stereo");
    }
    return true;
}
