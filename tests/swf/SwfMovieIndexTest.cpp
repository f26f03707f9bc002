// The movie index and the tag-list scans over small hand-built tag lists.
#include "swf/SwfMovieIndex.h"

#include "swf/SwfIndexedTags.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "swf/SwfSound.h"
#include "swf/SwfSprite.h"

#include "tests/swf/SwfTagListSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SwfMovieIndex, EmptyList) {
    TagList empty;
    SwfMovieIndex index;
    EXPECT_TRUE(index.Build(empty));
    EXPECT_EQ(index.GetFrameCount(), 0u);
    EXPECT_TRUE(index.GetDepthTimelines().empty());
    EXPECT_EQ(index.FindCharacter(1), nullptr);
    FrameSplit split;
    SplitTagsByFrame(split, empty);
    // The split yields one group more than there are ShowFrames, so an empty list gives one empty
    // group where the index counts 0 frames.
    ASSERT_EQ(split.frames.size(), 1u);
    EXPECT_TRUE(split.frames[0].empty());
}

TEST(SwfMovieIndex, TimelineOfPlacementAndRemoval) {
    HandBuiltTags t;
    PlaceObject2Tag* place = t.Place2(1, 1);
    t.Add<ShowFrameTag>();
    RemoveObject2Tag* remove = t.Add<RemoveObject2Tag>(1);
    t.Add<RemoveObject2Tag>(9); // no placement used depth 9
    t.Add<ShowFrameTag>();
    PlaceObject2Tag* late = t.Place2(2, 3); // after the last ShowFrame
    t.Add<EndTag>();
    SwfMovieIndex index;
    index.Build(t.list);
    EXPECT_EQ(index.GetFrameCount(), 2u);
    // Only placements bring in a depth: the removal at 9 adds none, while the placement after the
    // last ShowFrame still adds 3.
    EXPECT_EQ(index.GetDepthSet(), (std::vector<UI16>{1, 3}));
    EXPECT_EQ(index.placements, (TagList{place, late}));
    // A timeline has one entry per ShowFrame, empty or not, and lists the removals at its depth as
    // well as the placements.
    const auto& timelines = index.GetDepthTimelines();
    ASSERT_EQ(timelines.size(), 2u);
    EXPECT_EQ(timelines[0]->depth, 1);
    ASSERT_EQ(timelines[0]->frames.size(), 2u);
    EXPECT_EQ(timelines[0]->frames[0], (TagList{place}));
    EXPECT_EQ(timelines[0]->frames[1], (TagList{remove}));
    EXPECT_EQ(timelines[1]->depth, 3);
    EXPECT_TRUE(timelines[1]->frames[0].empty());
    EXPECT_TRUE(timelines[1]->frames[1].empty()) << "the late placement is in no frame";
    // Building again starts afresh.
    TagList none;
    index.Build(none);
    EXPECT_TRUE(index.placements.empty());
    EXPECT_TRUE(index.GetDepthTimelines().empty());
}

