/*
 * Reads, writes, copies and builds vector shapes: a list of style changes, straight edges and
 * curves, alone, with style arrays, or wrapped in a DefineShape tag. The shape holds two pairs of
 * index widths: the header pair, and a current pair that style-change records use and replace when
 * they bring new styles. Records therefore have to be read and written in list order, starting
 * from the header widths. ReadShape consumes the bits that identify a record before calling its
 * Read, whereas a record's Write puts them out itself. Edges too long for one record are split
 * while writing.
 */
#include "swf/SwfShape.h"

#include "swf/SwfBitWriter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

SI32 ReadSigned(SwfTagReader& in, UI32 n) {
    return SI32(in.ReadBits(n, true));
}

SI64 Abs64(SI32 v) {
    // Widens before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    return v < 0 ? -SI64(v) : SI64(v);
}

// NumBits of an edge: its field holds n - 2, and deltas of 0 still take 2 bits.
UI32 EdgeBits(SI32 a, SI32 b, SI32 c = 0, SI32 d = 0) {
    UI32 n = CountSignedBits(a, b, c, d);
    return n < 2 ? 2 : n;
}

void WriteOneStraightEdge(SwfBitWriter& out, SI32 dx, SI32 dy, UI8 kind) {
    // Both deltas take part in the width even when only one is written. A horizontal edge of 5
    // needs 4 bits, so the record takes 1 + 1 + 4 + 1 + 1 + 4 = 12 bits.
    UI32 n = EdgeBits(dx, dy);
    out.WriteBits(1, 1);
    out.WriteBits(1, 1);
    out.WriteBits(n - 2, 4);
    if (kind == kEdgeGeneral) {
        out.WriteBits(1, 1);
        out.WriteBits(UI32(dx), n);
        out.WriteBits(UI32(dy), n);
    } else if (kind == kEdgeVertical) {
        out.WriteBits(0, 1);
        out.WriteBits(1, 1);
        out.WriteBits(UI32(dy), n);
    } else {
        // Any kind other than general and vertical is written as horizontal, and dy is then left
        // out.
        out.WriteBits(0, 1);
        out.WriteBits(0, 1);
        out.WriteBits(UI32(dx), n);
    }
}

// Writes a curve as one record when its deltas fit, else as its two halves (the curve split at
// its middle; the halves' anchors add up to the original anchor exactly).
void WriteCurve(SwfBitWriter& out, SI64 cx, SI64 cy, SI64 ax, SI64 ay) {
    // The arguments are 64-bit so that the sums and doublings below cannot overflow for curves
    // built from 32-bit deltas.
    SI64 largest = std::max({std::llabs(cx), std::llabs(cy), std::llabs(ax), std::llabs(ay)});
    if (largest <= kMaxEdgeDelta) {
        UI32 n = EdgeBits(SI32(cx), SI32(cy), SI32(ax), SI32(ay));
        out.WriteBits(1, 1);
        out.WriteBits(0, 1);
        // The four-bit field can announce widths from 2 to 17, which is why longer deltas must be
        // split first.
        out.WriteBits(n - 2, 4);
        out.WriteBits(UI32(SI32(cx)), n);
        out.WriteBits(UI32(SI32(cy)), n);
        out.WriteBits(UI32(SI32(ax)), n);
        out.WriteBits(UI32(SI32(ay)), n);
        return;
    }
    // Points relative to the start: control C, anchor A = C + a.
    SI64 endX = cx + ax;
    SI64 endY = cy + ay;
    // Halves the curve by repeated midpoints: left is the middle of start and control, right the
    // middle of control and end, and mid the point on the curve between them. With cx = ax =
    // 100000 the end is 200000, left 50000, mid 100000 and right 150000, so each new delta is
    // 50000.
    SI64 leftX = cx / 2;
    SI64 leftY = cy / 2;
    SI64 midX = (2 * cx + endX) / 4;
    SI64 midY = (2 * cy + endY) / 4;
    SI64 rightX = (cx + endX) / 2;
    SI64 rightY = (cy + endY) / 2;
    // Each half is tested again and split further if needed. The four x deltas passed on add up to
    // endX whatever the divisions rounded, so the following records still start at the right
    // point.
    WriteCurve(out, leftX, leftY, midX - leftX, midY - leftY);
    WriteCurve(out, rightX - midX, rightY - midY, endX - rightX, endY - rightY);
}

} // namespace

