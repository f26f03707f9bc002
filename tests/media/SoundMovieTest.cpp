// Sound files and movies opened with a sound track, and their sound exported to AIFF: the sources
// are made by sox and ffmpeg and the exports read back by soxi and sox.
#include "media/QuickTimeMovie.h"

#include "platform/events/CarbonEvents.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mediatest;

namespace {

// The tests make a source with a command-line tool, open it as a QuickTimeMovie and then query its
// sound or export it. An export is judged from outside: by soxi's answers, by whether the file
// exists, or by decoded samples. The two reporters are probes passed to an export by pointer; the
// export calls them back as it runs, and the percents they keep are checked after it returns.
// Steps that later ones depend on use ASSERT, so a failed tool run ends the test at once.
class CancelAfter : public ProgressReporter {
public:
    explicit CancelAfter(int percent) : percent_(percent) {}
    void SetStatusText(const WideString&) override {}
    // The answer changes only through SetPercent. With a limit of 30, reports of 10, 20 and 35
    // make the next poll after 35 the first to say true, and last_ stays 35 if the export then
    // stops.
    bool IsCancelled() override { return last_ >= percent_; }
    void SetPercent(int percent) override {
        EXPECT_GE(percent, last_) << "progress only goes forward";
        last_ = percent;
    }
    // Starts below any real percent, so a first report of 0 passes the check in SetPercent and no
    // poll before it cancels.
    int last_ = -1;

private:
    int percent_;
};

class SoundMovies : public ScratchFolder {
protected:
    // The tool's output keeps its line end, which is why expected values are written as "1\n". The
    // path goes between single quotes, so it must not contain one.
    std::string Soxi(const std::string& option, const std::string& path) {
        return ToolOutput("soxi " + option + " '" + path + "'");
    }
};

} // namespace

TEST_F(SoundMovies, OpensWithASoundTrackAndItsDescription) {
    const std::string wav = Path("tone.wav");
    ASSERT_EQ(RunTool("sox -n -r 22050 -c 2 -b 16 '" + wav + "' synth 1.5 sine 440"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(wav)));
    EXPECT_TRUE(movie.HasSound());
    EXPECT_FALSE(movie.HasVideo());
    ASSERT_GT(movie.GetTimeScale(), 0);
    // The product is formed before the division: a scale of 600 gives 1800 / 2 = 900 units.
    // Starting from 3 / 2 in integers would give 600.
    EXPECT_EQ(movie.GetDuration(), movie.GetTimeScale() * 3 / 2) << "1.5 s";
    UInt8 bytes[36];
    ASSERT_TRUE(movie.GetSoundDescription(bytes));
    SoundDescription d;
    // Copied rather than cast, because a byte array promises no alignment for the struct. The
    // struct must be no larger than the 36 bytes.
    std::memcpy(&d, bytes, sizeof d);
    EXPECT_EQ(d.descSize, 36);
    EXPECT_EQ(d.dataFormat, OSType('sowt')) << "WAV samples are little-endian";
    EXPECT_EQ(d.numChannels, 2);
    EXPECT_EQ(d.sampleSize, 16);
    // The rate is 16.16 fixed point with the whole hertz in the upper half: 22050 << 16 is
    // 1445068800.
    EXPECT_EQ(d.sampleRate, 22050u << 16);
    UInt8 video[86];
    EXPECT_FALSE(movie.GetVideoDescription(video));
}

TEST_F(SoundMovies, ExportWritesAiffOfTheWholeSoundOrItsStart) {
    const std::string source = Path("tone.flac");
    ASSERT_EQ(RunTool("sox -n -r 11025 -c 1 -b 16 '" + source + "' synth 2 sine 300"), 0);
    // Zero asks for the whole sound, 2 s * 11025 = 22050 frames. Each pass opens the source anew,
    // because exporting a start cuts it out of the open movie.
    for (UInt32 durationMs : {0u, 500u}) {
        QuickTimeMovie movie;
        ASSERT_TRUE(movie.OpenFile(Wide(source)));
        const std::string out = Path("out.aif");
        ASSERT_TRUE(movie.ExportSoundToFile(Wide(out), 'AIFF', durationMs, nullptr));
        EXPECT_EQ(Soxi("-t", out), "aiff\n");
        EXPECT_EQ(Soxi("-r", out), "11025\n");
        EXPECT_EQ(Soxi("-c", out), "1\n");
        EXPECT_EQ(Soxi("-b", out), "16\n");
        // Half a second of 11025 Hz is 5512.5 sample frames.
        EXPECT_NEAR(double(std::atol(Soxi("-s", out).c_str())), durationMs ? 5512.5 : 22050.0, 0.5)
            << durationMs;
    }
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    // The type code decides, not the file name. A newly opened movie is used so that the cut made
    // above cannot be the reason for the failure.
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(Path("x.wav")), 'WAVE', 0, nullptr))
        << "no exporter of that type";
}

TEST_F(SoundMovies, CancelledExportLeavesNoFile) {
    const std::string source = Path("long.wav");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + source + "' synth 5 sine 300"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    // Five seconds of stereo give the export room to report progress, so that 30 is reached well
    // before the end.
    CancelAfter reporter(30);
    const std::string out = Path("out.aif");
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(out), 'AIFF', 0, &reporter));
    EXPECT_GE(reporter.last_, 30);
    // Together with the check above this places the stop between 30 and 99: the export obeyed the
    // reporter instead of finishing first.
    EXPECT_LT(reporter.last_, 100);
    EXPECT_FALSE(Exists(out));
}