TEST(SwfMovieIndex, SortsTagsByKindAndFindsThem) {
    HandBuiltTags t;
    auto* shape = t.Add<DefineShapeTag>();
    shape->SetCharacterId(1);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 2);
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    auto* button = t.Add<DefineButtonTag>(kSwfTagDefineButton2, 3);
    auto* font2 = t.Add<OtherCharacterTag>(kSwfTagDefineFont2, 4);
    // Both font infos carry id 4 and this one comes first, so finding the other below shows that
    // it is passed over by its code, not by its position.
    auto* info2 = t.Add<DefineFontInfoTag>(kSwfTagDefineFontInfo2, 4);
    auto* info = t.Add<DefineFontInfoTag>(kSwfTagDefineFontInfo, 4);
    auto* sound = t.Add<DefineSoundTag>();
    sound->SetCharacterId(5);
    auto* sprite = t.Add<DefineSpriteTag>();
    sprite->spriteId = 6;
    auto* video = t.Add<OtherCharacterTag>(kSwfTagDefineVideoStream, 7);
    auto* unknown = t.Add<OtherCharacterTag>(70, 8); // a code the index does not sort
    auto* show = t.Add<ShowFrameTag>();
    SwfMovieIndex index;
    index.Build(t.list);
    EXPECT_EQ(index.shapes, (TagList{shape}));
    EXPECT_EQ(index.bitmaps, (TagList{bits}));
    EXPECT_EQ(index.buttons, (TagList{button}));
    EXPECT_EQ(index.fonts, (TagList{font2}));
    EXPECT_EQ(index.sounds, (TagList{sound}));
    EXPECT_EQ(index.sprites, (TagList{sprite}));
    EXPECT_EQ(index.videos, (TagList{video}));
    // Definitions keep the order of the list across all kinds. The tag with code 70 is absent,
    // which is why FindCharacter(8) finds nothing although that tag has the id 8.
    EXPECT_EQ(index.definitions, (TagList{shape, bits, button, font2, sound, sprite, video}));
    EXPECT_EQ(index.controlTags, (TagList{tables, info, show})) << "FontInfo2 is not sorted in";
    EXPECT_EQ(index.FindCharacter(6), sprite);
    EXPECT_EQ(index.FindCharacter(8), nullptr) << unknown->GetTagCode();
    EXPECT_EQ(index.FindJpegTables(), tables);
    EXPECT_EQ(index.FindFontInfo(4), info);
    EXPECT_NE(index.FindFontInfo(4), info2);
    EXPECT_EQ(index.FindFont2(4), font2);
    EXPECT_EQ(index.FindFont2(3), nullptr);
}

TEST(TagListScans, HighestIdAndDepth) {
    HandBuiltTags only;
    only.Place2(3, 65535);
    // Starting at 99 shows that the results replace what was passed in: with 99 as a lower bound,
    // the id could not come out as 3.
    UI16 id = 99, depth = 99;
    GetHighestIdAndDepth(only.list, id, depth);
    EXPECT_EQ(depth, 0) << "depth 65535 is ignored";
    EXPECT_EQ(id, 3);

    HandBuiltTags t;
    t.Add<OtherCharacterTag>(kSwfTagDefineBits, 12);
    t.Place2(4, 40);
    // Its 30 beats the 12 of the definition and the 4 of the placement, so this tag's id counts
    // towards the highest too.
    t.Add<DoInitActionTag>(30);
    auto* place1 = t.Add<PlaceObjectTag>();
    place1->characterId = 500; // PlaceObject is not looked at
    place1->depth = 500;
    t.Place2(2, 65534);
    GetHighestIdAndDepth(t.list, id, depth);
    EXPECT_EQ(id, 30);
    EXPECT_EQ(depth, 65534);
}

TEST(TagListScans, PlacementsBackgroundAndDeepSearch) {
    HandBuiltTags t;
    auto* background = t.Add<OtherControlTag>(kSwfTagSetBackgroundColor);
    // Shares id 5 with the shape but precedes it. FindPlacementOf looks only behind the
    // definition, so it does not return this one.
    PlaceObject2Tag* early = t.Place2(5, 1);
    auto* shape = t.Add<DefineShapeTag>();
    shape->SetCharacterId(5);
    auto* other = t.Add<DefineShapeTag>();
    other->SetCharacterId(6);
    PlaceObject2Tag* placeOther = t.Place2(6, 2);
    auto* sprite = t.Add<DefineSpriteTag>();
    sprite->spriteId = 7;
    // Loose tags are not put into t.list and are reached only through the sprite's own list.
    // FindCharacterDeep goes into that list; FindPlacementOf needs its character in the list it is
    // given.
    auto* inner = t.Loose<PlaceObject2Tag>();
    auto* innerText = t.Loose<DefineTextTag>(kSwfTagDefineText, 9);
    sprite->tags = {inner, innerText};
    EXPECT_EQ(FindSetBackgroundColor(t.list), background);
    EXPECT_EQ(FindPlacementOf(shape, t.list), nullptr) << "its placement comes before it";
    EXPECT_EQ(FindPlacementOf(other, t.list), placeOther);
    EXPECT_EQ(FindPlacementOf(innerText, t.list), nullptr) << "not in the list";
    EXPECT_EQ(FindCharacterDeep(9, t.list), innerText) << "found inside the sprite";
    EXPECT_EQ(FindCharacterDeep(7, t.list), sprite);
    EXPECT_EQ(FindCharacterDeep(5, t.list), shape) << "not the placement " << early;
    EXPECT_EQ(FindCharacterDeep(42, t.list), nullptr);
}

