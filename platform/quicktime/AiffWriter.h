// Writes 16-bit or 8-bit PCM sound as an AIFF file: FORM 'AIFF' with its COMM and SSND chunks,
// big-endian samples, the sizes and the frame count patched in when it is finished.
#pragma once

#include "platform/base/MacTypes.h"

#include <cstdio>

namespace qt {

// Big-endian numbers, as AIFF files and sound headers hold them.
void Put32(UInt8* p, UInt32 v);
void Put16(UInt8* p, UInt16 v);
// A whole number (a sample rate) as an 80-bit IEEE extended number.
void PutExtended(UInt8* p, UInt32 value);

class AiffWriter {
public:
    AiffWriter() = default;
    ~AiffWriter();
    AiffWriter(const AiffWriter&) = delete;
    AiffWriter& operator=(const AiffWriter&) = delete;

    // Takes over the file descriptor (open for writing, empty) and writes the header.
    bool Open(int fd, UInt32 sampleRate, UInt16 channels, UInt16 sampleSize);
    // Appends frames of interleaved host-order 16-bit samples, narrowed to 8 bits when the
    // file holds 8-bit samples.
    bool Write(const SInt16* samples, std::size_t frames);
    // Patches the sizes and closes the file; false when any write failed.
    bool Finish();

private:
    std::FILE* file_ = nullptr;
    UInt16 channels_ = 0;
    UInt16 sampleSize_ = 16;
    UInt32 frames_ = 0;
    bool failed_ = false;
};

} // namespace qt
