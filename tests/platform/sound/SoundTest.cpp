/*
 * Tests the decoding of 'snd ' resources and the sound channel calls built on it. The decoding
 * tests feed hand-built, compiled and bundled resources to DecodeSoundResource and compare rate,
 * channels and 16-bit samples, or expect badFormat. The channel tests replace the real output with
 * one that records into a Recorder shared with the test, whose gate can hold a sound in mid-play.
 * The output factory has to be set before SndNewChannel, and the fixture clears it again
 * afterwards. The last test goes through the real output.
 */
#include "platform/sound/Sound.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"
#include "platform/sound/SoundInternal.h"
#include "tools/rsrc/RsrcCompiler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Appends the low 16 bits of x, high byte first; higher bits are dropped.
void Be16(std::vector<UInt8>& v, unsigned x) {
    v.push_back(UInt8(x >> 8));
    v.push_back(UInt8(x));
}
void Be32(std::vector<UInt8>& v, UInt32 x) {
    Be16(v, x >> 16);
    Be16(v, x & 0xFFFF);
}

// A format 2 resource with a standard header, laid out by hand: 8-bit samples at 11025 Hz.
std::vector<UInt8> StandardSound(const std::vector<UInt8>& samples) {
    // The tests below patch this layout by byte offset: command at 6, header offset at 10, then
    // the header from 14 with samplePtr at 14, length at 18, rate at 22 and encoding at 34.
    // Samples start at 36, so changing a field's size here means changing those offsets too.
    std::vector<UInt8> s;
    Be16(s, 2);      // format 2
    Be16(s, 0);      // reference count
    Be16(s, 1);      // one command
    Be16(s, 0x8051); // bufferCmd with offset
    Be16(s, 0);
    // Ten bytes precede this field and it takes four itself, so the header starts at 14.
    Be32(s, 14); // header right after
    Be32(s, 0);  // samplePtr
    Be32(s, UInt32(samples.size()));
    // The rate is 16.16 fixed point: 11025 Hz is 0x2B110000.
    Be32(s, 11025u << 16);
    Be32(s, 0);
    Be32(s, 0);
    s.push_back(0x00); // standard
    s.push_back(60);
    s.insert(s.end(), samples.begin(), samples.end());
    return s;
}

// Builds a 16-bit PCM WAV with the plain 44-byte header. The samples are interleaved and their
// count covers all channels, so it should be a multiple of channels.
std::vector<UInt8> WavBytes(unsigned channels, unsigned rate, const std::vector<SInt16>& samples) {
    std::vector<UInt8> w;
    auto le32 = [&](UInt32 x) {
        for (int i = 0; i < 4; ++i)
            w.push_back(UInt8(x >> (8 * i)));
    };
    auto le16 = [&](unsigned x) {
        w.push_back(UInt8(x));
        w.push_back(UInt8(x >> 8));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data. Six samples
    // give 48.
    le32(UInt32(36 + samples.size() * 2));
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(16);
    le16(1);
    le16(channels);
    le32(rate);
    le32(rate * channels * 2);
    le16(channels * 2);
    le16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    le32(UInt32(samples.size() * 2));
    for (SInt16 s : samples)
        le16(UInt16(s));
    return w;
}

TEST(SoundDecode, StandardHeaderIsOffsetBinaryMono) {
    sound::DecodedSound d;
    // The size is spelled out as 14 bytes before the header, 22 of header and 4 samples. Each byte
    // b becomes (b - 128) * 256, so 128 is silence, 255 gives 32512 and 0 gives -32768.
    ASSERT_EQ(sound::DecodeSoundResource(StandardSound({128, 255, 0, 129}).data(), 14 + 22 + 4, d),
              noErr);
    EXPECT_EQ(d.rate, 11025u);
    EXPECT_EQ(d.channels, 1u);
    EXPECT_EQ(d.samples, (std::vector<SInt16>{0, 127 * 256, -128 * 256, 256}));
}

TEST(SoundDecode, ExtendedHeadersFromCompiledWavs) {
    // Small negatives and both ends of the 16-bit range show up a lost sign or swapped bytes, and
    // the distinct values show up swapped channels.
    std::vector<SInt16> stereo = {0, -1, 1000, -1000, 32767, -32768};
    std::vector<UInt8> snd;
    std::string error;
    ASSERT_TRUE(rsrc::CompileSound(WavBytes(2, 44100, stereo), snd, error)) << error;
    sound::DecodedSound d;
    ASSERT_EQ(sound::DecodeSoundResource(snd.data(), snd.size(), d), noErr);
    EXPECT_EQ(d.rate, 44100u);
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.samples, stereo);
}