// Style-change records

StyleChangeRecord::StyleChangeRecord(UI8 f, SwfShape* s) : flags(f) {
    AttachShape(s);
}

// Copies the new style arrays, which each record owns, but shares the shape pointer. A copy meant
// for another shape needs AttachShape afterwards, as SwfShape::CopyFrom does.
StyleChangeRecord::StyleChangeRecord(const StyleChangeRecord& other)
    : ShapeRecord(other), moveDeltaX(other.moveDeltaX), moveDeltaY(other.moveDeltaY),
      fillStyle0(other.fillStyle0), fillStyle1(other.fillStyle1), lineStyle(other.lineStyle),
      fillBits(other.fillBits), lineBits(other.lineBits), shape(other.shape), flags(other.flags) {
    if (other.newFillStyles) {
        newFillStyles = std::make_unique<FillStyleArray>(false);
        newFillStyles->Assign(*other.newFillStyles);
    }
    if (other.newLineStyles) {
        newLineStyles = std::make_unique<LineStyleArray>(false);
        newLineStyles->Assign(*other.newLineStyles);
    }
}

StyleChangeRecord::~StyleChangeRecord() {
    ClearNewStyles();
}

void StyleChangeRecord::AttachShape(SwfShape* s) {
    shape = s;
    // Without a shape the record keeps the widths it already has.
    if (s) {
        fillBits = s->numFillBits;
        lineBits = s->numLineBits;
    }
}

// Resets the position, the indexes and the new styles but not the flags. Call it before
// SetFillStyle, whose index it would clear, and set the flags separately.
void StyleChangeRecord::Init(SI32 dx, SI32 dy, SwfShape* s) {
    moveDeltaX = dx;
    moveDeltaY = dy;
    AttachShape(s);
    fillStyle0 = fillStyle1 = lineStyle = 0;
    ClearNewStyles();
}

void StyleChangeRecord::SetFillStyle(UI16 index, bool second) {
    if (second) {
        fillStyle1 = index;
    } else {
        fillStyle0 = index;
    }
}

void StyleChangeRecord::ClearNewStyles() {
    newFillStyles.reset();
    newLineStyles.reset();
}

UI32 StyleChangeRecord::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // Takes the widths in force at this point of the list, which an earlier record may have
    // changed; the record's own values count only when it has no shape.
    if (shape) {
        fillBits = shape->currentFillBits;
        lineBits = shape->currentLineBits;
    }
    // The flags occupy five bits, so the sixth, written first, is the 0 that marks a record that
    // is not an edge.
    out.WriteBits(flags, 6);
    if (flags & kStateMoveTo) {
        UI32 n = CountUB5FieldBits(out, moveDeltaX, moveDeltaY);
        out.WriteBits(n, 5);
        out.WriteBits(UI32(moveDeltaX), n);
        out.WriteBits(UI32(moveDeltaY), n);
    }
    // The indexes use the old widths, because the new arrays and their widths come later in the
    // record.
    if (flags & kStateFillStyle0) {
        out.WriteBits(fillStyle0, fillBits);
    }
    if (flags & kStateFillStyle1) {
        out.WriteBits(fillStyle1, fillBits);
    }
    if (flags & kStateLineStyle) {
        out.WriteBits(lineStyle, lineBits);
    }
    if (flags & kStateNewStyles) {
        if (newFillStyles) {
            newFillStyles->Write(out);
            // The width must hold the highest index, which equals the count because indexes start
            // at 1: three styles need 2 bits for 0 to 3. The shape gets it too, so that the
            // following records use it.
            fillBits = UI16(CountBits(newFillStyles->GetCount(), false));
            if (shape) {
                shape->currentFillBits = UI8(fillBits);
            }
        } else if (newLineStyles) {
            // The format expects both arrays, so a missing one is written as a count of 0. Its
            // index width then stays as it was.
            out.WriteUI8(0);
        }
        if (newLineStyles) {
            newLineStyles->Write(out);
            lineBits = UI16(CountBits(newLineStyles->GetCount(), false));
            if (shape) {
                shape->currentLineBits = UI8(lineBits);
            }
        } else if (newFillStyles) {
            out.WriteUI8(0);
        }
        if (newFillStyles || newLineStyles) {
            out.WriteBits(fillBits, 4);
            out.WriteBits(lineBits, 4);
        }
    }
    return out.GetByteCount() - before;
}

