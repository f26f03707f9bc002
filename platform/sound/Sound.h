// Sound Manager: channels that play sampled 'snd ' resources through the sound output (ALSA).
//
// A channel has a thread of its own that plays its sounds one after the other; SndPlay checks
// and decodes the sound at once (so a malformed resource is refused there and then) and either
// waits for it (sync) or queues it and returns (async). When the desktop has no sound output
// SndNewChannel makes no channel and reports no error: *chan is null, and SndPlay on a null
// channel answers badChannel without sound, which callers ignore.
//
// Sounds: format 1 or 2 'snd ' resources whose first sound or buffer command (with the data
// offset flag) points to a standard sound header (8-bit offset-binary mono) or an extended one
// (8-bit offset-binary or 16-bit big-endian signed, one or two channels). Compressed headers are
// refused with badFormat. Other commands of the resource are skipped.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

struct SndCommand {
    unsigned short cmd;
    short param1;
    long param2;
};

struct SndChannel;
using SndChannelPtr = SndChannel*;
using SndCallBackProcPtr = void (*)(SndChannelPtr chan, SndCommand* cmd);
using SndCallBackUPP = SndCallBackProcPtr;

struct SndListResource;
using SndListPtr = SndListResource*;
using SndListHandle = SndListPtr*;

enum : short {
    sampledSynth = 5,
};

enum : unsigned short {
    nullCmd = 0,
    quietCmd = 3,
    flushCmd = 4,
    callBackCmd = 13,
    soundCmd = 80,
    bufferCmd = 81,
    dataOffsetFlag = 0x8000,
};

// Sound header encodings: standard, extended and compressed.
enum : UInt8 { stdSH = 0x00, extSH = 0xFF, cmpSH = 0xFE };

// What a sound header describes.
struct SoundComponentData {
    long flags = 0;
    OSType format = 0;
    short numChannels = 0;
    short sampleSize = 0;
    UnsignedFixed sampleRate = 0;
    long sampleCount = 0;
    UInt8* buffer = nullptr;
    long reserved = 0;
};

enum : OSStatus {
    notEnoughHardwareErr = -201,
    queueFull = -203,
    resProblem = -204,
    badChannel = -205,
    badFormat = -206,
};

SndCallBackUPP NewSndCallBackUPP(SndCallBackProcPtr userRoutine);
void DisposeSndCallBackUPP(SndCallBackUPP userUPP);

// synth 0 or sampledSynth; init and the callback are kept (the callback runs for callBackCmd
// commands only, which nothing sends here). paramErr for a null out pointer.
OSErr SndNewChannel(SndChannelPtr* chan, short synth, long init, SndCallBackUPP userRoutine);
// Plays a sound on the channel: badChannel for a null or disposed channel, nilHandleErr for a
// null sound, badFormat for a sound this layer cannot read.
OSErr SndPlay(SndChannelPtr chan, SndListHandle sndHandle, Boolean async);
// quietNow stops the sound that plays and drops the queued ones; otherwise they play to the
// end first. The channel is gone afterwards.
OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow);

// Reads the sound header of a 'snd ' resource (standard, extended or compressed): its format,
// the number of sample frames and the offset of the first sample from the handle's start. Each
// out pointer may be null. badFormat when no header is found or its samples overrun the handle.
OSErr ParseSndHeader(SndListHandle sndHandle, SoundComponentData* sndInfo,
                     unsigned long* numFrames, unsigned long* dataOffset);
