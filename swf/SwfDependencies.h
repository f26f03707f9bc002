// The definitions a shape, button or sprite depends on, collected over a tag list: what has to be
// copied with the character into another movie. The collectors refer to the tags they collect and
// never own or change them.
#pragma once

#include "swf/SwfMovieIndex.h"

#include <vector>

class FillStyleArray;

class ShapeDependencies {
public:
    ShapeDependencies() = default;
    void Clear();
    // The bitmaps of the shape's bitmap fills (a DefineBits after the list's JPEGTables); false
    // only for no shape.
    bool Build(SwfTag* shapeTag, const TagList& list);
    // Keeps the morph shape and the background, collecting nothing; false only for no tag.
    bool Init(SwfTag* morphShapeTag, const TagList& list);
    void CollectBitmapFills(const FillStyleArray* fills);
    void AddBitmapId(UI16 id);
    void AddDependency(SwfTag* tag);

    SwfTag* shape = nullptr;
    SwfTag* morphShape = nullptr;
    std::vector<UI16> bitmapIds;
    TagList dependencies;
    SwfTag* background = nullptr;
};

class ButtonDependencies {
public:
    ButtonDependencies() = default;
    void Clear();
    bool Build(SwfTag* buttonTag, const TagList& list);
    bool AddDefinitionById(UI16 id, const TagList& list);
    void FindPlacement(const TagList& list);
    void AddCharacterId(UI16 id);
    void AddFontId(UI16 id);
    void AddDependency(SwfTag* tag);

    SwfTag* button = nullptr;
    std::vector<UI16> characterIds;
    TagList dependencies;
    std::vector<UI16> fontIds;
    SwfTag* placement = nullptr;
    SwfTag* background = nullptr;

private:
    // The buttons being collected further up, so that a button that refers to one of them is not
    // entered again.
    bool Build(SwfTag* buttonTag, const TagList& list, std::vector<SwfTag*>& enclosing);
};

class SpriteDependencies {
public:
    SpriteDependencies() = default;
    void Clear();
    bool Build(SwfTag* spriteTag, const TagList& list);
    SwfTag* ResolveCharacter(UI16 id, const TagList& list);
    void CollectPlacedIds(SwfTag* spriteTag);
    void CollectAllSpritePlacedIds(const TagList& list);
    void CollectFontTags(UI16 fontId, const TagList& list);
    // Adds the list's first JPEGTables to the dependencies.
    void FindJpegTables(const TagList& list);
    // Appends the font tags, the dependencies, the nested sprites and, when asked, the sprite.
    void GetAllTags(TagList& out, bool withSprite) const;
    void AddPlacedId(UI16 id);
    void AddFontId(UI16 id);
    void AddDependency(SwfTag* tag);

    TagList fontTags;
    TagList dependencies;
    TagList nestedSprites;
    std::vector<UI16> placedIds;
    std::vector<UI16> fontIds;
    SwfTag* sprite = nullptr;
    SwfTag* placement = nullptr;
    SwfTag* background = nullptr;
};
