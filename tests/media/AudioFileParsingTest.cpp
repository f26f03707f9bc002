// AIFF and AIFC headers of files made by sox and ffmpeg (their sample bytes checked against sox's
// own raw output), hand-made damaged files, and MPEG audio frame lengths.
#include "media/AudioFileParsing.h"

#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace mediatest;

namespace {

// Gives the AIFF tests a scratch folder and two helpers: one puts raw bytes into a file, the other
// runs ReadAiffHeader on a file and hands the results back as one value.
class AiffFiles : public ScratchFolder {
protected:
    struct Read {
        bool ok = false;
        // Where the sample bytes lie in the file. The size leaves out the 8-byte head of the SSND
        // chunk, so a chunk size of 108 is read as 100.
        UInt32 offset = 0, size = 0;
        AiffSoundHeader header;
    };

    Read ReadFile(const std::string& path) {
        Read r;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // A fatal ASSERT cannot be used in a function that returns a value. A file that does not
        // open is reported here and leaves ok false, so a damaged-file test cannot pass just
        // because its file is missing.
        EXPECT_NE(file, nullptr) << path;
        if (file) {
            r.ok = ReadAiffHeader(file, r.offset, r.size, r.header);
            std::fclose(file);
        }
        return r;
    }

    void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are written out
        // before a test opens the file. Opening truncates, which lets one name be reused for
        // shorter contents.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// AIFF numbers are big-endian, so the high byte goes first. The shift counter is signed because
// the loop ends when it reaches -8.
void Put32(std::vector<unsigned char>& b, UInt32 v) {
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back((unsigned char)(v >> s));
    }
}
void Put16(std::vector<unsigned char>& b, UInt16 v) {
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
}
// The rate as an 80-bit extended number.
void PutRate(std::vector<unsigned char>& b, double rate) {
    // Halving down to below 2 finds the exponent: 22050 is halved 14 times to about 1.35. A rate
    // below 1 skips the loop and keeps exponent 0.
    int exponent = 0;
    double m = rate;
    while (m >= 2.0) {
        m /= 2.0;
        ++exponent;
    }
    // 16383 is the exponent bias of the 80-bit format and the sign bit stays 0, so 22050 is stored
    // with 16397, or 0x400D.
    Put16(b, UInt16(16383 + exponent));
    // The format stores its leading 1 explicitly, in bit 63, so 22050 becomes 22050 x 2^49. With
    // exponent 0 a rate of 1/131072 gives 2^46, which is not normalized but still has the right
    // value.
    const UInt64 mantissa = UInt64(std::ldexp(rate, 63 - exponent));
    Put32(b, UInt32(mantissa >> 32));
    Put32(b, UInt32(mantissa));
}

// An AIFF file: FORM, an optional odd-sized chunk first, COMM and SSND with `samples` bytes.
std::vector<unsigned char> HandMadeAiff(UInt32 ssndSize, std::size_t samples, double rate = 22050,
                                        bool oddChunkFirst = false, UInt32 commSize = 18) {
    // The FORM size starts as zero and is filled in at the end, when the length is known.
    std::vector<unsigned char> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'};
    if (oddChunkFirst) {
        b.insert(b.end(), {'A', 'N', 'N', 'O'});
        // The size counts the five letters but not the pad byte, so a reader has to step over six
        // bytes to reach COMM.
        Put32(b, 5);
        b.insert(b.end(), {'h', 'e', 'l', 'l', 'o', 0}); // pad byte
    }
    b.insert(b.end(), {'C', 'O', 'M', 'M'});
    // Only the stated size follows the parameter. The fields behind it always take 18 bytes: 2 for
    // channels, 4 for frames, 2 for bits and 10 for the rate.
    Put32(b, commSize);
    Put16(b, 1);
    // One channel of 16 bits makes two bytes a frame, so 100 sample bytes are 50 frames.
    Put32(b, UInt32(samples / 2));
    Put16(b, 16);
    PutRate(b, rate);
    b.insert(b.end(), {'S', 'S', 'N', 'D'});
    // Written as given, whatever follows. A correct value is 8 plus the sample bytes, the 8 being
    // the offset and block size fields that come next.
    Put32(b, ssndSize);
    Put32(b, 0);
    Put32(b, 0);
    for (std::size_t i = 0; i < samples; ++i) {
        b.push_back((unsigned char)(i * 7));
    }
    // The FORM size leaves out its own id and size field. With 100 sample bytes and no extra chunk
    // the file has 154 bytes and the size is 146.
    const UInt32 formSize = UInt32(b.size() - 8);
    b[4] = (unsigned char)(formSize >> 24);
    b[5] = (unsigned char)(formSize >> 16);
    b[6] = (unsigned char)(formSize >> 8);
    b[7] = (unsigned char)formSize;
    return b;
}

} // namespace

