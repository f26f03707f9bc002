/*
 * Records sound from an input device into a movie file through the QuickTime sequence grabber.
 * Open makes the grabber and its one sound channel, the settings methods then act on that channel,
 * and PrepareRecording ties the grabber to a new file. Stop ends a recording but keeps the grabber
 * and channel for another; Close gives both up.
 */
#include "media/SoundRecorder.h"

#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "platform/Owners.h"

#include <utility>

// Only overwrites the members and releases nothing, so a grabber that is still open has to go
// through Close first or it is lost.
void SoundRecorder::Reset() {
    grabber_ = nullptr;
    channel_ = nullptr;
    idleTimer_ = nullptr;
    movieFile_ = 0;
    resetWord_ = 1;
}

bool SoundRecorder::Open() {
    // A second call makes nothing new and just reports whether there is a channel.
    if (grabber_) {
        return channel_ != nullptr;
    }
    grabber_ = OpenDefaultComponent(SeqGrabComponentType, 0);
    // Without a device nothing stays open: the grabber made so far goes too.
    if (!grabber_ || SGInitialize(grabber_) != noErr ||
        SGNewChannel(grabber_, SGSoundChannelType, &channel_) != noErr || !channel_) {
        // Cleared so that Close does not try to dispose of a channel that was never properly made.
        channel_ = nullptr;
        Close();
        return false;
    }
    SGSetChannelUsage(channel_, seqGrabRecord);
    return true;
}

// The order matters: recording stops first, then the channel goes while its grabber still exists,
// then the grabber itself.
bool SoundRecorder::Close() {
    if (grabber_) {
        SGStop(grabber_);
        if (channel_) {
            SGDisposeChannel(grabber_, channel_);
            channel_ = nullptr;
        }
        SequenceGrabberOwner(std::exchange(grabber_, nullptr)).reset();
    }
    return true;
}

bool SoundRecorder::Stop() {
    if (grabber_) {
        SGStop(grabber_);
    }
    movieFile_ = 0;
    return true;
}

// Needs an open channel. The results of the calls are not looked at, so true does not mean that
// the device took every value.
bool SoundRecorder::SetInputSettings(const SoundInputSettings& settings) {
    SGSetSoundInputParameters(channel_, short(settings.sample_size), short(settings.channels),
                              settings.compression);
    SGSetChannelVolume(channel_, settings.volume);
    // The integer part of the rate, as unsigned 16.16 fixed point; a rate it cannot hold is
    // not applied.
    if (settings.sample_rate >= 1.0 && settings.sample_rate < 65536.0) {
        // 44100 becomes 0xAC440000, which is negative as a signed Fixed; shifting it as UInt32
        // keeps the bits right.
        SGSetSoundInputRate(channel_, Fixed(UInt32(settings.sample_rate) << 16));
    }
    return true;
}

// Values are gathered in locals and stored at the end, so a failure leaves the caller's settings
// as they were.
bool SoundRecorder::GetInputSettings(SoundInputSettings& settings) const {
    short sampleSize = 0;
    short channels = 0;
    OSType compression = 0;
    if (SGGetSoundInputParameters(channel_, &sampleSize, &channels, &compression) != noErr) {
        return false;
    }
    // Made unsigned before the shift, since rates from 32768 up have the top bit set: 0xAC440000
    // gives 44100 and not a negative number. Any fraction is dropped.
    const UInt32 rate = UInt32(SGGetSoundInputRate(channel_)) >> 16;
    short volume = 0;
    if (rate == 0 || SGGetChannelVolume(channel_, &volume) != noErr) {
        return false;
    }
    settings.sample_rate = double(rate);
    settings.sample_size = sampleSize;
    settings.channels = channels;
    settings.compression = compression;
    settings.volume = volume;
    return true;
}

bool SoundRecorder::ShowSettingsDialog() {
    return SGSettingsDialog(grabber_, channel_, 0, nullptr, 0, nullptr, 0) == noErr;
}

bool SoundRecorder::PrepareRecording(const WideString& path, const SoundInputSettings* settings) {
    if (!grabber_ || !channel_) {
        return false; // nothing to record with: the file is left alone
    }
    // A recording still running is stopped before its settings and output are changed.
    SGStop(grabber_);
    if (settings) {
        SetInputSettings(*settings);
    }
    if (!CreateFileAtPath(path, nullptr, true)) {
        return false;
    }
    output_ = PathToFSSpec(path);
    if (SGSetDataOutput(grabber_, &output_, seqGrabToDisk) != noErr) {
        return false;
    }
    AliasHandle alias = nullptr;
    if (QTNewAlias(&output_, &alias, true) != noErr || !alias) {
        return false;
    }
    // The alias is needed only to make the output; the owner frees it on every return from here
    // on.
    const HandleOwner ownedAlias(alias);
    SGOutput output = nullptr;
    // The channel must be given this output, as the limit set at the end applies to the output and
    // reaches the recording through it.
    if (SGNewOutput(grabber_, alias, 'alis', seqGrabToDisk, &output) != noErr ||
        SGSetChannelOutput(grabber_, channel_, output) != noErr) {
        return false;
    }
    if (SGUpdate(grabber_, nullptr) != noErr) {
        return false;
    }
    // The file was made anew above: it is the movie file, with no movie in it yet.
    const wide maximum = {0, 921600000u};
    SGSetOutputMaximumOffset(grabber_, output, &maximum);
    return true;
}
