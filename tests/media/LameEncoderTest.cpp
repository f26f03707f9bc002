// The MP3 encoder with the encoder bundle built into the application bundle: what it writes is
// decoded by ffprobe and ffmpeg, and the sound movie it reads is made by sox.
#include "media/LameEncoder.h"

#include "media/AudioFileParsing.h"
#include "platform/cf/CFBundleTesting.h"
#include "tests/foundation/TestBundle.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

using namespace mediatest;

namespace {

// Makes the bundle folder the main bundle while it lives.
class MainBundle {
public:
    explicit MainBundle(const char* folder) { CFBundleSetMainBundlePath(folder); }
    // Clears the path instead of restoring an earlier one, so these objects must not overlap: the
    // first to go would take the bundle from the other.
    ~MainBundle() { CFBundleSetMainBundlePath(nullptr); }
};

// Cancels from the given call of IsCancelled on, and records what it is told.
class Reporter : public ProgressReporter {
public:
    explicit Reporter(int cancelAt = -1) : cancelAt_(cancelAt) {}
    void SetStatusText(const WideString& text) override { texts.push_back(text); }
    // A negative cancelAt_ stops before the counter and does not cancel. With 0 the first call
    // returns true; with 2 the first two return false and the third and later ones true.
    bool IsCancelled() override { return cancelAt_ >= 0 && ++calls_ > cancelAt_; }
    void SetPercent(int percent) override { percents.push_back(percent); }

    std::vector<WideString> texts;
    std::vector<int> percents;

private:
    int cancelAt_;
    int calls_ = 0;
};

struct Probe {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0.0;
};

// Reads the key=value lines that ffprobe prints without section headers, in whatever order they
// come. A key that is absent leaves its field empty or 0, which the callers' checks then reject.
Probe ProbeMp3(const std::string& path) {
    Probe p;
    std::istringstream lines(
        ToolOutput("ffprobe -v error -select_streams a:0 -show_entries "
                   "stream=codec_name,sample_rate,channels:format=duration -of default=nw=1 '" +
                   path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") {
            p.codec = value;
        } else if (key == "sample_rate") {
            p.sampleRate = std::atoi(value.c_str());
        } else if (key == "channels") {
            p.channels = std::atoi(value.c_str());
        } else if (key == "duration") {
            p.duration = std::atof(value.c_str());
        }
    }
    return p;
}

// The frequency of a decoded mono tone, from its rising zero crossings.
double ToneFrequency(const std::string& mp3, int rate) {
    const std::string raw = mp3 + ".raw";
    // Decodes to bare signed 16-bit little-endian samples, one channel at the given rate, so there
    // is no header to skip. A failed decode returns 0, far from any tone the tests expect.
    if (RunTool("ffmpeg -v error -y -i '" + mp3 + "' -f s16le -ac 1 -ar " + std::to_string(rate) +
                " '" + raw + "'") != 0) {
        return 0.0;
    }
    const std::vector<unsigned char> bytes = ReadBytes(raw);
    std::vector<int> samples;
    // The test on i + 1 drops a lone last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first. The cast to int16_t brings back the sign: FF FF is 65535 before it and
        // -1 after.
        samples.push_back(int(int16_t(bytes[i] | bytes[i + 1] << 8)));
    }
    // The middle half, away from the encoder's delay and padding.
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // A sine goes from negative to zero or above once a cycle, so this counts cycles.
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    }
    // Cycles divided by the seconds looked at. For 22050 samples at 22050 Hz the middle half is
    // 11025 samples, or 0.5 s; 220 crossings give 440 Hz. An empty range returns 0 instead of
    // dividing by zero.
    return to > from ? crossings * double(rate) / double(to - from) : 0.0;
}

// Runs each test in a scratch folder with the test bundle as the main bundle. The helpers make
// source tones, store the encoder's output for the outside decoders and check that no temporary
// file stays behind.
class LameEncoderFiles : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        bundle_ = std::make_unique<MainBundle>(CORVANEL_TEST_BUNDLE_DIR);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. An encoder local to a test is already destroyed by
        // now, so the bundle path stays set for as long as it lives.
        bundle_.reset();
        ScratchFolder::TearDown();
    }

    // A sine tone made by sox.
    std::string Tone(const std::string& name, int rate, int channels, double seconds,
                     int frequency = 440) {
        const std::string path = Path(name);
        // sox picks the file type from the extension, so the same helper makes WAV and AIFF. The
        // volume of 0.5 leaves headroom below full scale. The check is not fatal because the
        // function returns a value.
        EXPECT_EQ(RunTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                          " -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine " +
                          std::to_string(frequency) + " vol 0.5"),
                  0);
        return path;
    }

    // The bytes written to a file of the scratch folder, for the decoders.
    std::string Keep(const UInt8* bytes, UInt32 size) {
        // The name is fixed, so a second call in the same test replaces the first file.
        const std::string path = Path("out.mp3");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), size);
        return path;
    }

    void ExpectNoTemporaryFiles() {
        EXPECT_FALSE(Exists(TempFile("audmp.mp3")));
        EXPECT_FALSE(Exists(TempFile("audrw.aif")));
    }

    // Held by pointer so that it can be set after the scratch folder is ready and released before
    // the folder is taken down.
    std::unique_ptr<MainBundle> bundle_;
};

} // namespace

