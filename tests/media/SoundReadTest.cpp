// A movie's sound read into memory in a chosen format (ReadAudio after SetExportSoundFormat, and
// through a QuickTimeSource), compared byte for byte with what ffmpeg converts the same file to.
#include "media/MediaSource.h"
#include "media/QuickTimeMovie.h"

#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace mediatest;

namespace {

using Bytes = std::vector<unsigned char>;

class SoundReads : public ScratchFolder {
protected:
    // The whole sound track as ffmpeg converts it (-f s16le, s16be or u8).
    Bytes Ffmpeg(const std::string& source, int rate, int channels, const std::string& format) {
        const std::string out = Path("ffmpeg.raw");
        EXPECT_EQ(RunTool("ffmpeg -v error -y -i '" + source + "' -map 0:a -f " + format +
                          " -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) +
                          " '" + out + "'"),
                  0);
        return ReadBytes(out);
    }

    // ReadAudio's bytes, or nothing when it returned null.
    static Bytes Read(QuickTimeMovie& movie, TimeValue start, TimeValue length,
                      TimeValue* position) {
        UInt32 count = 12345;
        std::unique_ptr<UInt8[]> data(movie.ReadAudio(start, length, count, position));
        if (!data) {
            EXPECT_EQ(count, 0u);
            return {};
        }
        return Bytes(data.get(), data.get() + count);
    }
};

// The bytes of [first, first + frames) sample frames of a whole conversion (to its end when
// frames is negative).
Bytes Slice(const Bytes& all, std::size_t frameBytes, long first, long frames) {
    const std::size_t from = std::min(all.size(), std::size_t(first) * frameBytes);
    const std::size_t to =
        frames < 0 ? all.size() : std::min(all.size(), from + std::size_t(frames) * frameBytes);
    return Bytes(all.begin() + long(from), all.begin() + long(to));
}

// Equal bytes; otherwise the sizes and where they first differ.
::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b) {
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return ::testing::AssertionFailure()
           << a.size() << " bytes against " << b.size() << ", first difference at " << i;
}

long FrameAt(TimeValue time, TimeScale scale, int rate) {
    return long(std::floor(double(time) / scale * rate + 0.5));
}

} // namespace