TEST_F(AiffFiles, HeadersOfToolMadeFiles) {
    struct Case {
        std::string name, command;
        // Plain AIFF stores no compression type and is expected to read as 'twos', for 8-bit
        // samples too; AIFF-C gives the type it stores.
        OSType format;
        int channels, rate, bits;
        // Rate times duration, rounded: 22050 x 0.25 is 5512.5. The tools may round differently,
        // so this is compared with a tolerance of 2.
        UInt32 frames;
    } cases[] = {
        {"sox.aiff", "sox -n -r 22050 -c 1 -b 16 OUT synth 0.25 sine 440", 'twos', 1, 22050, 16,
         5513},
        {"sox.aifc", "sox -n -r 11025 -c 2 -b 16 -t aifc OUT synth 0.5 sine 300", 'NONE', 2, 11025,
         16, 5513},
        {"ffmpeg.aiff",
         "ffmpeg -v error -f lavfi -i sine=frequency=500:sample_rate=44100:duration=0.5 -ac 2 "
         "OUT",
         'twos', 2, 44100, 16, 22050},
        {"ffmpeg8.aiff",
         "ffmpeg -v error -f lavfi -i sine=sample_rate=8000:duration=0.5 -c:a pcm_s8 OUT", 'twos',
         1, 8000, 8, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = c.command;
        command.replace(command.find("OUT"), 3, "'" + Path(c.name) + "'");
        ASSERT_EQ(RunTool(command), 0);
        const Read r = ReadFile(Path(c.name));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.header.format, c.format);
        EXPECT_EQ(r.header.numChannels, c.channels);
        EXPECT_EQ(r.header.sampleSize, c.bits);
        // The rate is 16.16 fixed point. 44100 << 16 fits 32 unsigned bits but not a signed int,
        // hence the cast before the shift.
        EXPECT_EQ(r.header.sampleRate, UInt32(c.rate) << 16);
        // The reader must match the exact count soxi finds in the file; the table only guards
        // against a tool making the wrong file.
        const UInt32 frames =
            UInt32(std::atol(ToolOutput("soxi -s '" + Path(c.name) + "'").c_str()));
        EXPECT_NEAR(double(frames), double(c.frames), 2.0);
        EXPECT_EQ(r.header.sampleCount, frames);
        EXPECT_EQ(r.size, frames * UInt32(c.channels) * UInt32(c.bits / 8));
        // The samples at the data offset are the ones sox decodes from the file.
        const std::string raw = Path(c.name + ".raw");
        // Big-endian signed output of the same width is the byte layout of these files, so the
        // bytes can be compared without conversion.
        ASSERT_EQ(RunTool("sox '" + Path(c.name) + "' -t raw -e signed -b " +
                          std::to_string(c.bits) + " -B '" + raw + "'"),
                  0);
        const auto file = ReadBytes(Path(c.name));
        const auto samples = ReadBytes(raw);
        ASSERT_EQ(samples.size(), r.size);
        // Must stop the test on failure, since the comparison below would otherwise run past the
        // end of the file bytes.
        ASSERT_LE(std::size_t(r.offset) + r.size, file.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + r.offset));
    }
}

