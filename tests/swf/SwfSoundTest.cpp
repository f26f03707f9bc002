// Sound tags, the sound builder and the sprite. Built sounds are encoded from sox-made tones by
// the encoder bundle; whole files are parsed by yaswfp and their MP3 data decoded by ffprobe.
#include "swf/SwfSound.h"

#include "platform/cf/CFBundleTesting.h"
#include "swf/SwfBitWriter.h"
#include "swf/SwfFileWriter.h"
#include "swf/SwfIndexedTags.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "swf/SwfSprite.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/swf/SwfTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using mediatest::RunTool;
using mediatest::ToolOutput;
using mediatest::Wide;

namespace {

// getline drops the newline and yields nothing after the last one, so the last element is the last
// line of text and tests may index from the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A tag of any code that writes a one-byte body 0x2A.
class WritingTag : public SwfTag {
public:
    explicit WritingTag(UI32 code) : code_(code) {}
    UI32 GetTagCode() const override { return code_; }
    UI32 Write(SwfBitWriter& out) override {
        const UI32 before = out.GetByteCount();
        // The length given here has to match the single byte written below. The returned count
        // includes this header but not what the writer held before.
        WriteTagHeader(*this, out, 1, false);
        out.WriteUI8(0x2A);
        return out.GetByteCount() - before;
    }

private:
    UI32 code_;
};

const std::string kOracle = CORVANEL_SOURCE_DIR "/tests/swf/swf_sound_oracle.py";

} // namespace

// The byte packs format, rate, size and type as 4, 2, 1 and 1 bits from the top: 6, 2, 1, 1 is
// 0110 10 1 1 = 6B, and rate 1 with type 0 makes it 66. The body is 2 + 1 + 4 fixed bytes and two
// of data, the 9 in 89 03.
TEST(DefineSoundTag, FormatBitsAndBytes) {
    DefineSoundTag tag;
    tag.SetCharacterId(7);
    tag.SetFormat(6);
    tag.SetRate(2);
    EXPECT_EQ(tag.formatByte >> 4, 6) << "SetRate keeps the format nibble";
    tag.SetSize(1);
    tag.SetType(1);
    EXPECT_EQ(tag.formatByte, 0x6B);
    tag.SetRate(1);
    tag.SetType(0);
    EXPECT_EQ(tag.formatByte, 0x66) << "each setter replaces only its own bits";
    tag.SetSampleCount(0x01020304);
    tag.data = Bytes({0xAA, 0xBB});
    EXPECT_EQ(Hex(Serialise(tag)), "89 03 07 00 66 04 03 02 01 AA BB");
    ExpectTagRoundTrip(tag, [] { return std::make_unique<DefineSoundTag>(); });
    tag.Relocate(5, 100, 0);
    EXPECT_EQ(tag.GetCharacterId(), 12);
}

TEST(DefineSoundTag, ShortBodyReadsNoData) {
    // A body of 5 bytes: shorter than its fixed fields.
    const SwfBytes body = Bytes({1, 0, 0x20, 0, 0});
    SwfBufferReader reader(body, 5, 5);
    DefineSoundTag tag;
    // The id, format and sample count take seven bytes, so a body of five leaves nothing for data.
    // The old byte is there to show that Read empties data instead of leaving it.
    tag.data = Bytes({9});
    tag.Read(reader);
    EXPECT_TRUE(tag.data.empty());
}

// An MP3 body has two more bytes than the other one, the latency at its end, so the lengths are 6
// and 4. 2F is format 2, rate 3, size 1, type 1, and 5B 0E is 3675, low byte first.
TEST(SoundStreamHeadTag, BodiesForMp3AndOtherFormats) {
    SoundStreamHeadTag mp3;
    mp3.SetStreamCompression(2);
    mp3.SetStreamRate(3);
    mp3.SetStreamSize(1);
    mp3.SetStreamType(1);
    mp3.sampleCount = 3675;
    EXPECT_EQ(Hex(Serialise(mp3)), "86 04 00 2F 5B 0E 00 00");
    ExpectTagRoundTrip(mp3, [] { return std::make_unique<SoundStreamHeadTag>(); });

    SoundStreamHeadTag adpcm;
    adpcm.SetStreamCompression(1);
    adpcm.SetStreamRate(1);
    adpcm.playbackByte = 0xF6; // the reserved high bits are written as 0
    adpcm.sampleCount = 1;
    EXPECT_EQ(Hex(Serialise(adpcm)), "84 04 06 14 01 00");
    adpcm.playbackByte = 0x06;
    ExpectTagRoundTrip(adpcm, [] { return std::make_unique<SoundStreamHeadTag>(); });
    // The id is kept in memory and moved by Relocate, though the bodies above have no field for
    // it.
    adpcm.SetCharacterId(3);
    adpcm.Relocate(4, 0, 0);
    EXPECT_EQ(adpcm.GetCharacterId(), 7);
}