UI32 StyleChangeRecord::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // The flags were read by ReadShape and given to the constructor; they decide which fields
    // follow. Fields without a flag keep their earlier values.
    UI32 fBits = shape ? shape->currentFillBits : 15;
    UI32 lBits = shape ? shape->currentLineBits : 15;
    bool rgba = shape ? shape->useRgba : true;
    ClearNewStyles();
    if (flags & kStateMoveTo) {
        UI32 n = in.ReadBits(5, false);
        moveDeltaX = ReadSigned(in, n);
        moveDeltaY = ReadSigned(in, n);
    }
    if (flags & kStateFillStyle0) {
        fillStyle0 = UI16(in.ReadBits(fBits, false));
    }
    if (flags & kStateFillStyle1) {
        fillStyle1 = UI16(in.ReadBits(fBits, false));
    }
    if (flags & kStateLineStyle) {
        lineStyle = UI16(in.ReadBits(lBits, false));
    }
    fillBits = UI16(fBits);
    lineBits = UI16(lBits);
    if (flags & kStateNewStyles) {
        newFillStyles = std::make_unique<FillStyleArray>(rgba);
        newFillStyles->Read(in);
        newLineStyles = std::make_unique<LineStyleArray>(rgba);
        newLineStyles->Read(in);
        fillBits = UI16(in.ReadBits(4, false));
        lineBits = UI16(in.ReadBits(4, false));
        // Passes the new widths on to the shape, since the indexes in the records that follow are
        // packed with them.
        if (shape) {
            shape->currentFillBits = UI8(fillBits);
            shape->currentLineBits = UI8(lineBits);
        }
        // An empty array beside a non-empty one is how the writer says "no new array of this
        // kind": keep the record as it was built.
        if (newFillStyles->GetCount() == 0 && newLineStyles->GetCount() > 0) {
            newFillStyles.reset();
        } else if (newLineStyles->GetCount() == 0 && newFillStyles->GetCount() > 0) {
            newLineStyles.reset();
        }
    }
    return in.GetPosition() - start;
}

// Edges

void StraightEdgeRecord::Set(SI32 x, SI32 y, UI8 kind) {
    dx = x;
    dy = y;
    edgeKind = kind;
}

UI32 StraightEdgeRecord::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    SI64 largest = std::max(Abs64(dx), Abs64(dy));
    // Rounds the division up: a delta of twice the limit plus 1 gives three pieces. An edge of
    // length 0 gives none and is raised to one, so the record is still written.
    SI64 pieces = (largest + kMaxEdgeDelta - 1) / kMaxEdgeDelta;
    if (pieces < 1) {
        pieces = 1;
    }
    SI64 doneX = 0;
    SI64 doneY = 0;
    for (SI64 i = 1; i <= pieces; ++i) {
        // Computes each end point from the full delta and writes the difference from the last one,
        // so rounding does not build up: 10 in three pieces reaches 3, 6 and 10, giving 3, 3 and
        // 4. The 64-bit product cannot overflow here.
        SI64 x = SI64(dx) * i / pieces;
        SI64 y = SI64(dy) * i / pieces;
        WriteOneStraightEdge(out, SI32(x - doneX), SI32(y - doneY), edgeKind);
        doneX = x;
        doneY = y;
    }
    return out.GetByteCount() - before;
}

UI32 StraightEdgeRecord::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // ReadShape has already taken the two bits that mark a straight edge. Adding 2 undoes the n -
    // 2 of the writer.
    UI32 n = in.ReadBits(4, false) + 2;
    // Horizontal and vertical edges store a single delta, so the other must be 0 and not a
    // leftover.
    dx = 0;
    dy = 0;
    if (in.ReadBits(1, false)) {
        edgeKind = kEdgeGeneral;
        dx = ReadSigned(in, n);
        dy = ReadSigned(in, n);
    } else if (in.ReadBits(1, false)) {
        edgeKind = kEdgeVertical;
        dy = ReadSigned(in, n);
    } else {
        edgeKind = kEdgeHorizontal;
        dx = ReadSigned(in, n);
    }
    return in.GetPosition() - start;
}

void CurvedEdgeRecord::Set(SI32 controlDX, SI32 controlDY, SI32 anchorDX, SI32 anchorDY) {
    controlDeltaX = controlDX;
    controlDeltaY = controlDY;
    anchorDeltaX = anchorDX;
    anchorDeltaY = anchorDY;
}

