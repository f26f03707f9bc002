/*
 * Works out which definitions a character needs by gathering the ids it refers to and looking each
 * one up in a tag list. A shape yields bitmap ids from its fills, a button the ids in its records,
 * and a sprite the ids it places, including sounds and video streams. The button collector runs
 * the shape collector and itself on what it finds, and the sprite collector runs both.
 * SwfMovieIndex::CollectDependencies picks the collector by tag code and merges its result into
 * the caller's list. Each Build clears its collector first, so results have to be taken before the
 * object is used again.
 */
#include "swf/SwfDependencies.h"

#include "swf/SwfIndexedTags.h"
#include "swf/SwfShape.h"
#include "swf/SwfSprite.h"
#include "swf/SwfStyles.h"

#include <algorithm>
#include <memory>

namespace {

// Keeps the order of first appearance. The append may reallocate the vector, so a loop that can
// reach this for the list it walks has to go by index, not by iterator.
template <typename T> void AddUnique(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

// The font ids of a text's records whose flag byte has bit 7 set.
template <typename Add> void ForEachTextFont(const SwfTag* tag, Add add) {
    // A tag of another class has no records to offer and adds nothing, so callers may decide by
    // tag code alone.
    if (auto* text = dynamic_cast<const DefineTextTag*>(tag)) {
        for (const SwfTextRecord& record : text->records) {
            if (record.flags & 0x80) {
                add(record.fontId);
            }
        }
    }
}

bool IsShape(UI32 code) {
    return IsTagCodeOneOf(code, {kSwfTagDefineShape, kSwfTagDefineShape2, kSwfTagDefineShape3});
}

bool IsButton(UI32 code) {
    return code == kSwfTagDefineButton || code == kSwfTagDefineButton2;
}

bool IsText(UI32 code) {
    return code == kSwfTagDefineText || code == kSwfTagDefineText2;
}

} // namespace

// ShapeDependencies

void ShapeDependencies::Clear() {
    shape = nullptr;
    morphShape = nullptr;
    bitmapIds.clear();
    dependencies.clear();
    background = nullptr;
}

void ShapeDependencies::AddBitmapId(UI16 id) {
    AddUnique(bitmapIds, id);
}

void ShapeDependencies::AddDependency(SwfTag* tag) {
    AddUniqueTag(dependencies, tag);
}

void ShapeDependencies::CollectBitmapFills(const FillStyleArray* fills) {
    if (!fills) {
        return;
    }
    for (const std::unique_ptr<FillStyle>& style : fills->GetStyles()) {
        // Null entries are passed over, and bitmapId is read only for these two fill types; for
        // the others it names no bitmap to collect.
        if (style &&
            (style->fillType == kFillRepeatingBitmap || style->fillType == kFillClippedBitmap)) {
            AddBitmapId(style->bitmapId);
        }
    }
}

bool ShapeDependencies::Build(SwfTag* shapeTag, const TagList& list) {
    Clear();
    if (!shapeTag) {
        return false;
    }
    shape = shapeTag;
    auto* defineShape = dynamic_cast<DefineShapeTag*>(shapeTag);
    // A tag that is not a DefineShapeTag, or one without shape data, still counts as built: the
    // result is true with empty lists, and background stays null because the search for it comes
    // later.
    if (!defineShape || !defineShape->shape) {
        return true;
    }
    CollectBitmapFills(defineShape->shape->fillStyles.get());
    for (const std::unique_ptr<ShapeRecord>& record : defineShape->shape->records) {
        if (record && record->GetKind() == kShapeRecordStyleChange) {
            auto* change = static_cast<const StyleChangeRecord*>(record.get());
            // A style change record can bring in a new fill array partway through the shape.
            // Without this step a bitmap used only by those later fills would be missed. The flag
            // is tested first, so an array on a record without it is ignored.
            if (change->flags & kStateNewStyles) {
                CollectBitmapFills(change->newFillStyles.get());
            }
        }
    }
    SwfMovieIndex index;
    index.Build(list);
    // Every bitmap the fills use; a DefineBits needs the movie's JPEGTables before it.
    for (UI16 id : bitmapIds) {
        SwfTag* definition = index.FindCharacter(id);
        // An id with no definition in the list is left out without failing the build; it can still
        // be seen in bitmapIds.
        if (!definition) {
            continue;
        }
        if (definition->GetTagCode() == kSwfTagDefineBits) {
            AddDependency(index.FindJpegTables());
        }
        AddDependency(definition);
    }
    background = FindSetBackgroundColor(list);
    return true;
}

// The tag goes into morphShape while shape stays null, which tells this result apart from one made
// by Build.
bool ShapeDependencies::Init(SwfTag* morphShapeTag, const TagList& list) {
    Clear();
    if (!morphShapeTag) {
        return false;
    }
    morphShape = morphShapeTag;
    background = FindSetBackgroundColor(list);
    return true;
}

// ButtonDependencies

void ButtonDependencies::Clear() {
    button = nullptr;
    characterIds.clear();
    dependencies.clear();
    fontIds.clear();
    placement = nullptr;
    background = nullptr;
}

void ButtonDependencies::AddCharacterId(UI16 id) {
    AddUnique(characterIds, id);
}

void ButtonDependencies::AddFontId(UI16 id) {
    AddUnique(fontIds, id);
}

void ButtonDependencies::AddDependency(SwfTag* tag) {
    AddUniqueTag(dependencies, tag);
}

// Starts with an empty chain of enclosing buttons; the private overload adds and removes the
// buttons itself as it descends.
bool ButtonDependencies::Build(SwfTag* buttonTag, const TagList& list) {
    std::vector<SwfTag*> enclosing;
    return Build(buttonTag, list, enclosing);
}

// Collects depth first, so what a character needs is added before the character. If button A holds
// button B and B holds A again, the nested build for B finds A in the chain and skips it, and A
// ends up depending on B alone. A null tag is accepted, unlike in ShapeDependencies::Build: it
// gives no characters and no placement, but the background is still looked up and the result is
// true.
bool ButtonDependencies::Build(SwfTag* buttonTag, const TagList& list,
                               std::vector<SwfTag*>& enclosing) {
    Clear();
    button = buttonTag;
    auto* defineButton = dynamic_cast<DefineButtonTag*>(buttonTag);
    if (defineButton) {
        for (const SwfButtonRecord& record : defineButton->records) {
            AddCharacterId(record.characterId);
        }
    }
    enclosing.push_back(buttonTag);
    SwfMovieIndex index;
    index.Build(list);
    for (UI16 id : characterIds) {
        SwfTag* definition = index.FindCharacter(id);
        if (!definition) {
            continue;
        }
        const UI32 code = definition->GetTagCode();
        if (IsButton(code)) {
            // The continue also skips the AddDependency at the end of the loop, so an enclosing
            // button does not become a dependency of the button inside it.
            if (std::find(enclosing.begin(), enclosing.end(), definition) != enclosing.end()) {
                continue;
            }
            ButtonDependencies nested;
            nested.Build(definition, list, enclosing);
            for (SwfTag* tag : nested.dependencies) {
                AddDependency(tag);
            }
        } else if (IsShape(code)) {
            ShapeDependencies shapeDependencies;
            shapeDependencies.Build(definition, list);
            for (SwfTag* tag : shapeDependencies.dependencies) {
                AddDependency(tag);
            }
        } else if (IsText(code)) {
            // Fonts are kept here as ids, not tags. SpriteDependencies::ResolveCharacter takes the
            // ids over, and its Build then finds the tags for them.
            ForEachTextFont(definition, [this](UI16 font) { AddFontId(font); });
        }
        // Comes after the branches above so that the bitmaps of a shape or the contents of a
        // nested button precede it; SWF expects a character to be defined before it is used.
        AddDependency(definition);
    }
    // Balances the push above, so the chain holds only the buttons now being entered. A button
    // reached again through a sibling is therefore still collected.
    enclosing.pop_back();
    FindPlacement(list);
    background = FindSetBackgroundColor(list);
    return true;
}

// Makes one pass and remembers the latest JPEGTables met on the way, so a DefineBits is paired
// with the tables in front of it and not with any that follow. The result is true whether or not a
// definition was found.
bool ButtonDependencies::AddDefinitionById(UI16 id, const TagList& list) {
    SwfTag* jpegTables = nullptr;
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (code == kSwfTagJpegTables) {
            jpegTables = tag;
            continue;
        }
        if (TagCharacterId(tag) != id) {
            continue;
        }
        // A match on the id alone does not end the search, because a placement carries the id of
        // the character it places. Tags with other codes are passed over until an accepted
        // definition turns up.
        if (IsTagCodeOneOf(code, {2, 20, 21, 22, 32, 35, 36, kSwfTagDefineSprite})) {
            AddDependency(tag);
            break;
        }
        if (code == kSwfTagDefineBits) {
            AddDependency(jpegTables);
            AddDependency(tag);
            break;
        }
    }
    return true;
}

