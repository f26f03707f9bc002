/*
 * Serialises and parses the tags that place, move and remove characters on a timeline, with a few
 * small tags beside them. A tag that has a body writes it into a separate SwfBitWriter first,
 * because the header in front must carry the body's length; WriteTagWithBody then joins the two
 * and returns the bytes added. Reading goes field by field from the tag reader. PlaceObject2 is
 * the involved case: one flags byte decides which fields follow, and its clip actions form a
 * nested list whose field widths depend on the SWF version. Relocate shifts ids and depths,
 * wrapping ids at 16 bits and clamping depths.
 */
#include "swf/SwfPlacement.h"

#include "swf/SwfBitWriter.h"

#include <algorithm>

namespace {

// A depth moved by a delta, kept within 0..65535.
UI16 MoveDepth(UI16 depth, SI32 delta) {
    // The sum is taken in 64 bits, so no 32-bit delta can overflow it before the range checks.
    // Depth 65530 moved by 10 gives 65535, and depth 3 moved by -5 gives 0.
    SI64 moved = SI64(depth) + delta;
    if (moved > 65535) {
        return 65535;
    }
    if (moved < 0) {
        return 0;
    }
    return UI16(moved);
}

// The RECORDHEADER for a body written apart (short when its length allows), then the body.
// Returns the bytes added to out.
UI32 WriteTagWithBody(const SwfTag& tag, SwfBitWriter& out, SwfBitWriter& body) {
    UI32 before = out.GetByteCount();
    // The header stores the body's byte count, so bits still pending must become bytes before the
    // count is taken.
    body.Flush();
    WriteTagHeader(tag, out, body.GetByteCount(), false);
    out.Append(body);
    return out.GetByteCount() - before;
}

// The event flags field of a clip action: 2 bytes below version 6, 4 from 6 on.
void WriteEventFlags(SwfBitWriter& out, UI32 flags, bool wide) {
    if (wide) {
        out.WriteUI32(flags);
    } else {
        out.WriteUI16(UI16(flags));
    }
}

UI32 ReadEventFlags(SwfTagReader& in, bool wide) {
    return wide ? in.ReadUI32() : in.ReadUI16();
}

} // namespace

UI32 EndTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // These tags have no body: a header with length 0 is the whole tag.
    WriteTagHeader(*this, out, 0, false);
    return out.GetByteCount() - before;
}

UI32 ShowFrameTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteTagHeader(*this, out, 0, false);
    return out.GetByteCount() - before;
}

// PlaceObject

PlaceObjectTag::~PlaceObjectTag() {
    // The qualified name makes plain that no override of Clear runs here; a derived part is
    // already destroyed by this point.
    PlaceObjectTag::Clear();
}

void PlaceObjectTag::Clear() {
    colorTransform.reset();
    matrix.reset();
}

void PlaceObjectTag::SetMatrix(SwfMatrix* m) {
    SetMatrix(TakeOver(matrix, m));
}

void PlaceObjectTag::SetColorTransform(SwfCxform* c) {
    SetColorTransform(TakeOver(colorTransform, c));
}

void PlaceObjectTag::Relocate(SI32 idDelta, SI32 depthDelta, SI32) {
    // Converting the delta to unsigned makes a negative one wrap correctly: id 5 with delta -2
    // gives 3, and id 0 with delta -1 gives 65535.
    characterId = UI16(characterId + UI32(idDelta));
    depth = MoveDepth(depth, depthDelta);
}

UI32 PlaceObjectTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(characterId);
    body.WriteUI16(depth);
    body.WriteObject(matrix.get());
    // The colour transform starts on a byte boundary, as the matrix's last byte is complete.
    body.Flush();
    body.WriteObject(colorTransform.get());
    return WriteTagWithBody(*this, out, body);
}

UI32 PlaceObjectTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // An optional colour transform left from an earlier read would otherwise survive when the new
    // body has none.
    Clear();
    SetCharacterId(in.ReadUI16());
    depth = in.ReadUI16();
    matrix = std::make_unique<SwfMatrix>();
    matrix->Read(in);
    in.Align();
    // PlaceObject has no flag for its colour transform; bytes left in the tag after the matrix are
    // the only sign of one. With a tag length of 12 and 7 bytes consumed so far, a transform is
    // read; with a length of 7, the pointer stays null.
    if (in.GetPosition() - start < in.GetTagLength()) {
        colorTransform = std::make_unique<SwfCxform>();
        colorTransform->Read(in);
        in.Align();
    }
    return in.GetPosition() - start;
}

// PlaceObject2

PlaceObject2Tag::~PlaceObject2Tag() {
    // The base destructor clears its own members again afterwards, which does nothing on pointers
    // already reset.
    PlaceObject2Tag::Clear();
}

