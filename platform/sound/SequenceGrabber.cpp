// The grabber and its sound channels over ALSA capture.
#include "platform/sound/SequenceGrabber.h"

#include "platform/sound/Sound.h"
#include "platform/sound/SoundInternal.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// Opens the default ALSA capture device for each sound channel and negotiates an input format with
// it; usage, volume and output files are only stored. SGInitialize must come before SGNewChannel,
// and a channel's device then stays open until SGDisposeChannel or CloseComponent. The setters for
// format and rate keep the request in the channel and run Configure, which records what the device
// took for the getters to answer. The grabber owns its channels and outputs; callers hold plain
// pointers that end with those records.
struct SGOutputRecord {
    FSSpec file{};
    long whereFlags = 0;
    wide maximumOffset{0, 0};
};

// One capture device with two sets of format values. The request survives a refusal, so a later
// setter tries it again together with its own change. Freeing the record does not close pcm, so
// CloseDevice must run first.
struct SGChannelRecord {
    SeqGrabRecord* grabber = nullptr;
    snd_pcm_t* pcm = nullptr;
    long usage = 0;
    SGOutputRecord* output = nullptr;
    // What was asked for.
    short sampleSize = 16;
    short channels = 1;
    OSType compression = 'twos';
    UInt32 rate = 44100;
    short volume = 0x100;
    // What the device took; valid while configured.
    bool configured = false;
    short gotSampleSize = 0;
    short gotChannels = 0;
    OSType gotCompression = 0;
    UInt32 gotRate = 0;
};

// Holds its records through unique_ptr so that the SGChannel and SGOutput pointers handed out stay
// valid when a vector grows.
struct SeqGrabRecord {
    bool initialized = false;
    std::vector<std::unique_ptr<SGChannelRecord>> channels;
    std::vector<std::unique_ptr<SGOutputRecord>> outputs;
    bool hasDataOutput = false;
    FSSpec dataOutput{};
    long dataOutputFlags = 0;
};

namespace {

// Raised by SGNewChannel after a successful open and lowered by CloseDevice, so it counts the
// devices held by all grabbers together.
std::atomic<int> gOpenDevices{0};

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Maps a sample size and compression to an ALSA format; on false, format is left unset. Byte order
// means nothing for 8 bits, so 'twos' and 'sowt' both give S8, while at 16 bits they choose big
// and little endian.
bool FormatFor(short sampleSize, OSType compression, snd_pcm_format_t& format) {
    if (sampleSize == 8) {
        if (compression == 'raw ') {
            format = SND_PCM_FORMAT_U8;
            return true;
        }
        if (compression == 'twos' || compression == 'sowt') {
            format = SND_PCM_FORMAT_S8;
            return true;
        }
        return false;
    }
    if (sampleSize != 16) {
        return false;
    }
    switch (compression) {
    case 'twos':
        format = SND_PCM_FORMAT_S16_BE;
        return true;
    case 'sowt':
        format = SND_PCM_FORMAT_S16_LE;
        return true;
    case 'raw ':
        format = SND_PCM_FORMAT_S16;
        return true;
    default:
        return false;
    }
}

// The sample size and compression of a device format; the compression asked for names a 16-bit
// format in the host's order.
void Describe(snd_pcm_format_t format, OSType asked, short& sampleSize, OSType& compression) {
    sampleSize = short(snd_pcm_format_width(format));
    if (format == SND_PCM_FORMAT_U8) {
        compression = 'raw ';
    } else if (format == SND_PCM_FORMAT_S8) {
        compression = asked == 'sowt' ? 'sowt' : 'twos';
    } else if (asked == 'raw ' && snd_pcm_format_little_endian(format) == int(kHostIsLittleEndian)) {
        // On a little-endian host a 'raw ' request gives S16_LE, the comparison is 1 == 1, and the
        // answer stays 'raw ' instead of becoming 'sowt'.
        compression = 'raw ';
    } else {
        compression = snd_pcm_format_little_endian(format) == 1 ? 'sowt' : 'twos';
    }
}

// Configures the device with what was asked for and reads back what it took.
OSErr Configure(SGChannelRecord& c) {
    // Cleared first so that any failure below leaves the channel without a format.
    c.configured = false;
    snd_pcm_format_t format;
    if (!c.pcm || !FormatFor(c.sampleSize, c.compression, format)) {
        return paramErr;
    }
    // The stream must be stopped and its old parameters released before new ones can be set. The
    // results are ignored because a freshly opened device has no setup to drop.
    snd_pcm_drop(c.pcm);
    snd_pcm_hw_free(c.pcm);
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0) {
        return memFullErr;
    }
    // Goes in as the request and comes back as the closest rate on offer. Asking 44100 of a device
    // that only runs at 48000 leaves 48000 here and in gotRate, while c.rate stays 44100 for the
    // next try.
    unsigned int rate = c.rate;
    int dir = 0;
    bool ok = snd_pcm_hw_params_any(c.pcm, params) >= 0 &&
              snd_pcm_hw_params_set_access(c.pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(c.pcm, params, format) >= 0 &&
              snd_pcm_hw_params_set_channels(c.pcm, params, unsigned(c.channels)) >= 0 &&
              snd_pcm_hw_params_set_rate_near(c.pcm, params, &rate, &dir) >= 0 &&
              snd_pcm_hw_params(c.pcm, params) >= 0;
    snd_pcm_format_t took = format;
    unsigned int channels = 0;
    if (ok) {
        ok = snd_pcm_hw_params_current(c.pcm, params) >= 0 &&
             snd_pcm_hw_params_get_format(params, &took) >= 0 &&
             snd_pcm_hw_params_get_channels(params, &channels) >= 0 &&
             snd_pcm_hw_params_get_rate(params, &rate, &dir) >= 0;
    }
    // Freed before ok is tested, so success and failure both release it.
    snd_pcm_hw_params_free(params);
    if (!ok) {
        return notEnoughHardwareErr;
    }
    Describe(took, c.compression, c.gotSampleSize, c.gotCompression);
    c.gotChannels = short(channels);
    c.gotRate = rate;
    c.configured = true;
    return noErr;
}

bool Owns(SeqGrabComponent s, SGChannel c) {
    return s && c && c->grabber == s;
}

// May run again on a closed channel: the null pcm keeps the count from dropping twice. Clearing
// configured upholds the rule that a configured channel has an open device, on which SGUpdate
// relies.
void CloseDevice(SGChannelRecord& c) {
    if (c.pcm) {
        snd_pcm_close(c.pcm);
        c.pcm = nullptr;
        --gOpenDevices;
    }
    c.configured = false;
}

} // namespace

