// The control tags a movie and a sprite hold beside the placements (background colour, frame
// labels, removals, FreeCharacter, StartSound, VideoFrame), the clip actions of PlaceObject2, and
// what the file writer does with them. Files are read back by yaswfp; the kinds it keeps undecoded
// are checked byte for byte against the format's layouts.
#include "swf/SwfFileWriter.h"
#include "swf/SwfIndexedTags.h"
#include "swf/SwfPayloadActions.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfSound.h"
#include "swf/SwfSprite.h"
#include "tests/swf/SwfTestSupport.h"

namespace {

WideString Wide(const std::string& path) {
    return WideString(std::wstring(path.begin(), path.end()));
}

UI16 ReadUI16At(const SwfBytes& bytes, size_t at) {
    return UI16(bytes[at] | bytes[at + 1] << 8);
}

// The oracle's lines between the header line and the closing "end".
std::vector<std::string> OracleTags(const std::string& path) {
    std::vector<std::string> lines = SwfOracleLines(path);
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) {
        return {};
    }
    EXPECT_EQ(lines.back(), "end");
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

class ControlTagFiles : public ::testing::Test {
protected:
    TempFolder folder;
};

// A PlaceObject2 of character 2 at a depth, with clip-action records of the given events, each
// running one plain action.
PlaceObject2Tag* PlacementWithClipActions(UI16 depth,
                                          std::initializer_list<std::pair<UI32, SwfAction*>> on) {
    auto* place = new PlaceObject2Tag();
    place->SetCharacterId(2);
    place->depth = depth;
    for (auto [events, action] : on) {
        place->AddClipAction(events).actions->AddAction(action);
    }
    return place;
}

TEST_F(ControlTagFiles, BackgroundLabelsRemovalsAndClipActionsAtVersion5) {
    const std::string path = folder.File("frames.swf");
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 1000, 12.0f, 5);
    writer.SetRecordDepthFields(true);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    EXPECT_EQ(writer.WriteTag(new SetBackgroundColorTag(0x10, 0x20, 0x30), false), 5u);
    EXPECT_EQ(writer.GetBackgroundColour(), 0x302010u);
    EXPECT_GT(writer.WriteTag(new FrameLabelTag(L"one"), false), 0u);
    EXPECT_GT(writer.WriteTag(PlacementWithClipActions(
                                  0x0203, {{ClipActionRecord::kClipEventLoad, new PlayAction()},
                                           {ClipActionRecord::kClipEventData, new StopAction()}}),
                              false),
              0u);
    EXPECT_GT(writer.WriteTag(new ShowFrameTag(), false), 0u);
    EXPECT_GT(writer.WriteTag(new FrameLabelTag(L"two"), false), 0u);
    // A label of an earlier frame is not written again; a kept one stays the caller's.
    FrameLabelTag again(L"one");
    EXPECT_EQ(writer.WriteTag(&again, true), 0u);
    EXPECT_EQ(again.name, L"one");
    EXPECT_EQ(writer.WriteTag(new FrameLabelTag(L"two"), false), 0u);
    EXPECT_GT(writer.WriteTag(new RemoveObject2Tag(0x0405), false), 0u);
    EXPECT_GT(writer.WriteTag(new ShowFrameTag(), false), 0u);
    EXPECT_GT(writer.WriteTag(new EndTag(), false), 0u);
    EXPECT_EQ(writer.GetFrameLabels(), (std::vector<WideString>{L"one", L"two"}));
    ASSERT_GT(writer.Finish(), 0u);
    EXPECT_TRUE(writer.GetFrameLabels().empty()) << "Finish forgets the labels";

    // The records: event flags 2 bytes each (0x0001 Load, 0x0100 Data), ActionRecordSize 2 for
    // one action and its End byte; AllEventFlags is their union.
    EXPECT_EQ(OracleTags(path), (std::vector<std::string>{
                                    "background 16 32 48",
                                    "label one",
                                    "place2 2 515",
                                    "clipactions 0101",
                                    "cliprecord 0100 2 0600",
                                    "cliprecord 0001 2 0700",
                                    "tag ShowFrame",
                                    "label two",
                                    "remove2 1029",
                                    "tag ShowFrame",
                                }));

