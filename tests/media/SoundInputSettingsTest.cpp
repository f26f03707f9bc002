// Audio export settings in the preferences, and the microphone recorder on a platform without
// a sequence grabber.
#include "media/SoundInputSettings.h"
#include "foundation/PreferencesStore.h"
#include "media/SoundRecorder.h"
#include "tests/platform/cf-prefs/PlistOracle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using plist_oracle::ConfigHome;
using plist_oracle::Entry;

// Checks how AudioExportSettings passes through a PreferencesStore, and the default values of
// SoundInputSettings. Tests write a preferences file with the oracle, open a store on it and load,
// or save through a store and read the file back with the oracle, so loading and saving are tested
// apart before the round trip joins them. A ConfigHome gives a test its own place for that file
// and has to exist before the store is opened.
const wchar_t* const kDomain = L"org.example.audio-test";
// The name must stay the same as kDomain, or the oracle and the store would work on different
// files.
std::string File(const ConfigHome& home) {
    return home.File("org.example.audio-test");
}

TEST(AudioExportSettings, DefaultsAndReset) {
    AudioExportSettings audio;
    EXPECT_EQ(audio.sample_rate, 22050);
    EXPECT_EQ(audio.bit_rate, 64);
    EXPECT_EQ(audio.channels, AudioExportSettings::kChannelsMono);
    EXPECT_EQ(audio.codec, AudioExportSettings::kCodecMp3);
    EXPECT_FALSE(audio.export_mic);
    // Changed away from the defaults first, so that Reset has something to undo.
    audio.sample_rate = 8000;
    audio.SetExportMic(true);
    audio.Reset();
    EXPECT_EQ(audio.sample_rate, 22050);
    EXPECT_FALSE(audio.export_mic);
}

TEST(AudioExportSettings, LoadTakesOnlyTheKnownTexts) {
    struct Case {
        const char* stored;
        SInt32 codecAfter;
        SInt32 channelsAfter;
    } cases[] = {
        {"audio_codec=str:mp3", 0, 7},     {"audio_codec=str:wav", 5, 7},
        {"audio_codec=str:MP3", 5, 7},     {"audio_channels=str:stereo", 5, 1},
        {"audio_channels=str:mono", 5, 0}, {"audio_channels=str:Stereo", 5, 7},
        {"audio_channels=int:1", 5, 7},    {"audio_codec=bool:true", 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new home for each case, so that no key from the case before is still stored.
        ConfigHome home;
        plist_oracle::Write(File(home), {c.stored});
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        AudioExportSettings audio;
        audio.codec = 5;
        audio.channels = 7;
        // Load returns true even when the stored value is one it ignores.
        EXPECT_TRUE(audio.Load(store));
        EXPECT_EQ(audio.codec, c.codecAfter);
        EXPECT_EQ(audio.channels, c.channelsAfter);
        EXPECT_EQ(audio.sample_rate, 22050) << "absent keys leave their fields";
    }
}

TEST(AudioExportSettings, NumbersAndFlagLoadWhenPresentAndOfTheirKind) {
    ConfigHome home;
    // One value of each outcome: a flag and a number of the right kind, and a number stored as
    // text, which must leave the default of 64.
    plist_oracle::Write(File(home), {"audio_export_mic=bool:true", "audio_sample_rate=int:44100",
                                     "audio_bit_rate=str:128"});
    PreferencesStore store;
    ASSERT_TRUE(store.Open(kDomain, 1));
    AudioExportSettings audio;
    audio.Load(store);
    EXPECT_TRUE(audio.export_mic);
    EXPECT_EQ(audio.sample_rate, 44100);
    EXPECT_EQ(audio.bit_rate, 64) << "a text where a number belongs is ignored";
}

TEST(AudioExportSettings, SaveWritesTextsOnlyForKnownCodes) {
    ConfigHome home;
    // A value stored earlier stays when the field's code has no text.
    plist_oracle::Write(File(home), {"audio_channels=str:stereo"});
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        AudioExportSettings audio;
        // Neither 2 for the channels nor 1 for the codec has a text. Save then skips the key: the
        // channels keep the stored "stereo", and the codec key is not created.
        audio.channels = 2;
        audio.codec = 1;
        audio.bit_rate = 96;
        audio.SetExportMic(true);
        EXPECT_TRUE(audio.Save(store));
        // The store is closed before the oracle reads the file, so the check sees what was really
        // written.
        EXPECT_TRUE(store.Close());
    }
    auto entries = plist_oracle::Read(File(home));
    EXPECT_EQ(entries.count("audio_codec"), 0u);
    EXPECT_EQ(entries["audio_channels"], (Entry{"str", "stereo"}));
    EXPECT_EQ(entries["audio_export_mic"], (Entry{"bool", "true"}));
    EXPECT_EQ(entries["audio_sample_rate"], (Entry{"int", "22050"}));
    EXPECT_EQ(entries["audio_bit_rate"], (Entry{"int", "96"}));
}

TEST(AudioExportSettings, RoundTripOfEveryValue) {
    // Two passes, one for each channel code; the microphone flag follows the code, so it is saved
    // once as false and once as true.
    for (SInt32 channels :
         {AudioExportSettings::kChannelsMono, AudioExportSettings::kChannelsStereo}) {
        ConfigHome home;
        AudioExportSettings saved;
        saved.channels = channels;
        saved.sample_rate = 11025;
        saved.bit_rate = 320;
        saved.SetExportMic(channels == 1);
        {
            // The inner scope ends the saving store before the second one opens, so the values
            // have to come from what was stored.
            PreferencesStore store;
            ASSERT_TRUE(store.Open(kDomain, 1));
            saved.Save(store);
        }
        PreferencesStore store;
        ASSERT_TRUE(store.Open(kDomain, 1));
        AudioExportSettings loaded;
        // 9 is neither a default nor a saved value, so a match afterwards can only come from Load.
        loaded.channels = 9;
        loaded.codec = 9;
        loaded.Load(store);
        EXPECT_EQ(loaded.channels, channels);
        EXPECT_EQ(loaded.codec, AudioExportSettings::kCodecMp3);
        EXPECT_EQ(loaded.sample_rate, 11025);
        EXPECT_EQ(loaded.bit_rate, 320);
        EXPECT_EQ(loaded.export_mic, channels == 1);
    }
}

TEST(SoundInputSettings, Defaults) {
    SoundInputSettings mic;
    // The recording rate is a floating-point value and starts at 44100, apart from the
    // whole-number 22050 of the export settings.
    EXPECT_EQ(mic.sample_rate, 44100.0);
    EXPECT_EQ(mic.sample_size, 16);
    EXPECT_EQ(mic.channels, 1);
    // The code is four characters long, and the trailing space is part of it.
    EXPECT_EQ(mic.compression, OSType('raw '));
    EXPECT_EQ(mic.volume, 256);
}

} // namespace
