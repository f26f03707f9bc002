// Media sources over movies that ffmpeg makes for each test: their size, times and descriptions
// as ffmpeg wrote them, and rendered frames compared with ffmpeg's own decode of the same frame.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/MediaSource.h"

namespace {

// Tests QuickTimeSource, the MovieTimeToMs conversion and the MediaSourceRegistry. The fixture
// makes a scratch folder, builds small files in it through the shell and deletes it afterwards;
// tests open those files and compare what the source reports with the parameters the file was made
// from. RunTool judges a command by its exit code, while ReadOutput captures raw bytes that serve
// as reference pixels. The plain TEST cases at the end touch no files, but the registry one works
// on state that lasts as long as the process.
int RunTool(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked. A shell ended
    // by a signal has no exit code and becomes -1, which cannot be mistaken for the 0 that tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the command's standard output to its end as binary data. A pipe that cannot be opened
// gives an empty vector and the exit status is dropped, so callers must check the size before
// using the bytes.
std::vector<UInt8> ReadOutput(const std::string& command) {
    std::vector<UInt8> bytes;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return bytes;
    }
    UInt8 buffer[4096];
    size_t n = 0;
    // fread may return less than a full buffer, so exactly n bytes are appended. One 64 x 48 RGB
    // frame is 9216 bytes and needs at least three reads: 4096, 4096 and 1024.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    pclose(pipe);
    return bytes;
}

class MediaSourceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X
        // characters in place, which is why the template is a writable string and not a literal.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/mediasrcXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // Stored only after mkdtemp succeeded. If it fails, folder_ stays empty and TearDown,
        // which still runs, removes nothing.
        folder_ = templ;
    }
    void TearDown() override { RunTool("rm -rf '" + folder_ + "'"); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Widens char by char without decoding, so it holds for plain ASCII paths such as the scratch
    // folder's.
    static WideString Wide(const std::string& path) {
        return WideString(std::wstring(path.begin(), path.end()));
    }
    // A 2-second test pattern at 12 frames a second, in a QuickTime movie with the codec,
    // pixel format and sound given.
    std::string MakeMovie(const std::string& name, const std::string& video,
                          const std::string& audio = "") {
        // Two seconds at 12 frames a second give 24 frames, numbered 0 to 23. With -nostdin ffmpeg
        // does not wait on the terminal, and -y lets it overwrite an existing file.
        std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                              "testsrc=size=64x48:rate=12:duration=2";
        // The tone is a second input, and the audio options follow it so that they apply to the
        // output. With no audio options there is no second input, and the movie has no sound
        // track.
        if (!audio.empty()) {
            command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 " + audio;
        }
        command += " " + video + " '" + Path(name) + "'";
        // EXPECT is used because ASSERT needs a function returning void. After a failed encode the
        // path is still returned, and the caller's own ASSERT on Open stops the test.
        EXPECT_EQ(RunTool(command), 0) << command;
        return Path(name);
    }

    std::string folder_;
};

TEST_F(MediaSourceFiles, OpensAMovieWithItsSizeDurationAndTimeScale) {
    const std::string movie = MakeMovie("png.mov", "-c:v png -pix_fmt rgb24");
    QuickTimeSource source;
    EXPECT_EQ(source.Kind(), 3);
    ASSERT_TRUE(source.Open(Wide(movie)));
    EXPECT_EQ(source.OpenState(), MediaSource::kOpened);
    EXPECT_EQ(source.Path(), Wide(movie));
    int width = 0, height = 0;
    source.GetSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_TRUE(source.HasVideo());
    EXPECT_FALSE(source.HasSound());
    EXPECT_EQ(source.GetTimeScale(), 600);
    // Two seconds at 600 units a second are 1200 units.
    EXPECT_EQ(source.GetDuration(), 1200);
    EXPECT_EQ(source.GetDurationMs(), 2000u);
    EXPECT_EQ(source.GetReserved(), 0);

    // Millisecond conversions at the source's own time scale.
    source.SetTime(1500);
    // 1500 * 1000 / 600 = 2500. The time lies beyond the movie's 1200 units and is still reported
    // as set, not cut to the duration.
    EXPECT_EQ(source.GetTimeMs(), 2500u);
    EXPECT_EQ(source.MsToMovieTime(2500), 1500);
    // A finer time scale keeps the moment: the duration is counted in the new units.
    source.SetTimeScale(1200);
    // The same two seconds at 1200 units a second are 2400 units, while the length in milliseconds
    // stays 2000.
    EXPECT_EQ(source.GetDuration(), 2400);
    EXPECT_EQ(source.GetDurationMs(), 2000u);
}

