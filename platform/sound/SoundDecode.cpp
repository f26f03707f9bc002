// Decoding sampled 'snd ' resources (all numbers big-endian):
//   format 1: format, number of data formats, each (id 16, init 32), number of commands, commands
//   format 2: format, reference count, number of commands, commands
//   command: cmd 16, param1 16, param2 32; with dataOffsetFlag param2 is the sound header's
//            offset from the resource's start
//   standard header (encode 0x00, 22 bytes): samplePtr, length, rate (16.16), loop start, loop
//            end, encode, base frequency; then length 8-bit offset-binary mono samples
//   extended header (encode 0xFF, 64 bytes): samplePtr, channels, rate, loop start, loop end,
//            encode, base frequency, frames, 80-bit rate, marker, instruments, AES (32 each),
//            sample size 16, four unused fields; then the frames

#include "platform/sound/Sound.h"
#include "platform/sound/SoundInternal.h"

namespace sound {
namespace {

UInt32 Be32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}
UInt16 Be16(const UInt8* p) {
    return UInt16((p[0] << 8) | p[1]);
}

constexpr std::size_t kMaxSamples = 64u << 20;

} // namespace

OSErr DecodeSoundResource(const UInt8* data, std::size_t size, DecodedSound& out) {
    out = DecodedSound{};
    if (!data || size < 4)
        return badFormat;
    std::size_t at = 0;
    UInt16 format = Be16(data);
    at = 2;
    if (format == 1) {
        UInt16 formats = Be16(data + at);
        at += 2 + std::size_t(formats) * 6;
    } else if (format == 2) {
        at += 2; // reference count
    } else {
        return badFormat;
    }
    if (at + 2 > size)
        return badFormat;
    UInt16 commands = Be16(data + at);
    at += 2;
    std::size_t header = 0;
    bool found = false;
    for (UInt16 i = 0; i < commands; ++i, at += 8) {
        if (at + 8 > size)
            return badFormat;
        UInt16 cmd = Be16(data + at);
        if ((cmd & dataOffsetFlag) && ((cmd & 0x7FFF) == soundCmd || (cmd & 0x7FFF) == bufferCmd)) {
            header = Be32(data + at + 4);
            found = true;
            break;
        }
    }
    if (!found || header > size || size - header < 22)
        return badFormat;
    const UInt8* h = data + header;
    if (Be32(h) != 0) // the samples must follow the header
        return badFormat;
    unsigned rate = Be32(h + 8) >> 16;
    UInt8 encode = h[20];
    if (rate == 0 || rate > 192000)
        return badFormat;
    if (encode == 0x00) {
        std::size_t length = Be32(h + 4);
        if (length > size - header - 22 || length > kMaxSamples)
            return badFormat;
        out.rate = rate;
        out.channels = 1;
        out.samples.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            out.samples[i] = SInt16((int(h[22 + i]) - 128) * 256);
        return noErr;
    }
    if (encode != 0xFF || size - header < 64)
        return badFormat;
    UInt32 channels = Be32(h + 4);
    UInt32 frames = Be32(h + 22);
    UInt16 bits = Be16(h + 48);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return badFormat;
    std::size_t count = std::size_t(frames) * channels;
    std::size_t bytes = count * (bits / 8);
    if (count > kMaxSamples || bytes > size - header - 64)
        return badFormat;
    out.rate = rate;
    out.channels = channels;
    out.samples.resize(count);
    const UInt8* s = h + 64;
    for (std::size_t i = 0; i < count; ++i)
        out.samples[i] = bits == 16 ? SInt16(Be16(s + 2 * i)) : SInt16((int(s[i]) - 128) * 256);
    return noErr;
}

} // namespace sound
