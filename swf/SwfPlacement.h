// The control tags: End, ShowFrame, PlaceObject and PlaceObject2 with its clip actions, which put
// characters on the display list and advance the timeline, and the smaller ones a movie or a
// sprite's timeline holds: RemoveObject, RemoveObject2, FreeCharacter, SetBackgroundColor,
// FrameLabel, StartSound and VideoFrame.
#pragma once

#include "swf/SwfDoAction.h"
#include "swf/SwfRecords.h"
#include "swf/SwfTagCodes.h"

#include <memory>
#include <utility>
#include <vector>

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
    void SetMatrix(std::unique_ptr<SwfMatrix> m) { matrix = std::move(m); }
    void SetMatrix(SwfMatrix* m);
    void SetColorTransform(std::unique_ptr<SwfCxform> c) { colorTransform = std::move(c); }
    void SetColorTransform(SwfCxform* c);

    UI16 characterId = 0;
    UI16 depth = 0;
    std::unique_ptr<SwfMatrix> matrix;
    std::unique_ptr<SwfCxform> colorTransform;
};

// One CLIPACTIONRECORD: the events it answers and the actions run on them.
class ClipActionRecord {
public:
    // Event flag bits, as the record's flag bytes hold them least significant first.
    enum : UI32 {
        kClipEventLoad = 1u << 0,
        kClipEventKeyUp = 1u << 7,
        kClipEventData = 1u << 8,
        kClipEventDragOver = 1u << 15,
        kClipEventDragOut = 1u << 16,
        kClipEventKeyPress = 1u << 17,
        kClipEventConstruct = 1u << 18,
    };

    explicit ClipActionRecord(UI32 flags = 0);

    UI32 eventFlags;
    // ActionRecordSize as read; Write computes its own.
    UI32 actionRecordSize = 0;
    // Written (and read) only when the flags have kClipEventKeyPress.
    UI8 keyCode = 0;
    // Never null: a new record starts with an empty list.
    std::unique_ptr<DoActionTag> actions;
};

// PlaceObject2. Its clip actions follow the effective version, the larger of the tag's and the
// file's: below 6 the event flags are 2 bytes, so events above the low 16 bits (DragOut,
// KeyPress, Construct) cannot be written there and refuse the writer. A record with no event
// flag would read as the end of the list; it never runs and is left out.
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
    void SetColorTransformWithAlpha(std::unique_ptr<SwfCxformWithAlpha> c) {
        colorTransformWithAlpha = std::move(c);
    }
    void SetColorTransformWithAlpha(SwfCxformWithAlpha* c);
    // Appends a new clip-action record for the events and turns has clip actions on.
    ClipActionRecord& AddClipAction(UI32 eventFlags);

    UI16 ratio = 0;
    WideString name;
    UI16 clipDepth = 0;
    std::unique_ptr<SwfCxformWithAlpha> colorTransformWithAlpha;
    bool hasClipActions = false;
    bool hasClipDepth = false;
    bool hasName = false;
    bool hasRatio = false;
    bool hasCharacter = false;
    bool move = false;
    UI8 version = 4;
    std::vector<std::unique_ptr<ClipActionRecord>> clipActions;

private:
    void WriteClipActions(SwfBitWriter& body, UI8 v);
    void ReadClipActions(SwfTagReader& in, UI32 tagEnd);
    // Serialises the body for SWF version v; notes where the ClipDepth field starts.
    void WriteBody(SwfBitWriter& body, UI8 v, UI32* clipDepthPosition);
    // Serialises the body at the tag's own version; returns the ClipDepth field's body offset.
    UI32 MeasureClipDepth(UI32* bodyLength);
};

// RemoveObject (5): the character to take off the display list at a depth.
class RemoveObjectTag : public SwfTag {
public:
    RemoveObjectTag(UI16 id = 0, UI16 d = 0) : characterId(id), depth(d) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagRemoveObject; }
    // The id wraps at 16 bits, the depth stays within 0..65535.
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    UI16 characterId;
    UI16 depth;
};

// RemoveObject2 (28): whatever is at a depth.
class RemoveObject2Tag : public SwfTag {
public:
    explicit RemoveObject2Tag(UI16 d = 0) : depth(d) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagRemoveObject2; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    UI16 depth;
};

// FreeCharacter (3): a character no longer needed.
class FreeCharacterTag : public SwfTag {
public:
    explicit FreeCharacterTag(UI16 id = 0) : characterId(id) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagFreeCharacter; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    UI16 characterId;
};

// SetBackgroundColor (9): the movie's background, an RGB record.
class SetBackgroundColorTag : public SwfTag {
public:
    SetBackgroundColorTag(UI8 red = 0, UI8 green = 0, UI8 blue = 0) : colour(red, green, blue) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagSetBackgroundColor; }
    // The colour packed with red in the low byte (0x00BBGGRR).
    UI32 GetPackedColour() const;

    SwfRgb colour;
};

// FrameLabel (43): the name of the frame it is in, a NUL-terminated text.
class FrameLabelTag : public SwfTag {
public:
    explicit FrameLabelTag(const WideString& label = WideString()) : name(label) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagFrameLabel; }

    WideString name;
};

// StartSound (15): a sound character to play, with its SOUNDINFO kept as bytes (a single 0 byte,
// no options, in a new tag).
class StartSoundTag : public SwfTag {
public:
    explicit StartSoundTag(UI16 id = 0) : soundId(id) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagStartSound; }
    void Relocate(SI32 idDelta, SI32, SI32) override { soundId = UI16(soundId + UI32(idDelta)); }

    UI16 soundId;
    SwfBytes soundInfo{0};
};

// VideoFrame (61): one frame of a video stream, its data kept as bytes.
class VideoFrameTag : public SwfTag {
public:
    explicit VideoFrameTag(UI16 id = 0, UI16 frame = 0) : streamId(id), frameNumber(frame) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagVideoFrame; }
    void Relocate(SI32 idDelta, SI32, SI32) override { streamId = UI16(streamId + UI32(idDelta)); }

    UI16 streamId;
    UI16 frameNumber;
    SwfBytes videoData;
};