// PNG is lossless and both sides are RGB, so the pixels are compared byte for byte with no
// tolerance.
TEST_F(MediaSourceFiles, RendersTheFrameFfmpegDecodesAtThatTime) {
    const std::string movie = MakeMovie("png.mov", "-c:v png -pix_fmt rgb24");
    QuickTimeSource source;
    ASSERT_TRUE(source.Open(Wide(movie)));
    // Frame n starts at n / 12 s, 50 units at 600 a second; a time inside a frame shows it.
    const struct {
        int frame;
        // Frame 7 covers units 350 to 399, so 375 falls in its middle. 1199 is the last unit of
        // frame 23 and of the movie.
        TimeValue time;
    } cases[] = {{0, 0}, {5, 250}, {7, 375}, {23, 1150}, {23, 1199}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // The select filter counts frames from 0. Its comma is escaped because a bare one would
        // end the filter, and -vsync 0 keeps ffmpeg from repeating frames to fill the gap before
        // the selected one.
        const std::vector<UInt8> expected = ReadOutput(
            "ffmpeg -nostdin -loglevel error -i '" + movie + "' -vf 'select=eq(n\\," +
            std::to_string(c.frame) + ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
        // A failed ffmpeg run shows up here as a short or empty vector, before its size is used to
        // read the grabbed image.
        ASSERT_EQ(expected.size(), 64u * 48u * 3u);
        Image image;
        // A null rectangle asks for the whole frame; the last argument is the bits per pixel.
        ASSERT_TRUE(source.GrabFrame(c.time, image, nullptr, 24));
        ASSERT_EQ(image.GetWidth(), 64u);
        ASSERT_EQ(image.GetHeight(), 48u);
        // Equal sizes mean that the image rows are packed: 64 * 3 * 48 = 9216 bytes with no
        // padding at the row ends. The comparison below depends on that.
        ASSERT_EQ(image.GetByteSize(), expected.size());
        EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + expected.size()),
                  expected);
    }
    // Frames 5 and 6 of the pattern differ, so the time really chooses the frame.
    Image five, six;
    ASSERT_TRUE(source.GrabFrame(250, five, nullptr, 24));
    ASSERT_TRUE(source.GrabFrame(300, six, nullptr, 24));
    EXPECT_NE(std::vector<UInt8>(five.GetPixels(), five.GetPixels() + five.GetByteSize()),
              std::vector<UInt8>(six.GetPixels(), six.GetPixels() + six.GetByteSize()));

    // A rectangle of the frame, at 32 bits: R, G, B and an opaque alpha.
    const std::vector<UInt8> full = ReadOutput("ffmpeg -nostdin -loglevel error -i '" + movie +
                                               "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(full.size(), 64u * 48u * 3u);
    // Bottom and right are exclusive: rows 10 to 13 and columns 20 to 22, which makes 4 rows of 3
    // pixels.
    const Rect rect = {10, 20, 14, 23}; // top, left, bottom, right
    Image part;
    ASSERT_TRUE(source.GrabFrame(0, part, &rect, 32));
    ASSERT_EQ(part.GetWidth(), 3u);
    ASSERT_EQ(part.GetHeight(), 4u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            const UInt8* got = part.GetPixels() + (y * 3 + x) * 4;
            // Maps a pixel of the part back to the full frame, 3 bytes a pixel here against 4 in
            // the part. For x = 2, y = 3 that is (13 * 64 + 22) * 3 = 2562, compared with offset
            // (3 * 3 + 2) * 4 = 44.
            const UInt8* want = &full[((10 + y) * 64 + 20 + x) * 3];
            EXPECT_EQ(got[0], want[0]);
            EXPECT_EQ(got[1], want[1]);
            EXPECT_EQ(got[2], want[2]);
            EXPECT_EQ(got[3], 255);
        }
    }
}

TEST_F(MediaSourceFiles, VideoInfoByCodecAndPixelFormat) {
    const struct {
        const char* name;
        const char* video;
        UInt32 depth;
        const wchar_t* codec;
    } cases[] = {
        {"rgb.mov", "-c:v png -pix_fmt rgb24", 24, L"PNG"},
        {"rgba.mov", "-c:v png -pix_fmt rgba", 32, L"PNG"},
        // A grey codec is described at depth 40; the source reports its 8 bits.
        {"grey.mov", "-c:v png -pix_fmt gray", 8, L"PNG"},
        {"jpeg.mov", "-c:v mjpeg -pix_fmt yuvj420p", 24, L"Photo - JPEG"},
    };
    // Each pass makes its own movie and opens it with a new source, so nothing carries over from
    // the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickTimeSource source;
        ASSERT_TRUE(source.Open(Wide(MakeMovie(c.name, c.video))));
        VideoInfo info;
        ASSERT_TRUE(source.GetVideoInfo(info));
        EXPECT_EQ(info.durationMs, 2000u);
        EXPECT_EQ(info.width, 64u);
        EXPECT_EQ(info.height, 48u);
        EXPECT_EQ(info.depth, c.depth);
        // 24 frames over 2 seconds.
        EXPECT_DOUBLE_EQ(info.frameRate, 12.0);
        // STREQ compares the characters of the wide strings; EXPECT_EQ on pointers would compare
        // addresses.
        EXPECT_STREQ(info.codecName, c.codec);
        SoundInfo sound;
        // A movie without a sound track makes the call return false instead of describing silence.
        EXPECT_FALSE(source.GetSoundInfo(sound));
    }
}