namespace sound {

int OpenCaptureDevices() {
    return gOpenDevices;
}

// ALSA prepares a stream when its parameters are installed, so this already holds after a
// successful Configure. SGStop ends it until SGUpdate or another Configure.
bool IsCapturePrepared(SGChannel c) {
    return c && c->pcm && snd_pcm_state(c->pcm) == SND_PCM_STATE_PREPARED;
}

} // namespace sound

SeqGrabComponent OpenDefaultComponent(OSType componentType, OSType) {
    if (componentType != SeqGrabComponentType) {
        return nullptr;
    }
    return new SeqGrabRecord;
}

OSErr CloseComponent(SeqGrabComponent grabber) {
    if (!grabber) {
        return paramErr;
    }
    SGStop(grabber);
    // Deleting the grabber frees the channel records but not their pcm handles, so the devices are
    // closed here first.
    for (auto& channel : grabber->channels) {
        CloseDevice(*channel);
    }
    delete grabber;
    return noErr;
}

ComponentResult SGInitialize(SeqGrabComponent s) {
    if (!s) {
        return paramErr;
    }
    s->initialized = true;
    return noErr;
}

ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref) {
    if (ref) {
        *ref = nullptr;
    }
    if (!s || !ref || channelType != SGSoundChannelType) {
        return paramErr;
    }
    if (!s->initialized) {
        return noDeviceForChannel;
    }
    sound::SilenceAlsa();
    // Opened without waiting, so that a busy device is a failure rather than a hang; reads
    // would wait as usual.
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0 || !pcm) {
        return notEnoughHardwareErr;
    }
    ++gOpenDevices;
    snd_pcm_nonblock(pcm, 0);
    auto channel = std::make_unique<SGChannelRecord>();
    channel->grabber = s;
    channel->pcm = pcm;
    Configure(*channel); // the defaults; a device that refuses them waits for a format it takes
    *ref = channel.get();
    s->channels.push_back(std::move(channel));
    return noErr;
}

ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c) {
    if (!Owns(s, c)) {
        return paramErr;
    }
    auto found = std::find_if(s->channels.begin(), s->channels.end(),
                              [c](const auto& channel) { return channel.get() == c; });
    if (found == s->channels.end()) {
        return paramErr;
    }
    // The device is closed while the record still exists; after the erase c points to freed
    // memory.
    CloseDevice(**found);
    s->channels.erase(found);
    return noErr;
}

ComponentResult SGSetChannelUsage(SGChannel c, long usage) {
    if (!c) {
        return paramErr;
    }
    c->usage = usage;
    return noErr;
}

ComponentResult SGSetSoundInputParameters(SGChannel c, short sampleSize, short numChannels,
                                          OSType compressionType) {
    snd_pcm_format_t format;
    if (!c || (numChannels != 1 && numChannels != 2) ||
        !FormatFor(sampleSize, compressionType, format)) {
        return paramErr;
    }
    // Stored before the device is tried, so after notEnoughHardwareErr a change of rate alone may
    // make the same format fit.
    c->sampleSize = sampleSize;
    c->channels = numChannels;
    c->compression = compressionType;
    return Configure(*c);
}