UI32 CurvedEdgeRecord::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // One record may come out as several in the stream, so a shape read back can hold more records
    // than the one written.
    WriteCurve(out, controlDeltaX, controlDeltaY, anchorDeltaX, anchorDeltaY);
    return out.GetByteCount() - before;
}

UI32 CurvedEdgeRecord::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI32 n = in.ReadBits(4, false) + 2;
    // The control point is relative to the current position, and the anchor is relative to the
    // control point.
    controlDeltaX = ReadSigned(in, n);
    controlDeltaY = ReadSigned(in, n);
    anchorDeltaX = ReadSigned(in, n);
    anchorDeltaY = ReadSigned(in, n);
    return in.GetPosition() - start;
}

// Consumes nothing: ReadShape recognises the end by its six zero bits and adds the record itself.
UI32 EndShapeRecord::Read(SwfTagReader&) {
    return 0;
}

UI32 EndShapeRecord::Write(SwfBitWriter& out) {
    // A 0 type bit and five zero flags, the pattern at which ReadShape stops.
    out.WriteBits(0, 6);
    return 1;
}

// Shapes

SwfShape::~SwfShape() {
    SwfShape::Clear();
}

// Sets the header widths and the current ones together, so that the next record starts from the
// header state.
void SwfShape::SetBits(UI8 fillBits, UI8 lineBits) {
    numFillBits = currentFillBits = fillBits;
    numLineBits = currentLineBits = lineBits;
}

void SwfShape::Clear() {
    records.clear();
}

void SwfShape::CopyFrom(const SwfShape& other) {
    // Clearing first would destroy the source when a shape is copied onto itself.
    if (&other == this) {
        return;
    }
    // Names the base version so that only the records go: the copy constructor of
    // SwfShapeWithStyle has filled its style arrays before calling this.
    SwfShape::Clear();
    useRgba = other.useRgba;
    numFillBits = other.numFillBits;
    numLineBits = other.numLineBits;
    currentFillBits = other.currentFillBits;
    currentLineBits = other.currentLineBits;
    for (const std::unique_ptr<ShapeRecord>& record : other.records) {
        switch (record->GetKind()) {
        case kShapeRecordStyleChange: {
            auto copy = std::make_unique<StyleChangeRecord>(
                *static_cast<const StyleChangeRecord*>(record.get()));
            // Without this the copy would use and change the widths of the source shape. It takes
            // over numFillBits and numLineBits, which is why those are copied before the loop.
            copy->AttachShape(this);
            records.push_back(std::move(copy));
            break;
        }
        case kShapeRecordStraightEdge:
            records.push_back(std::make_unique<StraightEdgeRecord>(
                *static_cast<const StraightEdgeRecord*>(record.get())));
            break;
        case kShapeRecordCurvedEdge:
            records.push_back(std::make_unique<CurvedEdgeRecord>(
                *static_cast<const CurvedEdgeRecord*>(record.get())));
            break;
        case kShapeRecordEnd:
            records.push_back(std::make_unique<EndShapeRecord>());
            break;
        default:
            break;
        }
    }
}

// Covers just the fill styles brought in by style-change records; DefineShapeTag::Relocate handles
// the shape's own array.
void SwfShape::RelocateBitmaps(SI32 idDelta) {
    for (const std::unique_ptr<ShapeRecord>& record : records) {
        if (record->GetKind() == kShapeRecordStyleChange) {
            auto* change = static_cast<StyleChangeRecord*>(record.get());
            if (change->newFillStyles) {
                change->newFillStyles->Relocate(idDelta);
            }
        }
    }
}

void SwfShape::WriteRecords(SwfBitWriter& out) {
    // Writes the header widths, while the records use the current ones; the caller must have made
    // the two pairs equal.
    out.WriteBits(numFillBits, 4);
    out.WriteBits(numLineBits, 4);
    for (const std::unique_ptr<ShapeRecord>& record : records) {
        record->Write(out);
    }
}

UI32 SwfShape::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // Records that bring new styles change the current widths; every write starts again from
    // the widths in the header, so writing twice gives the same bytes.
    currentFillBits = numFillBits;
    currentLineBits = numLineBits;
    WriteRecords(out);
    return out.GetByteCount() - before;
}

