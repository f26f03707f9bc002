/*
 * Reads and writes the sound tags and builds them from an audio or movie file. BuildEventSound and
 * BuildStreamSound translate the format code, and for MP3 both go through EncodeMp3, which encodes
 * in memory and splits the result into MPEG frames. An event sound packs the frames into one
 * DefineSound body; a stream spreads them over blocks that collect in streamBlocks_. The format's
 * bits are copied to a tag only after encoding, because encoding changes the format.
 */
#include "swf/SwfSound.h"

#include "media/AudioFileParsing.h"
#include "media/LameEncoder.h"
#include "media/QuickTimeMovie.h"
#include "swf/SwfBitWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The standard's codes of the library's formats 0 to 4; -1 for any other.
int StandardFormatCode(UI8 format) {
    static const int codes[] = {0, 1, 2, 3, 6};
    return format < 5 ? codes[format] : -1;
}

// The same number in the library's codes and in the standard's, so it can be compared both with
// SwfSoundFormat::format and with the compression bits of a stream head.
constexpr UI8 kFormatMp3 = 2;

// Clears the masked bits and puts the shifted value there; value bits outside the mask are
// dropped. With byte 0x2F, value 1, mask 0x0C and shift 2, 0x23 and 0x04 combine to 0x27.
UI8 WithBits(UI8 byte, UI8 value, UI8 mask, int shift) {
    return UI8((byte & ~mask) | ((value << shift) & mask));
}

// A frame as the stream carries it: the header's four bytes, most significant first, then data.
void AppendFrame(SwfBytes& out, const MpegFrame& frame) {
    out.push_back(UI8(frame.header >> 24));
    out.push_back(UI8(frame.header >> 16));
    out.push_back(UI8(frame.header >> 8));
    out.push_back(UI8(frame.header));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
}

// The format's rate, size and type bits go to the tag through the setters of its kind.
template <typename Tag, typename RateSetter, typename SizeSetter, typename TypeSetter>
void SetFormatBits(Tag& tag, const SwfSoundFormat& format, RateSetter rate, SizeSetter size,
                   TypeSetter type) {
    // A code too large for its field is skipped, leaving the tag's bits as they were, because the
    // setter's mask would turn it into another code: rate 5 would become 0x14, masked to 0x04,
    // which is rate 1.
    if (format.rate <= 3) {
        (tag.*rate)(format.rate);
    }
    if (format.size <= 1) {
        (tag.*size)(format.size);
    }
    if (format.type <= 1) {
        (tag.*type)(format.type);
    }
}

} // namespace

// DefineSound

UI32 DefineSoundTag::Read(SwfTagReader& in) {
    const UI32 start = in.GetPosition();
    characterId_ = in.ReadUI16();
    formatByte = in.ReadUI8();
    sampleCount = in.ReadUI32();
    // A body shorter than its fixed fields has no data.
    ReadTagRest(in, start, data);
    return in.GetPosition() - start;
}

UI32 DefineSoundTag::Write(SwfBitWriter& out) {
    const UI32 before = out.GetByteCount();
    // The 7 is the fixed part: two bytes of id, one of format and four of sample count. It has to
    // match the writes below, since a reader finds the next tag by this length.
    WriteTagHeader(*this, out, UI32(data.size()) + 7, false);
    out.WriteUI16(characterId_);
    out.WriteUI8(formatByte);
    out.WriteUI32(sampleCount);
    out.Reserve(out.GetCapacity() + UI32(data.size()));
    out.WriteBytes(data);
    return out.GetByteCount() - before;
}

void DefineSoundTag::Relocate(SI32 idDelta, SI32, SI32) {
    characterId_ = UI16(characterId_ + UI32(idDelta));
}

void DefineSoundTag::SetFormat(UI8 format) {
    formatByte = WithBits(formatByte, format, 0xF0, 4);
}
void DefineSoundTag::SetRate(UI8 rate) {
    formatByte = WithBits(formatByte, rate, 0x0C, 2);
}
void DefineSoundTag::SetSize(UI8 size) {
    formatByte = WithBits(formatByte, size, 0x02, 1);
}
void DefineSoundTag::SetType(UI8 type) {
    formatByte = WithBits(formatByte, type, 0x01, 0);
}

// SoundStreamHead

UI32 SoundStreamHeadTag::Read(SwfTagReader& in) {
    const UI32 start = in.GetPosition();
    playbackByte = in.ReadUI8();
    streamByte = in.ReadUI8();
    sampleCount = in.ReadUI16();
    // LatencySeek exists only in MP3 streams, so it is cleared first to keep a reused tag from
    // holding an old value; the test relies on streamByte having just been read.
    latencySeek = 0;
    if (GetStreamCompression() == kFormatMp3) {
        latencySeek = SI16(in.ReadUI16());
    }
    return in.GetPosition() - start;
}

