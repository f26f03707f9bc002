/*
 * Sorts a flat tag list by tag code into lists per kind and builds, for each depth a placement
 * uses, a timeline with one slot per frame. Build makes two passes: the first counts frames and
 * gathers depths, the second uses both to fill the timelines. The Find methods of the index search
 * the lists Build filled, while the free functions walk a tag list handed to them and need no
 * index. Tags are held by plain pointer and must outlive their use here. TagCharacterId and
 * TagDepth supply ids and depths, with 0 also standing for none.
 */
#include "swf/SwfMovieIndex.h"

#include "swf/SwfIndexedTags.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfSprite.h"

#include <algorithm>

namespace {

bool IsPlacement(UI32 code) {
    return code == kSwfTagPlaceObject || code == kSwfTagPlaceObject2;
}

bool IsPlacementOrRemoval(UI32 code) {
    return IsTagCodeOneOf(
        code, {kSwfTagPlaceObject, kSwfTagPlaceObject2, kSwfTagRemoveObject, kSwfTagRemoveObject2});
}

// The definitions that FindCharacterDeep matches by id (DefineSprite apart).
bool IsDeepDefinition(UI32 code) {
    return IsTagCodeOneOf(
        code, {2, 6, 7, 10, 11, 14, 18, 20, 21, 22, 32, 34, 35, 36, 37, 45, 46, 48, 60});
}

} // namespace

// The id may be one the tag refers to rather than defines: a placement gives the character it
// places, a font info tag its font. A DoInitActionTag is not handled here and yields 0, which is
// why GetHighestIdAndDepth reads its spriteId directly.
UI16 TagCharacterId(const SwfTag* tag) {
    if (!tag) {
        return 0;
    }
    if (auto* placement = dynamic_cast<const PlaceObjectTag*>(tag)) {
        return placement->characterId;
    }
    if (auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag)) {
        return sprite->spriteId;
    }
    if (auto* info = dynamic_cast<const DefineFontInfoTag*>(tag)) {
        return info->fontId;
    }
    if (auto* definition = dynamic_cast<const CharacterTag*>(tag)) {
        return definition->GetCharacterId();
    }
    return 0;
}

UI16 TagDepth(const SwfTag* tag) {
    if (auto* placement = dynamic_cast<const PlaceObjectTag*>(tag)) {
        return placement->depth;
    }
    if (auto* remove = dynamic_cast<const RemoveObjectTag*>(tag)) {
        return remove->depth;
    }
    if (auto* remove2 = dynamic_cast<const RemoveObject2Tag*>(tag)) {
        return remove2->depth;
    }
    return 0;
}

SwfMovieIndex::~SwfMovieIndex() {
    Clear();
}

void SwfMovieIndex::Clear() {
    for (TagList* list : {&definitions, &controlTags, &placements, &shapes, &bitmaps, &buttons,
                          &fonts, &sounds, &sprites, &videos}) {
        list->clear();
    }
    depthSet_.clear();
    timelines_.clear();
    frameCount_ = 0;
}

bool SwfMovieIndex::Build(const TagList& list) {
    Clear();
    list_ = &list;
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        TagList* kind = nullptr;
        if (IsTagCodeOneOf(code, {2, 22, 32})) {
            kind = &shapes;
        } else if (IsTagCodeOneOf(code, {6, 20, 21, 35, 36})) {
            kind = &bitmaps;
        } else if (IsTagCodeOneOf(code, {7, 34})) {
            kind = &buttons;
        } else if (IsTagCodeOneOf(code, {10, 11, 33, 37, 48})) {
            kind = &fonts;
        } else if (IsTagCodeOneOf(code, {14, 18, 45})) {
            kind = &sounds;
        } else if (code == kSwfTagDefineSprite) {
            kind = &sprites;
        } else if (code == kSwfTagDefineVideoStream) {
            kind = &videos;
        }
        // A definition is listed twice, among all definitions and under its kind. Codes that no
        // branch names are left out of the index.
        if (kind) {
            definitions.push_back(tag);
            kind->push_back(tag);
        } else if (IsPlacement(code)) {
            controlTags.push_back(tag);
            placements.push_back(tag);
            AddDepth(TagDepth(tag));
        } else if (code == kSwfTagShowFrame) {
            controlTags.push_back(tag);
            ++frameCount_;
        } else if (IsTagCodeOneOf(code, {0, 3, 5, 8, 9, 12, 13, 19, 24, 28, 43, 61})) {
            controlTags.push_back(tag);
        }
    }
    // The timelines can be sized only now that the frame count and the depth set are complete, and
    // they must exist before they are filled.
    BuildDepthTimelines();
    FillDepthTimelines();
    return true;
}

