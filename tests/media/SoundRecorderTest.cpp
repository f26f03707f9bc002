// The microphone recorder on a real ALSA capture path without a sound card: each test gives ALSA
// a private configuration whose default PCM is the file plugin over the null one, reading its
// capture from a file of known samples (or a default PCM that cannot be opened).
#include "media/SoundRecorder.h"

#include "platform/events/EventCore.h"
#include "platform/sound/SoundInternal.h"
#include "tests/media/MediaTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

using namespace mediatest;

namespace {

// The fixture points ALSA_CONFIG_PATH at a configuration written for the test, so that
// SoundRecorder opens a simulated device. A test that wants another device calls UseDevice before
// Open. From there the tests follow the recorder's life: open, set the format, prepare, stop,
// close. They compare what it reports with what was asked, and use the count of open capture
// devices to show that none is left behind. The last part drives the modal settings dialog from a
// timer, as the call that shows it does not return until it is answered.
class Microphone : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        samples_ = Path("in.raw");
        ASSERT_EQ(RunTool("sox -n -r 22050 -c 1 -b 16 -e signed -L '" + samples_ +
                          "' synth 0.5 sine 440"),
                  0);
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        hadConfig_ = old != nullptr;
        // Copied at once, because a later setenv may invalidate the pointer from getenv.
        // hadConfig_ separates a variable that was unset from one that was set but empty, so
        // TearDown can restore either.
        oldConfig_ = old ? old : "";
        UseDevice(FileDevice("{ type null }"));
    }
    void TearDown() override {
        if (hadConfig_) {
            setenv("ALSA_CONFIG_PATH", oldConfig_.c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
        ScratchFolder::TearDown();
    }

    // A default PCM that captures the known samples through the file plugin over `slave`.
    std::string FileDevice(const std::string& slave) const {
        // The "!" replaces any earlier default instead of merging with it. Playback is discarded
        // into /dev/null, while capture takes the bytes of infile as they are, without a header.
        return "pcm.!default {\n type file\n slave.pcm " + slave +
               "\n file \"/dev/null\"\n infile \"" + samples_ + "\"\n format \"raw\"\n}\n";
    }
    // ALSA reads only this file as its configuration.
    void UseDevice(const std::string& config) {
        // Each call writes a new file: SetUp makes asound1.conf, and a test that chooses its own
        // device gets asound2.conf.
        const std::string path = Path("asound" + std::to_string(++configs_) + ".conf");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the variable names it.
        std::ofstream(path) << config;
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    static WideString WidePath(const std::string& path) { return Wide(path); }

    std::string samples_;
    bool hadConfig_ = false;
    std::string oldConfig_;
    int configs_ = 0;
};

SoundInputSettings Format(double rate, SInt32 size, SInt32 channels, OSType compression,
                          SInt16 volume) {
    SoundInputSettings s;
    s.sample_rate = rate;
    s.sample_size = size;
    s.channels = channels;
    s.compression = compression;
    s.volume = volume;
    return s;
}

} // namespace

TEST_F(Microphone, FormatIsNegotiatedWithTheDeviceAndReadBack) {
    SoundRecorder recorder;
    ASSERT_TRUE(recorder.Open());
    EXPECT_TRUE(recorder.IsOpen());
    EXPECT_EQ(sound::OpenCaptureDevices(), 1);
    const struct {
        SoundInputSettings in;
        double rate; // read back
    } cases[] = {
        {Format(22050.0, 16, 1, 'twos', 256), 22050.0},
        {Format(44100.7, 16, 1, 'sowt', 200), 44100.0}, // the fraction is dropped
        {Format(8000.0, 8, 2, 'raw ', 128), 8000.0},
        {Format(48000.0, 16, 2, 'raw ', 256), 48000.0}, // 16-bit in the host's order
    };
    // One open recorder goes through all the cases, so each later one also tests a change from the
    // format before it. The last leaves the device at 48000 Hz, which the check after the loop
    // relies on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.sample_rate);
        EXPECT_TRUE(recorder.SetInputSettings(c.in));
        SoundInputSettings out;
        ASSERT_TRUE(recorder.GetInputSettings(out));
        EXPECT_EQ(out.sample_rate, c.rate);
        EXPECT_EQ(out.sample_size, c.in.sample_size);
        EXPECT_EQ(out.channels, c.in.channels);
        EXPECT_EQ(out.compression, c.in.compression);
        EXPECT_EQ(out.volume, c.in.volume);
    }
    // A rate that 16.16 cannot hold is not applied; the device keeps the last one.
    recorder.SetInputSettings(Format(65536.0, 16, 1, 'twos', 256));
    SoundInputSettings out;
    ASSERT_TRUE(recorder.GetInputSettings(out));
    // The whole part of a 16.16 number ends at 65535, so 65536 is the first whole rate that does
    // not fit.
    EXPECT_EQ(out.sample_rate, 48000.0);
    EXPECT_TRUE(recorder.Close());
    EXPECT_EQ(sound::OpenCaptureDevices(), 0);
}