TEST(LameEncoderLoad, ErrorStates) {
    {
        // Each state has its own block, which ends one main bundle before the next is set. The
        // encoder is declared after the bundle and so is destroyed before it.
        TestBundle empty({});
        LameEncoder encoder;
        EXPECT_FALSE(encoder.Load());
        EXPECT_EQ(encoder.GetErrorState(), kLameErrorNoBundle) << "no encoder in the resources";
    }
    {
        MainBundle noVersion(NO_VERSION_APP);
        LameEncoder encoder;
        EXPECT_FALSE(encoder.Load());
        EXPECT_EQ(encoder.GetErrorState(), kLameErrorMissingEntryPoint) << "no beVersion";
    }
    {
        MainBundle app(CORVANEL_TEST_BUNDLE_DIR);
        LameEncoder encoder;
        EXPECT_TRUE(encoder.Load());
        EXPECT_EQ(encoder.GetErrorState(), kLameErrorNone);
        EXPECT_TRUE(encoder.Load()) << "a second load replaces the first";
    }
}

// Load is not called here, so the missing bundle has to come out as a null result of Encode
// itself.
TEST(LameEncoderLoad, EncodeWithoutTheBundleFailsLeavingNothing) {
    TestBundle empty({});
    Mp3Settings settings;
    LameEncoder encoder;
    EXPECT_EQ(encoder.Encode(settings, nullptr), nullptr);
    EXPECT_EQ(settings.outputData, nullptr);
}

TEST(Mp3Settings, Defaults) {
    const Mp3Settings s;
    EXPECT_EQ(s.bitRate, 128u);
    // Zero means no limit: the tests that leave it alone get the whole sound. Otherwise it is in
    // milliseconds.
    EXPECT_EQ(s.duration, 0u);
    EXPECT_EQ(s.outputSize, 0u);
    EXPECT_EQ(s.sourceChannels, 1u);
    EXPECT_EQ(s.sourceSampleRate, 11025u);
    EXPECT_EQ(s.sourceSampleSize, 8u);
    EXPECT_EQ(s.targetChannels, 1u);
    EXPECT_EQ(s.targetSampleRate, 11025u);
    EXPECT_EQ(s.outputData, nullptr);
}

// The record as the bundle receives it: packed little-endian fields at fixed offsets.
TEST(LameEncoderConfigure, RatesAndModeByChannelCounts) {
    struct Case {
        UInt32 sourceChannels, sourceRate, targetChannels, targetRate;
        // In each row the sample rate is source rate x source channels / target channels, as in
        // 44100 x 2 / 1 = 88200. The resample rate is the target rate, and the mode follows the
        // target: 3 for one channel, 1 for two.
        UInt32 sampleRate, resampleRate, mode;
    } cases[] = {
        {2, 22050, 1, 22050, 44100, 22050, 3}, // more source channels: rates scaled up
        {1, 22050, 2, 22050, 11025, 22050, 1}, // fewer: source rate divided, joint stereo
        {1, 22050, 1, 11025, 22050, 11025, 3}, // equal counts: rates as they are
        {2, 44100, 2, 44100, 44100, 44100, 1}, {2, 44100, 1, 22050, 88200, 22050, 3},
    };
    for (const Case& c : cases) {
        Mp3Settings settings;
        settings.bitRate = 96;
        settings.sourceChannels = c.sourceChannels;
        settings.sourceSampleRate = c.sourceRate;
        settings.targetChannels = c.targetChannels;
        settings.targetSampleRate = c.targetRate;
        LameEncoder encoder;
        encoder.Configure(settings);
        unsigned char bytes[331];
        // The copy below takes exactly 331 bytes, so padding added to the record has to stop the
        // build instead of shifting the offsets.
        static_assert(sizeof(encoder.GetConfiguration()) == 331);
        std::memcpy(bytes, &encoder.GetConfiguration(), 331);
        // Puts four bytes together, lowest first: 4B 01 00 00 is 75 + 256 = 331. The last byte is
        // widened before its shift because a set top bit would not fit a signed int.
        auto field = [&](int offset) {
            return UInt32(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                          UInt32(bytes[offset + 3]) << 24);
        };
        SCOPED_TRACE(testing::Message() << c.sourceChannels << "x" << c.sourceRate << " -> "
                                        << c.targetChannels << "x" << c.targetRate);
        EXPECT_EQ(field(0), 256u) << "LAME configuration";
        EXPECT_EQ(field(4), 1u) << "structure version";
        EXPECT_EQ(field(8), 331u) << "structure size";
        EXPECT_EQ(field(12), c.sampleRate);
        EXPECT_EQ(field(16), c.resampleRate);
        EXPECT_EQ(field(20), c.mode);
        EXPECT_EQ(field(24), 96u) << "bit rate";
        EXPECT_EQ(field(28), 0u) << "maximum bit rate";
        EXPECT_EQ(field(32), 2u) << "preset";
        EXPECT_EQ(field(36), 1u) << "MPEG version";
        // Together with the single checks around it this covers the 32-bit fields from offset 0 to
        // 88, so a value written to the wrong field shows up.
        for (int offset : {40, 44, 48, 52, 56, 64, 68, 72, 76, 80, 88}) {
            EXPECT_EQ(field(offset), 0u) << "offset " << offset;
        }
        EXPECT_EQ(field(60), 1u) << "original";
        EXPECT_EQ(field(84), 1u) << "no bit reservoir";
        // This field has only two bytes; reading four would take in the reserved area.
        EXPECT_EQ(bytes[92] | bytes[93] << 8, 0) << "quality";
        for (int i = 94; i < 331; ++i) {
            // Fatal, so that a shifted record reports one byte and not up to 237 of them.
            ASSERT_EQ(bytes[i], 0) << "reserved byte " << i;
        }
    }
}

