/*
 * Reads sound data of two kinds. For AIFF and AIFC, ReadAiffHeader checks the form, uses
 * FindAiffChunk to reach the COMM and SSND chunks, and reports the format and where the samples
 * lie. For MPEG audio, Mp3FrameList::Parse cuts a buffer into frames by calling MpegFrame::Parse
 * repeatedly, which finds a sync pattern and takes the frame's length from DataLength.
 */
#include "media/AudioFileParsing.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <sys/stat.h>

namespace {

UInt32 BigEndian32(const UInt8* p) {
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
}

UInt16 BigEndian16(const UInt8* p) {
    return UInt16(p[0] << 8 | p[1]);
}

// An 80-bit IEEE extended number (sign, 15-bit exponent, 64-bit mantissa with its integer bit).
double ReadExtended(const UInt8* p) {
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    UInt64 mantissa = 0;
    for (int i = 2; i < 10; ++i) {
        mantissa = mantissa << 8 | p[i];
    }
    if (exponent == 0 && mantissa == 0) {
        return 0.0;
    }
    if (exponent == 0x7FFF) {
        // Infinities and NaNs both come back as NaN, which the rate check in ReadAiffHeader
        // refuses.
        return NAN;
    }
    // 16383 is the exponent bias, and 63 accounts for the mantissa being read as a whole number.
    // For 44100 the exponent is 16398 and the mantissa 0xAC44 followed by 48 zero bits, so the
    // scale is 2 to the -48.
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

bool ReadExactly(std::FILE* file, UInt8* out, std::size_t n) {
    return std::fread(out, 1, n, file) == n;
}

} // namespace

// Each search starts at byte 12, after the form header, so the chunks may come in any order. On
// success the file stands at the chunk's ID, which the caller reads again with the size. A search
// that runs off the end stops at the failed read.
bool FindAiffChunk(std::FILE* file, OSType id) {
    if (!file || std::fseek(file, 12, SEEK_SET) != 0) {
        return false;
    }
    for (;;) {
        UInt8 head[8];
        if (!ReadExactly(file, head, sizeof head)) {
            return false;
        }
        if (BigEndian32(head) == id) {
            return std::fseek(file, -8, SEEK_CUR) == 0;
        }
        // A chunk of odd size is followed by a pad byte that its size does not count.
        const UInt32 size = BigEndian32(head + 4);
        const long skip = long(size) + long(size & 1);
        if (std::fseek(file, skip, SEEK_CUR) != 0) {
            return false;
        }
    }
}

bool ReadAiffHeader(std::FILE* file, UInt32& dataOffset, UInt32& dataSize,
                    AiffSoundHeader& header) {
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    UInt8 form[12];
    if (!ReadExactly(file, form, sizeof form) || BigEndian32(form) != 'FORM') {
        return false;
    }
    const OSType formType = BigEndian32(form + 8);
    if (formType != 'AIFF' && formType != 'AIFC') {
        return false;
    }
    if (!FindAiffChunk(file, 'COMM')) {
        return false;
    }
    // ID, size, channels, frames, sample size, rate (80 bits), and for AIFC the compression type.
    UInt8 comm[30];
    const bool compressed = formType == 'AIFC';
    const std::size_t commBytes = compressed ? 30 : 26;
    // A chunk's size leaves out its own 8-byte ID and size, so COMM must declare at least 18
    // bytes, or 22 for AIFC.
    if (!ReadExactly(file, comm, commBytes) || BigEndian32(comm + 4) < commBytes - 8) {
        return false;
    }
    const double rate = ReadExtended(comm + 16);
    // The rate is held as unsigned 16.16 fixed point: below its smallest step it would become a
    // rate of 0, which every later division by the rate would meet.
    const double smallestRate = 1.0 / 65536.0;
    // The negated comparison also catches NaN, for which every comparison is false. From 65536 up,
    // the whole part would not fit 16 bits.
    if (!(rate >= smallestRate) || rate >= 65536.0) {
        return false;
    }

    if (!FindAiffChunk(file, 'SSND')) {
        return false;
    }
    // ID, size, offset, block size.
    UInt8 ssnd[16];
    if (!ReadExactly(file, ssnd, sizeof ssnd)) {
        return false;
    }
    const UInt32 ssndSize = BigEndian32(ssnd + 4);
    const UInt32 offset = BigEndian32(ssnd + 8);
    // The size counts the 8 bytes of offset and block size. Testing for less than 8 first keeps
    // the unsigned subtraction from wrapping.
    if (ssndSize < 8 || offset > ssndSize - 8) {
        return false;
    }
    const long position = std::ftell(file);
    struct stat st;
    if (position < 0 || fstat(fileno(file), &st) != 0) {
        return false;
    }
    // The samples start `offset` bytes into the chunk's data and must lie inside the file.
    const UInt64 start = UInt64(position) + offset;
    const UInt32 size = ssndSize - 8 - offset;
    // The sum is made in 64 bits, so a huge size cannot wrap round and pass.
    if (start + size > UInt64(st.st_size) || start > 0xFFFFFFFFu) {
        return false;
    }

    // The outputs are written only after every check has passed, so a false return leaves them as
    // they were.
    header = AiffSoundHeader();
    header.format = compressed ? BigEndian32(comm + 26) : OSType('twos');
    header.numChannels = SInt16(BigEndian16(comm + 8));
    header.sampleCount = BigEndian32(comm + 10);
    header.sampleSize = SInt16(BigEndian16(comm + 14));
    // 44100 becomes 2890137600, or 0xAC440000.
    header.sampleRate = UnsignedFixed(rate * 65536.0);
    dataOffset = UInt32(start);
    dataSize = size;
    return true;
}

// Gives the bytes that follow the 4-byte header, or 0 when the header does not determine a length.
UInt32 MpegFrame::DataLength() const {
    // Layer III bit rates in kbit/s by index 1 to 14.
    static const UInt32 kMpeg1Rates[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
    static const UInt32 kMpeg2Rates[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};
    static const UInt32 kSampleRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    // 3 is MPEG-1, 2 is MPEG-2, 0 is MPEG-2.5 and 1 is reserved.
    const UInt32 version = (header >> 19) & 3;
    const UInt32 bitRateIndex = (header >> 12) & 15;
    const UInt32 sampleRateIndex = (header >> 10) & 3;
    const UInt32 padding = (header >> 9) & 1;
    if (version == 1 || sampleRateIndex == 3 || bitRateIndex == 0 || bitRateIndex == 15) {
        return 0;
    }
    const bool mpeg1 = version == 3;
    const UInt32 table = mpeg1 ? 0 : version == 2 ? 1 : 2;
    const UInt32 bitRate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[bitRateIndex] * 1000;
    const UInt32 sampleRate = kSampleRates[table][sampleRateIndex];
    // 128 kbit/s at 44100 Hz gives 144 * 128000 / 44100 = 417, less the header 413; a padded frame
    // has one more. The factor halves for the lower versions, whose frames hold half as many
    // samples.
    return (mpeg1 ? 144 : 72) * bitRate / sampleRate + padding - 4;
}

bool MpegFrame::Parse(const UInt8* bytes, UInt32 length, UInt32& skipped) {
    header = 0;
    data.clear();
    if (!bytes || length < 32) {
        return false;
    }
    UInt32 k = 0;
    bool found = false;
    for (; length - k >= 4; ++k) {
        // A frame begins with 11 set bits. The first match decides: if its header proves unusable,
        // the search does not go on.
        if ((BigEndian32(bytes + k) & 0xFFE00000u) == 0xFFE00000u) {
            found = true;
            break;
        }
    }
    if (!found) {
        return false;
    }
    header = BigEndian32(bytes + k);
    const UInt32 dataLength = DataLength();
    // The search ended with at least 4 bytes left, so the subtraction cannot wrap. A frame cut
    // short by the end of the buffer is refused.
    if (dataLength == 0 || dataLength > length - k - 4) {
        header = 0;
        return false;
    }
    data.assign(bytes + k + 4, bytes + k + 4 + dataLength);
    skipped = k;
    return true;
}

void Mp3FrameList::Clear() {
    frames_.clear();
}

// Appends to the frames already held, and stops at the first position where no whole frame can be
// read. The result is true even when none was found, so callers must look at the list.
bool Mp3FrameList::Parse(const UInt8* bytes, UInt32 length) {
    UInt32 consumed = 0;
    while (bytes && consumed < length) {
        MpegFrame frame;
        UInt32 skipped = 0;
        if (!frame.Parse(bytes + consumed, length - consumed, skipped)) {
            break;
        }
        // The size is read before the frame is moved into the list. With 10 bytes skipped and 413
        // of data, the next search starts 427 bytes on.
        consumed += skipped + 4 + UInt32(frame.data.size());
        frames_.push_back(std::move(frame));
    }
    return true;
}