TEST_F(AiffFiles, ChunksOfOddSizeArePadded) {
    WriteBytes(Path("odd.aiff"), HandMadeAiff(8 + 100, 100, 22050, true));
    const Read r = ReadFile(Path("odd.aiff"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.size, 100u);
    EXPECT_EQ(r.header.sampleRate, 22050u << 16);
}

TEST_F(AiffFiles, DamagedFilesFailCleanly) {
    struct Case {
        const char* what;
        // Apart from the last five, the rows go through HandMadeAiff with one argument off.
        // 1/131072 is half of the smallest 16.16 step, and 96000 is above the 65535 that the
        // integer half can hold.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"SSND reaching past the end", HandMadeAiff(8 + 1000, 100)},
        {"huge SSND size", HandMadeAiff(0xFFFFFFF0u, 100)},
        {"SSND shorter than its head", HandMadeAiff(4, 100)},
        {"sample rate beyond 16.16", HandMadeAiff(8 + 100, 100, 96000)},
        {"sample rate below the 16.16 step", HandMadeAiff(8 + 100, 100, 1.0 / 131072)},
        {"COMM shorter than its fields", HandMadeAiff(8 + 100, 100, 22050, false, 10)},
        {"cut inside the header", {'F', 'O', 'R', 'M', 0, 0, 0, 40, 'A', 'I', 'F', 'F', 'C', 'O'}},
        {"no COMM", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}},
        {"another form", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}},
        {"no FORM", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("bad.aiff"), c.bytes);
        EXPECT_FALSE(ReadFile(Path("bad.aiff")).ok) << c.what;
    }
    // A huge chunk before COMM is walked over, not read.
    std::vector<unsigned char> huge = {'F', 'O', 'R', 'M', 0,   0,   0,    40,   'A',  'I',
                                       'F', 'F', 'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xF0};
    // The file is 20 bytes long: the 12-byte FORM head and a JUNK head that claims almost 4 GB.
    WriteBytes(Path("huge.aiff"), huge);
    std::FILE* file = std::fopen(Path("huge.aiff").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(FindAiffChunk(file, 'COMM'));
    // This search succeeds after the failed one, so a search does not depend on where the last one
    // left the file.
    EXPECT_TRUE(FindAiffChunk(file, 'JUNK'));
    // A found chunk leaves the position at its id, right behind the 12-byte FORM head, not at its
    // contents.
    EXPECT_EQ(std::ftell(file), 12);
    std::fclose(file);
}

namespace {

// A frame header: MPEG version bits, bit-rate and sample-rate indexes, padding; Layer III.
UInt32 Header(UInt32 version, UInt32 bitRate, UInt32 sampleRate, UInt32 padding) {
    // The top eleven bits are the sync. Bits 17 and 16 select Layer III and no checksum. Header(3,
    // 9, 0, 0) is 0xFFFB9000.
    return 0xFFE00000u | version << 19 | 1u << 17 | 1u << 16 | bitRate << 12 | sampleRate << 10 |
           padding << 9;
}

// Builds a whole frame: the header, high byte first, then the data bytes. A fill other than 0xFF
// keeps a false sync out of the data.
std::vector<UInt8> Frame(UInt32 header, UInt32 dataLength, UInt8 fill) {
    std::vector<UInt8> b = {UInt8(header >> 24), UInt8(header >> 16), UInt8(header >> 8),
                            UInt8(header)};
    b.insert(b.end(), dataLength, fill);
    return b;
}

} // namespace

TEST(MpegFrame, DataLengths) {
    struct Case {
        // The length leaves out the 4 header bytes: 144 x 128000 / 44100 is 417 rounded down, so
        // 413 remain. Zero stands for a header whose length cannot be worked out.
        UInt32 version, bitRate, sampleRate, padding, length;
    } cases[] = {
        {3, 9, 0, 0, 413},  // MPEG-1 128000 bit/s, 44100 Hz: 417 with the header
        {3, 9, 0, 1, 414},  // padded
        {3, 14, 1, 0, 956}, // 320000 at 48000
        {3, 1, 2, 0, 140},  // 32000 at 32000
        {2, 8, 0, 0, 204},  // MPEG-2 64000 at 22050: 72 x 64000 / 22050 = 208
        {0, 1, 2, 0, 68},   // MPEG-2.5 8000 at 8000
        {0, 14, 1, 1, 957}, // MPEG-2.5 160000 at 12000 with padding
        {1, 9, 0, 0, 0},    // reserved version
        {3, 9, 3, 0, 0},    // reserved sample rate
        {3, 0, 0, 0, 0},    // free bit rate
        {3, 15, 0, 0, 0},   // bad bit rate
    };
    for (const Case& c : cases) {
        MpegFrame frame;
        frame.header = Header(c.version, c.bitRate, c.sampleRate, c.padding);
        EXPECT_EQ(frame.DataLength(), c.length)
            << c.version << " " << c.bitRate << " " << c.sampleRate << " " << c.padding;
    }
}

TEST(MpegFrame, ParseFindsSyncAndCopiesTheData) {
    const UInt32 header = Header(3, 9, 0, 0);
    std::vector<UInt8> bytes = {0x12, 0x34};
    const auto frame = Frame(header, 413, 0x5A);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    MpegFrame parsed;
    // Starts at a value that is not the answer, so the check for 2 proves that Parse sets it.
    UInt32 skipped = 99;
    ASSERT_TRUE(parsed.Parse(bytes.data(), UInt32(bytes.size()), skipped));
    EXPECT_EQ(skipped, 2u);
    EXPECT_EQ(parsed.header, header);
    ASSERT_EQ(parsed.data.size(), 413u);
    EXPECT_EQ(parsed.data.front(), 0x5A);
    // One byte short: the frame is cut off.
    EXPECT_FALSE(parsed.Parse(bytes.data(), UInt32(bytes.size() - 1), skipped));
    // The failed call also dropped the 413 bytes left from the successful one.
    EXPECT_TRUE(parsed.data.empty());
    // Fewer than 32 bytes, and no sync at all.
    EXPECT_FALSE(parsed.Parse(bytes.data(), 31, skipped));
    // 64 bytes pass the 32-byte minimum, so the failure comes from the missing sync.
    const std::vector<UInt8> noise(64, 0x11);
    EXPECT_FALSE(parsed.Parse(noise.data(), UInt32(noise.size()), skipped));
    // A sync whose header has no valid length.
    const auto bad = Frame(Header(3, 15, 0, 0), 60, 0);
    EXPECT_FALSE(parsed.Parse(bad.data(), UInt32(bad.size()), skipped));
}

TEST(Mp3FrameList, FramesWithJunkBetweenAndABadTail) {
    const auto first = Frame(Header(3, 9, 0, 0), 413, 0x01);
    // A second frame of another version, rate and length: 208 bytes plus 1 of padding, less the
    // header, is 205. Reusing the first frame's length would fail.
    const auto second = Frame(Header(2, 8, 0, 1), 205, 0x02);
    std::vector<UInt8> bytes = first;
    bytes.insert(bytes.end(), {0x00, 0x11, 0x22}); // junk
    bytes.insert(bytes.end(), second.begin(), second.end());
    // 417 + 3 + 209 = 629 bytes, the end of the second frame.
    const std::size_t goodLength = bytes.size();
    // A third frame cut short, then 20 stray bytes.
    const auto third = Frame(Header(3, 9, 0, 0), 413, 0x03);
    bytes.insert(bytes.end(), third.begin(), third.begin() + 100);

    Mp3FrameList list;
    // A cut-off last frame is not an error for the list; the result is still true.
    EXPECT_TRUE(list.Parse(bytes.data(), UInt32(bytes.size())));
    ASSERT_EQ(list.GetCount(), 2u) << "the frames before the bad one are kept";
    EXPECT_EQ(list.Get(0).data.size(), 413u);
    EXPECT_EQ(list.Get(1).header, Header(2, 8, 0, 1));
    ASSERT_EQ(list.Get(1).data.size(), 205u);
    EXPECT_EQ(list.Get(1).data.front(), 0x02) << "data starts right behind its own header";
    EXPECT_EQ(list.Get(1).data.back(), 0x02);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    // Fewer than 32 bytes left after the frames end the list.
    bytes.resize(goodLength + 20, 0xFF);
    // The buffer is now 649 bytes, ending in the first 20 bytes of the third frame. Its header is
    // complete, yet it adds no frame.
    EXPECT_TRUE(list.Parse(bytes.data(), UInt32(bytes.size())));
    EXPECT_EQ(list.GetCount(), 2u);
    // Null data is accepted and leaves the list alone, so the count is still that of the call
    // before.
    EXPECT_TRUE(list.Parse(nullptr, 100));
    EXPECT_EQ(list.GetCount(), 2u);
}
