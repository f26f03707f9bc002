// An index over a movie held as a tag list: tags sorted by kind, definitions found by character
// id, and a per-frame record of the placement tags acting on every depth; and the scans that find
// single tags, split a list into frames, classify it for wrapping into a sprite and report the
// highest id and depth in use. Nothing here owns or changes a tag.
#pragma once

#include "swf/SwfObject.h"

#include <memory>
#include <vector>

class DefineSpriteTag;

// The tags of a movie in file order, not owned.
using TagList = std::vector<SwfTag*>;

// The PlaceObject, PlaceObject2, RemoveObject and RemoveObject2 tags of one depth, frame by
// frame.
struct DepthTimeline {
    UI16 depth = 0;
    std::vector<TagList> frames;
};

class SwfMovieIndex {
public:
    SwfMovieIndex() = default;
    ~SwfMovieIndex();
    SwfMovieIndex(const SwfMovieIndex&) = delete;
    SwfMovieIndex& operator=(const SwfMovieIndex&) = delete;

    bool Build(const TagList& list);
    void Clear();

    SwfTag* FindCharacter(UI16 id) const;
    SwfTag* FindJpegTables() const;
    // The first DefineFontInfo (not DefineFontInfo2) of the font.
    SwfTag* FindFontInfo(UI16 fontId) const;
    SwfTag* FindFont2(UI16 fontId) const;
    // Appends to out, without duplicates, the definitions the tag depends on (not the tag).
    void CollectDependencies(SwfTag* tag, TagList& out);

    const TagList* GetTagList() const { return list_; }
    UI32 GetFrameCount() const { return frameCount_; }
    const std::vector<UI16>& GetDepthSet() const { return depthSet_; }
    const std::vector<std::unique_ptr<DepthTimeline>>& GetDepthTimelines() const {
        return timelines_;
    }

    TagList definitions;
    TagList controlTags;
    TagList placements;
    TagList shapes;
    TagList bitmaps;
    TagList buttons;
    TagList fonts;
    TagList sounds;
    TagList sprites;
    TagList videos;

private:
    void AddDepth(UI16 depth);
    void BuildDepthTimelines();
    void FillDepthTimelines();
    void AddToTimeline(SwfTag* tag, UI16 depth, UI32 frame);

    const TagList* list_ = nullptr;
    UI32 frameCount_ = 0;
    std::vector<UI16> depthSet_;
    std::vector<std::unique_ptr<DepthTimeline>> timelines_;
};

// What SplitTagsByFrame makes: a tag list per frame (every list after the first begins with the
// ShowFrame that ended the frame before), and the character ids and placement depths met.
struct FrameSplit {
    std::vector<TagList> frames;
    std::vector<UI16> characterIds;
    std::vector<UI16> depths;
};

// What ClassifyTags fills. The caller sets the starting lowest and highest ids and supplies the
// sprite that receives the timeline.
struct TagClassification {
    UI32 lowestId = 0;
    UI32 highestId = 0;
    DefineSpriteTag* sprite = nullptr;
    TagList definitions;
    TagList headerTags;
};

// The character id a tag carries: a definition's id, a placement's character, a sprite's id, a
// DefineFontInfo's font; 0 for other tags.
UI16 TagCharacterId(const SwfTag* tag);
// The depth of a placement or removal; 0 for other tags.
UI16 TagDepth(const SwfTag* tag);

SwfTag* FindSetBackgroundColor(const TagList& list);
// The first placement of the tag's character at or after the tag's own position.
SwfTag* FindPlacementOf(const SwfTag* tag, const TagList& list);
SwfTag* FindCharacterDeep(UI16 id, const TagList& list);
void GetHighestIdAndDepth(const TagList& list, UI16& highestId, UI16& highestDepth);
void SplitTagsByFrame(FrameSplit& out, const TagList& list);
void ClassifyTags(TagClassification& out, const TagList& list);
void CollectDefinitionsForIds(TagList& out, const std::vector<UI16>& ids, const TagList& list);
// True when the tag was appended: not null and not yet in the list.
bool AddUniqueTag(TagList& out, SwfTag* tag);