// What GetInputSettings reports comes from the device: one with a single channel refuses two,
// and then there is no format to report.
TEST_F(Microphone, AFormatTheDeviceRefusesIsNotReported) {
    // Only channel 0 is bound to the slave, so a request for two channels cannot be met. This
    // replaces the device chosen in SetUp and must come before Open.
    UseDevice(FileDevice("{ type multi slaves.a.pcm { type null } slaves.a.channels 1 "
                         "bindings.0 { slave a channel 0 } }"));
    SoundRecorder recorder;
    ASSERT_TRUE(recorder.Open());
    recorder.SetInputSettings(Format(22050.0, 16, 2, 'twos', 256));
    // Values that no case here asks for, so a field written by the failing call would show.
    SoundInputSettings out = Format(1.0, 1, 7, 'none', 1);
    EXPECT_FALSE(recorder.GetInputSettings(out));
    EXPECT_EQ(out.channels, 7) << "left unchanged";
    EXPECT_EQ(out.sample_rate, 1.0);
    // The same open recorder takes a valid format after the refusal, without being closed first.
    recorder.SetInputSettings(Format(22050.0, 16, 1, 'twos', 256));
    ASSERT_TRUE(recorder.GetInputSettings(out));
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.sample_rate, 22050.0);
}

TEST_F(Microphone, WithoutADeviceOpenFailsAndNothingStaysOpen) {
    // Relies on the machine having no sound card with index 37.
    UseDevice("pcm.!default { type hw card 37 }\n");
    const std::string path = Path("sound.mov");
    std::ofstream(path) << "the user's file";
    SoundRecorder recorder;
    EXPECT_FALSE(recorder.Open());
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(sound::OpenCaptureDevices(), 0);
    recorder.SetInputSettings(Format(22050.0, 16, 1, 'twos', 256));
    SoundInputSettings out;
    EXPECT_FALSE(recorder.GetInputSettings(out));
    EXPECT_FALSE(recorder.ShowSettingsDialog());
    EXPECT_FALSE(recorder.PrepareRecording(WidePath(path), nullptr));
    // The text written above is 15 bytes long. Any other size would mean that the file had been
    // truncated or made anew.
    EXPECT_EQ(ReadBytes(path).size(), 15u) << "a recording that cannot run touches no file";
    // Stop and Close succeed on a recorder that never opened, and Close may be repeated, so
    // callers can clean up without checking the state.
    EXPECT_TRUE(recorder.Stop());
    EXPECT_TRUE(recorder.Close());
    EXPECT_TRUE(recorder.Close());
}

TEST_F(Microphone, PrepareRecordingReplacesTheFileAndLeavesTheChannelPrepared) {
    const std::string path = Path("sound.mov");
    std::ofstream(path) << "an old recording";
    SoundRecorder recorder;
    ASSERT_TRUE(recorder.Open());
    const SoundInputSettings mic = Format(11025.0, 16, 1, 'sowt', 256);
    // The settings are optional: other tests pass null here, which supplies no new format.
    ASSERT_TRUE(recorder.PrepareRecording(WidePath(path), &mic));
    ASSERT_TRUE(Exists(path));
    EXPECT_TRUE(ReadBytes(path).empty()) << "created anew";
    // Preparing creates the file and readies the channel but captures nothing yet, hence the empty
    // file. Stop undoes the prepared state.
    EXPECT_TRUE(sound::IsCapturePrepared(recorder.Channel()));
    SoundInputSettings out;
    ASSERT_TRUE(recorder.GetInputSettings(out));
    EXPECT_EQ(out.sample_rate, 11025.0) << "the format given was applied first";
    EXPECT_TRUE(recorder.Stop());
    EXPECT_FALSE(sound::IsCapturePrepared(recorder.Channel()));
    EXPECT_TRUE(recorder.Close());
    EXPECT_EQ(sound::OpenCaptureDevices(), 0);
}