TEST(SoundStreamBlockTag, BodyIsTheData) {
    SoundStreamBlockTag block;
    block.data = Bytes({1, 2, 3});
    EXPECT_EQ(Hex(Serialise(block)), "C3 04 01 02 03");
    ExpectTagRoundTrip(block, [] { return std::make_unique<SoundStreamBlockTag>(); });
    // A length of 63 or more needs the long header, so 100 bytes covers that form.
    block.data.assign(100, 0x55);
    ExpectTagRoundTrip(block, [] { return std::make_unique<SoundStreamBlockTag>(); });
}

// The second argument asks for the tag header: 6 bytes of body, or 8 with it. The body is the id,
// the frame count and an End tag, which the sprite adds because none was given to it.
TEST(DefineSpriteTag, EmptySpriteWritesAnEndTag) {
    DefineSpriteTag sprite;
    sprite.spriteId = 9;
    SwfBitWriter out(6);
    EXPECT_EQ(sprite.Write(out, true), 8u);
    EXPECT_EQ(Hex(out.GetBuffer()), "C6 09 09 00 00 00 00 00");
    SwfBitWriter bare(6);
    EXPECT_EQ(sprite.Write(bare, false), 6u);
    EXPECT_EQ(Hex(bare.GetBuffer()), "09 00 00 00 00 00");
}

// AddTag looks at the object as well as the code: a FrameLabelTag is taken while an
// OtherControlTag with code 43 is not. Tags are held as plain pointers, so the same show can go in
// twice and counts as a frame both times. The End tag is stored as the seventh but adds no frame.
TEST(DefineSpriteTag, TakesControlTagsOnlyAndCountsFrames) {
    PlaceObject2Tag place;
    ShowFrameTag show;
    EndTag end;
    DefineSoundTag sound;
    DefineShapeTag shape;
    DoActionTag doAction;
    FrameLabelTag frameLabel(L"intro");
    OtherControlTag jpegTables(8), indexOnlyLabel(43), indexOnlyDoAction(12);
    StartSoundTag start(1);
    DefineSpriteTag sprite;
    EXPECT_TRUE(sprite.AddTag(&place));
    EXPECT_TRUE(sprite.AddTag(&show));
    EXPECT_TRUE(sprite.AddTag(&doAction));
    EXPECT_TRUE(sprite.AddTag(&frameLabel));
    EXPECT_TRUE(sprite.AddTag(&start));
    EXPECT_TRUE(sprite.AddTag(&show));
    EXPECT_FALSE(sprite.AddTag(&sound)) << "a definition";
    EXPECT_FALSE(sprite.AddTag(&shape));
    EXPECT_FALSE(sprite.AddTag(&jpegTables));
    EXPECT_FALSE(sprite.AddTag(&indexOnlyLabel)) << "a kind taken, but a tag that writes nothing";
    EXPECT_FALSE(sprite.AddTag(&indexOnlyDoAction));
    EXPECT_FALSE(sprite.AddTag(&sprite)) << "no sprite in a sprite";
    EXPECT_FALSE(sprite.AddTag(nullptr));
    EXPECT_TRUE(sprite.AddTag(&end));
    EXPECT_EQ(sprite.tags.size(), 7u);
    EXPECT_EQ(sprite.frameCount, 2);
}

TEST(DefineSpriteTag, RelocationMovesIdsAndKeepsDepths) {
    PlaceObject2Tag place;
    place.SetCharacterId(3);
    place.depth = 4;
    PlaceObjectTag place1;
    place1.characterId = 8;
    place1.depth = 2;
    StartSoundTag start(10);
    ShowFrameTag show;
    DefineSpriteTag sprite;
    sprite.spriteId = 20;
    for (SwfTag* tag : std::initializer_list<SwfTag*>{&place, &place1, &start, &show}) {
        sprite.AddTag(tag);
    }
    // The offset 5 reaches the contained tags through the stored pointers, so the local objects
    // themselves change: 3 becomes 8, 8 becomes 13 and 10 becomes 15. The 100 alters no depth.
    sprite.Relocate(5, 100, 0);
    EXPECT_EQ(sprite.spriteId, 25);
    EXPECT_EQ(place.characterId, 8);
    EXPECT_EQ(place.depth, 4);
    EXPECT_EQ(place1.characterId, 13);
    EXPECT_EQ(place1.depth, 2);
    EXPECT_EQ(start.soundId, 15);
}

