// Sequence Grabber, as far as the microphone recorder uses it: a grabber component with one sound
// channel over ALSA capture on the default device, its input format (sample size, channels,
// compression, rate) negotiated with the device, its volume, the file output of a recording, and
// the platform's sound-input settings dialog.
//
// A sound channel opens the default capture device when it is made (a desktop without one makes
// no channel: SGNewChannel fails with notEnoughHardwareErr at once rather than waiting for a
// device that is busy) and keeps it until it is disposed. Every change of the input format
// configures the device again; the Get calls answer what the device took, not what was asked.
// Compressions: 'twos' (signed, 16-bit big-endian), 'sowt' (signed, 16-bit little-endian) and
// 'raw ' (8-bit offset binary, 16-bit in the host's byte order). The volume (8.8 fixed point) is
// kept by the channel for the samples it would record. Recording itself is not offered:
// SGUpdate leaves the channel prepared and SGStop stops it.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/files/Files.h"
#include "platform/resources/MacMemory.h"

struct SeqGrabRecord;
using SeqGrabComponent = SeqGrabRecord*;
struct SGChannelRecord;
using SGChannel = SGChannelRecord*;
struct SGOutputRecord;
using SGOutput = SGOutputRecord*;
using ComponentResult = SInt32;
using AliasHandle = Handle;
struct OpaqueRgnHandle;

struct wide {
    SInt32 hi;
    UInt32 lo;
};

constexpr OSType SeqGrabComponentType = 'barg';
constexpr OSType SGSoundChannelType = 'soun';

enum : long {
    // Channel usage.
    seqGrabRecord = 1,
    seqGrabPreview = 2,
    // Where a recording goes.
    seqGrabToDisk = 1,
};

enum : OSErr {
    // The grabber was not initialised, or the channel has no device.
    noDeviceForChannel = -9400,
    grabTimeComplete = -9401,
    cantDoThatInCurrentMode = -9402,
};

// The grabber component ('barg'); null for any other type. Any subtype.
SeqGrabComponent OpenDefaultComponent(OSType componentType, OSType componentSubType);
// Stops the grabber and disposes its channels and outputs.
OSErr CloseComponent(SeqGrabComponent grabber);

ComponentResult SGInitialize(SeqGrabComponent s);
// A new sound channel on the default capture device ('soun' only; paramErr otherwise);
// notEnoughHardwareErr, with *ref null, when the device cannot be opened.
ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref);
ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c);
ComponentResult SGSetChannelUsage(SGChannel c, long usage);

// 8 or 16 bits, 1 or 2 channels, a compression above; paramErr for others and
// notEnoughHardwareErr when the device refuses the format (the channel then has none until a
// format it takes is set).
ComponentResult SGSetSoundInputParameters(SGChannel c, short sampleSize, short numChannels,
                                          OSType compressionType);
// What the device took; cantDoThatInCurrentMode when it has no format.
ComponentResult SGGetSoundInputParameters(SGChannel c, short* sampleSize, short* numChannels,
                                          OSType* compressionType);
// The rate as unsigned 16.16 fixed point in the bits of a Fixed (rates from 32768 Hz on have the
// top bit set); the device takes the nearest rate it has.
ComponentResult SGSetSoundInputRate(SGChannel c, Fixed rate);
// The device's rate, the same way (at most 65535 Hz), 0 when it has no format.
Fixed SGGetSoundInputRate(SGChannel c);
ComponentResult SGSetChannelVolume(SGChannel c, short volume);
ComponentResult SGGetChannelVolume(SGChannel c, short* volume);

// An alias of the file (a handle holding its FSSpec on this platform).
OSErr QTNewAlias(const FSSpec* fss, AliasHandle* alias, Boolean minimal);
// The file a recording would be written to, and outputs over an alias of it ('alis').
ComponentResult SGSetDataOutput(SeqGrabComponent s, const FSSpec* movieFile, long whereFlags);
ComponentResult SGNewOutput(SeqGrabComponent s, Handle dataRef, OSType dataRefType,
                            long whereFlags, SGOutput* sgOut);
ComponentResult SGSetChannelOutput(SeqGrabComponent s, SGChannel c, SGOutput sgOut);
ComponentResult SGSetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut,
                                         const wide* maxOffset);
// Prepares every channel's device for a recording.
ComponentResult SGUpdate(SeqGrabComponent s, OpaqueRgnHandle* updateRgn);
// Stops what the channels' devices were doing; they keep their format.
ComponentResult SGStop(SeqGrabComponent s);
ComponentResult SGIdle(SeqGrabComponent s);

struct EventRecord;
using SGModalFilterProcPtr = Boolean (*)(void* theDialog, const EventRecord* theEvent,
                                         short* itemHit, long refCon);
using SGModalFilterUPP = SGModalFilterProcPtr;
// The sound-input settings dialog of the channel: rate, sample size, channels and volume, with
// OK and Cancel. OK applies the chosen format to the channel and answers noErr; Cancel changes
// nothing and answers userCanceledErr. The panels, flags and filter are not used (the toolkit's
// dialog handles its own events).
ComponentResult SGSettingsDialog(SeqGrabComponent s, SGChannel c, short numPanels,
                                 const void* panelList, long flags, SGModalFilterUPP proc,
                                 long procRefNum);
