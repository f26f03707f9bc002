// Inside the Sound Manager: decoding 'snd ' resources and the sound output behind the channels,
// with a seam for tests (an output that records instead of playing).
#pragma once

#include "platform/base/MacTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct SGChannelRecord;

namespace sound {

struct DecodedSound {
    unsigned rate = 0;           // frames per second
    unsigned channels = 0;       // 1 or 2
    std::vector<SInt16> samples; // interleaved
};

// What a 'snd ' resource's sound header says of its samples.
struct SoundHeaderInfo {
    UInt8 encode = 0;          // stdSH, extSH or cmpSH
    OSType format = 0;         // 'raw ' (8-bit offset binary), 'twos', 'sowt', ...
    UnsignedFixed rate = 0;    // 16.16
    UInt32 channels = 0;       // 1 or 2
    UInt32 frames = 0;
    UInt32 bits = 0;           // 8 or 16
    std::size_t dataOffset = 0; // of the first sample, from the resource's start
};

// badFormat (or noErr) for a resource whose header cannot be found or whose samples do not fit.
OSErr ParseSoundHeader(const UInt8* data, std::size_t size, SoundHeaderInfo& out);

// badFormat (or noErr) for the bytes of a 'snd ' resource.
OSErr DecodeSoundResource(const UInt8* data, std::size_t size, DecodedSound& out);

// Where a channel's sounds go. Play blocks until the sound has been played or Stop was called
// from another thread.
class Output {
public:
    virtual ~Output() = default;
    virtual void Play(const DecodedSound& sound) = 0;
    virtual void Stop() = 0;
};

// Makes an output for a new channel, or null when there is no sound output.
using OutputFactory = std::function<std::unique_ptr<Output>()>;
// Replaces the ALSA output (null goes back to it).
void SetOutputFactory(OutputFactory factory);

// Keeps ALSA from writing its own reports of missing devices to stderr.
void SilenceAlsa();

// Capture devices the sound channels of the grabber hold open, and whether a channel's device is
// prepared for a recording.
int OpenCaptureDevices();
bool IsCapturePrepared(SGChannelRecord* channel);

} // namespace sound