// The flag is on the writer, so the sprite keeps its sound tags and can be written both ways. The
// frame count and the End tag are the same in both outputs; what goes is the head (84 04 and its
// four bytes) and the block (C2 04 01 02).
TEST(DefineSpriteTag, NoSoundModeLeavesOutTheSoundTags) {
    SoundStreamHeadTag head;
    SoundStreamBlockTag block;
    block.data = Bytes({1, 2});
    ShowFrameTag show;
    DefineSpriteTag sprite;
    sprite.spriteId = 1;
    for (SwfTag* tag : std::initializer_list<SwfTag*>{&head, &block, &show}) {
        sprite.AddTag(tag);
    }
    SwfBitWriter withSound(6);
    sprite.Write(withSound, false);
    EXPECT_EQ(Hex(withSound.GetBuffer()), "01 00 01 00 84 04 00 00 00 00 C2 04 01 02 40 00 00 00");
    SwfBitWriter silent(6);
    silent.SetNoSound(true);
    sprite.Write(silent, false);
    EXPECT_EQ(Hex(silent.GetBuffer()), "01 00 01 00 40 00 00 00");
    // StartSound and SoundStreamHead2, as tags that write a one-byte body.
    WritingTag startSound(kSwfTagStartSound), head2Tag(kSwfTagSoundStreamHead2),
        label(kSwfTagFrameLabel);
    DefineSpriteTag other;
    other.AddTag(&startSound);
    other.AddTag(&head2Tag);
    other.AddTag(&label);
    SwfBitWriter loud(6);
    other.Write(loud, false);
    EXPECT_EQ(Hex(loud.GetBuffer()), "00 00 00 00 C1 03 2A 41 0B 2A C1 0A 2A 00 00");
    SwfBitWriter silent2(6);
    silent2.SetNoSound(true);
    other.Write(silent2, false);
    EXPECT_EQ(Hex(silent2.GetBuffer()), "00 00 00 00 C1 0A 2A 00 00");
}

namespace {

class SoundBuilds : public mediatest::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // The main bundle path outlives the fixture. It is set here so the encoder bundle can be
        // found, and TearDown puts it back to null so later tests do not inherit it.
        CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
    }
    void TearDown() override {
        CFBundleSetMainBundlePath(nullptr);
        ScratchFolder::TearDown();
    }

    // Every call writes the same tone.wav, so a second tone in one test replaces the first, and
    // the earlier path then names the new sound.
    std::string Tone(int rate, int channels, double seconds) {
        const std::string path = Path("tone.wav");
        EXPECT_EQ(RunTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                          " -b 16 '" + path + "' synth " + std::to_string(seconds) +
                          " sine 440 vol 0.5"),
                  0);
        return path;
    }

    std::vector<std::string> Oracle(const std::string& swf) {
        int status = 0;
        // Error output is joined in so that a failure can be shown in full. The script also gets
        // the scratch folder, where the tests afterwards look for the MP3 files.
        const std::string out = RunCommand(
            "/usr/bin/python3 '" + kOracle + "' '" + swf + "' '" + folder_ + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return Lines(out);
    }

    std::string Probe(const std::string& mp3) {
        return ToolOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                          "-of csv=p=0 '" +
                          mp3 + "'");
    }
    // atof gives 0 for output that is no number, so a failed probe shows up as a wrong duration.
    double Duration(const std::string& mp3) {
        return std::atof(
            ToolOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + mp3 + "'")
                .c_str());
    }
};

} // namespace

