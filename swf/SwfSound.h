// The sound tags (DefineSound, SoundStreamHead, SoundStreamBlock) and the builder that turns the
// sound of an audio or movie file into an MP3 event sound or an MP3 stream of one block a frame.
#pragma once

#include "foundation/WideString.h"
#include "swf/SwfObject.h"

#include <vector>

class ProgressReporter;
class Mp3FrameList;

// The builder's input. The format and rate codes are the library's: format 0 uncompressed,
// 1 ADPCM, 2 MP3, 3 uncompressed little-endian, 4 Nellymoser (written as the standard's 0, 1, 2,
// 3 and 6); rate 0 5512 Hz, 1 11025 Hz, 2 22050 Hz, 3 44100 Hz; size 0 8-bit, 1 16-bit; type
// 0 mono, 1 stereo.
struct SwfSoundFormat {
    float frameRate = 12.0f;
    UI8 format = 0;
    UI8 rate = 0;
    UI8 size = 0;
    UI8 type = 0;
    UI32 bitRate = 0;  // kbit/s
    UI32 duration = 0; // ms from the start of the file, 0 for all of it
};

class DefineSoundTag : public CharacterTag {
public:
    // Reads the id, format byte and sample count, then the rest of the body as data.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagDefineSound; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    // Each replaces only its own bits of the format byte: format 7-4, rate 3-2, size 1, type 0.
    void SetFormat(UI8 format);
    void SetRate(UI8 rate);
    void SetSize(UI8 size);
    void SetType(UI8 type);
    void SetSampleCount(UI32 count) { sampleCount = count; }

    UI8 formatByte = 0;
    UI32 sampleCount = 0;
    SwfBytes data;
};

// Its character id is moved by Relocate but is not part of the tag.
class SoundStreamHeadTag : public CharacterTag {
public:
    UI32 Read(SwfTagReader& in) override;
    // The playback byte with its reserved high bits 0, the stream byte, the sample count, and for
    // MP3 (compression 2) a LatencySeek of 0.
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagSoundStreamHead; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    // Each replaces only its own bits of the stream byte: compression 7-4, rate 3-2, size 1,
    // type 0.
    void SetStreamCompression(UI8 compression);
    void SetStreamRate(UI8 rate);
    void SetStreamSize(UI8 size);
    void SetStreamType(UI8 type);
    UI8 GetStreamCompression() const { return UI8(streamByte >> 4); }

    UI8 playbackByte = 0;
    UI8 streamByte = 0;
    UI16 sampleCount = 0;
    SI16 latencySeek = 0;
};

class SoundStreamBlockTag : public SwfTag {
public:
    // The whole body is the block's data.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagSoundStreamBlock; }

    SwfBytes data;
};

class SwfSoundBuilder {
public:
    SwfSoundBuilder() = default;
    SwfSoundBuilder(const SwfSoundBuilder&) = delete;
    SwfSoundBuilder& operator=(const SwfSoundBuilder&) = delete;

    // A new DefineSound tag with the format's bits, and for MP3 the encoded sound; null when the
    // encoding fails. The caller takes the tag. An MP3 build sets the format's size to 1.
    DefineSoundTag* BuildEventSound(const WideString& audioPath, SwfSoundFormat& format,
                                    ProgressReporter* progress);
    // A new SoundStreamHead tag; for MP3 one SoundStreamBlock a frame is appended to the stream
    // blocks. Null when the encoding fails (blocks of earlier builds stay).
    SoundStreamHeadTag* BuildStreamSound(const WideString& audioPath, SwfSoundFormat& format,
                                         ProgressReporter* progress);
    bool EncodeEventSound(DefineSoundTag& tag, const WideString& audioPath, SwfSoundFormat& format,
                          ProgressReporter* progress);
    bool EncodeStreamSound(const WideString& audioPath, SwfSoundFormat& format,
                           ProgressReporter* progress);

    // The blocks made by the stream builds, in order; the caller takes them over.
    std::vector<SoundStreamBlockTag*>& GetStreamBlocks() { return streamBlocks_; }
    CharacterTag* GetBuiltTag() const { return builtTag_; }
    UI32 GetSamplesPerFrame() const { return samplesPerFrame_; }

private:
    // Encodes the file as the format says; frames receives the MP3 frames and samplesPerChunk
    // the encoder's 16-bit samples per encoded chunk.
    bool EncodeMp3(const WideString& audioPath, SwfSoundFormat& format, ProgressReporter* progress,
                   Mp3FrameList& frames, UI32& targetRate, UI32& targetChannels,
                   UI32& samplesPerChunk);

    std::vector<SoundStreamBlockTag*> streamBlocks_;
    CharacterTag* builtTag_ = nullptr;
    UI32 samplesPerFrame_ = 0;
};
