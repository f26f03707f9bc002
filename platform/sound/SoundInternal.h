// Inside the Sound Manager: decoding 'snd ' resources and the sound output behind the channels,
// with a seam for tests (an output that records instead of playing).
#pragma once

#include "platform/base/MacTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace sound {

struct DecodedSound {
    unsigned rate = 0;           // frames per second
    unsigned channels = 0;       // 1 or 2
    std::vector<SInt16> samples; // interleaved
};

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

} // namespace sound
