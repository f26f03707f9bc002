// The dependency collectors over small hand-built tag lists.
#include "swf/SwfDependencies.h"

#include "swf/SwfIndexedTags.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "swf/SwfSprite.h"
#include "swf/SwfStyles.h"

#include "tests/swf/SwfTagListSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The fill names only bitmap 3, yet two tags must come back. A DefineBits image relies on the
// shared JPEG tables, so the collector puts the JpegTables tag in front of it. The background
// colour is reported in its own field and stays out of dependencies. Build on a null shape returns
// false.
TEST(ShapeDependencies, ClippedBitmapOfADefineBitsBringsTheJpegTables) {
    HandBuiltTags t;
    auto* background = t.Add<OtherControlTag>(kSwfTagSetBackgroundColor);
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 3);
    auto* shape = t.Shape(1, {{kFillClippedBitmap, 3}});
    ShapeDependencies d;
    EXPECT_TRUE(d.Build(shape, t.list));
    EXPECT_EQ(d.shape, shape);
    EXPECT_EQ(d.bitmapIds, (std::vector<UI16>{3}));
    EXPECT_EQ(d.dependencies, (TagList{tables, bits}));
    EXPECT_EQ(d.background, background);
    EXPECT_FALSE(d.Build(nullptr, t.list));
}

// Each shape isolates one rule. A fill of type kFillNonSmoothedRepeatingBitmap is passed over
// although bitmap 4 exists, two fills of bitmap 4 give one entry, and id 99, which nothing
// defines, adds nothing.
TEST(ShapeDependencies, WhichFillsCount) {
    HandBuiltTags t;
    auto* lossless = t.Add<OtherCharacterTag>(kSwfTagDefineBitsLossless, 4);
    auto* jpeg = t.Add<OtherCharacterTag>(kSwfTagDefineBitsJPEG2, 5);
    t.Add<OtherCharacterTag>(kSwfTagDefineBitsJPEG2, 6);
    auto* ignoredType = t.Shape(1, {{kFillNonSmoothedRepeatingBitmap, 4}, {kFillSolid, 0}});
    auto* twice = t.Shape(2, {{kFillRepeatingBitmap, 4}, {kFillClippedBitmap, 4}});
    auto* newStyles = t.Shape(3, {}, {{kFillRepeatingBitmap, 5}});
    // Bitmap 6 is defined in the list, so the empty result comes from the state flags: with
    // kStateMoveTo alone, the fills of the new styles do not count.
    auto* newStylesWithoutFlag = t.Shape(7, {}, {{kFillRepeatingBitmap, 6}}, kStateMoveTo);
    auto* missing = t.Shape(8, {{kFillClippedBitmap, 99}});
    struct Case {
        SwfTag* shape;
        TagList expected;
    } cases[] = {
        {ignoredType, {}},          {twice, {lossless}}, {newStyles, {jpeg}},
        {newStylesWithoutFlag, {}}, {missing, {}},
    };
    // Each case gets a fresh collector, so nothing found for one shape can show up in the next.
    // The character id in the message tells which shape failed.
    for (const Case& c : cases) {
        ShapeDependencies d;
        d.Build(c.shape, t.list);
        EXPECT_EQ(d.dependencies, c.expected) << TagCharacterId(c.shape);
    }
    // A shape tag without a shape structure, and a morph shape.
    auto* bare = t.Loose<DefineShapeTag>();
    ShapeDependencies d;
    EXPECT_TRUE(d.Build(bare, t.list));
    EXPECT_TRUE(d.dependencies.empty());
    // The collector is used again after Build, so this also checks that Init on a morph shape
    // leaves shape null and sets morphShape instead.
    auto* morph = t.Add<OtherCharacterTag>(kSwfTagDefineMorphShape, 9);
    EXPECT_TRUE(d.Init(morph, t.list));
    EXPECT_EQ(d.morphShape, morph);
    EXPECT_EQ(d.shape, nullptr);
    EXPECT_FALSE(d.Init(nullptr, t.list));
}