// Records the percent at which a queued event was handled.
class WatchesTheQueue : public ProgressReporter {
public:
    void SetStatusText(const WideString&) override {}
    bool IsCancelled() override { return false; }
    void SetPercent(int percent) override {
        last_ = percent;
        // Keeps only the first report after the event. If it is handled between the reports 0 and
        // 5, handledAt_ becomes 5 and later reports leave it there.
        if (handled_ && handledAt_ < 0) {
            handledAt_ = percent;
        }
    }
    bool handled_ = false;
    int handledAt_ = -1;
    int last_ = -1;
};

OSStatus NoteHandled(EventHandlerCallRef, EventRef, void* data) {
    // The pointer is the one given to InstallEventHandler, so that call must pass a
    // WatchesTheQueue.
    static_cast<WatchesTheQueue*>(data)->handled_ = true;
    return noErr;
}

// A long export on the main thread lets the event queue run, so windows are not frozen by it.
TEST_F(SoundMovies, ExportWithAReporterLetsQueuedEventsBeHandled) {
    const std::string source = Path("long.wav");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + source + "' synth 5 sine 300"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    WatchesTheQueue reporter;
    const EventTypeSpec type = {'Test', 1};
    EventHandlerRef handler = nullptr;
    ASSERT_EQ(InstallEventHandler(GetApplicationEventTarget(), NoteHandled, 1, &type, &reporter,
                                  &handler),
              noErr);
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, 'Test', 1, 0, 0, &event), noErr);
    // Queued before the export starts, and nothing else in the test runs the queue, so only the
    // export can get it handled.
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard), noErr);
    // The queue holds its own reference, so the creator's can be given up here.
    ReleaseEvent(event);
    ASSERT_TRUE(movie.ExportSoundToFile(Wide(Path("out.aif")), 'AIFF', 0, &reporter));
    // The handler points at the local reporter and must be gone before the reporter is.
    RemoveEventHandler(handler);
    EXPECT_TRUE(reporter.handled_) << "the queued event waited until the export was over";
    EXPECT_GE(reporter.handledAt_, 0);
    EXPECT_LT(reporter.handledAt_, 100);
    EXPECT_EQ(reporter.last_, 100);
}

// A start of the sound asked for that cannot be cut out fails the export: the whole movie is not
// exported in its place.
TEST_F(SoundMovies, ExportOfAStartThatCannotBeCutFails) {
    const std::string source = Path("tone.wav");
    ASSERT_EQ(RunTool("sox -n -r 22050 -c 1 -b 16 '" + source + "' synth 1 sine 300"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    // The empty selection depends on this scale: 1 ms is 0.6 of a unit at 600, but would be a
    // whole unit at 1000.
    ASSERT_EQ(movie.GetTimeScale(), 600);
    // One millisecond is less than one unit of the movie's time: an empty selection.
    const std::string out = Path("out.aif");
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(out), 'AIFF', 1, nullptr));
    EXPECT_FALSE(Exists(out));
    EXPECT_TRUE(movie.ExportSoundToFile(Wide(out), 'AIFF', 0, nullptr)) << "still usable";
}

TEST_F(SoundMovies, PicturesStillHaveNoSound) {
    const std::string png = Path("p.png");
    ASSERT_EQ(RunTool("convert -size 3x2 xc:red '" + png + "'"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(png)));
    EXPECT_FALSE(movie.HasSound());
    UInt8 bytes[36];
    EXPECT_FALSE(movie.GetSoundDescription(bytes));
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(Path("o.aif")), 'AIFF', 0, nullptr));
    EXPECT_FALSE(Exists(Path("o.aif")));
}

// The sound of a movie with video: exported sample for sample as ffmpeg decodes it.
TEST_F(SoundMovies, ExportOfAMoviesSoundTrack) {
    const std::string mov = Path("clip.mov");
    ASSERT_EQ(RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=1 -f lavfi "
                      "-i sine=frequency=330:sample_rate=22050:duration=1 -c:v png -c:a pcm_s16be "
                      "-shortest '" +
                      mov + "'"),
              0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(mov)));
    ASSERT_TRUE(movie.HasVideo());
    ASSERT_TRUE(movie.HasSound());
    const std::string out = Path("clip.aif");
    ASSERT_TRUE(movie.ExportSoundToFile(Wide(out), 'AIFF', 0, nullptr));
    EXPECT_EQ(Soxi("-r", out), "22050\n");
    EXPECT_EQ(Soxi("-c", out), "1\n");
    const std::string ours = Path("ours.raw"), theirs = Path("theirs.raw");
    // AIFF holds big-endian samples, so -L turns them to the order of ffmpeg's s16le before the
    // bytes are compared.
    ASSERT_EQ(RunTool("sox '" + out + "' -t raw -e signed -b 16 -L '" + ours + "'"), 0);
    ASSERT_EQ(RunTool("ffmpeg -v error -i '" + mov + "' -map 0:a -f s16le '" + theirs + "'"), 0);
    const auto a = ReadBytes(ours), b = ReadBytes(theirs);
    // One second of 16-bit mono at 22050 Hz is about 44100 bytes. The bound keeps two empty or
    // cut-off files from passing as equal.
    ASSERT_GT(b.size(), 40000u);
    EXPECT_EQ(a, b);
}
