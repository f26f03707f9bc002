/*
 * Streams PCM sound into an AIFF file whose length is unknown until the end. Open writes a 54-byte
 * header with zeros in place of the sizes and the frame count, Write appends samples and counts
 * frames, and Finish goes back to fill those fields in and closes the file. The calls must come in
 * that order. A failed write sets a flag that stops later writes and makes Finish return false.
 */
#include "platform/quicktime/AiffWriter.h"

#include <cmath>
#include <unistd.h>
#include <vector>

namespace qt {

void Put32(UInt8* p, UInt32 v) {
    p[0] = UInt8(v >> 24);
    p[1] = UInt8(v >> 16);
    p[2] = UInt8(v >> 8);
    p[3] = UInt8(v);
}

void Put16(UInt8* p, UInt16 v) {
    p[0] = UInt8(v >> 8);
    p[1] = UInt8(v);
}

void PutExtended(UInt8* p, UInt32 value) {
    for (int i = 0; i < 10; ++i) {
        p[i] = 0;
    }
    // Zero is all zero bytes; it has no top bit, so the loop below would never end.
    if (value == 0) {
        return;
    }
    // Shifts the highest set bit to the top, as the format stores that bit explicitly. 44100
    // (0xAC44) takes 16 shifts, giving exponent 15, stored as 16398, and mantissa 0xAC440000.
    int exponent = 31;
    while (!(value & 0x80000000u)) {
        value <<= 1;
        --exponent;
    }
    Put16(p, UInt16(16383 + exponent));
    Put32(p + 2, value);
}

namespace {

// FORM header (12), COMM chunk (8 + 18), SSND head (8 + 8).
constexpr long kHeaderBytes = 12 + 26 + 16;

} // namespace

AiffWriter::~AiffWriter() {
    if (file_) {
        std::fclose(file_);
    }
}

bool AiffWriter::Open(int fd, UInt32 sampleRate, UInt16 channels, UInt16 sampleSize) {
    file_ = fdopen(fd, "wb");
    if (!file_) {
        // The descriptor is taken over even on failure, so the caller must not close it.
        close(fd);
        return false;
    }
    channels_ = channels;
    sampleSize_ = sampleSize;
    UInt8 header[kHeaderBytes] = {'F', 'O', 'R', 'M', 0,   0,   0, 0, 'A', 'I',
                                  'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0,   18};
    Put16(header + 20, channels);
    Put16(header + 26, sampleSize);
    PutExtended(header + 28, sampleRate);
    header[38] = 'S';
    header[39] = 'S';
    header[40] = 'N';
    header[41] = 'D';
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
    return !failed_;
}

bool AiffWriter::Write(const SInt16* samples, std::size_t frames) {
    if (!file_ || failed_) {
        return false;
    }
    const std::size_t count = frames * channels_;
    std::vector<UInt8> bytes(count * (sampleSize_ / 8));
    for (std::size_t i = 0; i < count; ++i) {
        if (sampleSize_ == 8) {
            // Keeps the high byte, still signed: 0x1234 becomes 0x12.
            bytes[i] = UInt8(SInt8(samples[i] >> 8));
        } else {
            Put16(&bytes[i * 2], UInt16(samples[i]));
        }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        frames_ + frames > 0x7FFFFFFFu / (channels_ * (sampleSize_ / 8u))) {
        failed_ = true;
        return false;
    }
    frames_ += UInt32(frames);
    return true;
}

bool AiffWriter::Finish() {
    if (!file_) {
        return false;
    }
    const UInt32 data = frames_ * channels_ * (sampleSize_ / 8u);
    // Chunks are padded to an even length. The pad byte counts in the FORM size but not in the
    // SSND size.
    if (!failed_ && (data & 1)) {
        failed_ = std::fputc(0, file_) == EOF;
    }
    UInt8 word[4];
    auto patch = [this, &word](long offset, UInt32 value) {
        Put32(word, value);
        if (std::fseek(file_, offset, SEEK_SET) != 0 || std::fwrite(word, 1, 4, file_) != 4) {
            failed_ = true;
        }
    };
    patch(4, UInt32(kHeaderBytes - 8) + data + (data & 1));
    patch(22, frames_);
    patch(42, data + 8);
    // Closing flushes buffered data, so its result counts as a write too.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed && !failed_;
}

} // namespace qt