TEST_F(MediaSourceFiles, SoundInfoByDataFormat) {
    const struct {
        const char* name;
        const char* audio;
        UInt32 sampleSize;
        const wchar_t* compression;
    } cases[] = {
        {"sowt.mov", "-c:a pcm_s16le", 16, L"16-bit Little Endian"},
        {"twos.mov", "-c:a pcm_s16be", 16, L"16-bit Big Endian"},
        // A format without a name of its own.
        {"in24.mov", "-c:a pcm_s24be", 24, L"N/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickTimeSource source;
        ASSERT_TRUE(source.Open(Wide(MakeMovie(c.name, "-c:v png -pix_fmt rgb24", c.audio))));
        EXPECT_TRUE(source.HasSound());
        EXPECT_TRUE(source.HasVideo());
        SoundInfo info;
        ASSERT_TRUE(source.GetSoundInfo(info));
        EXPECT_EQ(info.durationMs, 2000u);
        // The rate is reported in kilohertz: the tone is made at 44100 samples a second and comes
        // back as 44.1.
        EXPECT_DOUBLE_EQ(info.sampleRate, 44.1);
        EXPECT_EQ(info.sampleSize, c.sampleSize);
        EXPECT_EQ(info.channels, 1u);
        // The case holds a plain wide pointer, so it is wrapped in a WideString to compare the
        // texts.
        EXPECT_EQ(info.compressionName, WideString(c.compression));
    }
}

TEST_F(MediaSourceFiles, APictureIsOneFrameWithoutRate) {
    // Made by ImageMagick rather than ffmpeg: one plain colour, with unequal sides so that swapped
    // width and height would show.
    ASSERT_EQ(RunTool("convert -size 7x5 xc:'#336699' '" + Path("still.png") + "'"), 0);
    QuickTimeSource source;
    ASSERT_TRUE(source.Open(Wide(Path("still.png"))));
    EXPECT_EQ(source.GetDurationMs(), 0u);
    VideoInfo info;
    ASSERT_TRUE(source.GetVideoInfo(info));
    EXPECT_EQ(info.width, 7u);
    EXPECT_EQ(info.height, 5u);
    EXPECT_EQ(info.durationMs, 0u);
    // Counting its one sample over no time gives no rate, not a division by zero.
    EXPECT_EQ(info.frameRate, 0.0);
}

TEST_F(MediaSourceFiles, OpenFailureCanOpenAndNewInstance) {
    const std::string movie = MakeMovie("png.mov", "-c:v png -pix_fmt rgb24");
    {
        FILE* text = std::fopen(Path("notes.txt").c_str(), "w");
        ASSERT_NE(text, nullptr);
        std::fputs("not a movie\n", text);
        std::fclose(text);
    }
    QuickTimeSource source;
    // Two different refusals: a file that exists but holds no media, and a path with no file
    // behind it.
    EXPECT_FALSE(source.CanOpen(Wide(Path("notes.txt"))));
    EXPECT_FALSE(source.CanOpen(Wide(Path("missing.mov"))));
    EXPECT_TRUE(source.CanOpen(Wide(movie)));
    // Probing leaves the source as it was: nothing opened.
    EXPECT_EQ(source.GetDuration(), 0);
    EXPECT_TRUE(source.Path().empty());

    EXPECT_FALSE(source.Open(Wide(Path("notes.txt"))));
    // A failed open is a state of its own, and the path stays empty. The same object can then open
    // a good file, as the next lines show.
    EXPECT_EQ(source.OpenState(), MediaSource::kOpenFailed);
    EXPECT_TRUE(source.Path().empty());
    ASSERT_TRUE(source.Open(Wide(movie)));
    EXPECT_EQ(source.OpenState(), MediaSource::kOpened);

    // Taken from a source that has a movie open, to show that the new instance shares its kind but
    // none of its path, duration or time.
    std::unique_ptr<MediaSource> fresh = source.NewInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Kind(), 3);
    EXPECT_TRUE(fresh->Path().empty());
    EXPECT_EQ(fresh->GetDuration(), 0);
    EXPECT_EQ(fresh->GetTimeMs(), 0u); // no time scale: no division by zero
}