// Checks the order and the end of the recursion. Button 5 is entered first, so what it needs
// (tables, bits, shape) stands before it, and text 4 follows.
TEST(ButtonDependencies, NestedButtonsShapesAndTexts) {
    HandBuiltTags t;
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 2);
    auto* shape = t.Shape(3, {{kFillClippedBitmap, 2}});
    auto* text = t.Add<DefineTextTag>(kSwfTagDefineText, 4);
    // Flag 0x80 decides whether a record's font counts: 20 and 22 are taken, while 21, whose
    // record has only 0x08, is not.
    text->records = {{0x80 | 0x08, 20}, {0x08, 21}, {0x80, 22}};
    auto* inner = t.Add<DefineButtonTag>(kSwfTagDefineButton, 5);
    inner->records = {{3}, {5}}; // refers to itself
    auto* outer = t.Add<DefineButtonTag>(kSwfTagDefineButton2, 6);
    outer->records = {{5}, {4}, {77}, {5}}; // 77 is defined nowhere
    PlaceObject2Tag* placement = t.Place2(6, 1);
    ButtonDependencies d;
    EXPECT_TRUE(d.Build(outer, t.list));
    // Ids are listed once each in order of first use, so the second 5 disappears. The undefined 77
    // stays in characterIds but can add nothing to dependencies.
    EXPECT_EQ(d.characterIds, (std::vector<UI16>{5, 4, 77}));
    EXPECT_EQ(d.dependencies, (TagList{tables, bits, shape, inner, text}));
    EXPECT_EQ(d.fontIds, (std::vector<UI16>{20, 22}));
    EXPECT_EQ(d.placement, placement);

    // Built on its own, the inner button is left out of its own dependencies. Only character 6 is
    // placed in this list, so there is no placement to find.
    ButtonDependencies self;
    EXPECT_TRUE(self.Build(inner, t.list)) << "a button that refers to itself ends";
    EXPECT_EQ(self.dependencies, (TagList{tables, bits, shape}));
    EXPECT_EQ(self.placement, nullptr);

    // Id 3 needs tables and bits, which id 2 has already brought in, so only the shape is new.
    ButtonDependencies byId;
    byId.AddDefinitionById(2, t.list);
    byId.AddDefinitionById(3, t.list);
    byId.AddDefinitionById(4, t.list); // a text is not taken
    EXPECT_EQ(byId.dependencies, (TagList{tables, bits, shape}));
}