    // The depth notes point at the depth bytes: a PlaceObject2's behind its flag byte, a
    // RemoveObject2's right behind its RECORDHEADER (code 28, length 2: 02 07).
    const SwfBytes bytes = ReadFileBytes(path);
    const auto& notes = writer.GetDepthFields();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].value, 0x0203);
    EXPECT_EQ(ReadUI16At(bytes, notes[0].offset), 0x0203);
    EXPECT_EQ(notes[1].value, 0x0405);
    EXPECT_EQ(ReadUI16At(bytes, notes[1].offset), 0x0405);
    EXPECT_EQ(Hex(SwfBytes(bytes.begin() + notes[1].offset - 2, bytes.begin() + notes[1].offset)),
              "02 07");
}

TEST_F(ControlTagFiles, KeyPressClipActionAtVersion6) {
    const std::string path = folder.File("keys.swf");
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 1000, 12.0f, 6);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    // A tag of version 4 in a version-6 file takes the 4-byte flags of the file.
    auto* place = PlacementWithClipActions(1, {});
    ClipActionRecord& keys = place->AddClipAction(ClipActionRecord::kClipEventKeyPress |
                                                  ClipActionRecord::kClipEventLoad);
    keys.keyCode = 13;
    keys.actions->AddAction(new PlayAction());
    place->AddClipAction(ClipActionRecord::kClipEventConstruct); // no action: its End byte only
    EXPECT_GT(writer.WriteTag(place, false), 0u);
    EXPECT_GT(writer.WriteTag(new ShowFrameTag(), false), 0u);
    EXPECT_GT(writer.WriteTag(new EndTag(), false), 0u);
    ASSERT_GT(writer.Finish(), 0u);
    // Flags 0x00020001 and 0x00040000 as four bytes each; the KeyCode counts in the size.
    EXPECT_EQ(OracleTags(path), (std::vector<std::string>{
                                    "place2 2 1",
                                    "clipactions 01000600",
                                    "cliprecord 01000200 3 0d0600",
                                    "cliprecord 00000400 1 00",
                                    "tag ShowFrame",
                                }));
}

TEST_F(ControlTagFiles, ASpriteWritesEveryKindItTakes) {
    const std::string path = folder.File("sprite.swf");
    FreeCharacterTag freeCharacter(7);
    PlaceObjectTag place;
    place.characterId = 3;
    place.depth = 4;
    RemoveObjectTag remove(3, 4);
    DoActionTag actions;
    actions.AddAction(new PlayAction());
    StartSoundTag start(9);
    SoundStreamHeadTag head;
    head.sampleCount = 100;
    SoundStreamBlockTag block;
    block.data = {1, 2, 3};
    PlaceObject2Tag place2;
    place2.SetCharacterId(3);
    place2.depth = 5;
    RemoveObject2Tag remove2(5);
    FrameLabelTag label(L"inner");
    VideoFrameTag video(11, 2);
    video.videoData = {0xAA, 0xBB};
    ShowFrameTag show;
    EndTag end;
    auto* sprite = new DefineSpriteTag();
    sprite->spriteId = 5;
    for (SwfTag* tag : std::initializer_list<SwfTag*>{&freeCharacter, &place, &remove, &actions,
                                                      &start, &head, &block, &place2, &remove2,
                                                      &label, &video, &show, &end}) {
        EXPECT_TRUE(sprite->AddTag(tag)) << tag->GetTagCode();
    }
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 1000, 12.0f, 5);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    EXPECT_GT(writer.WriteTag(sprite, false), 0u);
    EXPECT_GT(writer.WriteTag(new ShowFrameTag(), false), 0u);
    EXPECT_GT(writer.WriteTag(new EndTag(), false), 0u);
    ASSERT_GT(writer.Finish(), 0u);
    // The bodies yaswfp leaves undecoded, by the format: FreeCharacter UI16 CharacterId;
    // PlaceObject UI16 CharacterId, UI16 Depth (no MATRIX given); StartSound UI16 SoundId and a
    // SOUNDINFO with no flag set; SoundStreamHead the playback and stream bytes and UI16
    // StreamSoundSampleCount; SoundStreamBlock its data; VideoFrame UI16 StreamID, UI16 FrameNum
    // and the data.
    EXPECT_EQ(OracleTags(path), (std::vector<std::string>{
                                    "sprite 5 1",
                                    "  raw UnspecifiedObject(tag=3) 0700",
                                    "  raw PlaceObject 03000400",
                                    "  remove 3 4",
                                    "  doaction 1",
                                    "  action ActionPlay",
                                    "  raw StartSound 090000",
                                    "  raw SoundStreamHead 00006400",
                                    "  raw SoundStreamBlock 010203",
                                    "  place2 3 5",
                                    "  remove2 5",
                                    "  label inner",
                                    "  raw VideoFrame 0b000200aabb",
                                    "  tag ShowFrame",
                                    "endsprite",
                                    "tag ShowFrame",
                                }));
}

