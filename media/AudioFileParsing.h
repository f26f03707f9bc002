// Readers of the two audio formats the MP3 encoding passes through: the header of an AIFF or AIFC
// file (the exported sound it encodes) and the MPEG audio frames of the MP3 bytes it produces.
#pragma once

#include "platform/base/MacTypes.h"

#include <cstdio>
#include <vector>

// The sound format of an AIFF file, shaped as the Sound Manager's SoundComponentData.
struct AiffSoundHeader {
    UInt32 flags = 0;
    OSType format = 0;
    SInt16 numChannels = 0;
    SInt16 sampleSize = 0;
    UnsignedFixed sampleRate = 0;
    UInt32 sampleCount = 0;
    UInt8* buffer = nullptr;
    UInt32 reserved = 0;
};

// Moves the file to the start of the first chunk with the identifier behind the FORM header;
// false when the file ends first. Chunks are walked by their sizes and even padding.
bool FindAiffChunk(std::FILE* file, OSType id);
// Reads the FORM header, the COMM chunk and the head of the SSND chunk of an AIFF or AIFC file.
// dataOffset is where the samples start and dataSize their byte count. False for another form
// type, a missing or short COMM or SSND chunk, a sample rate the 16.16 header cannot hold, or
// sound data that reaches past the end of the file.
bool ReadAiffHeader(std::FILE* file, UInt32& dataOffset, UInt32& dataSize, AiffSoundHeader& header);

// One MPEG audio frame: its header (as read big-endian) and the bytes behind the header.
class MpegFrame {
public:
    // Finds the first frame sync in the bytes and takes the frame that starts there; skipped is
    // the number of bytes before it. False for fewer than 32 bytes, no sync, a header without a
    // valid length or a frame cut short by the end of the bytes.
    bool Parse(const UInt8* bytes, UInt32 length, UInt32& skipped);
    // The frame's length without its 4 header bytes, for Layer III; 0 when the header has a
    // reserved version or sample rate, or a free or bad bit rate.
    UInt32 DataLength() const;

    UInt32 header = 0;
    std::vector<UInt8> data;
};

// The frames of an MP3 byte stream, in order.
class Mp3FrameList {
public:
    Mp3FrameList() = default;
    ~Mp3FrameList() = default;
    Mp3FrameList(const Mp3FrameList&) = delete;
    Mp3FrameList& operator=(const Mp3FrameList&) = delete;

    // Appends the frames of the bytes until one does not parse; always true.
    bool Parse(const UInt8* bytes, UInt32 length);
    void Clear();
    std::size_t GetCount() const { return frames_.size(); }
    const MpegFrame& Get(std::size_t index) const { return frames_[index]; }

private:
    std::vector<MpegFrame> frames_;
};