// Keeps the depths unique in order of first use, which becomes the order of the timelines.
void SwfMovieIndex::AddDepth(UI16 depth) {
    if (std::find(depthSet_.begin(), depthSet_.end(), depth) == depthSet_.end()) {
        depthSet_.push_back(depth);
    }
}

void SwfMovieIndex::BuildDepthTimelines() {
    timelines_.clear();
    for (UI16 depth : depthSet_) {
        auto timeline = std::make_unique<DepthTimeline>();
        timeline->depth = depth;
        timeline->frames.resize(frameCount_);
        timelines_.push_back(std::move(timeline));
    }
}

// A placement or removal belongs to the frame that the next ShowFrame ends. For place, ShowFrame,
// remove, ShowFrame at one depth, the placement goes into slot 0 and the removal into slot 1.
void SwfMovieIndex::FillDepthTimelines() {
    UI32 frame = 0;
    for (SwfTag* tag : *list_) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (code == kSwfTagShowFrame) {
            ++frame;
        } else if (IsPlacementOrRemoval(code)) {
            AddToTimeline(tag, TagDepth(tag), frame);
        }
    }
}

void SwfMovieIndex::AddToTimeline(SwfTag* tag, UI16 depth, UI32 frame) {
    // Tags after the last ShowFrame belong to no frame.
    if (frame >= frameCount_) {
        return;
    }
    // Timelines exist only for depths that have a placement, so a removal at another depth finds
    // none and is left out.
    for (auto& timeline : timelines_) {
        if (timeline->depth == depth) {
            timeline->frames[frame].push_back(tag);
            return;
        }
    }
}

SwfTag* SwfMovieIndex::FindCharacter(UI16 id) const {
    for (SwfTag* tag : definitions) {
        if (TagCharacterId(tag) == id) {
            return tag;
        }
    }
    return nullptr;
}

SwfTag* SwfMovieIndex::FindJpegTables() const {
    for (SwfTag* tag : controlTags) {
        if (tag->GetTagCode() == kSwfTagJpegTables) {
            return tag;
        }
    }
    return nullptr;
}

SwfTag* SwfMovieIndex::FindFontInfo(UI16 fontId) const {
    for (SwfTag* tag : controlTags) {
        if (tag->GetTagCode() == kSwfTagDefineFontInfo && TagCharacterId(tag) == fontId) {
            return tag;
        }
    }
    return nullptr;
}

SwfTag* SwfMovieIndex::FindFont2(UI16 fontId) const {
    for (SwfTag* tag : definitions) {
        if (tag->GetTagCode() == kSwfTagDefineFont2 && TagCharacterId(tag) == fontId) {
            return tag;
        }
    }
    return nullptr;
}

SwfTag* FindSetBackgroundColor(const TagList& list) {
    for (SwfTag* tag : list) {
        if (tag && tag->GetTagCode() == kSwfTagSetBackgroundColor) {
            return tag;
        }
    }
    return nullptr;
}

SwfTag* FindPlacementOf(const SwfTag* tag, const TagList& list) {
    const auto at = std::find(list.begin(), list.end(), tag);
    if (!tag || at == list.end()) {
        return nullptr;
    }
    const UI16 id = TagCharacterId(tag);
    // The search starts at the tag itself, so a placement passed in is its own answer, and
    // placements before the tag are not seen.
    for (auto it = at; it != list.end(); ++it) {
        if (*it && IsPlacement((*it)->GetTagCode()) && TagCharacterId(*it) == id) {
            return *it;
        }
    }
    return nullptr;
}