TEST(MediaSource, SoundFormatIsKeptAsAWhole) {
    QuickTimeSource source;
    SourceSoundFormat format;
    format.sampleRate = 22050.0;
    format.sampleSize = 16;
    format.channels = 2;
    format.extra = 77;
    // The exporter takes a format given in full even before a movie is opened; the fifth value
    // is kept though nothing applies it.
    EXPECT_TRUE(source.SetSoundFormat(format));
    SourceSoundFormat back;
    EXPECT_TRUE(source.GetSoundFormat(back));
    EXPECT_EQ(back.sampleRate, 22050.0);
    EXPECT_EQ(back.sampleSize, 16u);
    EXPECT_EQ(back.channels, 2u);
    EXPECT_EQ(back.extra, 77u);
    // Starts at a nonzero value so that the 0 checked below proves ReadAudio wrote it.
    UInt32 bytes = 5;
    EXPECT_EQ(source.ReadAudio(0, 0, bytes, nullptr), nullptr) << "no movie, no sound";
    EXPECT_EQ(bytes, 0u);
    format.channels = 3;
    // The result tells whether the exporter takes the format, not whether it was stored: after
    // this false, GetSoundFormat returns the 3 channels.
    EXPECT_FALSE(source.SetSoundFormat(format)) << "more channels than the exporter writes";
    EXPECT_TRUE(source.GetSoundFormat(back));
    EXPECT_EQ(back.channels, 3u) << "kept all the same";
}

TEST(MediaSource, MovieTimeToMsClampsToTheUnsignedRange) {
    const struct {
        double value;
        TimeScale scale;
        UInt32 ms;
    } cases[] = {
        {1500, 600, 2500},
        {1, 3, 333},                    // truncated
        {2147483647.0, 1, 4294967295u}, // longer than 4294967295 ms
        {-50, 600, 0},
        {100, 0, 0}, // no time scale
    };
    for (const auto& c : cases) {
        // The result is value * 1000 / scale, cut to a whole number and held between 0 and
        // 4294967295. So 1 at scale 3 gives 333, 2147483647 at scale 1 would be 2147483647000 and
        // stops at the upper limit, and a zero scale gives 0 without dividing.
        EXPECT_EQ(MovieTimeToMs(c.value, c.scale), c.ms) << c.value << " at " << c.scale;
    }
}

TEST(MediaSourceRegistry, EntriesAreNumberedOnce) {
    const SInt32 id = 7101; // the process-wide registry: ids no other test uses
    // Entries made elsewhere in the process also count, so the test measures growth from here
    // instead of expecting an absolute number.
    const size_t before = MediaSourceRegistry::EntryCount();
    EXPECT_EQ(MediaSourceRegistry::FindEntry(id), nullptr);
    MediaSourceEntry* entry = MediaSourceRegistry::CreateEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Id(), id);
    EXPECT_EQ(entry->SourceCount(), 0u);
    // An id already taken gives null and leaves the existing entry in place; the count below grows
    // by one, not two.
    EXPECT_EQ(MediaSourceRegistry::CreateEntry(id), nullptr);
    EXPECT_EQ(MediaSourceRegistry::EntryCount(), before + 1);
    EXPECT_EQ(MediaSourceRegistry::FindEntry(id), entry);

    MediaSourceEntry* other = MediaSourceRegistry::CreateEntry(id + 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(MediaSourceRegistry::FindEntry(id + 1), other);
    // Adding a second entry leaves the pointer to the first one valid and still found under its
    // id.
    EXPECT_EQ(MediaSourceRegistry::FindEntry(id), entry);

    // A null source is refused and takes no slot, as the count of 2 further down confirms.
    EXPECT_FALSE(entry->AddSource(nullptr));
    auto first = std::make_unique<QuickTimeSource>();
    auto second = std::make_unique<QuickTimeSource>();
    // The raw pointers are taken before the moves, because the entry then owns the sources and the
    // unique_ptrs are left null.
    MediaSource* a = first.get();
    MediaSource* b = second.get();
    EXPECT_TRUE(entry->AddSource(std::move(first)));
    EXPECT_TRUE(entry->AddSource(std::move(second)));
    // ASSERT, because the indexed reads below need both sources to be there.
    ASSERT_EQ(entry->SourceCount(), 2u);
    EXPECT_EQ(entry->Source(0), a);
    EXPECT_EQ(entry->Source(1), b);
    EXPECT_EQ(other->SourceCount(), 0u);
}

} // namespace
