#include "media/SoundRecorder.h"

void SoundRecorder::Reset() {
    grabber_ = nullptr;
    channel_ = nullptr;
    resetWord_ = 1;
}

bool SoundRecorder::Open() {
    // There is no sequence-grabber component to open on this platform.
    return false;
}

bool SoundRecorder::Close() {
    grabber_ = nullptr;
    channel_ = nullptr;
    return true;
}

bool SoundRecorder::Stop() {
    return true;
}

bool SoundRecorder::SetInputSettings(const SoundInputSettings& settings) {
    format_.sample_size = settings.sample_size;
    format_.channels = settings.channels;
    format_.compression = settings.compression;
    format_.volume = settings.volume;
    // The integer part of the rate, as unsigned 16.16 fixed point.
    if (settings.sample_rate >= 1.0 && settings.sample_rate < 65536.0) {
        rate_ = static_cast<UInt32>(settings.sample_rate) << 16;
    }
    return true;
}

bool SoundRecorder::GetInputSettings(SoundInputSettings& settings) const {
    settings.sample_rate = static_cast<double>(rate_ >> 16);
    settings.sample_size = format_.sample_size;
    settings.channels = format_.channels;
    settings.compression = format_.compression;
    settings.volume = format_.volume;
    return true;
}

bool SoundRecorder::ShowSettingsDialog() {
    return false;
}

bool SoundRecorder::PrepareRecording(const WideString&, const SoundInputSettings* settings) {
    if (settings) {
        SetInputSettings(*settings);
    }
    // Without a grabber there is nothing to record into the file; it is left alone.
    return grabber_ != nullptr;
}