// Takes the first placement in list order. Only the entries of the list itself are examined; the
// tags held inside a DefineSprite are not entered.
void ButtonDependencies::FindPlacement(const TagList& list) {
    placement = nullptr;
    if (!button) {
        // No button is placed anywhere; without this, placements of id 0 would match.
        return;
    }
    const UI16 id = TagCharacterId(button);
    for (SwfTag* tag : list) {
        if (tag &&
            (tag->GetTagCode() == kSwfTagPlaceObject2 || tag->GetTagCode() == kSwfTagPlaceObject) &&
            TagCharacterId(tag) == id) {
            placement = tag;
            return;
        }
    }
}

// SpriteDependencies

void SpriteDependencies::Clear() {
    fontTags.clear();
    dependencies.clear();
    nestedSprites.clear();
    placedIds.clear();
    fontIds.clear();
    sprite = nullptr;
    placement = nullptr;
    background = nullptr;
}

void SpriteDependencies::AddPlacedId(UI16 id) {
    AddUnique(placedIds, id);
}

void SpriteDependencies::AddFontId(UI16 id) {
    AddUnique(fontIds, id);
}

void SpriteDependencies::AddDependency(SwfTag* tag) {
    AddUniqueTag(dependencies, tag);
}

// Placements, started sounds and video frames all feed one id list, since each refers to a
// character defined elsewhere. A character placed in many frames gives a single entry.
void SpriteDependencies::CollectPlacedIds(SwfTag* spriteTag) {
    auto* defineSprite = dynamic_cast<DefineSpriteTag*>(spriteTag);
    if (!defineSprite) {
        return;
    }
    for (SwfTag* tag : defineSprite->tags) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (code == kSwfTagPlaceObject || code == kSwfTagPlaceObject2) {
            AddPlacedId(TagCharacterId(tag));
        } else if (auto* sound = dynamic_cast<const StartSoundTag*>(tag)) {
            AddPlacedId(sound->soundId);
        } else if (auto* frame = dynamic_cast<const VideoFrameTag*>(tag)) {
            AddPlacedId(frame->streamId);
        }
    }
}