void PlaceObject2Tag::SetCharacterId(UI16 id) {
    characterId = id;
    hasCharacter = true;
}

void PlaceObject2Tag::SetColorTransformWithAlpha(SwfCxformWithAlpha* c) {
    SetColorTransformWithAlpha(TakeOver(colorTransformWithAlpha, c));
}

void PlaceObject2Tag::Clear() {
    colorTransformWithAlpha.reset();
    name.clear();
    clipActions.clear();
    hasClipActions = false;
    PlaceObjectTag::Clear();
}

void PlaceObject2Tag::Reset() {
    characterId = 0;
    ratio = 0;
    matrix.reset();
    colorTransformWithAlpha.reset();
    clipDepth = 0;
    version = 4;
    hasClipActions = hasClipDepth = hasName = hasRatio = hasCharacter = move = false;
}

void PlaceObject2Tag::Relocate(SI32 idDelta, SI32 depthDelta, SI32) {
    // A placement without a character has no id to shift.
    if (hasCharacter) {
        characterId = UI16(characterId + UI32(idDelta));
    }
    depth = MoveDepth(depth, depthDelta);
    // The clip depth moves by the same delta as the depth, so the clipped range keeps its span
    // unless a value is clamped. Depth 5 with clip depth 9 and a delta of 10 becomes 15 and 19.
    if (hasClipDepth) {
        clipDepth = MoveDepth(clipDepth, depthDelta);
    }
}

// The flags byte goes first and the optional fields follow in a fixed order, which Read relies on:
// nothing but the flags tells it which fields are there. A move that carries just a matrix has
// flags 0x05. Any change to a condition or to the order must be made in Read too.
void PlaceObject2Tag::WriteBody(SwfBitWriter& body, UI8 v, UI32* clipDepthPosition) {
    UI8 flags = 0;
    flags |= hasClipActions ? 0x80 : 0;
    flags |= hasClipDepth ? 0x40 : 0;
    flags |= hasName ? 0x20 : 0;
    flags |= hasRatio ? 0x10 : 0;
    flags |= colorTransformWithAlpha ? 0x08 : 0;
    flags |= matrix ? 0x04 : 0;
    flags |= characterId != 0 ? 0x02 : 0;
    flags |= move ? 0x01 : 0;
    body.WriteUI8(flags);
    body.WriteUI16(depth);
    if (characterId != 0) {
        body.WriteUI16(characterId);
    }
    if (matrix) {
        matrix->Write(body);
        // The matrix is bit-packed and Read aligns after it, so the next field has to start on a
        // fresh byte.
        body.Flush();
    }
    if (colorTransformWithAlpha) {
        colorTransformWithAlpha->Write(body);
        body.Flush();
    }
    if (hasRatio) {
        body.WriteUI16(ratio);
    }
    if (hasName) {
        body.WriteWideString(name);
        body.WriteUI8(0);
    }
    if (hasClipDepth) {
        // Write passes null here, as it has no use for the position. With no id, matrix,
        // transform, ratio or name, the field starts at 3: one flags byte and two depth bytes.
        if (clipDepthPosition) {
            *clipDepthPosition = body.GetByteCount();
        }
        body.WriteUI16(clipDepth);
    }
    if (hasClipActions) {
        WriteClipActions(body, v);
    }
    body.Flush();
}

void PlaceObject2Tag::WriteClipActions(SwfBitWriter& body, UI8 v) {
    const bool wide = v >= 6;
    UI32 all = 0;
    // The union of the records' events is written ahead of them, and it also shows whether any
    // record has an event at all.
    for (const auto& record : clipActions) {
        all |= record->eventFlags;
    }
    // A KeyPress record has flag 0x20000, which the mask catches; narrowing it to 16 bits would
    // write 0, the end-of-list value.
    if (!wide && (all & 0xFFFF0000u) != 0) {
        body.Refuse(); // events the 2-byte flags of SWF 5 cannot hold
    }
    body.Flush();
    body.WriteUI16(0);
    WriteEventFlags(body, all, wide);
    if (all != 0) {
        for (const auto& record : clipActions) {
            if (record->eventFlags == 0) {
                continue;
            }
            WriteEventFlags(body, record->eventFlags, wide);
            // Each record's size precedes its content, so the content is built apart and measured
            // first. The key code counts towards that size, just as ReadClipActions expects.
            SwfBitWriter actions(v);
            if (record->eventFlags & ClipActionRecord::kClipEventKeyPress) {
                actions.WriteUI8(record->keyCode);
            }
            if (record->actions->GetActions().empty()) {
                // An empty list still has its End byte: without it the record reads as no list.
                actions.WriteUI8(0);
            } else {
                record->actions->SetEmbedded(true);
                record->actions->Write(actions);
            }
            actions.Flush();
            body.WriteUI32(actions.GetByteCount());
            body.Append(actions);
        }
    }
    // A zero flags field ends the list. It must have the same width as the record flags, or the
    // reader would take too few or too many bytes.
    WriteEventFlags(body, 0, wide);
}