// Build is given sprite 10 but gathers from sprite 11 as well: ids 5 and 8 come from the first,
// then 6, 9 and 10 from the second. A StartSound counts as a use of its sound just as a placement
// does.
TEST(SpriteDependencies, PlacedCharactersOfEverySprite) {
    HandBuiltTags t;
    auto* background = t.Add<OtherControlTag>(kSwfTagSetBackgroundColor);
    auto* five = t.Shape(5, {});
    auto* six = t.Add<OtherCharacterTag>(kSwfTagDefineBitsLossless, 6);
    auto* sound = t.Add<OtherCharacterTag>(kSwfTagDefineSound, 8);
    auto* edit = t.Add<DefineEditTextTag>(9, 30);
    auto* font = t.Add<OtherCharacterTag>(kSwfTagDefineFont, 30);
    auto* info = t.Add<DefineFontInfoTag>(kSwfTagDefineFontInfo, 30);
    t.Add<DefineFontInfoTag>(kSwfTagDefineFontInfo2, 30); // a third match is not collected
    auto* sprite = t.Add<DefineSpriteTag>();
    sprite->spriteId = 10;
    t.Place2(5, 1, &sprite->tags);
    sprite->tags.push_back(t.Loose<StartSoundTag>(8));
    auto* other = t.Add<DefineSpriteTag>();
    other->spriteId = 11;
    t.Place2(6, 1, &other->tags);
    t.Place2(9, 2, &other->tags);
    t.Place2(10, 3, &other->tags); // places the first sprite: a nested sprite
    // This is the placement the collector must report, not the one of the same sprite at depth 3
    // inside sprite 11.
    PlaceObject2Tag* placement = t.Place2(10, 1);
    SpriteDependencies d;
    EXPECT_TRUE(d.Build(sprite, t.list));
    EXPECT_EQ(d.placedIds, (std::vector<UI16>{5, 8, 6, 9, 10}));
    EXPECT_EQ(d.dependencies, (TagList{five, sound, six, edit}));
    // Id 10 is a sprite, so it goes to nestedSprites and is missing from dependencies. Font 30 is
    // reached only through the edit text and is kept in fontIds and fontTags.
    EXPECT_EQ(d.nestedSprites, (TagList{sprite}));
    EXPECT_EQ(d.fontIds, (std::vector<UI16>{30}));
    EXPECT_EQ(d.fontTags, (TagList{font, info}));
    EXPECT_EQ(d.sprite, sprite);
    EXPECT_EQ(d.placement, placement);
    EXPECT_EQ(d.background, background);
    TagList all;
    d.GetAllTags(all, true);
    // Fonts come first, so the edit text stands behind the font it uses. The sprite appears twice,
    // as a nested sprite and as the sprite that was built, because the joined list does not remove
    // duplicates.
    EXPECT_EQ(all, (TagList{font, info, five, sound, six, edit, sprite, sprite}));
    EXPECT_EQ(d.ResolveCharacter(42, t.list), nullptr);
    d.Clear();
    EXPECT_TRUE(d.dependencies.empty());
    EXPECT_EQ(d.sprite, nullptr);
}

TEST(SwfMovieIndexDependencies, ByKindOfTag) {
    HandBuiltTags t;
    auto* tables = t.Add<OtherControlTag>(kSwfTagJpegTables);
    auto* bits = t.Add<OtherCharacterTag>(kSwfTagDefineBits, 2);
    auto* plain = t.Shape(3, {{kFillSolid, 0}});
    auto* filled = t.Shape(4, {{kFillClippedBitmap, 2}});
    auto* info = t.Add<DefineFontInfoTag>(kSwfTagDefineFontInfo, 20);
    auto* font2 = t.Add<OtherCharacterTag>(kSwfTagDefineFont2, 21);
    auto* text = t.Add<DefineTextTag>(kSwfTagDefineText, 5);
    text->records = {{0x80, 20}, {0x80, 21}, {0x00, 22}};
    auto* edit = t.Add<DefineEditTextTag>(6, 21);
    auto* button = t.Add<DefineButtonTag>(kSwfTagDefineButton, 7);
    button->records = {{4}};
    auto* sprite = t.Add<DefineSpriteTag>();
    sprite->spriteId = 8;
    t.Place2(4, 1, &sprite->tags);
    auto* font = t.Add<OtherCharacterTag>(kSwfTagDefineFont2, 9); // code 48: nothing
    // The index is built after the sprite has its id and its contents, so it sees the finished
    // list.
    SwfMovieIndex index;
    index.Build(t.list);
    // The expected lists are transitive and end with the direct need: button 7 names only shape 4
    // but gets tables, bits and then the shape. In the text, font 20 resolves to its
    // DefineFontInfo, and the record with flags 0 brings nothing. A null tag gives an empty list.
    struct Case {
        SwfTag* tag;
        TagList expected;
    } cases[] = {
        {bits, {tables}},
        {plain, {}},
        {filled, {tables, bits}},
        {text, {info, font2}},
        {edit, {font2}},
        {button, {tables, bits, filled}},
        {sprite, {tables, bits, filled}},
        {font, {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        TagList out;
        index.CollectDependencies(c.tag, out);
        EXPECT_EQ(out, c.expected) << (c.tag ? c.tag->GetTagCode() : 0);
    }
    // What is already in the list is not added again.
    TagList out = {tables};
    index.CollectDependencies(filled, out);
    EXPECT_EQ(out, (TagList{tables, bits}));
}