TEST_F(LameEncoderFiles, MonoToneDecodesAtItsRateLengthAndPitch) {
    const std::string wav = Tone("tone.wav", 22050, 1, 1.0);
    Mp3Settings settings;
    settings.bitRate = 64;
    settings.targetChannels = 1;
    settings.targetSampleRate = 22050;
    // The sample size is set for the target only. The source fields keep their defaults, to be
    // overwritten from the sound that is read.
    settings.targetSampleSize = 16;
    Reporter reporter;
    LameEncoder encoder;
    // No Load call is needed before encoding.
    UInt8* mp3 = encoder.EncodeMovieSound(Wide(wav), settings, &reporter);
    ASSERT_NE(mp3, nullptr);
    // The caller owns the returned array and frees it with delete[]. settings.outputData points to
    // the same bytes and must not be freed as well.
    std::unique_ptr<UInt8[]> owned(mp3);
    EXPECT_EQ(settings.outputData, mp3);
    EXPECT_EQ(settings.sourceChannels, 1u);
    // The defaults are 11025 Hz and 8 bits, so this and the next check prove that the source's
    // real format was written back.
    EXPECT_EQ(settings.sourceSampleRate, 22050u);
    EXPECT_EQ(settings.sourceSampleSize, 16u);
    // A loose lower bound: one second at 64 kbit/s is about 8000 bytes.
    ASSERT_GT(settings.outputSize, 1000u);
    const std::string path = Keep(mp3, settings.outputSize);
    const Probe probe = ProbeMp3(path);
    EXPECT_EQ(probe.codec, "mp3");
    EXPECT_EQ(probe.sampleRate, 22050);
    EXPECT_EQ(probe.channels, 1);
    // MP3 holds whole frames plus the encoder's padding, so the length cannot match exactly. One
    // frame here is 576 / 22050, about 0.026 s.
    EXPECT_NEAR(probe.duration, 1.0, 0.1);
    EXPECT_NEAR(ToneFrequency(path, 22050), 440.0, 15.0) << "samples kept their byte order";
    // 22050 Hz is MPEG-2: 576 samples a frame.
    EXPECT_EQ(encoder.GetSamplesPerChunk(), 576u);
    ASSERT_FALSE(reporter.texts.empty());
    EXPECT_EQ(reporter.texts.front(), WideString(L"Reading audio..."));
    // Reading comes first because the encoding step works on the sound that reading has exported.
    EXPECT_EQ(reporter.texts[1], WideString(L"Writing audio..."));
    ExpectNoTemporaryFiles();
}