TEST(TagListScans, SplitByFrame) {
    HandBuiltTags t;
    auto* shape = t.Add<DefineShapeTag>();
    shape->SetCharacterId(1);
    t.Place2(1, 1);
    auto* show1 = t.Add<ShowFrameTag>();
    t.Place2(1, 1);
    auto* text = t.Add<DefineTextTag>(kSwfTagDefineText2, 2); // 33 is not among the ids taken
    auto* show2 = t.Add<ShowFrameTag>();
    FrameSplit split;
    SplitTagsByFrame(split, t.list);
    // A ShowFrame opens the next group instead of closing the current one: {shape, place}, {show1,
    // place, text}, {show2}. Code that wants the tags of a finished frame must not expect its
    // ShowFrame at the end.
    ASSERT_EQ(split.frames.size(), 3u);
    EXPECT_EQ(split.frames[0].size(), 2u);
    EXPECT_EQ(split.frames[1].front(), show1);
    EXPECT_EQ(split.frames[1].back(), text);
    EXPECT_EQ(split.frames[2], (TagList{show2}));
    EXPECT_EQ(split.characterIds, (std::vector<UI16>{1}));
    EXPECT_EQ(split.depths, (std::vector<UI16>{1, 1})) << "duplicates kept";
}

TEST(TagListScans, ClassifyForWrappingIntoASprite) {
    HandBuiltTags t;
    auto* background = t.Add<OtherControlTag>(kSwfTagSetBackgroundColor);
    auto* shape = t.Add<DefineShapeTag>();
    shape->SetCharacterId(4);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 9);
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    PlaceObject2Tag* place = t.Place2(4, 1);
    auto* show = t.Add<ShowFrameTag>();
    auto* end = t.Add<EndTag>();
    DefineSpriteTag sprite;
    TagClassification out;
    // The range starts at its far ends so that the ids found can narrow it, here to 4..9. The
    // sprite comes from the caller too and has to be set before the call, which fills its tag list
    // and frame count.
    out.lowestId = 65535;
    out.highestId = 0;
    out.sprite = &sprite;
    ClassifyTags(out, t.list);
    // SetBackgroundColor and End stay with the movie, and JPEGTables goes with the definitions
    // although it defines no character. What is left, the placement and the ShowFrame, moves into
    // the sprite, whose one ShowFrame makes one frame.
    EXPECT_EQ(out.headerTags, (TagList{background, end}));
    EXPECT_EQ(out.definitions, (TagList{shape, bits, tables}));
    EXPECT_EQ(sprite.tags, (TagList{place, show}));
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_EQ(out.lowestId, 4u);
    EXPECT_EQ(out.highestId, 9u);
}

TEST(TagListScans, DefinitionsForIds) {
    HandBuiltTags t;
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 3);
    auto* font = t.Add<OtherCharacterTag>(kSwfTagDefineFont, 4);
    auto* shape = t.Add<DefineShapeTag>();
    shape->SetCharacterId(5); // shapes are not taken
    TagList out;
    // JPEGTables comes along without being asked for by id, as DefineBits images rely on its
    // tables. The repeated 3 adds its tag only once.
    CollectDefinitionsForIds(out, {3, 4, 5, 3}, t.list);
    EXPECT_EQ(out, (TagList{tables, bits, font}));
    // The result tells whether the list grew: it does not for a tag already present or for null.
    EXPECT_FALSE(AddUniqueTag(out, font));
    EXPECT_FALSE(AddUniqueTag(out, nullptr));
    EXPECT_TRUE(AddUniqueTag(out, shape));
}
