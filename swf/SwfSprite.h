// The DefineSprite tag: a list of control tags written as a sprite's own timeline.
#pragma once

#include "swf/SwfTagCodes.h"

#include <vector>

class DefineSpriteTag : public SwfTag {
public:
    UI32 GetTagCode() const override { return kSwfTagDefineSprite; }
    // Takes the control tags a sprite may hold (End, FreeCharacter, PlaceObject, RemoveObject,
    // DoAction, StartSound, the sound stream tags, PlaceObject2, RemoveObject2, FrameLabel,
    // SoundStreamHead2, DefineVideoStream, VideoFrame) and ShowFrame, which counts a frame; any
    // other tag, and a tag of these kinds that the library cannot write, is not taken. The
    // sprite refers to the tags and never deletes them.
    bool AddTag(SwfTag* tag);
    // Moves the sprite id and the ids inside its tags; the depths inside the sprite stay.
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    // The sprite id, frame count and tags (an End tag added when the last is not one), with the
    // RECORDHEADER when asked; the sound tags are left out in no-sound mode. The bytes written;
    // a contained tag that refuses its writer refuses `out`.
    UI32 Write(SwfBitWriter& out, bool withHeader);
    UI32 Write(SwfBitWriter& out) override { return Write(out, true); }

    UI16 spriteId = 0;
    UI16 frameCount = 0;
    std::vector<SwfTag*> tags;
};
