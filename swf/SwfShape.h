// Shape records (style change, straight and curved edges, end), SHAPE, SHAPEWITHSTYLE and the
// DefineShape tag.
#pragma once

#include "swf/SwfStyles.h"

#include <memory>
#include <vector>

class SwfShape;

enum : UI8 {
    kShapeRecordBase = 0,
    kShapeRecordStyleChange = 1,
    kShapeRecordStraightEdge = 2,
    kShapeRecordCurvedEdge = 3,
    kShapeRecordEnd = 4,
};

// Flags of a style-change record.
enum : UI8 {
    kStateMoveTo = 0x01,
    kStateFillStyle0 = 0x02,
    kStateFillStyle1 = 0x04,
    kStateLineStyle = 0x08,
    kStateNewStyles = 0x10,
};

// Edge kinds of a straight edge.
enum : UI8 {
    kEdgeGeneral = 0,
    kEdgeHorizontal = 1,
    kEdgeVertical = 2,
};

// The largest edge delta that one edge record can hold: its NumBits field has 4 bits.
constexpr SI32 kMaxEdgeDelta = 65535;

class ShapeRecord : public SwfObject {
public:
    UI32 Read(SwfTagReader& in) override = 0;
    UI32 Write(SwfBitWriter& out) override = 0;
    virtual UI8 GetKind() const { return kShapeRecordBase; }
    virtual void Reset() {}
    virtual void AssignBase(const ShapeRecord& other) { useRgba = other.useRgba; }

    bool useRgba = false;
};

class StyleChangeRecord : public ShapeRecord {
public:
    StyleChangeRecord(UI8 flags, SwfShape* shape);
    StyleChangeRecord(const StyleChangeRecord& other);
    StyleChangeRecord& operator=(const StyleChangeRecord&) = delete;
    ~StyleChangeRecord() override;
    // Reads the record after its flags, which the shape has read.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetKind() const override { return kShapeRecordStyleChange; }

    // Remembers the shape and takes its index widths.
    void AttachShape(SwfShape* shape);
    void Init(SI32 dx, SI32 dy, SwfShape* shape);
    void SetFlags(UI8 f) { flags = f; }
    void SetFillStyle(UI16 index, bool second);
    void ClearNewStyles();

    SI32 moveDeltaX = 0;
    SI32 moveDeltaY = 0;
    UI16 fillStyle0 = 0;
    UI16 fillStyle1 = 0;
    UI16 lineStyle = 0;
    UI16 fillBits = 0;
    UI16 lineBits = 0;
    SwfShape* shape = nullptr;
    std::unique_ptr<FillStyleArray> newFillStyles;
    std::unique_ptr<LineStyleArray> newLineStyles;
    UI8 flags = 0;
};

// A straight edge. One wider or taller than an edge record can hold is written as several
// consecutive edges that add up to it.
class StraightEdgeRecord : public ShapeRecord {
public:
    StraightEdgeRecord(SI32 dx, SI32 dy, UI8 edgeKind) : edgeKind(edgeKind), dx(dx), dy(dy) {}
    StraightEdgeRecord(const StraightEdgeRecord& other) = default;
    // Reads the record after its type and straight flags.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetKind() const override { return kShapeRecordStraightEdge; }
    void Set(SI32 x, SI32 y, UI8 kind);

    UI8 edgeKind;
    SI32 dx;
    SI32 dy;
};

// A quadratic curve; one whose deltas are too large for an edge record is written as halves.
class CurvedEdgeRecord : public ShapeRecord {
public:
    CurvedEdgeRecord(SI32 controlDX, SI32 controlDY, SI32 anchorDX, SI32 anchorDY)
        : controlDeltaX(controlDX), controlDeltaY(controlDY), anchorDeltaX(anchorDX),
          anchorDeltaY(anchorDY) {}
    CurvedEdgeRecord(const CurvedEdgeRecord& other) = default;
    // Reads the record after its type and straight flags.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetKind() const override { return kShapeRecordCurvedEdge; }
    void Set(SI32 controlDX, SI32 controlDY, SI32 anchorDX, SI32 anchorDY);

    SI32 controlDeltaX;
    SI32 controlDeltaY;
    SI32 anchorDeltaX;
    SI32 anchorDeltaY;
};

class EndShapeRecord : public ShapeRecord {
public:
    EndShapeRecord() = default;
    UI32 Read(SwfTagReader& in) override;
    // Six zero bits; returns 1.
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetKind() const override { return kShapeRecordEnd; }
};

// The SHAPE record: index widths and shape records.
class SwfShape : public SwfObject {
public:
    SwfShape() = default;
    SwfShape(const SwfShape&) = delete;
    SwfShape& operator=(const SwfShape&) = delete;
    ~SwfShape() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    virtual void SetBits(UI8 fillBits, UI8 lineBits);
    virtual void Clear();
    virtual void CopyFrom(const SwfShape& other);

    void SetNumFillBits(UI8 bits) { numFillBits = currentFillBits = bits; }
    void SetNumLineBits(UI8 bits) { numLineBits = currentLineBits = bits; }
    // Appends a record, taking ownership.
    void AddRecord(std::unique_ptr<ShapeRecord> record) { records.push_back(std::move(record)); }
    void AddRecord(ShapeRecord* record) { AddRecord(std::unique_ptr<ShapeRecord>(record)); }
    void RelocateBitmaps(SI32 idDelta);

    std::vector<std::unique_ptr<ShapeRecord>> records;
    UI8 numLineBits = 0;
    UI8 numFillBits = 0;
    bool useRgba = false;
    UI8 currentLineBits = 0;
    UI8 currentFillBits = 0;

protected:
    // Reads the index widths and the records up to the end record.
    UI32 ReadShape(SwfTagReader& in);
    // Writes the index widths and the records.
    void WriteRecords(SwfBitWriter& out);
};

// The SHAPEWITHSTYLE record of the shape tags: style arrays, then the SHAPE.
class SwfShapeWithStyle : public SwfShape {
public:
    explicit SwfShapeWithStyle(bool useRgba);
    SwfShapeWithStyle(const SwfShapeWithStyle& other);
    ~SwfShapeWithStyle() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    void Clear() override;

    std::unique_ptr<FillStyleArray> fillStyles;
    std::unique_ptr<LineStyleArray> lineStyles;
};

class DefineShapeTag : public CharacterTag {
public:
    DefineShapeTag() = default;
    DefineShapeTag(const DefineShapeTag&) = delete;
    DefineShapeTag& operator=(const DefineShapeTag&) = delete;
    ~DefineShapeTag() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagDefineShape; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    virtual void Clear();
    virtual void CopyFrom(const DefineShapeTag& other);

    // Take ownership.
    void SetShape(std::unique_ptr<SwfShapeWithStyle> s) { shape = std::move(s); }
    void SetShape(SwfShapeWithStyle* s);
    void SetBounds(std::unique_ptr<SwfRect> b) { bounds = std::move(b); }
    void SetBounds(SwfRect* b);

    std::unique_ptr<SwfShapeWithStyle> shape;
    std::unique_ptr<SwfRect> bounds;
};

// A DefineShape of the rectangle 0..width by 0..height twips, filled with the clipped bitmap
// bitmapId at 20 twips a pixel, drawn clockwise from the top-left corner, with no outline.
std::unique_ptr<DefineShapeTag> MakeBitmapFillShape(UI16 id, UI16 bitmapId, SI32 width,
                                                    SI32 height);
// The same, owned by the caller.
DefineShapeTag* BuildBitmapFillShape(UI16 id, UI16 bitmapId, SI32 width, SI32 height);