// Close releases the device after any step of the recorder's life, and again after it.
TEST_F(Microphone, CloseAfterAnyStepReleasesTheDevice) {
    const std::string path = Path("sound.mov");
    // The steps add up: 1 opens, 2 also sets a format, 3 also prepares, 4 also stops. At 3, Close
    // therefore meets a channel that is still prepared; at 0 it meets a recorder never opened.
    for (int steps = 0; steps <= 4; ++steps) {
        SCOPED_TRACE(steps);
        SoundRecorder recorder;
        if (steps > 0) {
            ASSERT_TRUE(recorder.Open());
        }
        if (steps > 1) {
            recorder.SetInputSettings(Format(22050.0, 8, 2, 'raw ', 100));
        }
        if (steps > 2) {
            ASSERT_TRUE(recorder.PrepareRecording(WidePath(path), nullptr));
        }
        if (steps > 3) {
            recorder.Stop();
        }
        EXPECT_TRUE(recorder.Close());
        EXPECT_FALSE(recorder.IsOpen());
        EXPECT_EQ(sound::OpenCaptureDevices(), 0);
        EXPECT_TRUE(recorder.Close());
        // Leaves the recorder open on purpose, so its destructor has a device to release at the
        // end of the pass. The next pass's count of 0 depends on that.
        EXPECT_TRUE(recorder.Open()) << "the device can be opened again";
    }
    EXPECT_EQ(sound::OpenCaptureDevices(), 0) << "the destructor closes";
}

namespace {

// Answers the settings dialog once it is up: the rate, sample size, channels and volume chosen,
// then OK or Cancel.
void AnswerDialog(int rate, int size, int channels, int volume, const char* button,
                  bool* answered) {
    // Must be called before the dialog is shown: the timer fires only once an event loop runs,
    // which is the dialog's own. The lambda copies the pointers, so button and answered must
    // outlive it.
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            // No dialog is up yet, so the same answer is queued again for the next turn of the
            // loop.
            AnswerDialog(rate, size, channels, volume, button, answered);
            return;
        }
        auto* rates = dialog->findChild<QComboBox*>("rate");
        auto* sizes = dialog->findChild<QComboBox*>("sampleSize");
        auto* counts = dialog->findChild<QComboBox*>("channels");
        auto* level = dialog->findChild<QSlider*>("volume");
        auto* press = dialog->findChild<QPushButton*>(button);
        if (!rates || !sizes || !counts || !level || !press) {
            // Closing lets the blocked test go on. answered stays false, so a missing control
            // shows as a failure and not as a hang.
            dialog->close();
            return;
        }
        // The entry is looked up by its stored value, not its text. A value that is not offered
        // gives -1, which clears the selection.
        rates->setCurrentIndex(rates->findData(rate));
        sizes->setCurrentIndex(sizes->findData(size));
        counts->setCurrentIndex(counts->findData(channels));
        level->setValue(volume);
        *answered = true;
        // Comes last, since the click ends the dialog these widgets belong to.
        press->click();
    });
}

} // namespace

TEST_F(Microphone, SettingsDialogAppliesWhatIsConfirmedOnly) {
    // Timers and widgets need the application object, so this precedes both.
    events::EnsureQtApplication();
    SoundRecorder recorder;
    ASSERT_TRUE(recorder.Open());
    recorder.SetInputSettings(Format(44100.0, 16, 1, 'twos', 256));

    bool answered = false;
    AnswerDialog(22050, 8, 2, 128, "cancel", &answered);
    EXPECT_FALSE(recorder.ShowSettingsDialog());
    // A dialog closed for want of a control could also return false; this shows that Cancel was
    // really pressed.
    EXPECT_TRUE(answered);
    SoundInputSettings out;
    ASSERT_TRUE(recorder.GetInputSettings(out));
    EXPECT_EQ(out.sample_rate, 44100.0) << "Cancel changes nothing";
    EXPECT_EQ(out.sample_size, 16);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.volume, 256);

    // Reset, or the first answer would satisfy the second check.
    answered = false;
    AnswerDialog(22050, 8, 2, 128, "ok", &answered);
    EXPECT_TRUE(recorder.ShowSettingsDialog());
    EXPECT_TRUE(answered);
    ASSERT_TRUE(recorder.GetInputSettings(out));
    EXPECT_EQ(out.sample_rate, 22050.0);
    EXPECT_EQ(out.sample_size, 8);
    EXPECT_EQ(out.channels, 2);
    // The dialog answer sets no compression, so the value from before it is kept even though the
    // sample size is now 8.
    EXPECT_EQ(out.compression, OSType('twos'));
    EXPECT_EQ(out.volume, 128);
}
