// The microphone recorder of a movie capture: the sequence grabber with one sound channel on the
// default capture device, its input format, the platform's sound settings dialog, and the file a
// recording goes to. Nothing here starts a recording.
#pragma once

#include "foundation/WideString.h"
#include "media/SoundInputSettings.h"
#include "platform/files/Files.h"
#include "platform/sound/SequenceGrabber.h"

class SoundRecorder {
public:
    SoundRecorder() { Reset(); }
    ~SoundRecorder() { Close(); }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Forgets the grabber, channel, timer and movie; the reset word becomes 1.
    void Reset();
    // Opens the grabber and its sound channel on the default capture device; false without one
    // (what was made is released by Close).
    bool Open();
    // Releases the channel and the grabber, and with them the device. Safe in any state; true.
    bool Close();
    // Stops the grabber and closes the output movie. Safe in any state; always true.
    bool Stop();
    // Applies sample size, channels, compression, volume and the integer part of the rate (as
    // 16.16 fixed point) to the channel. The device's answers are not looked at; true.
    bool SetInputSettings(const SoundInputSettings& settings);
    // The channel's format as the device took it; false, settings unchanged, when it has none.
    bool GetInputSettings(SoundInputSettings& settings) const;
    // The platform's sound settings dialog for the channel: true when the user confirmed it.
    bool ShowSettingsDialog();
    // Prepares a recording into the file at path (created anew), applying settings first when
    // given; the channel is left prepared, not recording.
    bool PrepareRecording(const WideString& path, const SoundInputSettings* settings);

    bool IsOpen() const { return grabber_ != nullptr; }
    SGChannel Channel() const { return channel_; }

private:
    SInt32 resetWord_ = 0;
    SeqGrabComponent grabber_ = nullptr;
    SGChannel channel_ = nullptr;
    // The idle timer is never installed on this platform: nothing records.
    void* idleTimer_ = nullptr;
    SInt16 movieFile_ = 0;
    FSSpec output_{};
};
