#include "swf/SwfPlacement.h"

#include "swf/SwfBitWriter.h"

#include <algorithm>

namespace {

// A depth moved by a delta, kept within 0..65535.
UI16 MoveDepth(UI16 depth, SI32 delta) {
    SI64 moved = SI64(depth) + delta;
    if (moved > 65535) {
        return 65535;
    }
    if (moved < 0) {
        return 0;
    }
    return UI16(moved);
}

} // namespace

UI32 EndTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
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
    PlaceObjectTag::Clear();
}

void PlaceObjectTag::Clear() {
    delete colorTransform;
    colorTransform = nullptr;
    delete matrix;
    matrix = nullptr;
}

void PlaceObjectTag::SetMatrix(SwfMatrix* m) {
    if (m != matrix) {
        delete matrix;
    }
    matrix = m;
}

void PlaceObjectTag::SetColorTransform(SwfCxform* c) {
    if (c != colorTransform) {
        delete colorTransform;
    }
    colorTransform = c;
}

void PlaceObjectTag::Relocate(SI32 idDelta, SI32 depthDelta, SI32) {
    characterId = UI16(characterId + UI32(idDelta));
    depth = MoveDepth(depth, depthDelta);
}

UI32 PlaceObjectTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    SwfBitWriter body(4);
    body.WriteUI16(characterId);
    body.WriteUI16(depth);
    body.WriteObject(matrix);
    // The colour transform starts on a byte boundary, as the matrix's last byte is complete.
    body.Flush();
    body.WriteObject(colorTransform);
    body.Flush();
    WriteTagHeader(*this, out, body.GetByteCount(), false);
    out.Append(body);
    return out.GetByteCount() - before;
}

UI32 PlaceObjectTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    SetCharacterId(in.ReadUI16());
    depth = in.ReadUI16();
    matrix = new SwfMatrix();
    matrix->Read(in);
    in.Align();
    if (in.GetPosition() - start < in.GetTagLength()) {
        colorTransform = new SwfCxform();
        colorTransform->Read(in);
        in.Align();
    }
    return in.GetPosition() - start;
}

// PlaceObject2

PlaceObject2Tag::~PlaceObject2Tag() {
    PlaceObject2Tag::Clear();
}

void PlaceObject2Tag::SetCharacterId(UI16 id) {
    characterId = id;
    hasCharacter = true;
}

void PlaceObject2Tag::SetColorTransformWithAlpha(SwfCxformWithAlpha* c) {
    if (c != colorTransformWithAlpha) {
        delete colorTransformWithAlpha;
    }
    colorTransformWithAlpha = c;
}

void PlaceObject2Tag::Clear() {
    delete colorTransformWithAlpha;
    colorTransformWithAlpha = nullptr;
    name.clear();
    hasClipActions = false;
    PlaceObjectTag::Clear();
}

void PlaceObject2Tag::Reset() {
    characterId = 0;
    ratio = 0;
    delete matrix;
    matrix = nullptr;
    delete colorTransformWithAlpha;
    colorTransformWithAlpha = nullptr;
    clipDepth = 0;
    version = 4;
    hasClipActions = hasClipDepth = hasName = hasRatio = hasCharacter = move = false;
}

void PlaceObject2Tag::Relocate(SI32 idDelta, SI32 depthDelta, SI32) {
    if (hasCharacter) {
        characterId = UI16(characterId + UI32(idDelta));
    }
    depth = MoveDepth(depth, depthDelta);
    if (hasClipDepth) {
        clipDepth = MoveDepth(clipDepth, depthDelta);
    }
}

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
        if (clipDepthPosition) {
            *clipDepthPosition = body.GetByteCount();
        }
        body.WriteUI16(clipDepth);
    }
    if (hasClipActions) {
        body.Flush();
        body.WriteUI16(0);
        // No clip-action records: AllEventFlags 0, then the end flag.
        if (v < 6) {
            body.WriteUI16(0);
            body.WriteUI16(0);
        } else {
            body.WriteUI32(0);
            body.WriteUI32(0);
        }
    }
    body.Flush();
}

UI32 PlaceObject2Tag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    UI8 v = version > out.GetVersion() ? version : out.GetVersion();
    SwfBitWriter body(4);
    WriteBody(body, v, nullptr);
    WriteTagHeader(*this, out, body.GetByteCount(), false);
    out.Append(body);
    return out.GetByteCount() - before;
}

UI32 PlaceObject2Tag::GetClipDepthOffset() {
    UI32 bodyLength = 0;
    UI32 position = MeasureClipDepth(&bodyLength);
    if (!hasClipDepth) {
        return 0;
    }
    return UI32(EncodeTagHeader(*this, bodyLength, false).size()) + position;
}

UI32 PlaceObject2Tag::GetClipDepthBodyOffset() {
    UI32 bodyLength = 0;
    return hasClipDepth ? MeasureClipDepth(&bodyLength) : 0;
}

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
        matrix = new SwfMatrix();
        matrix->Read(in);
    }
    in.Align();
    if (flags & 0x08) {
        colorTransformWithAlpha = new SwfCxformWithAlpha();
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
        version = in.GetVersion();
        bool wide = version >= 6;
        in.Align();
        in.ReadUI16();
        if (wide) {
            in.ReadUI32();
        } else {
            in.ReadUI16();
        }
        // Clip-action records are not modelled: each is skipped by its ActionRecordSize so the
        // rest of the data stays in step.
        UI32 tagEnd = start + in.GetTagLength();
        for (;;) {
            UI32 eventFlags = wide ? in.ReadUI32() : in.ReadUI16();
            if (eventFlags == 0) {
                break;
            }
            UI32 size = in.ReadUI32();
            UI32 position = in.GetPosition();
            if (size > tagEnd - std::min(tagEnd, position)) {
                in.Seek(tagEnd);
                break;
            }
            in.Seek(position + size);
        }
    }
    in.Align();
    return in.GetPosition() - start;
}