UI32 SwfShape::ReadShape(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // Drops the records alone, because SwfShapeWithStyle::Read has loaded its style arrays just
    // before.
    SwfShape::Clear();
    UI8 fillBits = UI8(in.ReadBits(4, false));
    UI8 lineBits = UI8(in.ReadBits(4, false));
    SetBits(fillBits, lineBits);
    for (;;) {
        std::unique_ptr<ShapeRecord> record;
        // A first bit of 1 means an edge, and the second bit then tells straight from curved.
        // After a 0 come five flag bits, and if all are 0 the shape ends.
        if (in.ReadBits(1, false)) {
            if (in.ReadBits(1, false)) {
                record = std::make_unique<StraightEdgeRecord>(0, 0, 0);
            } else {
                record = std::make_unique<CurvedEdgeRecord>(0, 0, 0, 0);
            }
        } else {
            UI8 flags = UI8(in.ReadBits(5, false));
            if (flags == 0) {
                break;
            }
            // Passing this shape lets the record find the current widths and the colour format
            // when it reads itself.
            record = std::make_unique<StyleChangeRecord>(flags, this);
            record->useRgba = useRgba;
        }
        record->Read(in);
        records.push_back(std::move(record));
    }
    // The end is kept as a record because WriteRecords adds no terminator of its own.
    records.push_back(std::make_unique<EndShapeRecord>());
    in.Align();
    // Records with new styles have moved the current widths, so they go back to the header values.
    SetBits(fillBits, lineBits);
    return in.GetPosition() - start;
}

UI32 SwfShape::Read(SwfTagReader& in) {
    return ReadShape(in);
}

// Shapes with styles

SwfShapeWithStyle::SwfShapeWithStyle(bool rgba) {
    useRgba = rgba;
}

// The base is built empty and then filled by CopyFrom, which points the copied records at this
// shape; CopyFrom does not copy the two style arrays, so that happens here.
SwfShapeWithStyle::SwfShapeWithStyle(const SwfShapeWithStyle& other) : SwfShape() {
    if (other.fillStyles) {
        fillStyles = std::make_unique<FillStyleArray>(*other.fillStyles);
    }
    if (other.lineStyles) {
        lineStyles = std::make_unique<LineStyleArray>(*other.lineStyles);
    }
    CopyFrom(other);
}

SwfShapeWithStyle::~SwfShapeWithStyle() {
    SwfShapeWithStyle::Clear();
}

void SwfShapeWithStyle::Clear() {
    SwfShape::Clear();
    fillStyles.reset();
    lineStyles.reset();
}

UI32 SwfShapeWithStyle::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    UI8 f = 0;
    UI8 l = 0;
    if (fillStyles && fillStyles->GetCount() > 0) {
        fillStyles->Write(out);
        // The header width follows from the number of styles: 1 needs 1 bit, 5 need 3. A missing
        // or empty array is written as a zero count and gives a width of 0.
        f = UI8(CountBits(fillStyles->GetCount(), false));
    } else {
        out.WriteUI8(0);
    }
    if (lineStyles && lineStyles->GetCount() > 0) {
        lineStyles->Write(out);
        l = UI8(CountBits(lineStyles->GetCount(), false));
    } else {
        out.WriteUI8(0);
    }
    // Replaces widths left from an earlier read or write, so the header agrees with the arrays
    // just written.
    SetBits(f, l);
    WriteRecords(out);
    return out.GetByteCount() - before;
}

UI32 SwfShapeWithStyle::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    // The arrays come before the shape records in the stream. useRgba is set by the constructor
    // and survives Clear; it decides whether colours carry alpha.
    fillStyles = std::make_unique<FillStyleArray>(useRgba);
    fillStyles->Read(in);
    lineStyles = std::make_unique<LineStyleArray>(useRgba);
    lineStyles->Read(in);
    ReadShape(in);
    return in.GetPosition() - start;
}

// DefineShape

DefineShapeTag::~DefineShapeTag() {
    DefineShapeTag::Clear();
}

void DefineShapeTag::Clear() {
    bounds.reset();
    shape.reset();
}

void DefineShapeTag::SetShape(SwfShapeWithStyle* s) {
    SetShape(TakeOver(shape, s));
}

void DefineShapeTag::SetBounds(SwfRect* b) {
    SetBounds(TakeOver(bounds, b));
}