TEST(DefineSpriteTag, RefusesTagsTheLibraryCannotWrite) {
    // SoundStreamHead2 and DefineVideoStream are kinds a sprite takes, but the library only
    // indexes them.
    OtherCharacterTag head2(kSwfTagSoundStreamHead2, 1), stream(kSwfTagDefineVideoStream, 2);
    OtherControlTag label(kSwfTagFrameLabel);
    DefineSpriteTag sprite;
    EXPECT_FALSE(sprite.AddTag(&head2));
    EXPECT_FALSE(sprite.AddTag(&stream));
    EXPECT_FALSE(sprite.AddTag(&label));
    EXPECT_TRUE(sprite.tags.empty());
}

TEST(ControlTags, RoundTripsThroughTheReader) {
    SetBackgroundColorTag background(1, 2, 3);
    ExpectTagRoundTrip(background, [] { return std::make_unique<SetBackgroundColorTag>(); });
    FrameLabelTag label(L"caf\u00e9");
    ExpectTagRoundTrip(label, [] { return std::make_unique<FrameLabelTag>(); });
    RemoveObjectTag remove(300, 2);
    ExpectTagRoundTrip(remove, [] { return std::make_unique<RemoveObjectTag>(); });
    RemoveObject2Tag remove2(65535);
    ExpectTagRoundTrip(remove2, [] { return std::make_unique<RemoveObject2Tag>(); });
    FreeCharacterTag freeCharacter(1);
    ExpectTagRoundTrip(freeCharacter, [] { return std::make_unique<FreeCharacterTag>(); });
    StartSoundTag start(4);
    start.soundInfo = {0x20}; // SyncStop
    ExpectTagRoundTrip(start, [] { return std::make_unique<StartSoundTag>(); });
    VideoFrameTag video(1, 2);
    video.videoData = SwfBytes(100, 0x5A); // the long RECORDHEADER
    ExpectTagRoundTrip(video, [] { return std::make_unique<VideoFrameTag>(); });
}

TEST(ControlTags, RemovalsMoveWithRelocation) {
    RemoveObjectTag remove(65535, 65000);
    remove.Relocate(2, 1000, 0);
    EXPECT_EQ(remove.characterId, 1);
    EXPECT_EQ(remove.depth, 65535);
    RemoveObject2Tag remove2(10);
    remove2.Relocate(5, -20, 0);
    EXPECT_EQ(remove2.depth, 0);
    FreeCharacterTag freeCharacter(4);
    freeCharacter.Relocate(3, 0, 0);
    EXPECT_EQ(freeCharacter.characterId, 7);
}

// Clip actions

struct ClipRoundTrip {
    const char* name;
    UI8 fileVersion;
    std::vector<std::pair<UI32, UI8>> records; // event flags, key code
};

class ClipActionRoundTrip : public ::testing::TestWithParam<ClipRoundTrip> {};

