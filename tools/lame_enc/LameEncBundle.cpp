// The MP3 encoder bundle "lame_encU.bundle": the BladeEnc-style entry points of
// media/BladeEncoder.h over libmp3lame. Built as a shared object and laid out into the
// application bundle's resources, where the program loads it at run time by path.

#include "media/BladeEncoder.h"

#include <lame/lame.h>

#include <cstring>
#include <new>

namespace {

// One per open stream. beInitStream allocates it and hands it out as the opaque stream handle; the
// caller keeps it until beCloseStream frees it.
struct StreamState {
    lame_global_flags* flags = nullptr;
    int inputChannels = 1;
};

// Room for the MP3 bytes of sampleCount input samples per channel: LAME's own worst case.
std::uint32_t WorstCaseBytes(std::uint32_t samplesPerChannel) {
    // A quarter more than the sample count, rounded down, plus a fixed 7200: 1152 samples give
    // 1152 + 288 + 7200 = 8640 bytes.
    return samplesPerChannel + samplesPerChannel / 4 + 7200;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t beInitStream(blade::Config* config,
                                                                  std::uint32_t* samplesPerChunk,
                                                                  std::uint32_t* bufferSize,
                                                                  blade::Stream* stream) {
    if (!config || !samplesPerChunk || !bufferSize || !stream) {
        return blade::kInvalidFormatParameters;
    }
    *stream = nullptr;
    // The size is checked before the remaining fields are read, so a caller with a shorter
    // structure is turned away instead of being read past its end.
    if (config->configType != blade::kConfigLame || config->structSize < sizeof(blade::Config)) {
        return blade::kInvalidFormat;
    }
    // mode is used as a table index further down, so its range has to be checked here.
    if (config->sampleRate == 0 || config->bitRate == 0 || config->mode < 0 ||
        config->mode > blade::kModeMono) {
        return blade::kInvalidFormatParameters;
    }
    // Without exceptions, because callers of this C interface get failures as return codes.
    auto* state = new (std::nothrow) StreamState;
    if (!state) {
        return blade::kNoMoreHandles;
    }
    state->flags = lame_init();
    if (!state->flags) {
        delete state;
        return blade::kNoMoreHandles;
    }
    // The input has one channel for a mono stream and two (interleaved) otherwise.
    state->inputChannels = config->mode == blade::kModeMono ? 1 : 2;
    lame_global_flags* f = state->flags;
    lame_set_num_channels(f, state->inputChannels);
    lame_set_in_samplerate(f, int(config->sampleRate));
    // Zero leaves the output rate to LAME, which picks it from the other settings.
    if (config->resampleRate != 0) {
        lame_set_out_samplerate(f, int(config->resampleRate));
    }
    // Indexed by the blade mode number, so the order of the entries must match those constants,
    // with mono last.
    static const MPEG_mode modes[] = {STEREO, JOINT_STEREO, DUAL_CHANNEL, MONO};
    lame_set_mode(f, modes[config->mode]);
    lame_set_brate(f, int(config->bitRate));
    lame_set_VBR(f, vbr_off);
    lame_set_error_protection(f, config->crc ? 1 : 0);
    lame_set_copyright(f, config->copyright ? 1 : 0);
    lame_set_original(f, config->original ? 1 : 0);
    lame_set_extension(f, config->privateFlag ? 1 : 0);
    lame_set_emphasis(f, int(config->emphasis));
    lame_set_strict_ISO(f, config->strictIso ? 1 : 0);
    lame_set_disable_reservoir(f, config->noBitReservoir ? 1 : 0);
    // No information frame is put at the start of the stream, so the caller has none to rewrite
    // after encoding.
    lame_set_bWriteVbrTag(f, 0);
    // Has to follow all the settings and come before the frame size is read, as LAME works out the
    // stream's parameters here.
    if (lame_init_params(f) < 0) {
        lame_close(f);
        delete state;
        return blade::kInvalidFormatParameters;
    }
    // The frame size is per channel, while the chunk counts samples over all channels: a stereo
    // frame of 1152 gives a chunk of 2304 and a buffer of 8640 bytes. The three results are filled
    // in only once nothing can fail any more.
    const int frameSize = lame_get_framesize(f);
    *samplesPerChunk = std::uint32_t(frameSize * state->inputChannels);
    *bufferSize = WorstCaseBytes(std::uint32_t(frameSize));
    *stream = state;
    return blade::kOk;
}

__attribute__((visibility("default"))) std::uint32_t
beEncodeChunk(blade::Stream stream, std::uint32_t sampleCount, std::int16_t* samples,
              std::uint8_t* output, std::uint32_t* outputBytes) {
    auto* state = static_cast<StreamState*>(stream);
    if (!state || !outputBytes || !output || (sampleCount > 0 && !samples)) {
        return blade::kInvalidHandle;
    }
    *outputBytes = 0;
    // sampleCount covers all channels together, so 2304 stereo samples are 1152 per channel. A
    // count too small for one sample per channel succeeds with no output.
    const std::uint32_t perChannel = sampleCount / std::uint32_t(state->inputChannels);
    if (perChannel == 0) {
        return blade::kOk;
    }
    // The caller's buffer is taken to hold the worst case, as the interface has no size for it.
    const int room = int(WorstCaseBytes(perChannel));
    // Both calls take the count per channel. Zero bytes is a normal result, since LAME holds
    // samples back until it can put out frames; any negative result is reported as
    // kBufferTooSmall, whatever its cause.
    const int written =
        state->inputChannels == 1
            ? lame_encode_buffer(state->flags, samples, samples, int(perChannel), output, room)
            : lame_encode_buffer_interleaved(state->flags, samples, int(perChannel), output, room);
    if (written < 0) {
        return blade::kBufferTooSmall;
    }
    *outputBytes = std::uint32_t(written);
    return blade::kOk;
}

__attribute__((visibility("default"))) std::uint32_t
beDeinitStream(blade::Stream stream, std::uint8_t* output, std::uint32_t* outputBytes) {
    auto* state = static_cast<StreamState*>(stream);
    if (!state || !output || !outputBytes) {
        return blade::kInvalidHandle;
    }
    // Writes out what LAME still holds, so it comes after the last chunk; output must have room
    // for 7200 bytes. The state is not freed here, so beCloseStream is still needed.
    const int written = lame_encode_flush(state->flags, output, 7200);
    *outputBytes = written > 0 ? std::uint32_t(written) : 0;
    return written < 0 ? blade::kBufferTooSmall : blade::kOk;
}

__attribute__((visibility("default"))) std::uint32_t beCloseStream(blade::Stream stream) {
    auto* state = static_cast<StreamState*>(stream);
    if (!state) {
        return blade::kInvalidHandle;
    }
    // The encoder goes before the structure that points to it, and the handle is invalid from here
    // on. Nothing is flushed, so beDeinitStream has to come first if the last bytes matter.
    lame_close(state->flags);
    delete state;
    return blade::kOk;
}

#ifndef LAME_BUNDLE_WITHOUT_VERSION
__attribute__((visibility("default"))) void beVersion(blade::Version* version) {
    if (!version) {
        return;
    }
    // Fields that are not set below read as zero.
    std::memset(version, 0, sizeof *version);
    version->bundleMajor = 1;
    version->bundleMinor = 0;
    const char* engine = get_lame_short_version();
    int major = 0, minor = 0;
    // "3.100" and the like.
    while (engine && *engine >= '0' && *engine <= '9') {
        // Builds the number digit by digit and stops at the first other character, so "3.100"
        // gives 3 and then 100; without a dot the minor number stays 0.
        major = major * 10 + (*engine++ - '0');
    }
    if (engine && *engine == '.') {
        ++engine;
        while (*engine >= '0' && *engine <= '9') {
            minor = minor * 10 + (*engine++ - '0');
        }
    }
    version->engineMajor = std::uint8_t(major);
    version->engineMinor = std::uint8_t(minor);
}
#endif

} // extern "C"
