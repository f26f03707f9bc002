// The style records of SWF shapes: GRADRECORD, GRADIENT, FILLSTYLE, FILLSTYLEARRAY, LINESTYLE and
// LINESTYLEARRAY, with RGB colours (DefineShape) or RGBA colours (DefineShape3).
#pragma once

#include "swf/SwfRecords.h"

#include <memory>
#include <vector>

// Fill types as the format numbers them.
enum : UI8 {
    kFillSolid = 0x00,
    kFillLinearGradient = 0x10,
    kFillRadialGradient = 0x12,
    kFillRepeatingBitmap = 0x40,
    kFillClippedBitmap = 0x41,
    kFillNonSmoothedRepeatingBitmap = 0x42,
    kFillNonSmoothedClippedBitmap = 0x43,
};

class SwfGradRecord : public SwfObject {
public:
    SwfGradRecord() = default;
    SwfGradRecord(const SwfGradRecord& other);
    SwfGradRecord& operator=(const SwfGradRecord&) = delete;
    ~SwfGradRecord() override;
    UI32 Read(SwfTagReader& in) override;
    // A record without a colour first makes the default colour of its kind and keeps it.
    UI32 Write(SwfBitWriter& out) override;
    // Takes ownership of the colour.
    void Set(UI8 ratio, std::unique_ptr<SwfRgb> colour, bool useRgba);
    void Set(UI8 ratio, SwfRgb* colour, bool useRgba);
    void Assign(const SwfGradRecord& other);

    UI8 ratio = 0;
    std::unique_ptr<SwfRgb> colour;
    bool useRgba = false;
};

class SwfGradient : public SwfObject {
public:
    SwfGradient() = default;
    SwfGradient(const SwfGradient& other);
    SwfGradient& operator=(const SwfGradient&) = delete;
    ~SwfGradient() override;
    UI32 Read(SwfTagReader& in) override;
    // The count byte holds the number of records in its low four bits (the high four are the
    // spread and interpolation modes of later versions, 0 here): a gradient of more than
    // kMaxGradientRecords records refuses the writer.
    UI32 Write(SwfBitWriter& out) override;
    void Clear();
    void Assign(const SwfGradient& other);
    // Appends a record, taking ownership. A record beyond kMaxGradientRecords is refused: false,
    // and the caller keeps it (the owning form releases it).
    bool Add(SwfGradRecord* record);
    bool Add(std::unique_ptr<SwfGradRecord> record);

    static constexpr size_t kMaxGradientRecords = 15;

    bool useRgba = false;
    std::vector<std::unique_ptr<SwfGradRecord>> records;
};

class FillStyle : public SwfObject {
public:
    explicit FillStyle(bool useRgba);
    FillStyle(const FillStyle& other);
    FillStyle& operator=(const FillStyle&) = delete;
    ~FillStyle() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    // Makes the style a bitmap fill; takes ownership of the matrix.
    void SetBitmapFill(UI8 type, UI16 id, std::unique_ptr<SwfMatrix> bitmapMatrix);
    void SetBitmapFill(UI8 type, UI16 id, SwfMatrix* bitmapMatrix);

    bool useRgba;
    UI8 fillType = kFillSolid;
    std::unique_ptr<SwfRgb> colour;
    std::unique_ptr<SwfGradient> gradient;
    std::unique_ptr<SwfMatrix> matrix;
    UI16 bitmapId = 0;
};

// The styles of a FILLSTYLEARRAY or a LINESTYLEARRAY and their count, which is kept equal to the
// number of styles. The count is a UI16: a 65,536th style is refused.
template <class Style> class SwfStyleList {
public:
    // Appends a style, taking ownership; false for none or a refused one, which is released.
    bool Add(std::unique_ptr<Style> style);
    // The same, but a refused style stays with the caller.
    bool Add(Style* style);
    void Clear();
    // Replaces the styles by copies of the other list's.
    void CopyFrom(const SwfStyleList& other);
    // The count (one byte below 255, else 0xFF and a UI16), then the styles.
    void Write(SwfBitWriter& out) const;
    // Replaces the styles by a count and that many styles, each made by makeStyle and read.
    template <class MakeStyle> void Read(SwfTagReader& in, MakeStyle makeStyle);
    UI16 GetCount() const { return count_; }
    const std::vector<std::unique_ptr<Style>>& GetStyles() const { return styles_; }

private:
    UI16 count_ = 0;
    std::vector<std::unique_ptr<Style>> styles_;
};

class FillStyleArray : public SwfObject {
public:
    explicit FillStyleArray(bool useRgba);
    FillStyleArray(const FillStyleArray& other);
    FillStyleArray& operator=(const FillStyleArray&) = delete;
    ~FillStyleArray() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    // Appends a style, taking ownership. A 65,536th style does not fit the UI16 count and is
    // refused: false, and the caller keeps it (the owning form releases it).
    bool Add(FillStyle* style);
    bool Add(std::unique_ptr<FillStyle> style);
    void Clear();
    void Assign(const FillStyleArray& other);
    // Shifts the bitmap ids of the bitmap fills; 65535 (no bitmap) stays.
    void Relocate(SI32 idDelta);
    UI16 GetCount() const { return styles_.GetCount(); }
    const std::vector<std::unique_ptr<FillStyle>>& GetStyles() const { return styles_.GetStyles(); }

    bool useRgba;

private:
    SwfStyleList<FillStyle> styles_;
};

class LineStyle : public SwfObject {
public:
    // Takes ownership of the colour, which may be none.
    LineStyle(UI16 width, std::unique_ptr<SwfRgb> colour, bool useRgba);
    LineStyle(UI16 width, SwfRgb* colour, bool useRgba);
    LineStyle(const LineStyle& other);
    LineStyle& operator=(const LineStyle&) = delete;
    ~LineStyle() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    void Set(UI16 width, std::unique_ptr<SwfRgb> colour, bool useRgba);
    void Set(UI16 width, SwfRgb* colour, bool useRgba);

    UI16 width;
    std::unique_ptr<SwfRgb> colour;
    bool useRgba;
};

class LineStyleArray : public SwfObject {
public:
    explicit LineStyleArray(bool useRgba);
    LineStyleArray(const LineStyleArray& other);
    LineStyleArray& operator=(const LineStyleArray&) = delete;
    ~LineStyleArray() override;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    // Appends a style, taking ownership; refused as FillStyleArray::Add refuses.
    bool Add(LineStyle* style);
    bool Add(std::unique_ptr<LineStyle> style);
    void Clear();
    void Assign(const LineStyleArray& other);
    UI16 GetCount() const { return styles_.GetCount(); }
    const std::vector<std::unique_ptr<LineStyle>>& GetStyles() const { return styles_.GetStyles(); }

    bool useRgba;

private:
    SwfStyleList<LineStyle> styles_;
};

// A copy of a colour of the given kind (RGBA copies keep their alpha, RGB ones take 255).
std::unique_ptr<SwfRgb> CopyColour(const SwfRgb& colour, bool useRgba);
// The default colour of a kind: black, opaque for RGBA.
std::unique_ptr<SwfRgb> NewDefaultColour(bool useRgba);
