/*
 * Pins the byte layout of the tags that show frames and place characters, and checks that what is
 * written can be read back. The expected bytes begin with a RECORDHEADER, low byte first, that
 * holds the tag code times 64 plus the body length. The SWF version decides how wide the clip
 * action flags are, so writer and reader have to agree on it.
 */
#include "swf/SwfPlacement.h"
#include "tests/swf/SwfTestSupport.h"

namespace {

TEST(FrameTags, EndAndShowFrameAreBareHeaders) {
    EndTag end;
    ShowFrameTag show;
    SwfBitWriter w(5);
    // Both tags go into one buffer: End is code 0 and gives 00 00, ShowFrame is code 1 with length
    // 0 and gives 0x0040.
    EXPECT_EQ(end.Write(w), 2u);
    EXPECT_EQ(show.Write(w), 2u);
    EXPECT_EQ(Hex(w.GetBuffer()), "00 00 40 00");
}

TEST(PlacementRoundTrip, FrameTagsHaveNoBody) {
    ShowFrameTag show;
    ExpectTagRoundTrip(show, [] { return std::make_unique<ShowFrameTag>(); });
    EndTag end;
    ExpectTagRoundTrip(end, [] { return std::make_unique<EndTag>(); });
}

TEST(PlaceObject2, StillPlacement) {
    PlaceObject2Tag tag;
    tag.SetCharacterId(2);
    tag.depth = 1;
    EXPECT_TRUE(tag.hasCharacter);
    SwfBitWriter w(5);
    EXPECT_EQ(tag.Write(w), 7u);
    // 0x0685 is 26 * 64 + 5. The body is the flags 02 for a character, then depth 1 and id 2 in
    // two bytes each.
    EXPECT_EQ(Hex(w.GetBuffer()), "85 06 02 01 00 02 00");
}

TEST(PlaceObject2, HasCharacterFollowsTheId) {
    PlaceObject2Tag tag;
    // The flag is set but the id is still 0, so the character is left out: flags 01 for the move
    // alone, then the depth, 3 bytes in all.
    tag.hasCharacter = true;
    tag.depth = 3;
    tag.move = true;
    EXPECT_EQ(Hex(Serialise(tag)), "83 06 01 03 00");
}

struct ClipCase {
    UI8 tagVersion;
    UI8 fileVersion;
    const char* body;
};

class EmptyClipActions : public ::testing::TestWithParam<ClipCase> {};

TEST_P(EmptyClipActions, WidthFollowsTheLargerVersion) {
    PlaceObject2Tag tag;
    tag.depth = 1;
    tag.hasClipActions = true;
    tag.version = GetParam().tagVersion;
    SwfBytes bytes = Serialise(tag, GetParam().fileVersion);
    // Skips the two header bytes, three characters each in the hex text. After flags, depth and
    // two reserved bytes come the combined flags and the end flag: 2 bytes each at version 5, for
    // 9 in all, and 4 each at version 6, for 13.
    EXPECT_EQ(Hex(bytes).substr(6), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Versions, EmptyClipActions,
                         ::testing::Values(ClipCase{4, 5, "80 01 00 00 00 00 00 00 00"},
                                           ClipCase{4, 6, "80 01 00 00 00 00 00 00 00 00 00 00 00"},
                                           ClipCase{6, 5,
                                                    "80 01 00 00 00 00 00 00 00 00 00 00 00"}));

TEST(PlaceObject2, RelocateCapsDepths) {
    PlaceObject2Tag tag;
    tag.SetCharacterId(65535);
    tag.depth = 65000;
    tag.hasClipDepth = true;
    tag.clipDepth = 100;
    // The id wraps at 16 bits, 65535 + 2 giving 1, while a depth stops at the top: 65000 + 1000
    // gives 65535.
    tag.Relocate(2, 1000, 50);
    EXPECT_EQ(tag.characterId, 1);
    EXPECT_EQ(tag.depth, 65535);
    EXPECT_EQ(tag.clipDepth, 1100);
    tag.Relocate(0, 0, 0);
    EXPECT_EQ(tag.depth, 65535);

    PlaceObject2Tag noCharacter;
    // Set directly and not through SetCharacterId, so hasCharacter stays false and Relocate leaves
    // the id alone.
    noCharacter.characterId = 4;
    noCharacter.Relocate(3, 0, 0);
    EXPECT_EQ(noCharacter.characterId, 4);

    PlaceObjectTag plain;
    plain.characterId = 9;
    plain.depth = 65535;
    plain.Relocate(1, 1, 0);
    EXPECT_EQ(plain.characterId, 10);
    EXPECT_EQ(plain.depth, 65535);
}

TEST(PlaceObject2, ClipDepthOffset) {
    PlaceObject2Tag tag;
    tag.depth = 4;
    tag.SetCharacterId(7);
    EXPECT_EQ(tag.GetClipDepthOffset(), 0u);
    tag.hasClipDepth = true;
    tag.clipDepth = 9;
    // Counted from the start of the tag: header 2, flags 1, depth 2 and id 2 come first. The 0
    // above stands for no clip depth.
    EXPECT_EQ(tag.GetClipDepthOffset(), 7u);
    SwfBytes bytes = Serialise(tag);
    EXPECT_EQ(bytes[7], 9);
    EXPECT_EQ(bytes[8], 0);
}

TEST(PlaceObject2, ResetKeepsDepthAndName) {
    PlaceObject2Tag tag;
    tag.SetCharacterId(3);
    tag.depth = 8;
    tag.name = L"clip";
    tag.hasName = true;
    tag.SetMatrix(new SwfMatrix());
    tag.version = 7;
    tag.Reset();
    EXPECT_EQ(tag.characterId, 0);
    EXPECT_EQ(tag.matrix, nullptr);
    EXPECT_FALSE(tag.hasCharacter);
    EXPECT_FALSE(tag.hasName);
    EXPECT_EQ(tag.version, 4);
    EXPECT_EQ(tag.depth, 8);
    EXPECT_EQ(tag.name, L"clip");
}

// The MATRIX takes 2 flag bits, 5 width bits and two 7-bit numbers, 21 bits in all, so the last
// three bits of its third byte are padding. The CXFORM needs 6 + 6 * 10 = 66 bits, or 9 bytes.
TEST(PlaceObject, ColourTransformStartsOnAByteBoundary) {
    PlaceObjectTag tag;
    tag.characterId = 1;
    tag.depth = 1;
    auto* m = new SwfMatrix();
    m->translateX = -20;
    m->translateY = 40;
    tag.SetMatrix(m);
    auto* c = new SwfCxform();
    c->SetSolidColor(0x0000FF);
    tag.SetColorTransform(c);
    // header, id, depth, MATRIX 0F B1 40, then the CXFORM from a fresh byte.
    EXPECT_EQ(Hex(Serialise(tag)), "10 01 01 00 01 00 0F B1 40 E8 00 00 00 04 00 00 00 00");
}

TEST(PlacementRoundTrip, PlaceObject) {
    PlaceObjectTag tag;
    tag.characterId = 12;
    tag.depth = 3;
    auto* m = new SwfMatrix();
    m->hasScale = true;
    m->scaleX = 65536;
    m->scaleY = -32768;
    m->translateX = 5;
    tag.SetMatrix(m);
    ExpectTagRoundTrip(tag, [] { return std::make_unique<PlaceObjectTag>(); });
    // PlaceObject has no flags byte, so only the body length tells a reader whether a colour
    // transform follows; both forms are tried for that reason.
    auto* c = new SwfCxform();
    c->SetMultFraction(0.5);
    tag.SetColorTransform(c);
    ExpectTagRoundTrip(tag, [] { return std::make_unique<PlaceObjectTag>(); });
}

TEST(PlacementRoundTrip, PlaceObject2WithEveryField) {
    PlaceObject2Tag tag;
    tag.SetCharacterId(2);
    tag.depth = 1;
    ExpectTagRoundTrip(tag, [] { return std::make_unique<PlaceObject2Tag>(); });

    auto* m = new SwfMatrix();
    m->hasRotate = true;
    m->rotateSkew0 = 1000;
    m->rotateSkew1 = -1000;
    m->translateX = 40;
    tag.SetMatrix(m);
    auto* c = new SwfCxformWithAlpha();
    c->SetAlphaMult(128, true);
    tag.SetColorTransformWithAlpha(c);
    tag.hasRatio = true;
    tag.ratio = 513;
    tag.hasName = true;
    tag.name = L"caf\u00e9 \u20ac";
    tag.hasClipDepth = true;
    tag.clipDepth = 77;
    tag.move = true;
    ExpectTagRoundTrip(tag, [] { return std::make_unique<PlaceObject2Tag>(); });

    SwfBytes bytes = Serialise(tag);
    SwfBufferReader r(bytes);
    // Read starts at the body, so the header has to be consumed first.
    r.ReadTagHeader();
    PlaceObject2Tag back;
    back.Read(r);
    EXPECT_EQ(back.name, tag.name);
    EXPECT_EQ(back.clipDepth, 77);
    EXPECT_EQ(back.ratio, 513);

    tag.hasClipActions = true;
    ExpectTagRoundTrip(
        tag, [] { return std::make_unique<PlaceObject2Tag>(); }, 5);
    ExpectTagRoundTrip(
        tag, [] { return std::make_unique<PlaceObject2Tag>(); }, 6);
}

TEST(PlacementRead, ClipActionRecordsAreSkippedByTheirSize) {
    // PlaceObject2 body at version 5: flags 0x80, depth 1, reserved, all flags 0x0001, one record
    // (flags 0x0001, size 3, three action bytes), end flag; then a ShowFrame.
    SwfBytes bytes = {0x92, 0x06, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                      0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00};
    SwfBufferReader r(bytes, 5);
    EXPECT_EQ(r.ReadTagHeader(), kSwfTagPlaceObject2);
    PlaceObject2Tag tag;
    EXPECT_EQ(tag.Read(r), 18u);
    EXPECT_TRUE(tag.hasClipActions);
    // The body is 1 + 2 + 2 + 2 + (2 + 4 + 3) + 2 = 18 bytes. Meeting the ShowFrame header here
    // shows that Read stopped exactly behind the end flag.
    EXPECT_EQ(r.ReadTagHeader(), kSwfTagShowFrame);
    EXPECT_TRUE(r.AtEnd());
}

} // namespace
