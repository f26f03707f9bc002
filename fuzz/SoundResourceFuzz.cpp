// The 'snd ' decoder: any bytes either decode to a sound with a sane rate, channel count and
// sample count, or are refused with badFormat.
// fuzz-deps: platform_sound

#include "platform/sound/Sound.h"
#include "platform/sound/SoundInternal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sound::DecodedSound decoded;
    OSErr err = sound::DecodeSoundResource(data, size, decoded);
    if (err == noErr) {
        if (decoded.rate == 0 || (decoded.channels != 1 && decoded.channels != 2) ||
            decoded.samples.size() % decoded.channels != 0 || decoded.samples.size() > size)
            std::abort();
    } else if (err != badFormat) {
        std::abort();
    }
    return 0;
}