TEST_F(LameEncoderFiles, StereoSourceToMonoTargetKeepsItsDuration) {
    // The same channels and rates as the last row of the Configure test. Feeding two channels to a
    // mono target with the wrong rate would change the duration by a factor, far beyond the
    // tolerance below.
    const std::string wav = Tone("stereo.aiff", 44100, 2, 2.0, 300);
    Mp3Settings settings;
    settings.targetChannels = 1;
    settings.targetSampleRate = 22050;
    LameEncoder encoder;
    // A null reporter is allowed: encoding then runs without progress or cancelling.
    std::unique_ptr<UInt8[]> mp3(encoder.EncodeMovieSound(Wide(wav), settings, nullptr));
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(settings.sourceChannels, 2u);
    EXPECT_EQ(settings.sourceSampleRate, 44100u);
    const Probe probe = ProbeMp3(Keep(mp3.get(), settings.outputSize));
    EXPECT_EQ(probe.sampleRate, 22050);
    EXPECT_EQ(probe.channels, 1);
    EXPECT_NEAR(probe.duration, 2.0, 0.15);
    ExpectNoTemporaryFiles();
}

TEST_F(LameEncoderFiles, StereoTargetAndDurationLimit) {
    const std::string wav = Tone("long.wav", 44100, 2, 3.0);
    Mp3Settings settings;
    // One second out of the three in the source.
    settings.duration = 1000;
    settings.targetChannels = 2;
    settings.targetSampleRate = 44100;
    LameEncoder encoder;
    std::unique_ptr<UInt8[]> mp3(encoder.EncodeMovieSound(Wide(wav), settings, nullptr));
    ASSERT_NE(mp3, nullptr);
    const std::string path = Keep(mp3.get(), settings.outputSize);
    const Probe probe = ProbeMp3(path);
    EXPECT_EQ(probe.sampleRate, 44100);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_NEAR(probe.duration, 1.0, 0.1) << "only the first second";
    EXPECT_EQ(encoder.GetSamplesPerChunk(), 2304u) << "1152 samples a frame, two channels";
    // The frame parser splits the encoder's output exactly as ffprobe counts it.
    Mp3FrameList frames;
    // The result is not checked here; the count and the byte total below say more.
    frames.Parse(mp3.get(), settings.outputSize);
    // ffprobe reads the whole file and prints one bare number, with one packet for each MP3 frame.
    const int counted = std::atoi(ToolOutput("ffprobe -v error -count_packets -select_streams a:0 "
                                             "-show_entries stream=nb_read_packets -of csv=p=0 '" +
                                             path + "'")
                                      .c_str());
    EXPECT_EQ(int(frames.GetCount()), counted);
    std::size_t total = 0;
    for (std::size_t i = 0; i < frames.GetCount(); ++i) {
        // The 4 is the header, which the data does not include. The sum can equal the output size
        // only if the frames lie back to back from the first byte to the last.
        total += 4 + frames.Get(i).data.size();
    }
    EXPECT_EQ(total, settings.outputSize) << "no byte skipped";
}

TEST_F(LameEncoderFiles, CancelledEncodingLeavesNoFile) {
    const std::string wav = Tone("tone.wav", 22050, 1, 10.0);
    // At the first check while writing, and at the first check while reading (the export).
    for (int cancelAt : {0, 1, 2}) {
        Mp3Settings settings;
        settings.targetSampleRate = 22050;
        // Made anew for each pass because it counts its calls. The value 2 cancels at the third
        // check, so the encoder has to ask at least three times; with fewer it would finish and
        // return data.
        Reporter reporter(cancelAt);
        LameEncoder encoder;
        EXPECT_EQ(encoder.EncodeMovieSound(Wide(wav), settings, &reporter), nullptr) << cancelAt;
        EXPECT_EQ(settings.outputData, nullptr);
        ExpectNoTemporaryFiles();
    }
}

TEST_F(LameEncoderFiles, UnreadableInputsFailLeavingNoFile) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the encoder reads it.
    std::ofstream(Path("text.wav")) << "not a sound";
    for (const std::string& input : {Path("text.wav"), Path("missing.wav")}) {
        Mp3Settings settings;
        LameEncoder encoder;
        EXPECT_EQ(encoder.EncodeMovieSound(Wide(input), settings, nullptr), nullptr) << input;
        ExpectNoTemporaryFiles();
    }
    // Encode alone with no AIFF file, then with one that is not 16-bit sound.
    Mp3Settings settings;
    // One encoder serves both calls below, so the second also shows that a failed Encode can be
    // followed by another.
    LameEncoder encoder;
    EXPECT_EQ(encoder.Encode(settings, nullptr), nullptr);
    // Puts a sound under the temporary name that Encode reads, in place of the export that
    // EncodeMovieSound would make. It is a valid AIFF, so its 8-bit samples are the reason for the
    // refusal.
    ASSERT_EQ(
        RunTool("sox -n -r 8000 -c 1 -b 8 '" + TempFile("audrw.aif") + "' synth 0.5 sine 300"), 0);
    EXPECT_EQ(encoder.Encode(settings, nullptr), nullptr) << "8-bit samples";
    // Only the MP3 is checked, since the AIFF was put there by the test itself.
    EXPECT_FALSE(Exists(TempFile("audmp.mp3")));
}
