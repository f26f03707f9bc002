// The calling interface of an MP3 encoder bundle with BladeEnc-style entry points, as the MP3
// encoder of this program uses it: a packed, little-endian configuration record in the LAME form
// and five C functions looked up by name. The stand-in bundle in tools/lame_enc implements the
// same interface.
#pragma once

#include <cstdint>

namespace blade {

// The configuration kind of the LAME form of the record.
constexpr std::uint32_t kConfigLame = 256;
constexpr std::uint32_t kStructVersion = 1;

// Modes.
constexpr std::int32_t kModeStereo = 0;
constexpr std::int32_t kModeJointStereo = 1;
constexpr std::int32_t kModeDualChannel = 2;
constexpr std::int32_t kModeMono = 3;

// Results of the entry points.
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kInvalidFormat = 1;
constexpr std::uint32_t kInvalidFormatParameters = 2;
constexpr std::uint32_t kNoMoreHandles = 3;
constexpr std::uint32_t kInvalidHandle = 4;
constexpr std::uint32_t kBufferTooSmall = 5;

#pragma pack(push, 1)
struct Config {
    std::uint32_t configType;
    std::uint32_t structVersion;
    std::uint32_t structSize;
    std::uint32_t sampleRate;
    std::uint32_t resampleRate;
    std::int32_t mode;
    std::uint32_t bitRate;
    std::uint32_t maxBitRate;
    std::int32_t preset;
    std::uint32_t mpegVersion;
    std::uint32_t psychoacousticModel;
    std::uint32_t emphasis;
    std::uint32_t privateFlag;
    std::uint32_t crc;
    std::uint32_t copyright;
    std::uint32_t original;
    std::uint32_t writeVbrHeader;
    std::uint32_t enableVbr;
    std::int32_t vbrQuality;
    std::uint32_t abrRate;
    std::int32_t vbrMethod;
    std::uint32_t noBitReservoir;
    std::uint32_t strictIso;
    std::uint16_t quality;
    std::uint8_t reserved[237];
};

// What beVersion fills in.
struct Version {
    std::uint8_t bundleMajor;
    std::uint8_t bundleMinor;
    std::uint8_t engineMajor;
    std::uint8_t engineMinor;
    std::uint8_t reserved[12];
};
#pragma pack(pop)
static_assert(sizeof(Config) == 331, "the LAME configuration record is 331 bytes");

// The stream handle the encoder hands out.
using Stream = void*;

// Sets up a stream for the configuration: *samplesPerChunk is the number of 16-bit samples (all
// channels together) of one MP3 frame's worth of input, *bufferSize the output buffer needed for
// one such chunk.
using InitStreamProc = std::uint32_t (*)(Config* config, std::uint32_t* samplesPerChunk,
                                         std::uint32_t* bufferSize, Stream* stream);
// Encodes sampleCount interleaved 16-bit samples (host order); *outputBytes receives the number
// of MP3 bytes written to output.
using EncodeChunkProc = std::uint32_t (*)(Stream stream, std::uint32_t sampleCount,
                                          std::int16_t* samples, std::uint8_t* output,
                                          std::uint32_t* outputBytes);
// Flushes what the encoder still holds into output.
using DeinitStreamProc = std::uint32_t (*)(Stream stream, std::uint8_t* output,
                                           std::uint32_t* outputBytes);
using CloseStreamProc = std::uint32_t (*)(Stream stream);
using VersionProc = void (*)(Version* version);

} // namespace blade
