/*
 * Holds a sprite's control tags, moves their ids and frames on relocation, and writes them as one
 * nested tag. AddTag lets in only the kinds on its list and counts frames as ShowFrame tags
 * arrive; Write then emits that count ahead of the tags. The children go into a buffer of their
 * own first, since the header needs their total size.
 */
#include "swf/SwfSprite.h"

#include "swf/SwfBitWriter.h"
#include "swf/SwfPlacement.h"

namespace {

// The tags that carry sound, left out of a sprite written without sound.
bool IsSoundTag(UI32 code) {
    return IsTagCodeOneOf(code, {kSwfTagStartSound, kSwfTagSoundStreamHead, kSwfTagSoundStreamBlock,
                                 kSwfTagSoundStreamHead2});
}

} // namespace

bool DefineSpriteTag::AddTag(SwfTag* tag) {
    if (!tag) {
        return false;
    }
    if (!tag->IsWritable()) {
        return false; // it would vanish from the sprite when written
    }
    const UI32 code = tag->GetTagCode();
    if (code == kSwfTagShowFrame) {
        tags.push_back(tag);
        ++frameCount;
        return true;
    }
    if (!IsTagCodeOneOf(code, {kSwfTagEnd, kSwfTagFreeCharacter, kSwfTagPlaceObject,
                               kSwfTagRemoveObject, kSwfCodeDoAction, kSwfTagStartSound,
                               kSwfTagSoundStreamHead, kSwfTagSoundStreamBlock, kSwfTagPlaceObject2,
                               kSwfTagRemoveObject2, kSwfTagFrameLabel, kSwfTagSoundStreamHead2,
                               kSwfTagDefineVideoStream, kSwfTagVideoFrame})) {
        return false;
    }
    tags.push_back(tag);
    return true;
}

void DefineSpriteTag::Relocate(SI32 idDelta, SI32, SI32 frameDelta) {
    spriteId = UI16(spriteId + UI32(idDelta));
    for (SwfTag* tag : tags) {
        if (IsTagCodeOneOf(tag->GetTagCode(),
                           {kSwfTagFreeCharacter, kSwfTagPlaceObject, kSwfTagRemoveObject,
                            kSwfTagStartSound, kSwfTagPlaceObject2, kSwfTagRemoveObject2,
                            kSwfTagDefineVideoStream, kSwfTagVideoFrame})) {
            // Depths inside a sprite belong to its own display list, so the depth delta is not
            // passed on.
            tag->Relocate(idDelta, 0, frameDelta);
        }
    }
}

UI32 DefineSpriteTag::Write(SwfBitWriter& out, bool withHeader) {
    const UI32 before = out.GetByteCount();
    SwfBitWriter body(out.GetVersion());
    body.SetNoSound(out.GetNoSound());
    body.Reserve(UI32(10240 * (tags.size() + 1)));
    for (SwfTag* tag : tags) {
        if (out.GetNoSound() && IsSoundTag(tag->GetTagCode())) {
            continue;
        }
        tag->Write(body);
    }
    // The list needs an End tag to close it; an End already added last is not doubled.
    if (tags.empty() || tags.back()->GetTagCode() != kSwfTagEnd) {
        EndTag end;
        end.Write(body);
    }
    body.Flush();
    // The children wrote to body, so a refusal there has to be passed to out or it would be lost.
    if (body.IsRefused()) {
        out.Refuse();
    }
    const SwfBytes& bytes = body.GetBuffer();
    if (withHeader) {
        // The 4 counts the sprite id and the frame count, two bytes each.
        WriteTagHeader(*this, out, UI32(bytes.size()) + 4, false);
    }
    out.WriteUI16(spriteId);
    out.WriteUI16(frameCount);
    out.Reserve(out.GetCapacity() + UI32(bytes.size()));
    out.WriteBytes(bytes);
    return out.GetByteCount() - before;
}