TEST_F(SoundBuilds, StreamSoundAtTwelveFramesASecond) {
    const std::string wav = Tone(44100, 2, 1.0);
    SwfSoundFormat format;
    format.frameRate = 12.0f;
    format.format = 2;
    format.rate = 3;
    format.type = 1;
    format.bitRate = 128;
    SwfSoundBuilder builder;
    // The caller owns the head and the blocks, while the builder keeps plain pointers to them. The
    // call also changes format, setting its size for MP3.
    std::unique_ptr<SoundStreamHeadTag> head(builder.BuildStreamSound(Wide(wav), format, nullptr));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(format.size, 1) << "MP3 is 16-bit";
    EXPECT_EQ(builder.GetBuiltTag(), head.get());
    EXPECT_EQ(builder.GetSamplesPerFrame(), 3675u);
    EXPECT_EQ(Hex(Serialise(*head)), "86 04 00 2F 5B 0E 00 00");
    auto& blocks = builder.GetStreamBlocks();
    ASSERT_GE(blocks.size(), 12u);
    auto word = [](const SwfBytes& b, int at) { return int(b[at] | b[at + 1] << 8); };
    // 3675 samples a frame, 1152 an MP3 frame: three frames a block, and the second block
    // starts 219 samples into its frame.
    EXPECT_EQ(word(blocks[0]->data, 0), 3456);
    EXPECT_EQ(word(blocks[0]->data, 2), 0);
    EXPECT_EQ(word(blocks[1]->data, 0), 3456);
    // The first block ends at sample 3456 and the second movie frame starts at 3675, so playback
    // begins 3675 - 3456 = 219 samples in. SeekSamples is signed, hence the cast.
    EXPECT_EQ(SI16(word(blocks[1]->data, 2)), 219);

    // The whole movie: head, a block a frame, a sprite with a placement.
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 2000, 12.0f, 6);
    const std::string swf = Path("stream.swf");
    ASSERT_TRUE(writer.Open(Wide(swf), true));
    // The writer takes over the tags it is given, so head is released here and the block list is
    // cleared below without deletes. The count is taken beforehand because clearing loses it.
    writer.WriteTag(head.release(), false);
    const std::size_t count = blocks.size();
    for (SoundStreamBlockTag* block : blocks) {
        writer.WriteTag(block, false);
        writer.WriteTag(new ShowFrameTag, false);
    }
    blocks.clear();
    // The sprite does not own what is added to it, so these can be locals, but they have to live
    // as long as the sprite is in use.
    PlaceObject2Tag place;
    place.SetCharacterId(3);
    place.depth = 1;
    ShowFrameTag show;
    auto* sprite = new DefineSpriteTag;
    sprite->spriteId = 4;
    sprite->AddTag(&place);
    sprite->AddTag(&show);
    writer.WriteTag(sprite, false);
    writer.WriteTag(new EndTag, false);
    ASSERT_GT(writer.Finish(), 0u);

    const auto lines = Oracle(swf);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1], "streamhead 0 2 3 1 1 3675 0 6");
    // rfind with position 0 tests for a prefix. Blocks alternate with ShowFrame lines, so the
    // second block is two lines further on.
    EXPECT_EQ(lines[2].rfind("streamblock 3456 0 ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4].rfind("streamblock 3456 219 ", 0), 0u) << lines[4];
    std::size_t blockLines = 0;
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("failing", 0), 0u) << line;
        blockLines += line.rfind("streamblock", 0) == 0;
    }
    EXPECT_EQ(blockLines, count);
    // yaswfp ends the control tags at the End tag and does not list it.
    EXPECT_EQ(lines[lines.size() - 3], "sprite 4 1 2");
    EXPECT_EQ(lines[lines.size() - 2], "  place2 3 1");
    EXPECT_EQ(lines[lines.size() - 1], "  tag ShowFrame");
    // The blocks joined are the encoded sound.
    EXPECT_EQ(Probe(Path("stream.mp3")), "mp3,44100,2\n");
    // MP3 holds whole frames of 1152 samples, about 26 ms each, so the length cannot be expected
    // to match exactly.
    EXPECT_NEAR(Duration(Path("stream.mp3")), 1.0, 0.1);
}