ClipActionRecord& PlaceObject2Tag::AddClipAction(UI32 eventFlags) {
    // Records are held by pointer, so the returned reference stays valid when later additions make
    // the vector reallocate. It ends with the record, for instance on Clear.
    clipActions.push_back(std::make_unique<ClipActionRecord>(eventFlags));
    hasClipActions = true;
    return *clipActions.back();
}

UI32 PlaceObject2Tag::Write(SwfBitWriter& out) {
    // The larger version wins: a version 4 tag going to a version 7 file gets 4-byte event flags,
    // and so does a version 6 tag going to a version 5 file.
    UI8 v = version > out.GetVersion() ? version : out.GetVersion();
    SwfBitWriter body(4);
    WriteBody(body, v, nullptr);
    return WriteTagWithBody(*this, out, body);
}

UI32 PlaceObject2Tag::GetClipDepthOffset() {
    UI32 bodyLength = 0;
    UI32 position = MeasureClipDepth(&bodyLength);
    if (!hasClipDepth) {
        return 0;
    }
    // The header's size depends on the body length, so the whole body is measured and not just the
    // part before the field. With a 2-byte header and a body position of 3, the result is 5.
    return UI32(EncodeTagHeader(*this, bodyLength, false).size()) + position;
}

UI32 PlaceObject2Tag::GetClipDepthBodyOffset() {
    UI32 bodyLength = 0;
    return hasClipDepth ? MeasureClipDepth(&bodyLength) : 0;
}

// Runs the real serialiser into a scratch buffer, so the offset cannot drift from what WriteBody
// lays out. The version does not affect the position, since the clip actions come after ClipDepth.
UI32 PlaceObject2Tag::MeasureClipDepth(UI32* bodyLength) {
    SwfBitWriter body(4);
    UI32 position = 0;
    WriteBody(body, version, &position);
    *bodyLength = body.GetByteCount();
    return position;
}

UI32 PlaceObject2Tag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    // The fields below are read in the order WriteBody writes them, and an absent id, ratio or
    // clip depth is set to 0.
    UI8 flags = in.ReadUI8();
    depth = in.ReadUI16();
    move = (flags & 0x01) != 0;
    if (flags & 0x02) {
        SetCharacterId(in.ReadUI16());
    } else {
        characterId = 0;
        hasCharacter = false;
    }
    if (flags & 0x04) {
        matrix = std::make_unique<SwfMatrix>();
        matrix->Read(in);
    }
    in.Align();
    if (flags & 0x08) {
        colorTransformWithAlpha = std::make_unique<SwfCxformWithAlpha>();
        colorTransformWithAlpha->Read(in);
        in.Align();
    }
    hasRatio = (flags & 0x10) != 0;
    ratio = hasRatio ? in.ReadUI16() : 0;
    hasName = (flags & 0x20) != 0;
    if (hasName) {
        in.ReadString(name, 0, false);
    }
    hasClipDepth = (flags & 0x40) != 0;
    clipDepth = hasClipDepth ? in.ReadUI16() : 0;
    hasClipActions = (flags & 0x80) != 0;
    if (hasClipActions) {
        // The event flags' width comes from the file's version, so it has to be stored before
        // ReadClipActions looks at it.
        version = in.GetVersion();
        // No field of the clip actions is read past the tag's end: a cut one reads as 0.
        const UI32 tagEnd = start + in.GetTagLength();
        SwfBoundedReader bounded(in, tagEnd);
        ReadClipActions(bounded, tagEnd);
    }
    in.Align();
    return in.GetPosition() - start;
}