UI32 SoundStreamHeadTag::Write(SwfBitWriter& out) {
    const UI32 before = out.GetByteCount();
    const bool mp3 = GetStreamCompression() == kFormatMp3;
    WriteTagHeader(*this, out, mp3 ? 6 : 4, false);
    out.WriteUI8(UI8(playbackByte & 0x0F));
    out.WriteUI8(streamByte);
    out.WriteUI16(sampleCount);
    if (mp3) {
        out.WriteSI16(0);
    }
    return out.GetByteCount() - before;
}

void SoundStreamHeadTag::Relocate(SI32 idDelta, SI32, SI32) {
    characterId_ = UI16(characterId_ + UI32(idDelta));
}

void SoundStreamHeadTag::SetStreamCompression(UI8 compression) {
    streamByte = WithBits(streamByte, compression, 0xF0, 4);
}
void SoundStreamHeadTag::SetStreamRate(UI8 rate) {
    streamByte = WithBits(streamByte, rate, 0x0C, 2);
}
void SoundStreamHeadTag::SetStreamSize(UI8 size) {
    streamByte = WithBits(streamByte, size, 0x02, 1);
}
void SoundStreamHeadTag::SetStreamType(UI8 type) {
    streamByte = WithBits(streamByte, type, 0x01, 0);
}

// SoundStreamBlock

UI32 SoundStreamBlockTag::Read(SwfTagReader& in) {
    const UI32 start = in.GetPosition();
    ReadTagRest(in, start, data);
    return in.GetPosition() - start;
}

UI32 SoundStreamBlockTag::Write(SwfBitWriter& out) {
    const UI32 before = out.GetByteCount();
    WriteTagHeader(*this, out, UI32(data.size()), false);
    out.Reserve(out.GetCapacity() + UI32(data.size()));
    out.WriteBytes(data);
    return out.GetByteCount() - before;
}

// The builder

bool SwfSoundBuilder::EncodeMp3(const WideString& audioPath, SwfSoundFormat& format,
                                ProgressReporter* progress, Mp3FrameList& frames, UI32& targetRate,
                                UI32& targetChannels, UI32& samplesPerChunk) {
    static const UI32 rates[] = {5512, 11025, 22050, 44100};
    Mp3Settings settings;
    settings.bitRate = format.bitRate;
    settings.targetSampleRate = format.rate <= 3 ? rates[format.rate] : 11025;
    settings.targetChannels = format.type == 1 ? 2 : 1;
    settings.targetSampleSize = 16;
    settings.duration = format.duration;
    // The encoder is asked for 16-bit samples, so the caller's format must say so before its bits
    // go into the tag.
    format.size = 1;
    targetRate = settings.targetSampleRate;
    targetChannels = settings.targetChannels;

    LameEncoder encoder;
    std::unique_ptr<UInt8[]> bytes(encoder.EncodeMovieSound(audioPath, settings, progress));
    if (!bytes) {
        return false;
    }
    frames.Parse(bytes.get(), settings.outputSize);
    samplesPerChunk = encoder.GetSamplesPerChunk();
    return true;
}

bool SwfSoundBuilder::EncodeEventSound(DefineSoundTag& tag, const WideString& audioPath,
                                       SwfSoundFormat& format, ProgressReporter* progress) {
    Mp3FrameList frames;
    UI32 rate = 0, channels = 0, samplesPerChunk = 0;
    if (!EncodeMp3(audioPath, format, progress, frames, rate, channels, samplesPerChunk)) {
        return false;
    }
    tag.data.clear();
    QuickTimeMovie movie;
    if (!movie.OpenFile(audioPath) || movie.GetTimeScale() <= 0) {
        return false;
    }
    // The sound encoded: the part asked for, or all of it, never more than the file holds.
    const double length = double(movie.GetDuration()) / double(movie.GetTimeScale());
    const double seconds =
        format.duration != 0 ? std::min(double(format.duration) / 1000.0, length) : length;
    // Samples are counted per channel at the encoded rate, and a fraction is dropped: 1500 ms of a
    // longer file at 11025 Hz is 16537.5, stored as 16537.
    tag.SetSampleCount(UI32(std::trunc(seconds * double(rate))));
    tag.data.push_back(0); // SeekSamples
    tag.data.push_back(0);
    for (std::size_t i = 0; i < frames.GetCount(); ++i) {
        AppendFrame(tag.data, frames.Get(i));
    }
    return true;
}

