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
//   compressed header (encode 0xFE, 64 bytes): as the extended one up to the 80-bit rate, then
//            marker, format (OSType), three unused fields, compression id 16, packet size 16,
//            synthesizer 16, sample size 16; then the frames (read by ParseSndHeader, not played)

#include "platform/sound/Sound.h"
#include "platform/sound/SoundInternal.h"

#include "platform/resources/MacMemory.h"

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

// Finds the resource's sound header and reads what it says of its samples.
OSErr ParseSoundHeader(const UInt8* data, std::size_t size, SoundHeaderInfo& out) {
    out = SoundHeaderInfo{};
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
    out.rate = Be32(h + 8);
    out.encode = h[20];
    const unsigned rate = out.rate >> 16;
    if (rate == 0 || rate > 192000)
        return badFormat;
    if (out.encode == stdSH) {
        out.channels = 1;
        out.frames = Be32(h + 4);
        out.bits = 8;
        out.format = 'raw ';
        out.dataOffset = header + 22;
    } else if (out.encode == extSH || out.encode == cmpSH) {
        if (size - header < 64)
            return badFormat;
        out.channels = Be32(h + 4);
        out.frames = Be32(h + 22);
        out.bits = Be16(h + 62 - (out.encode == extSH ? 14 : 0));
        // An extended header's 8-bit samples are offset binary, its 16-bit ones big-endian.
        out.format = out.encode == cmpSH ? OSType(Be32(h + 40)) : out.bits == 8 ? 'raw ' : 'twos';
        out.dataOffset = header + 64;
    } else {
        return badFormat;
    }
    if (out.channels < 1 || out.channels > 2 || (out.bits != 8 && out.bits != 16))
        return badFormat;
    const std::size_t count = std::size_t(out.frames) * out.channels;
    if (count > kMaxSamples || count * (out.bits / 8) > size - out.dataOffset)
        return badFormat;
    return noErr;
}

OSErr DecodeSoundResource(const UInt8* data, std::size_t size, DecodedSound& out) {
    out = DecodedSound{};
    SoundHeaderInfo info;
    const OSErr parsed = ParseSoundHeader(data, size, info);
    // Played: standard and extended headers only.
    if (parsed != noErr || info.encode == cmpSH)
        return badFormat;
    out.rate = info.rate >> 16;
    out.channels = info.channels;
    const std::size_t count = std::size_t(info.frames) * info.channels;
    out.samples.resize(count);
    const UInt8* s = data + info.dataOffset;
    for (std::size_t i = 0; i < count; ++i)
        out.samples[i] =
            info.bits == 16 ? SInt16(Be16(s + 2 * i)) : SInt16((int(s[i]) - 128) * 256);
    return noErr;
}

} // namespace sound

OSErr ParseSndHeader(SndListHandle sndHandle, SoundComponentData* sndInfo,
                     unsigned long* numFrames, unsigned long* dataOffset) {
    Handle h = reinterpret_cast<Handle>(sndHandle);
    if (!h || !*h)
        return nilHandleErr;
    sound::SoundHeaderInfo info;
    const OSErr parsed = sound::ParseSoundHeader(reinterpret_cast<const UInt8*>(*h),
                                                 std::size_t(GetHandleSize(h)), info);
    if (parsed != noErr)
        return parsed;
    if (sndInfo) {
        *sndInfo = SoundComponentData{};
        sndInfo->format = info.format;
        sndInfo->numChannels = short(info.channels);
        sndInfo->sampleSize = short(info.bits);
        sndInfo->sampleRate = info.rate;
        sndInfo->sampleCount = long(info.frames);
    }
    if (numFrames)
        *numFrames = info.frames;
    if (dataOffset)
        *dataOffset = info.dataOffset;
    return noErr;
}