// Reads records until a zero flags field, the tag's end or a size that does not fit. Records
// completed before the stop are kept.
void PlaceObject2Tag::ReadClipActions(SwfTagReader& in, UI32 tagEnd) {
    const bool wide = version >= 6;
    in.Align();
    in.ReadUI16();            // reserved
    ReadEventFlags(in, wide); // AllEventFlags: the records say which events they take
    for (;;) {
        UI32 at = in.GetPosition();
        if (at >= tagEnd) {
            break; // no end flag before the tag's end
        }
        UI32 eventFlags = ReadEventFlags(in, wide);
        // The position test ends the loop if reading the flags did not advance the reader, so it
        // cannot spin in place.
        if (eventFlags == 0 || in.GetPosition() <= at) {
            break;
        }
        UI32 size = in.ReadUI32();
        UI32 position = in.GetPosition();
        // Checking the position first keeps the unsigned subtraction from wrapping. With the tag
        // ending at 100 and the position at 90, a size of 20 exceeds the 10 bytes left, and the
        // list stops there.
        if (position > tagEnd || size > tagEnd - position) {
            in.Seek(tagEnd); // a record larger than what is left of the tag
            break;
        }
        const UI32 recordEnd = position + size;
        auto record = std::make_unique<ClipActionRecord>(eventFlags);
        record->actionRecordSize = size;
        // A second bound, at the record's own end, keeps its actions from reading into the next
        // record.
        SwfBoundedReader bounded(in, recordEnd);
        // The key code is part of the record's size, so a record of size 0 has none and keeps the
        // default 0.
        if ((eventFlags & ClipActionRecord::kClipEventKeyPress) && size > 0) {
            record->keyCode = bounded.ReadUI8();
        }
        auto actions = std::make_unique<DoActionTag>();
        // When nothing was read, the record keeps the empty list from its constructor, so the
        // pointer stays non-null.
        if (actions->Read(bounded) > 0) {
            record->actions = std::move(actions);
        }
        // The next record starts where the size says, whatever the actions took.
        in.Seek(recordEnd);
        clipActions.push_back(std::move(record));
    }
}

ClipActionRecord::ClipActionRecord(UI32 flags)
    : eventFlags(flags), actions(std::make_unique<DoActionTag>()) {}

// RemoveObject, RemoveObject2, FreeCharacter

UI32 RemoveObjectTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    characterId = in.ReadUI16();
    depth = in.ReadUI16();
    return in.GetPosition() - start;
}

UI32 RemoveObjectTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(characterId);
    body.WriteUI16(depth);
    return WriteTagWithBody(*this, out, body);
}

void RemoveObjectTag::Relocate(SI32 idDelta, SI32 depthDelta, SI32) {
    characterId = UI16(characterId + UI32(idDelta));
    depth = MoveDepth(depth, depthDelta);
}

UI32 RemoveObject2Tag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    depth = in.ReadUI16();
    return in.GetPosition() - start;
}

UI32 RemoveObject2Tag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(depth);
    return WriteTagWithBody(*this, out, body);
}

void RemoveObject2Tag::Relocate(SI32, SI32 depthDelta, SI32) {
    // This tag names no character, so the id delta has nothing to act on.
    depth = MoveDepth(depth, depthDelta);
}

UI32 FreeCharacterTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    characterId = in.ReadUI16();
    return in.GetPosition() - start;
}

UI32 FreeCharacterTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(characterId);
    return WriteTagWithBody(*this, out, body);
}

void FreeCharacterTag::Relocate(SI32 idDelta, SI32, SI32) {
    characterId = UI16(characterId + UI32(idDelta));
}

// SetBackgroundColor, FrameLabel

UI32 SetBackgroundColorTag::Read(SwfTagReader& in) {
    // The colour record is the entire body, so its own byte count is the tag's.
    return colour.Read(in);
}

UI32 SetBackgroundColorTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    colour.Write(body);
    return WriteTagWithBody(*this, out, body);
}

UI32 SetBackgroundColorTag::GetPackedColour() const {
    // Each channel is widened before its shift. Red 0x11, green 0x22 and blue 0x33 give 0x332211.
    return UI32(colour.red) | UI32(colour.green) << 8 | UI32(colour.blue) << 16;
}

UI32 FrameLabelTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    in.ReadString(name, 0, false);
    return in.GetPosition() - start;
}

UI32 FrameLabelTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteWideString(name);
    // The terminator is written separately after the text, so an empty label still has a one-byte
    // body.
    body.WriteUI8(0);
    return WriteTagWithBody(*this, out, body);
}

// StartSound, VideoFrame

UI32 StartSoundTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    soundId = in.ReadUI16();
    // The start was taken before the id, so the rest of the tag is measured from the body's first
    // byte, not from here.
    ReadTagRest(in, start, soundInfo);
    return in.GetPosition() - start;
}

UI32 StartSoundTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(soundId);
    body.WriteBytes(soundInfo);
    return WriteTagWithBody(*this, out, body);
}

UI32 VideoFrameTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    streamId = in.ReadUI16();
    frameNumber = in.ReadUI16();
    ReadTagRest(in, start, videoData);
    return in.GetPosition() - start;
}

UI32 VideoFrameTag::Write(SwfBitWriter& out) {
    SwfBitWriter body(4);
    body.WriteUI16(streamId);
    body.WriteUI16(frameNumber);
    // The 4 extra bytes cover the stream id and frame number already in the body: 1000 bytes of
    // video data reserve 1004.
    body.Reserve(UI32(videoData.size()) + 4);
    body.WriteBytes(videoData);
    return WriteTagWithBody(*this, out, body);
}
