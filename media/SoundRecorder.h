// The microphone recorder of a movie capture. This platform has no sequence grabber, so opening
// the grabber and preparing a recording fail cleanly; the microphone format itself is kept by
// the recorder's channel state, so the format can be applied and read back.
#pragma once

#include "foundation/WideString.h"
#include "media/SoundInputSettings.h"

class SoundRecorder {
public:
    SoundRecorder() { Reset(); }
    ~SoundRecorder() { Close(); }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Forgets the grabber, channel, timer and movie; the reset word becomes 1.
    void Reset();
    // Opens the grabber and its sound channel: false here, where there is none.
    bool Open();
    // Releases whatever Open made. Safe in any state; always true.
    bool Close();
    // Stops the grabber and closes the output movie. Safe in any state; always true.
    bool Stop();
    // Applies sample size, channels, compression, volume and the integer part of the rate (as a
    // 16.16 fixed-point value: rates below 1 Hz or from 65536 Hz on cannot be expressed and
    // leave the rate as it was). Reports nothing; always true.
    bool SetInputSettings(const SoundInputSettings& settings);
    // The channel's format into settings; always true here (the format is kept by the recorder).
    bool GetInputSettings(SoundInputSettings& settings) const;
    // The platform's sound settings dialog: none here, so false (nothing confirmed).
    bool ShowSettingsDialog();
    // Prepares a recording into the file at path, applying settings first when given. Without a
    // grabber it fails before touching the file.
    bool PrepareRecording(const WideString& path, const SoundInputSettings* settings);

    bool IsOpen() const { return grabber_ != nullptr; }

private:
    SInt32 resetWord_ = 0;
    void* grabber_ = nullptr;
    void* channel_ = nullptr;
    // The channel's format: the 16.16 rate and the parameters last applied.
    UInt32 rate_ = 44100u << 16;
    SoundInputSettings format_;
};