// Takes in every sprite of the list, whether or not the sprite being built places it. This is how
// the contents of nested sprites get resolved, as ResolveCharacter does not descend into them.
void SpriteDependencies::CollectAllSpritePlacedIds(const TagList& list) {
    for (SwfTag* tag : list) {
        if (tag && tag->GetTagCode() == kSwfTagDefineSprite) {
            CollectPlacedIds(tag);
        }
    }
}

void SpriteDependencies::FindJpegTables(const TagList& list) {
    for (SwfTag* tag : list) {
        if (tag && tag->GetTagCode() == kSwfTagJpegTables) {
            AddDependency(tag);
            return;
        }
    }
}

// Handles the first tag that has the id and is a known kind of definition, and returns it, or null
// when there is none. Besides the dependencies it may extend fontIds and nestedSprites, so Build
// uses it for these effects and ignores the result.
SwfTag* SpriteDependencies::ResolveCharacter(UI16 id, const TagList& list) {
    for (SwfTag* tag : list) {
        if (!tag || TagCharacterId(tag) != id) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (IsShape(code)) {
            ShapeDependencies shapeDependencies;
            shapeDependencies.Build(tag, list);
            for (SwfTag* dependency : shapeDependencies.dependencies) {
                AddDependency(dependency);
            }
            AddDependency(tag);
        } else if (code == kSwfTagDefineBits) {
            FindJpegTables(list);
            AddDependency(tag);
        } else if (IsButton(code)) {
            ButtonDependencies buttonDependencies;
            buttonDependencies.Build(tag, list);
            for (SwfTag* dependency : buttonDependencies.dependencies) {
                AddDependency(dependency);
            }
            // The button collector does not look up font tags, so its ids join this sprite's list
            // and are resolved with the others.
            for (UI16 font : buttonDependencies.fontIds) {
                AddFontId(font);
            }
            AddDependency(tag);
        } else if (IsText(code)) {
            ForEachTextFont(tag, [this](UI16 font) { AddFontId(font); });
            AddDependency(tag);
        } else if (IsTagCodeOneOf(code, {14, 20, 21, 35, 36, 60})) {
            AddDependency(tag);
        } else if (code == kSwfTagDefineEditText) {
            if (auto* edit = dynamic_cast<const DefineEditTextTag*>(tag)) {
                AddFontId(edit->fontId);
            }
            AddDependency(tag);
        } else if (code == kSwfTagDefineSprite) {
            // Nested sprites go into a list of their own so that GetAllTags can put them after the
            // shapes, bitmaps and texts they may place.
            nestedSprites.push_back(tag);
        } else if (code == kSwfTagDefineMorphShape) {
            ShapeDependencies morph;
            morph.Init(tag, list);
            AddDependency(tag);
        } else {
            // The id matched but the tag is no definition handled here, such as a placement, so
            // the search goes on to later tags.
            continue;
        }
        return tag;
    }
    return nullptr;
}