// Searches depth first in list order: a sprite is compared before its contents, and its contents
// before the tags that follow it. When an id repeats across nested lists, the first match in that
// order wins.
SwfTag* FindCharacterDeep(UI16 id, const TagList& list) {
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (IsDeepDefinition(code) && TagCharacterId(tag) == id) {
            return tag;
        }
        if (code == kSwfTagDefineSprite) {
            if (TagCharacterId(tag) == id) {
                return tag;
            }
            if (auto* sprite = dynamic_cast<DefineSpriteTag*>(tag)) {
                if (SwfTag* found = FindCharacterDeep(id, sprite->tags)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

// A sprite counts by its own id, without its nested tags, and a PlaceObject2 counts with the id it
// places. The depth comes from PlaceObject2 alone. An empty list gives 0 for both.
void GetHighestIdAndDepth(const TagList& list, UI16& highestId, UI16& highestDepth) {
    highestId = 0;
    highestDepth = 0;
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        UI16 id = 0;
        if (IsTagCodeOneOf(code, {2,  6,  7,  10, 11, 14, 18, 20, 21, 22, 32,
                                  34, 35, 36, 37, 39, 45, 46, 48, 60, 26})) {
            id = TagCharacterId(tag);
        } else if (auto* init = dynamic_cast<const DoInitActionTag*>(tag)) {
            id = init->spriteId;
        }
        highestId = std::max(highestId, id);
        if (code == kSwfTagPlaceObject2) {
            const UI16 depth = TagDepth(tag);
            // Depth 65535 is not a depth in use.
            if (depth <= 65534) {
                highestDepth = std::max(highestDepth, depth);
            }
        }
    }
}

// Appends to out without emptying it. A ShowFrame opens a new entry and becomes its first tag, so
// place, ShowFrame, remove, ShowFrame gives three entries: the placement, then ShowFrame with the
// removal, then ShowFrame alone. Ids and depths are gathered as met, duplicates included.
void SplitTagsByFrame(FrameSplit& out, const TagList& list) {
    out.frames.emplace_back();
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (code == kSwfTagShowFrame) {
            out.frames.emplace_back();
        }
        out.frames.back().push_back(tag);
        if (IsTagCodeOneOf(code, {2, 6, 7, 10, 11, 14, 21, 22, 32, 34, 35, 37, 39, 46, 48, 60})) {
            out.characterIds.push_back(TagCharacterId(tag));
        } else if (IsPlacement(code)) {
            out.depths.push_back(TagDepth(tag));
        }
    }
}

// The id range starts from what out already holds, so calls over several lists can build up one
// result.
void ClassifyTags(TagClassification& out, const TagList& list) {
    for (SwfTag* tag : list) {
        if (!tag) {
            continue;
        }
        const UI32 code = tag->GetTagCode();
        if (IsTagCodeOneOf(code, {0, 9, 24})) {
            out.headerTags.push_back(tag);
        } else if (IsTagCodeOneOf(code, {1, 3, 4, 5, 12, 15, 18, 19, 26, 28, 45, 61})) {
            if (out.sprite) {
                out.sprite->AddTag(tag);
            }
        } else {
            if (IsTagCodeOneOf(code, {2,  6,  7,  10, 11, 13, 14, 20, 21, 22,
                                      32, 33, 34, 35, 36, 37, 39, 48, 60, 62})) {
                const UI32 id = TagCharacterId(tag);
                // 0 means no id and would otherwise pull the lowest id down to 0.
                if (id != 0) {
                    out.lowestId = std::min(out.lowestId, id);
                    out.highestId = std::max(out.highestId, id);
                }
            }
            out.definitions.push_back(tag);
        }
    }
}

// The output follows the order of ids, then list order. A DefineBits image needs the JPEGTables
// tag to be decoded, so the nearest one before it goes in ahead of it. With tables T followed by
// DefineBits 5 and 7, the ids 5 and 7 give T, 5, 7, as T is added once.
void CollectDefinitionsForIds(TagList& out, const std::vector<UI16>& ids, const TagList& list) {
    for (UI16 id : ids) {
        SwfTag* jpegTables = nullptr;
        for (SwfTag* tag : list) {
            if (!tag) {
                continue;
            }
            const UI32 code = tag->GetTagCode();
            if (code == kSwfTagJpegTables) {
                jpegTables = tag;
            } else if (code == kSwfTagDefineBits && TagCharacterId(tag) == id) {
                AddUniqueTag(out, jpegTables);
                AddUniqueTag(out, tag);
            } else if (IsTagCodeOneOf(code, {10, 20, 21, 35, 36, 48}) &&
                       TagCharacterId(tag) == id) {
                AddUniqueTag(out, tag);
            }
        }
    }
}

// Compares pointers, not ids, so two tags with the same id both go in. The result is false for
// null and for a tag already there.
bool AddUniqueTag(TagList& out, SwfTag* tag) {
    if (!tag || std::find(out.begin(), out.end(), tag) != out.end()) {
        return false;
    }
    out.push_back(tag);
    return true;
}