ComponentResult SGGetSoundInputParameters(SGChannel c, short* sampleSize, short* numChannels,
                                          OSType* compressionType) {
    if (!c) {
        return paramErr;
    }
    if (!c->configured) {
        return cantDoThatInCurrentMode;
    }
    if (sampleSize) {
        *sampleSize = c->gotSampleSize;
    }
    if (numChannels) {
        *numChannels = c->gotChannels;
    }
    if (compressionType) {
        *compressionType = c->gotCompression;
    }
    return noErr;
}

ComponentResult SGSetSoundInputRate(SGChannel c, Fixed rate) {
    // The unsigned cast keeps the shift from spreading the sign bit: 44100 Hz arrives as
    // 0xAC440000, negative as a Fixed, and still gives 44100. Fractions are dropped, so a rate
    // below 1 Hz becomes 0 and is refused.
    const UInt32 hz = UInt32(rate) >> 16;
    if (!c || hz == 0) {
        return paramErr;
    }
    c->rate = hz;
    return Configure(*c);
}

// A device running at 96000 Hz answers 65535, the most that the 16 whole bits can hold.
Fixed SGGetSoundInputRate(SGChannel c) {
    if (!c || !c->configured) {
        return 0;
    }
    // Unsigned 16.16 in the bits of a Fixed: rates from 32768 Hz on read negative as signed.
    return Fixed(std::min<UInt32>(c->gotRate, 0xFFFF) << 16);
}

ComponentResult SGSetChannelVolume(SGChannel c, short volume) {
    if (!c) {
        return paramErr;
    }
    c->volume = volume;
    return noErr;
}

ComponentResult SGGetChannelVolume(SGChannel c, short* volume) {
    if (!c || !volume) {
        return paramErr;
    }
    *volume = c->volume;
    return noErr;
}

OSErr QTNewAlias(const FSSpec* fss, AliasHandle* alias, Boolean) {
    if (!fss || !alias) {
        return paramErr;
    }
    *alias = NewHandle(sizeof(FSSpec));
    if (!*alias) {
        return memFullErr;
    }
    std::memcpy(**alias, fss, sizeof(FSSpec));
    return noErr;
}

ComponentResult SGSetDataOutput(SeqGrabComponent s, const FSSpec* movieFile, long whereFlags) {
    if (!s || !movieFile) {
        return paramErr;
    }
    s->dataOutput = *movieFile;
    s->dataOutputFlags = whereFlags;
    s->hasDataOutput = true;
    return noErr;
}

ComponentResult SGNewOutput(SeqGrabComponent s, Handle dataRef, OSType dataRefType,
                            long whereFlags, SGOutput* sgOut) {
    if (sgOut) {
        *sgOut = nullptr;
    }
    // The size check makes sure that the handle holds a whole FSSpec before it is copied; the
    // output does not need the handle afterwards.
    if (!s || !dataRef || !*dataRef || !sgOut || dataRefType != 'alis' ||
        GetHandleSize(dataRef) < Size(sizeof(FSSpec))) {
        return paramErr;
    }
    auto output = std::make_unique<SGOutputRecord>();
    std::memcpy(&output->file, *dataRef, sizeof(FSSpec));
    output->whereFlags = whereFlags;
    *sgOut = output.get();
    s->outputs.push_back(std::move(output));
    return noErr;
}

ComponentResult SGSetChannelOutput(SeqGrabComponent s, SGChannel c, SGOutput sgOut) {
    if (!Owns(s, c) || !sgOut) {
        return paramErr;
    }
    c->output = sgOut;
    return noErr;
}

ComponentResult SGSetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut,
                                         const wide* maxOffset) {
    if (!s || !sgOut || !maxOffset) {
        return paramErr;
    }
    sgOut->maximumOffset = *maxOffset;
    return noErr;
}

ComponentResult SGUpdate(SeqGrabComponent s, OpaqueRgnHandle*) {
    if (!s) {
        return paramErr;
    }
    // A failing channel does not end the loop: the others are still prepared and the error is
    // returned at the end. A grabber without channels answers noErr.
    OSErr result = noErr;
    for (auto& channel : s->channels) {
        if (!channel->configured || snd_pcm_prepare(channel->pcm) < 0) {
            result = notEnoughHardwareErr;
        }
    }
    return result;
}

ComponentResult SGStop(SeqGrabComponent s) {
    if (!s) {
        return paramErr;
    }
    for (auto& channel : s->channels) {
        if (channel->pcm) {
            // Discards pending frames at once but keeps the parameters, so SGUpdate can prepare
            // the stream again without Configure.
            snd_pcm_drop(channel->pcm);
        }
    }
    return noErr;
}

ComponentResult SGIdle(SeqGrabComponent s) {
    return s ? noErr : paramErr;
}