// Stops at two matches, enough for a DefineFont and the DefineFontInfo that describes it under the
// same id. A third tag with that id is not taken.
void SpriteDependencies::CollectFontTags(UI16 fontId, const TagList& list) {
    int matches = 0;
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (IsTagCodeOneOf(code, {kSwfTagDefineFont, kSwfTagDefineFont2, kSwfTagDefineFontInfo,
                                  kSwfTagDefineFontInfo2}) &&
            TagCharacterId(tag) == fontId) {
            fontTags.push_back(tag);
            if (++matches == 2) {
                return;
            }
        }
    }
}

bool SpriteDependencies::Build(SwfTag* spriteTag, const TagList& list) {
    Clear();
    CollectPlacedIds(spriteTag);
    // The sprite's own ids were added just before, so they are resolved ahead of those from the
    // other sprites.
    CollectAllSpritePlacedIds(list);
    // Resolving a button or a text may add font ids: the loops run over the lists as they grow.
    for (std::size_t i = 0; i < placedIds.size(); ++i) {
        ResolveCharacter(placedIds[i], list);
    }
    // Has to follow the loop above, because resolving texts, edit fields and buttons is what fills
    // fontIds.
    for (std::size_t i = 0; i < fontIds.size(); ++i) {
        CollectFontTags(fontIds[i], list);
    }
    sprite = spriteTag;
    background = FindSetBackgroundColor(list);
    placement = FindPlacementOf(spriteTag, list);
    return true;
}

// Fonts come first and sprites last, so that a definition tends to precede its users when the tags
// are copied in order. Existing entries of the output are kept, and nothing is checked for
// duplicates here.
void SpriteDependencies::GetAllTags(TagList& out, bool withSprite) const {
    out.insert(out.end(), fontTags.begin(), fontTags.end());
    out.insert(out.end(), dependencies.begin(), dependencies.end());
    out.insert(out.end(), nestedSprites.begin(), nestedSprites.end());
    if (withSprite && sprite) {
        out.push_back(sprite);
    }
}

// The index's collector

void SwfMovieIndex::CollectDependencies(SwfTag* tag, TagList& out) {
    // The tag codes tested below are none of them greater than DefineSprite, so anything above it
    // can be turned away at once.
    if (!tag || !list_ || tag->GetTagCode() > kSwfTagDefineSprite) {
        return;
    }
    const TagList& list = *list_;
    const UI32 code = tag->GetTagCode();
    // The font id does not tell which kind of font tag defines it, so both lookups are made for
    // each id.
    auto addFontTags = [this, &out](UI16 font) {
        AddUniqueTag(out, FindFontInfo(font));
        AddUniqueTag(out, FindFont2(font));
    };
    if (IsShape(code)) {
        ShapeDependencies shapeDependencies;
        shapeDependencies.Build(tag, list);
        for (SwfTag* dependency : shapeDependencies.dependencies) {
            AddUniqueTag(out, dependency);
        }
    } else if (code == kSwfTagDefineBits) {
        AddUniqueTag(out, FindJpegTables());
    } else if (IsButton(code)) {
        ButtonDependencies buttonDependencies;
        buttonDependencies.Build(tag, list);
        for (SwfTag* dependency : buttonDependencies.dependencies) {
            AddUniqueTag(out, dependency);
        }
    } else if (IsText(code)) {
        ForEachTextFont(tag, addFontTags);
    } else if (auto* edit = dynamic_cast<const DefineEditTextTag*>(tag)) {
        addFontTags(edit->fontId);
    } else if (code == kSwfTagDefineSprite) {
        SpriteDependencies spriteDependencies;
        spriteDependencies.Build(tag, list);
        TagList all;
        // The sprite itself is not asked for, as the caller already holds it; the merge below then
        // drops what the output has already.
        spriteDependencies.GetAllTags(all, false);
        for (SwfTag* dependency : all) {
            AddUniqueTag(out, dependency);
        }
    }
}