TEST_F(SoundBuilds, EventSoundOfTwoSecondsStereo) {
    const std::string wav = Tone(22050, 2, 3.0);
    SwfSoundFormat format;
    format.format = 2;
    format.rate = 2;
    format.type = 1;
    format.bitRate = 64;
    // In milliseconds: the three-second tone is cut to two, 2 x 22050 = 44100 samples.
    format.duration = 2000;
    SwfSoundBuilder builder;
    DefineSoundTag* tag = builder.BuildEventSound(Wide(wav), format, nullptr);
    ASSERT_NE(tag, nullptr);
    tag->SetCharacterId(2);
    EXPECT_EQ(tag->sampleCount, 44100u);
    EXPECT_EQ(tag->formatByte, 0x2B) << "MP3, 22050 Hz, 16-bit, stereo";
    // Stops the test before the three reads below could run past the data. The first two bytes are
    // SeekSamples.
    ASSERT_GT(tag->data.size(), 2u);
    EXPECT_EQ(tag->data[0], 0);
    EXPECT_EQ(tag->data[1], 0);
    EXPECT_EQ(tag->data[2], 0xFF) << "the first frame's sync right behind SeekSamples";

    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 2000, 12.0f, 6);
    const std::string swf = Path("event.swf");
    ASSERT_TRUE(writer.Open(Wide(swf), true));
    writer.WriteTag(tag, false);
    writer.WriteTag(new ShowFrameTag, false);
    writer.WriteTag(new EndTag, false);
    ASSERT_GT(writer.Finish(), 0u);
    const auto lines = Oracle(swf);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("definesound 2 2 2 1 1 44100 0 ", 0), 0u) << lines[1];
    EXPECT_EQ(Probe(Path("event2.mp3")), "mp3,22050,2\n");
    EXPECT_NEAR(Duration(Path("event2.mp3")), 2.0, 0.1);
}

TEST_F(SoundBuilds, OtherFormatsGetOnlyTheirBitsAndFailuresGiveNull) {
    SwfSoundFormat adpcm;
    adpcm.format = 1;
    adpcm.rate = 1;
    adpcm.size = 1;
    adpcm.type = 0;
    SwfSoundBuilder builder;
    // For this format the missing file does not matter: the tag is built from the settings alone
    // and has no data. 0x16 is format 1, rate 1, size 1, type 0.
    std::unique_ptr<DefineSoundTag> tag(builder.BuildEventSound(L"/nonexistent", adpcm, nullptr));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->formatByte, 0x16);
    EXPECT_TRUE(tag->data.empty());
    adpcm.format = 4;
    tag.reset(builder.BuildEventSound(L"/nonexistent", adpcm, nullptr));
    EXPECT_EQ(tag->formatByte >> 4, 6) << "Nellymoser is the standard's 6";

    SwfSoundFormat mp3;
    mp3.format = 2;
    mp3.rate = 2;
    EXPECT_EQ(builder.BuildEventSound(Wide(Path("missing.wav")), mp3, nullptr), nullptr);
    EXPECT_EQ(builder.BuildStreamSound(Wide(Path("missing.wav")), mp3, nullptr), nullptr);
    // A frame rate that gives a frame no sample cannot be streamed.
    const std::string wav = Tone(11025, 1, 0.5);
    mp3.rate = 1;
    mp3.frameRate = 0.0f;
    EXPECT_EQ(builder.BuildStreamSound(Wide(wav), mp3, nullptr), nullptr);
    // 11025 / 20000 is 0.55 of a sample, which counts as none.
    mp3.frameRate = 20000.0f;
    EXPECT_EQ(builder.BuildStreamSound(Wide(wav), mp3, nullptr), nullptr);
    EXPECT_TRUE(builder.GetStreamBlocks().empty());
    // So low a frame rate that a block would gather more than the UI16 SampleCount holds:
    // 44100 / 65000 gives 65000 samples a frame, and a block can take 57 frames of 1152.
    const std::string longer = Tone(44100, 1, 6.0);
    mp3.rate = 3;
    mp3.bitRate = 64;
    // 57 x 1152 is 65664, above the 65535 a UI16 can hold. Six seconds give 264600 samples, enough
    // to fill such a block, so the limit is reached before the sound runs out.
    mp3.frameRate = 44100.0f / 65000.0f;
    EXPECT_EQ(builder.BuildStreamSound(Wide(longer), mp3, nullptr), nullptr);
    EXPECT_TRUE(builder.GetStreamBlocks().empty());
    mp3.frameRate = 1.0f; // 44100 samples a frame still fit
    std::unique_ptr<SoundStreamHeadTag> head(builder.BuildStreamSound(Wide(longer), mp3, nullptr));
    ASSERT_NE(head, nullptr);
    for (const SoundStreamBlockTag* block : builder.GetStreamBlocks()) {
        // A block takes whole MP3 frames, so it can run past the 44100 samples due by at most
        // 1151, one short of another frame.
        EXPECT_LE(block->data[0] | block->data[1] << 8, 44100 + 1151);
        delete block;
    }
    // The loop has freed the blocks, so the builder's list must not keep their addresses.
    builder.GetStreamBlocks().clear();
}