void DefineShapeTag::CopyFrom(const DefineShapeTag& other) {
    if (&other == this) {
        return;
    }
    // Clear leaves the character id alone; the id is copied at the end.
    Clear();
    if (other.bounds) {
        bounds = std::make_unique<SwfRect>(*other.bounds);
    }
    if (other.shape) {
        shape = std::make_unique<SwfShapeWithStyle>(*other.shape);
    }
    characterId_ = other.GetCharacterId();
}

void DefineShapeTag::Relocate(SI32 idDelta, SI32, SI32) {
    // Unsigned arithmetic cut to 16 bits makes negative shifts work: id 10 with a delta of -3
    // gives 7. Bitmap ids inside fill styles have to move by the same delta to keep matching.
    characterId_ = UI16(characterId_ + UI32(idDelta));
    if (shape) {
        if (shape->fillStyles) {
            shape->fillStyles->Relocate(idDelta);
        }
        shape->RelocateBitmaps(idDelta);
    }
}

UI32 DefineShapeTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The tag header carries the body length, so the body is built in its own writer first. It is
    // flushed before counting so that the last partly filled byte is included.
    SwfBitWriter body(4);
    body.WriteUI16(GetCharacterId());
    body.WriteObject(bounds.get());
    body.WriteObject(shape.get());
    body.Flush();
    WriteTagHeader(*this, out, body.GetByteCount(), false);
    out.Append(body);
    return out.GetByteCount() - before;
}

UI32 DefineShapeTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    SetCharacterId(in.ReadUI16());
    bounds = std::make_unique<SwfRect>(0, 0, 0, 0);
    bounds->Read(in);
    // Of the tag codes, only DefineShape3 selects colours with alpha here, so the tag code must be
    // right before reading.
    shape = std::make_unique<SwfShapeWithStyle>(GetTagCode() == kSwfTagDefineShape3);
    shape->Read(in);
    return in.GetPosition() - start;
}

std::unique_ptr<DefineShapeTag> MakeBitmapFillShape(UI16 id, UI16 bitmapId, SI32 width,
                                                    SI32 height) {
    auto tag = std::make_unique<DefineShapeTag>();
    tag->SetCharacterId(id);
    tag->SetBounds(std::make_unique<SwfRect>(0, 0, width, height));
    auto shape = std::make_unique<SwfShapeWithStyle>(false);
    auto matrix = std::make_unique<SwfMatrix>();
    // 20 << 16 is 20.0 in 16.16, which makes one bitmap pixel cover 20 twips. Width and height are
    // in twips, so a bitmap of 100 by 50 pixels needs 2000 and 1000 to show exactly once.
    matrix->scaleX = matrix->scaleY = 20 << 16;
    matrix->hasScale = true;
    auto fill = std::make_unique<FillStyle>(false);
    fill->SetBitmapFill(kFillClippedBitmap, bitmapId, std::move(matrix));
    shape->fillStyles = std::make_unique<FillStyleArray>(false);
    shape->fillStyles->Add(std::move(fill));
    shape->lineStyles = std::make_unique<LineStyleArray>(false);
    auto change = std::make_unique<StyleChangeRecord>(0, nullptr);
    // The record keeps a plain pointer to the shape. It stays valid when the tag takes over the
    // shape, since the object itself does not move.
    change->Init(0, 0, shape.get());
    change->SetFillStyle(1, true);
    change->SetFlags(kStateMoveTo | kStateFillStyle1);
    shape->AddRecord(std::move(change));
    // Right, down, left and up lead back to the start. With y pointing down this runs clockwise,
    // so the inside lies to the right of each edge, the side that fillStyle1 paints.
    shape->AddRecord(std::make_unique<StraightEdgeRecord>(width, 0, kEdgeHorizontal));
    shape->AddRecord(std::make_unique<StraightEdgeRecord>(0, height, kEdgeVertical));
    shape->AddRecord(std::make_unique<StraightEdgeRecord>(-width, 0, kEdgeHorizontal));
    shape->AddRecord(std::make_unique<StraightEdgeRecord>(0, -height, kEdgeVertical));
    shape->AddRecord(std::make_unique<EndShapeRecord>());
    tag->SetShape(std::move(shape));
    return tag;
}

DefineShapeTag* BuildBitmapFillShape(UI16 id, UI16 bitmapId, SI32 width, SI32 height) {
    // The caller owns the returned tag and has to delete it.
    return MakeBitmapFillShape(id, bitmapId, width, height).release();
}