TEST(SoundDecode, MalformedResourcesAreRefused) {
    std::vector<UInt8> good = StandardSound({1, 2, 3, 4, 5, 6});
    // Every proper prefix of the 42-byte resource must be refused, including those cut inside the
    // samples, where the header is whole but promises more than is there.
    for (std::size_t n = 0; n < good.size(); ++n) {
        sound::DecodedSound d;
        EXPECT_EQ(sound::DecodeSoundResource(good.data(), n, d), badFormat) << n;
    }
    // Each case overwrites a few bytes of a good resource at the given offset and leaves its size
    // alone, so one field is wrong at a time. For example, the length bytes 0, 0, 1, 0 claim 256
    // samples where 6 are present.
    struct Case {
        std::size_t at;
        std::vector<UInt8> bytes;
        const char* what;
    } cases[] = {
        {0, {0, 3}, "format 3"},
        {6, {0x00, 0x51}, "no data offset flag"},
        {10, {0x7F, 0, 0, 0}, "header past the end"},
        {14, {0, 0, 0, 1}, "samples not after the header"},
        {18, {0, 0, 1, 0}, "length past the end"},
        {22, {0, 0, 0, 0}, "rate 0"},
        {34, {0xFE}, "compressed"},
        {34, {0x01}, "unknown encoding"},
    };
    for (const Case& c : cases) {
        std::vector<UInt8> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        sound::DecodedSound d;
        EXPECT_EQ(sound::DecodeSoundResource(bad.data(), bad.size(), d), badFormat) << c.what;
    }
    sound::DecodedSound d;
    EXPECT_EQ(sound::DecodeSoundResource(nullptr, 0, d), badFormat);
}