TEST_F(SoundReads, SpansEqualFfmpegsConversionOfTheTrack) {
    const struct {
        const char* sox; // how the source is made
        const char* name;
        int rate;
        int channels;
        OSType dataFormat;
        UInt32 sampleSize;
        const char* ffmpegFormat;
    } cases[] = {
        // Resampled and mixed down to mono, little-endian.
        {"-r 44100 -c 2 -b 16", "stereo.wav", 22050, 1, 'sowt', 16, "s16le"},
        // Upsampled to two channels, big-endian.
        {"-r 11025 -c 1 -b 16", "mono.flac", 48000, 2, 'twos', 16, "s16be"},
        // The track's own rate and channels: no conversion but the byte order.
        {"-r 22050 -c 2 -b 16", "same.aiff", 0, 0, 'sowt', 16, "s16le"},
        // 8-bit offset binary.
        {"-r 22050 -c 1 -b 16", "eight.wav", 8000, 1, 'raw ', 8, "u8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Path(c.name);
        ASSERT_EQ(RunTool(std::string("sox -n ") + c.sox + " '" + source +
                          "' synth 1.3 sine 440 sine 660"),
                  0);
        const int rate = c.rate ? c.rate : 22050;
        const int channels = c.channels ? c.channels : 2;
        const Bytes all = Ffmpeg(source, rate, channels, c.ffmpegFormat);
        ASSERT_GT(all.size(), 1000u);
        const std::size_t frameBytes = std::size_t(channels) * (c.sampleSize / 8);

        QuickTimeMovie movie;
        ASSERT_TRUE(movie.OpenFile(Wide(source)));
        ExportSoundFormat format;
        format.sampleRate = c.rate;
        format.channelCount = UInt32(c.channels);
        format.sampleSize = c.sampleSize;
        format.dataFormat = c.dataFormat;
        ASSERT_TRUE(movie.SetExportSoundFormat(format));
        const TimeScale scale = movie.GetTimeScale();
        const TimeValue duration = movie.GetDuration();
        ASSERT_GT(scale, 0);

        // Length 0: the whole sound.
        TimeValue position = -1;
        EXPECT_TRUE(SameBytes(Read(movie, 0, 0, &position), all));
        EXPECT_EQ(position, duration);

        // A span inside, then the rest in two reads that go on where the last ended: together
        // they are the conversion's samples from the span's start on.
        const TimeValue start = scale / 3;
        const TimeValue length = scale / 4;
        const Bytes middle = Read(movie, start, length, &position);
        EXPECT_EQ(position, start + length);
        EXPECT_TRUE(SameBytes(middle, Slice(all, frameBytes, FrameAt(start, scale, rate),
                                            FrameAt(start + length, scale, rate) -
                                                FrameAt(start, scale, rate))));
        Bytes joined = middle;
        const Bytes next = Read(movie, position, length, &position);
        joined.insert(joined.end(), next.begin(), next.end());
        // Past the end: the rest, and the position is the duration.
        const Bytes rest = Read(movie, position, duration, &position);
        EXPECT_FALSE(rest.empty());
        EXPECT_EQ(position, duration);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_TRUE(SameBytes(joined, Slice(all, frameBytes, FrameAt(start, scale, rate), -1)));

        // An earlier start after a later one reads the same bytes again.
        EXPECT_TRUE(SameBytes(Read(movie, start, length, nullptr), middle));
    }
}

TEST_F(SoundReads, StartsOutsideTheSoundAndMissingFormats) {
    const std::string source = Path("tone.wav");
    ASSERT_EQ(RunTool("sox -n -r 22050 -c 1 -b 16 '" + source + "' synth 0.5 sine 300"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    TimeValue position = 77;
    EXPECT_TRUE(Read(movie, 0, 0, &position).empty()) << "no format set";
    EXPECT_EQ(position, 0);

    ExportSoundFormat format; // the movie's own rate and channels, 'twos'
    format.sampleSize = 16;
    ASSERT_TRUE(movie.SetExportSoundFormat(format));
    const TimeValue duration = movie.GetDuration();
    ASSERT_EQ(Read(movie, 0, 0, nullptr).size(), 11025u * 2) << "half a second, 16-bit mono";

    position = 77;
    EXPECT_TRUE(Read(movie, duration + 1, 10, &position).empty());
    EXPECT_EQ(position, 77) << "a start beyond the duration leaves the position alone";
    EXPECT_TRUE(Read(movie, -1, 10, &position).empty());
    EXPECT_EQ(position, 77);
    EXPECT_TRUE(Read(movie, duration, 10, &position).empty()) << "nothing left";
    EXPECT_EQ(position, duration);

    // Formats the exporter cannot produce are refused and leave no exporter behind.
    const struct {
        double rate;
        UInt32 size;
        UInt32 channels;
        OSType dataFormat;
    } refused[] = {
        {70000.0, 16, 1, 'sowt'}, {0.5, 16, 1, 'sowt'}, {0, 24, 1, 'sowt'},
        {0, 16, 3, 'sowt'},       {0, 16, 1, 'ima4'},   {0, 16, 1, 'raw '},
    };
    for (const auto& r : refused) {
        ExportSoundFormat bad;
        bad.sampleRate = r.rate;
        bad.sampleSize = r.size;
        bad.channelCount = r.channels;
        bad.dataFormat = r.dataFormat;
        EXPECT_FALSE(movie.SetExportSoundFormat(bad)) << r.rate << " " << r.size << " "
                                                       << r.channels;
        EXPECT_TRUE(Read(movie, 0, 0, nullptr).empty());
    }

    // A picture has no sound to read.
    const std::string png = Path("p.png");
    ASSERT_EQ(RunTool("convert -size 3x2 xc:red '" + png + "'"), 0);
    QuickTimeMovie picture;
    ASSERT_TRUE(picture.OpenFile(Wide(png)));
    position = 5;
    EXPECT_TRUE(Read(picture, 0, 0, &position).empty());
    EXPECT_EQ(position, 5);
}

TEST_F(SoundReads, MediaSourceReadsLittleEndianSamplesOfItsFormat) {
    const std::string source = Path("clip.mov");
    ASSERT_EQ(RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=1 -f lavfi "
                      "-i sine=frequency=330:sample_rate=44100:duration=1 -c:v png -c:a pcm_s16be "
                      "-shortest '" +
                      source + "'"),
              0);
    const Bytes all = Ffmpeg(source, 16000, 2, "s16le");
    QuickTimeSource media;
    ASSERT_TRUE(media.Open(Wide(source)));
    SourceSoundFormat format;
    format.sampleRate = 16000.4; // the fraction is dropped
    format.sampleSize = 16;
    format.channels = 2;
    ASSERT_TRUE(media.SetSoundFormat(format));
    UInt32 count = 0;
    TimeValue position = -1;
    std::unique_ptr<UInt8[]> data(media.ReadAudio(0, 0, count, &position));
    ASSERT_TRUE(data);
    EXPECT_TRUE(SameBytes(Bytes(data.get(), data.get() + count), all));
    EXPECT_EQ(position, media.GetDuration());
}

// After an export of its start, which cuts that start out of the movie, the movie's sound is the
// rest of the track: the same samples of the same whole-track conversion.
TEST_F(SoundReads, AMovieWhoseStartWasCutReadsTheRest) {
    const std::string source = Path("tone.wav");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 1 -b 16 '" + source + "' synth 1.2 sine 500"), 0);
    const Bytes all = Ffmpeg(source, 22050, 1, "s16le");
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    ASSERT_TRUE(movie.ExportSoundToFile(Wide(Path("start.aif")), 'AIFF', 500, nullptr));
    ExportSoundFormat format;
    format.sampleRate = 22050;
    format.sampleSize = 16;
    format.dataFormat = 'sowt';
    ASSERT_TRUE(movie.SetExportSoundFormat(format));
    EXPECT_EQ(movie.GetDuration(), movie.GetTimeScale() * 7 / 10) << "1.2 s less 0.5 s";
    TimeValue position = -1;
    EXPECT_TRUE(SameBytes(Read(movie, 0, 0, &position), Slice(all, 2, 11025, -1)));
    EXPECT_EQ(position, movie.GetDuration());
}
