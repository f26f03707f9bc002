// The control tags that put characters on the display list and advance the timeline: End,
// ShowFrame, PlaceObject and PlaceObject2.
#pragma once

#include "swf/SwfRecords.h"

class EndTag : public SwfTag {
public:
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagEnd; }
};

class ShowFrameTag : public SwfTag {
public:
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagShowFrame; }
};

class PlaceObjectTag : public SwfTag {
public:
    PlaceObjectTag() = default;
    PlaceObjectTag(const PlaceObjectTag&) = delete;
    PlaceObjectTag& operator=(const PlaceObjectTag&) = delete;
    ~PlaceObjectTag() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagPlaceObject; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    virtual void SetCharacterId(UI16 id) { characterId = id; }
    // Deletes the colour transform and the matrix.
    virtual void Clear();

    // Take ownership.
    void SetMatrix(SwfMatrix* m);
    void SetColorTransform(SwfCxform* c);

    UI16 characterId = 0;
    UI16 depth = 0;
    SwfMatrix* matrix = nullptr;
    SwfCxform* colorTransform = nullptr;
};

// PlaceObject2. Clip-action records are not modelled yet: a tag with has-clip-actions set writes
// the empty CLIPACTIONS list (reserved word, no event flags, end flag).
class PlaceObject2Tag : public PlaceObjectTag {
public:
    PlaceObject2Tag() = default;
    ~PlaceObject2Tag() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    void Reset() override;
    UI32 GetTagCode() const override { return kSwfTagPlaceObject2; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    // Sets the id and turns has-character on.
    void SetCharacterId(UI16 id) override;
    void Clear() override;
    // Offset of the ClipDepth field from the first byte of the tag's RECORDHEADER; 0 without one.
    UI32 GetClipDepthOffset();
    // The same offset counted from the first byte of the body; 0 without a ClipDepth field.
    UI32 GetClipDepthBodyOffset();

    // Takes ownership.
    void SetColorTransformWithAlpha(SwfCxformWithAlpha* c);

    UI16 ratio = 0;
    WideString name;
    UI16 clipDepth = 0;
    SwfCxformWithAlpha* colorTransformWithAlpha = nullptr;
    bool hasClipActions = false;
    bool hasClipDepth = false;
    bool hasName = false;
    bool hasRatio = false;
    bool hasCharacter = false;
    bool move = false;
    UI8 version = 4;

private:
    // Serialises the body for SWF version v; notes where the ClipDepth field starts.
    void WriteBody(SwfBitWriter& body, UI8 v, UI32* clipDepthPosition);
    // Serialises the body at the tag's own version; returns the ClipDepth field's body offset.
    UI32 MeasureClipDepth(UI32* bodyLength);
};
