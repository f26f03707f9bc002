// Sound files opened as movies with one sound track, and their sound exported to AIFF: the
// sources are made by sox and the exports read back by soxi.
#include "media/QuickTimeMovie.h"

#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mediatest;

namespace {

class CancelAfter : public ProgressReporter {
public:
    explicit CancelAfter(int percent) : percent_(percent) {}
    void SetStatusText(const WideString&) override {}
    bool IsCancelled() override { return last_ >= percent_; }
    void SetPercent(int percent) override {
        EXPECT_GE(percent, last_) << "progress only goes forward";
        last_ = percent;
    }
    int last_ = -1;

private:
    int percent_;
};

class SoundMovies : public ScratchFolder {
protected:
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
    EXPECT_EQ(movie.GetTimeScale(), 22050);
    EXPECT_EQ(movie.GetDuration(), 33075);
    UInt8 bytes[36];
    ASSERT_TRUE(movie.GetSoundDescription(bytes));
    SoundDescription d;
    std::memcpy(&d, bytes, sizeof d);
    EXPECT_EQ(d.descSize, 36);
    EXPECT_EQ(d.dataFormat, OSType('sowt')) << "WAV samples are little-endian";
    EXPECT_EQ(d.numChannels, 2);
    EXPECT_EQ(d.sampleSize, 16);
    EXPECT_EQ(d.sampleRate, 22050u << 16);
    UInt8 video[86];
    EXPECT_FALSE(movie.GetVideoDescription(video));
}

TEST_F(SoundMovies, ExportWritesAiffOfTheWholeSoundOrItsStart) {
    const std::string source = Path("tone.flac");
    ASSERT_EQ(RunTool("sox -n -r 11025 -c 1 -b 16 '" + source + "' synth 2 sine 300"), 0);
    for (UInt32 durationMs : {0u, 500u}) {
        QuickTimeMovie movie;
        ASSERT_TRUE(movie.OpenFile(Wide(source)));
        const std::string out = Path("out.aif");
        ASSERT_TRUE(movie.ExportSoundToFile(Wide(out), 'AIFF', durationMs, nullptr));
        EXPECT_EQ(Soxi("-t", out), "aiff\n");
        EXPECT_EQ(Soxi("-r", out), "11025\n");
        EXPECT_EQ(Soxi("-c", out), "1\n");
        EXPECT_EQ(Soxi("-b", out), "16\n");
        EXPECT_EQ(std::atol(Soxi("-s", out).c_str()), durationMs ? 5512 : 22050) << durationMs;
    }
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(Path("x.wav")), 'WAVE', 0, nullptr))
        << "no exporter of that type";
}

TEST_F(SoundMovies, CancelledExportLeavesNoFile) {
    const std::string source = Path("long.wav");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + source + "' synth 5 sine 300"), 0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(source)));
    CancelAfter reporter(30);
    const std::string out = Path("out.aif");
    EXPECT_FALSE(movie.ExportSoundToFile(Wide(out), 'AIFF', 0, &reporter));
    EXPECT_GE(reporter.last_, 30);
    EXPECT_LT(reporter.last_, 100);
    EXPECT_FALSE(Exists(out));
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