TEST(SoundDecode, InterfaceSoundsAreTheirWavs) {
    std::string rsrc = std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/main.rsrc";
    // Get1Resource takes no file argument and looks in the current resource file, so the previous
    // one is remembered here and made current again at the end.
    short previous = CurResFile();
    short ref = OpenResFileAtPath(rsrc.c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    const struct {
        short id;
        const char* wav;
    } sounds[] = {{128, "capture_taken"},
                  {129, "session_start"},
                  {133, "capture_cancelled"},
                  {135, "recording_stopped"}};
    for (const auto& s : sounds) {
        Handle h = Get1Resource('snd ', s.id);
        ASSERT_NE(h, nullptr) << s.id;
        sound::DecodedSound d;
        ASSERT_EQ(sound::DecodeSoundResource(reinterpret_cast<UInt8*>(*h),
                                             std::size_t(GetHandleSize(h)), d),
                  noErr);
        // The WAV read here on its own: 44-byte header of the generator, then 16-bit samples.
        std::ifstream in(std::string(CORVANEL_SOURCE_DIR) + "/resources/rsrc/sounds/" + s.wav +
                             ".wav",
                         std::ios::binary);
        std::vector<UInt8> wav((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        ASSERT_GT(wav.size(), 44u);
        ASSERT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
        std::size_t n = (wav.size() - 44) / 2;
        ASSERT_EQ(d.samples.size(), n);
        EXPECT_EQ(d.rate, 22050u);
        // WAV samples are low byte first. The cast restores the sign: bytes 00 80 make 0x8000,
        // which is -32768. The sizes were compared above, so the index stays inside both arrays.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(d.samples[i], SInt16(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8))) << i;
    }
    CloseResFile(ref);
    UseResFile(previous);
}

// An output that records what it is given; with the gate closed, Play waits until it opens (or
// Stop is called), so tests can see what runs while a sound plays.
struct Recorder {
    // Guards the fields below, which the test and the thread that plays the sound both use.
    std::mutex lock;
    std::condition_variable cv;
    bool gateOpen = true;
    bool stopped = false;
    int started = 0;
    std::vector<std::vector<SInt16>> played;
};

// Only borrows the Recorder, so the fixture that owns it must outlive every output made from it.
class RecordingOutput final : public sound::Output {
public:
    explicit RecordingOutput(Recorder* r) : r_(r) {}
    void Play(const sound::DecodedSound& s) override {
        std::unique_lock<std::mutex> l(r_->lock);
        // Counted before the gate, so a test can wait until a sound is in progress without it
        // having finished.
        ++r_->started;
        r_->cv.notify_all();
        // Waiting releases the lock, which lets the test inspect the Recorder, open the gate or
        // call Stop meanwhile.
        r_->cv.wait(l, [&] { return r_->gateOpen || r_->stopped; });
        // A sound cut short by Stop is not recorded. stopped is never reset, so any later Play on
        // the same Recorder returns at once and records nothing.
        if (!r_->stopped)
            r_->played.push_back(s.samples);
        r_->cv.notify_all();
    }
    void Stop() override {
        std::lock_guard<std::mutex> l(r_->lock);
        r_->stopped = true;
        r_->cv.notify_all();
    }

private:
    Recorder* r_;
};

// Gives each test a fresh Recorder, a factory whose outputs write to it, and a handle with a
// three-sample sound.
class Channels : public testing::Test {
protected:
    void SetUp() override {
        sound::SetOutputFactory([this] { return std::make_unique<RecordingOutput>(&rec_); });
        sound_ = NewHandle(0);
        std::vector<UInt8> bytes = StandardSound({128, 200, 100});
        SetHandleSize(sound_, Size(bytes.size()));
        // The handle is dereferenced only after resizing, since SetHandleSize may move the block.
        std::memcpy(*sound_, bytes.data(), bytes.size());
    }
    void TearDown() override {
        // The factory captures this fixture, so it must not stay installed once the fixture is
        // gone.
        sound::SetOutputFactory(nullptr);
        DisposeHandle(sound_);
    }
    SndListHandle Sound() { return reinterpret_cast<SndListHandle>(sound_); }
    Recorder rec_;
    Handle sound_ = nullptr;
};

TEST_F(Channels, SyncPlayWaitsAndPlaysTheSamples) {
    SndChannelPtr chan = nullptr;
    ASSERT_EQ(SndNewChannel(&chan, 0, 0, NewSndCallBackUPP([](SndChannelPtr, SndCommand*) {})),
              noErr);
    ASSERT_NE(chan, nullptr);
    ASSERT_EQ(SndPlay(chan, Sound(), false8), noErr);
    {
        std::lock_guard<std::mutex> l(rec_.lock);
        ASSERT_EQ(rec_.played.size(), 1u); // done when SndPlay returned
        // 200 - 128 = 72 and 100 - 128 = -28, each times 256.
        EXPECT_EQ(rec_.played[0], (std::vector<SInt16>{0, 72 * 256, -28 * 256}));
    }
    EXPECT_EQ(SndDisposeChannel(chan, false8), noErr);
    // chan still holds the old address, because the dispose call takes the pointer by value; the
    // stale channel has to be recognised and refused.
    EXPECT_EQ(SndPlay(chan, Sound(), true8), badChannel); // gone
}

TEST_F(Channels, AsyncPlayReturnsWhileTheSoundPlaysAndQueuesInOrder) {
    // Closed before the first SndPlay, so that no sound can finish before the test has looked.
    rec_.gateOpen = false;
    SndChannelPtr chan = nullptr;
    ASSERT_EQ(SndNewChannel(&chan, sampledSynth, 0, nullptr), noErr);
    ASSERT_EQ(SndPlay(chan, Sound(), true8), noErr);
    std::vector<UInt8> other = StandardSound({255});
    Handle second = NewHandle(Size(other.size()));
    std::memcpy(*second, other.data(), other.size());
    ASSERT_EQ(SndPlay(chan, reinterpret_cast<SndListHandle>(second), true8), noErr);
    {
        std::unique_lock<std::mutex> l(rec_.lock);
        // The predicate also covers the case where Play was entered before this wait began.
        rec_.cv.wait(l, [&] { return rec_.started == 1; }); // the first is playing...
        EXPECT_TRUE(rec_.played.empty());                   // ...and has not finished
        // The gate has to open before the dispose below, which waits for the queued sounds and
        // would otherwise never return.
        rec_.gateOpen = true;
        rec_.cv.notify_all();
    }
    EXPECT_EQ(SndDisposeChannel(chan, false8), noErr); // plays what is queued first
    ASSERT_EQ(rec_.played.size(), 2u);
    EXPECT_EQ(rec_.played[0].size(), 3u);
    EXPECT_EQ(rec_.played[1], (std::vector<SInt16>{127 * 256}));
    // Freed only after the channel that was given it is gone.
    DisposeHandle(second);
}

TEST_F(Channels, QuietDisposeStopsAtOnce) {
    rec_.gateOpen = false;
    SndChannelPtr chan = nullptr;
    ASSERT_EQ(SndNewChannel(&chan, 0, 0, nullptr), noErr);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SndPlay(chan, Sound(), true8), noErr);
    {
        std::unique_lock<std::mutex> l(rec_.lock);
        // Without this wait the dispose could come before the first sound starts, and started
        // could still be 0 at the end.
        rec_.cv.wait(l, [&] { return rec_.started == 1; });
    }
    // The gate is still shut, so only Stop can release the sound in progress. The other two queued
    // sounds must never reach Play, which is why started stays at 1.
    EXPECT_EQ(SndDisposeChannel(chan, true8), noErr);
    EXPECT_TRUE(rec_.played.empty());
    EXPECT_EQ(rec_.started, 1);
}

TEST_F(Channels, RefusalsPlayNothing) {
    SndChannelPtr chan = nullptr;
    ASSERT_EQ(SndNewChannel(&chan, 0, 0, nullptr), noErr);
    std::vector<UInt8> bytes = StandardSound({1, 2});
    // Offset 34 is the header's encoding byte, as in the malformed cases above.
    bytes[34] = 0xFE; // compressed
    Handle bad = NewHandle(Size(bytes.size()));
    std::memcpy(*bad, bytes.data(), bytes.size());
    EXPECT_EQ(SndPlay(chan, reinterpret_cast<SndListHandle>(bad), false8), badFormat);
    EXPECT_EQ(SndPlay(chan, nullptr, false8), nilHandleErr);
    EXPECT_EQ(SndPlay(nullptr, Sound(), false8), badChannel);
    EXPECT_EQ(SndDisposeChannel(nullptr, true8), badChannel);
    SndChannelPtr other = nullptr;
    EXPECT_EQ(SndNewChannel(&other, 3, 0, nullptr), badChannel); // not a sampled-sound synth
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(SndNewChannel(nullptr, 0, 0, nullptr), paramErr);
    EXPECT_EQ(SndDisposeChannel(chan, false8), noErr);
    EXPECT_TRUE(rec_.played.empty());
    DisposeHandle(bad);
}

TEST_F(Channels, NoSoundOutputMeansNoChannelAndNoError) {
    // Replaces the fixture's factory with one that yields no output, as on a machine without a
    // sound device.
    sound::SetOutputFactory([] { return std::unique_ptr<sound::Output>(); });
    // Starts as a non-null dummy, so the check for nullptr shows that SndNewChannel wrote to it.
    SndChannelPtr chan = reinterpret_cast<SndChannelPtr>(1);
    EXPECT_EQ(SndNewChannel(&chan, 0, 0, nullptr), noErr);
    EXPECT_EQ(chan, nullptr);
    EXPECT_EQ(SndPlay(chan, Sound(), true8), badChannel);
}

TEST(AlsaOutput, PlaysOrMakesNoChannel) {
    // The real output: whether this machine has a sound device or not, nothing fails.
    SndChannelPtr chan = nullptr;
    ASSERT_EQ(SndNewChannel(&chan, 0, 0, nullptr), noErr);
    // A null channel together with noErr is how a missing device is reported, so it is a skip and
    // not a failure.
    if (!chan)
        GTEST_SKIP() << "no sound output on this machine";
    // 110 samples at 11025 Hz last just under 10 ms, and 128 is the zero level of offset binary.
    std::vector<UInt8> bytes = StandardSound(std::vector<UInt8>(110, 128)); // 10 ms of silence
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    EXPECT_EQ(SndPlay(chan, reinterpret_cast<SndListHandle>(h), false8), noErr);
    EXPECT_EQ(SndDisposeChannel(chan, false8), noErr);
    DisposeHandle(h);
}

} // namespace