bool SwfSoundBuilder::EncodeStreamSound(const WideString& audioPath, SwfSoundFormat& format,
                                        ProgressReporter* progress) {
    Mp3FrameList frames;
    UI32 rate = 0, channels = 0, samplesPerChunk = 0;
    if (!EncodeMp3(audioPath, format, progress, frames, rate, channels, samplesPerChunk)) {
        return false;
    }
    // Samples per SWF frame and per MP3 frame; a frame rate that leaves no sample to a frame
    // would make blocks without end.
    if (!(format.frameRate > 0.0f)) {
        return false;
    }
    const double perFrame = std::trunc(double(rate) / double(format.frameRate));
    // samplesPerChunk counts the samples of all channels together, so a stereo chunk of 2304 is
    // 1152 samples of playing time; zero channels gives 0, which is rejected below.
    const UI32 samplesPerMp3Frame = channels ? samplesPerChunk / channels : 0;
    // A block holds fewer than perFrame + samplesPerMp3Frame samples, and its SampleCount is a
    // UI16: a frame rate so low that a block could hold more cannot be streamed.
    if (perFrame < 1.0 || samplesPerMp3Frame == 0 ||
        perFrame + double(samplesPerMp3Frame) - 1.0 > 65535.0) {
        return false;
    }
    const SI32 p = SI32(perFrame);
    const SI32 s = SI32(samplesPerMp3Frame);
    samplesPerFrame_ = UI32(p);

    // budget is how many samples may still be sent by the end of the current SWF frame, due is
    // where that frame starts and emitted is how many have gone out. What is left of budget
    // carries over, so whole MP3 frames average out to the frame rate. With p 918 and s 576, the
    // first block takes one frame and leaves 342; the second has 1260, takes two and leaves 108;
    // the third has 1026 and takes one. Their seek values are 0, 342 and 108.
    SI32 due = 0, emitted = 0, budget = p;
    std::size_t next = 0;
    while (next < frames.GetCount()) {
        auto block = std::make_unique<SoundStreamBlockTag>();
        block->data.assign(4, 0);
        SI32 samples = 0;
        // When p is smaller than s a block may get no frame; it is still kept, with count 0, so
        // that blocks and SWF frames stay in step.
        while (budget >= s && next < frames.GetCount()) {
            AppendFrame(block->data, frames.Get(next++));
            samples += s;
            budget -= s;
        }
        const UI16 count = UI16(samples);
        // Taken before the totals move on: the distance from the sound already sent to the start
        // of this SWF frame, which equals the budget the previous block left over.
        const UI16 seek = UI16(SI16(due - emitted));
        block->data[0] = UI8(count);
        block->data[1] = UI8(count >> 8);
        block->data[2] = UI8(seek);
        block->data[3] = UI8(seek >> 8);
        emitted += samples;
        due += p;
        budget += p;
        // The list refers to the block first, so that it is handed over only once it is there.
        streamBlocks_.push_back(block.get());
        block.release();
    }
    return true;
}

DefineSoundTag* SwfSoundBuilder::BuildEventSound(const WideString& audioPath,
                                                 SwfSoundFormat& format,
                                                 ProgressReporter* progress) {
    auto tag = std::make_unique<DefineSoundTag>();
    const int code = StandardFormatCode(format.format);
    if (code >= 0) {
        tag->SetFormat(UI8(code));
    }
    if (format.format == kFormatMp3 && !EncodeEventSound(*tag, audioPath, format, progress)) {
        return nullptr;
    }
    SetFormatBits(*tag, format, &DefineSoundTag::SetRate, &DefineSoundTag::SetSize,
                  &DefineSoundTag::SetType);
    // Not an owner: the pointer is good only while the caller keeps the tag, and a failed build
    // leaves the earlier one in place.
    builtTag_ = tag.get();
    return tag.release();
}

SoundStreamHeadTag* SwfSoundBuilder::BuildStreamSound(const WideString& audioPath,
                                                      SwfSoundFormat& format,
                                                      ProgressReporter* progress) {
    auto tag = std::make_unique<SoundStreamHeadTag>();
    const int code = StandardFormatCode(format.format);
    if (code >= 0) {
        tag->SetStreamCompression(UI8(code));
    }
    if (format.format == kFormatMp3 && !EncodeStreamSound(audioPath, format, progress)) {
        return nullptr;
    }
    SetFormatBits(*tag, format, &SoundStreamHeadTag::SetStreamRate,
                  &SoundStreamHeadTag::SetStreamSize, &SoundStreamHeadTag::SetStreamType);
    // Fits the UI16 after an MP3 build, as the limit in EncodeStreamSound keeps a frame's samples
    // at 65535 or less.
    tag->sampleCount = UI16(samplesPerFrame_);
    builtTag_ = tag.get();
    return tag.release();
}