TEST_P(ClipActionRoundTrip, TheReaderGivesBackTheRecords) {
    const ClipRoundTrip& c = GetParam();
    PlaceObject2Tag tag;
    tag.SetCharacterId(2);
    tag.depth = 1;
    tag.hasClipDepth = true;
    tag.clipDepth = 9;
    for (auto [events, key] : c.records) {
        ClipActionRecord& record = tag.AddClipAction(events);
        record.keyCode = key;
        record.actions->AddAction(new NextFrameAction());
        auto* push = new PushAction();
        push->AddString(L"clip");
        record.actions->AddAction(push);
    }
    ExpectTagRoundTrip(tag, [] { return std::make_unique<PlaceObject2Tag>(); }, c.fileVersion);

    SwfBytes bytes = Serialise(tag, c.fileVersion);
    SwfBufferReader reader(bytes, c.fileVersion);
    reader.ReadTagHeader();
    PlaceObject2Tag copy;
    copy.Read(reader);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(copy.hasClipActions);
    EXPECT_EQ(copy.clipDepth, 9);
    ASSERT_EQ(copy.clipActions.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        const ClipActionRecord& record = *copy.clipActions[i];
        EXPECT_EQ(record.eventFlags, c.records[i].first);
        bool keyed = (c.records[i].first & ClipActionRecord::kClipEventKeyPress) != 0;
        EXPECT_EQ(record.keyCode, keyed ? c.records[i].second : 0);
        // NextFrame (1 byte), Push of a string (3 + 1 + 5), End; and the KeyCode when keyed.
        EXPECT_EQ(record.actionRecordSize, 11u + (keyed ? 1 : 0));
        ASSERT_EQ(record.actions->GetActions().size(), 2u);
        EXPECT_EQ(record.actions->GetActions()[0]->GetActionCode(), 0x04);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ClipActionRoundTrip,
    ::testing::Values(
        ClipRoundTrip{"Version5", 5, {{0x0001, 0}, {0x8080, 0}}},
        ClipRoundTrip{"Version6KeyPress", 6, {{ClipActionRecord::kClipEventKeyPress, 32}, {0x40000, 0}}},
        ClipRoundTrip{"Version6Mixed", 6, {{0x0002, 0}, {0x20100, 65}, {0x10000, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipActions, BytesOfOneRecordAtVersion5) {
    PlaceObject2Tag tag;
    tag.depth = 1;
    tag.AddClipAction(ClipActionRecord::kClipEventLoad).actions->AddAction(new PlayAction());
    // Flags 0x80, depth, reserved, AllEventFlags, the record (flags, size 2, Play, End), end
    // flag: 17 bytes behind the short RECORDHEADER 26 x 64 + 17.
    EXPECT_EQ(Hex(Serialise(tag, 5)),
              "91 06 80 01 00 00 00 01 00 01 00 02 00 00 00 06 00 00 00");
}

TEST(ClipActions, RecordsWithoutEventsAreLeftOut) {
    PlaceObject2Tag none;
    none.depth = 1;
    none.AddClipAction(0).actions->AddAction(new PlayAction());
    // Reserved, AllEventFlags 0 and the end flag only.
    EXPECT_EQ(Hex(Serialise(none, 5)).substr(6), "80 01 00 00 00 00 00 00 00");

    PlaceObject2Tag mixed;
    mixed.depth = 1;
    mixed.AddClipAction(0).actions->AddAction(new StopAction());
    mixed.AddClipAction(ClipActionRecord::kClipEventLoad).actions->AddAction(new PlayAction());
    SwfBytes bytes = Serialise(mixed, 5);
    SwfBufferReader reader(bytes, 5);
    reader.ReadTagHeader();
    PlaceObject2Tag copy;
    copy.Read(reader);
    ASSERT_EQ(copy.clipActions.size(), 1u) << Hex(bytes);
    EXPECT_EQ(copy.clipActions[0]->eventFlags, ClipActionRecord::kClipEventLoad);
}

// Hand-made PlaceObject2 bodies (flag byte 0x80, depth 1) with clip actions at version 5.
struct ClipReadCase {
    const char* name;
    const char* body;
    size_t records;
    size_t firstActions;
};

class ClipActionReading : public ::testing::TestWithParam<ClipReadCase> {};

SwfBytes FromHex(const std::string& text) {
    SwfBytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(UI8(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST_P(ClipActionReading, StaysInsideTheRecordAndTheTag) {
    const ClipReadCase& c = GetParam();
    SwfBytes body = FromHex(std::string(c.body) + " ");
    SwfBufferReader reader(body, 5, UI32(body.size()));
    PlaceObject2Tag tag;
    UI32 consumed = tag.Read(reader);
    EXPECT_FALSE(reader.Overran());
    EXPECT_LE(consumed, body.size());
    ASSERT_EQ(tag.clipActions.size(), c.records);
    if (c.records > 0) {
        EXPECT_EQ(tag.clipActions[0]->actions->GetActions().size(), c.firstActions);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ClipActionReading,
    ::testing::Values(
        // The first list lacks its End byte; its size still says where the second record is.
        ClipReadCase{"SizeBoundsTheList", "80 01 00 00 00 03 00 01 00 01 00 00 00 06 "
                                          "02 00 02 00 00 00 07 00 00 00",
                     2, 1},
        // A record larger than what is left of the tag ends the list.
        ClipReadCase{"RecordBeyondTheTag", "80 01 00 00 00 01 00 01 00 FF 00 00 00 06 00", 0, 0},
        // No end flag: the tag's end ends the list.
        ClipReadCase{"NoEndFlag", "80 01 00 00 00 01 00 01 00 02 00 00 00 06 00", 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
