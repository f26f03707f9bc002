#include "swf/SwfStyles.h"

#include "swf/SwfBitWriter.h"

SwfRgb* CopyColour(const SwfRgb& colour, bool useRgba) {
    if (useRgba) {
        return new SwfRgba(colour.red, colour.green, colour.blue, colour.GetAlpha());
    }
    return new SwfRgb(colour.red, colour.green, colour.blue);
}

SwfRgb* NewDefaultColour(bool useRgba) {
    if (useRgba) {
        return new SwfRgba(0, 0, 0, 255);
    }
    return new SwfRgb(0, 0, 0);
}

namespace {

// The count of a style array: one byte below 255, else 0xFF and a UI16.
void WriteStyleCount(SwfBitWriter& out, UI16 count) {
    if (count < 255) {
        out.WriteUI8(UI8(count));
    } else {
        out.WriteUI8(0xFF);
        out.WriteUI16(count);
    }
}

UI16 ReadStyleCount(SwfTagReader& in) {
    UI16 count = in.ReadUI8();
    if (count == 0xFF) {
        count = in.ReadUI16();
    }
    return count;
}

bool IsBitmapFill(UI8 type) {
    return type >= kFillRepeatingBitmap && type <= kFillNonSmoothedClippedBitmap;
}

bool IsGradientFill(UI8 type) {
    return type == kFillLinearGradient || type == kFillRadialGradient;
}

} // namespace

// Gradient records

SwfGradRecord::SwfGradRecord(const SwfGradRecord& other) : SwfObject() {
    Assign(other);
}

SwfGradRecord::~SwfGradRecord() {
    delete colour;
}

void SwfGradRecord::Set(UI8 r, SwfRgb* c, bool rgba) {
    if (c != colour) {
        delete colour;
    }
    ratio = r;
    colour = c;
    useRgba = rgba;
}

void SwfGradRecord::Assign(const SwfGradRecord& other) {
    if (&other == this) {
        return;
    }
    delete colour;
    colour = nullptr;
    ratio = other.ratio;
    useRgba = other.useRgba;
    if (other.colour) {
        colour = CopyColour(*other.colour, useRgba);
    }
}

UI32 SwfGradRecord::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    if (!colour) {
        colour = NewDefaultColour(useRgba);
    }
    out.WriteUI8(ratio);
    colour->Write(out);
    return out.GetByteCount() - before;
}

UI32 SwfGradRecord::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    delete colour;
    ratio = in.ReadUI8();
    colour = NewDefaultColour(useRgba);
    colour->Read(in);
    return in.GetPosition() - start;
}

// Gradients

SwfGradient::SwfGradient(const SwfGradient& other) : SwfObject() {
    Assign(other);
}

SwfGradient::~SwfGradient() {
    Clear();
}

void SwfGradient::Clear() {
    for (SwfGradRecord* record : records) {
        delete record;
    }
    records.clear();
}

void SwfGradient::Assign(const SwfGradient& other) {
    if (&other == this) {
        return;
    }
    Clear();
    useRgba = other.useRgba;
    for (const SwfGradRecord* record : other.records) {
        records.push_back(new SwfGradRecord(*record));
    }
}

bool SwfGradient::Add(SwfGradRecord* record) {
    if (!record || records.size() >= kMaxGradientRecords) {
        return false;
    }
    records.push_back(record);
    return true;
}

UI32 SwfGradient::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    if (records.size() > kMaxGradientRecords) {
        out.Refuse();
    }
    out.WriteUI8(UI8(records.size() & 0x0F));
    for (SwfGradRecord* record : records) {
        record->Write(out);
    }
    return out.GetByteCount() - before;
}

UI32 SwfGradient::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    UI8 n = in.ReadUI8();
    for (UI8 i = 0; i < n; ++i) {
        SwfGradRecord* record = new SwfGradRecord();
        record->useRgba = useRgba;
        record->Read(in);
        records.push_back(record);
    }
    return in.GetPosition() - start;
}

// Fill styles

FillStyle::FillStyle(bool useRgba) : useRgba(useRgba) {}

FillStyle::FillStyle(const FillStyle& other)
    : SwfObject(), useRgba(other.useRgba), fillType(other.fillType), bitmapId(other.bitmapId) {
    if (other.colour) {
        colour = CopyColour(*other.colour, useRgba);
    }
    if (other.gradient) {
        gradient = new SwfGradient(*other.gradient);
    }
    if (other.matrix) {
        matrix = new SwfMatrix(*other.matrix);
    }
}

FillStyle::~FillStyle() {
    delete colour;
    delete gradient;
    delete matrix;
}

void FillStyle::SetBitmapFill(UI8 type, UI16 id, SwfMatrix* bitmapMatrix) {
    delete colour;
    colour = nullptr;
    delete gradient;
    gradient = nullptr;
    if (bitmapMatrix != matrix) {
        delete matrix;
    }
    matrix = bitmapMatrix;
    useRgba = false;
    fillType = type;
    bitmapId = id;
}

UI32 FillStyle::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteUI8(fillType);
    if (fillType == kFillSolid) {
        out.WriteObject(colour);
    } else if (IsGradientFill(fillType)) {
        out.WriteObject(matrix);
        out.WriteObject(gradient);
    } else if (IsBitmapFill(fillType)) {
        out.WriteUI16(bitmapId);
        out.WriteObject(matrix);
    }
    return out.GetByteCount() - before;
}

UI32 FillStyle::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    delete colour;
    colour = nullptr;
    delete gradient;
    gradient = nullptr;
    delete matrix;
    matrix = nullptr;
    fillType = in.ReadUI8();
    if (fillType == kFillSolid) {
        colour = NewDefaultColour(useRgba);
        colour->Read(in);
    } else if (IsGradientFill(fillType)) {
        matrix = new SwfMatrix();
        matrix->Read(in);
        gradient = new SwfGradient();
        gradient->useRgba = useRgba;
        gradient->Read(in);
    } else if (IsBitmapFill(fillType)) {
        bitmapId = in.ReadUI16();
        matrix = new SwfMatrix();
        matrix->Read(in);
    }
    return in.GetPosition() - start;
}

// Fill-style arrays

FillStyleArray::FillStyleArray(bool useRgba) : useRgba(useRgba) {}

FillStyleArray::FillStyleArray(const FillStyleArray& other) : SwfObject(), useRgba(other.useRgba) {
    Assign(other);
}

FillStyleArray::~FillStyleArray() {
    Clear();
}

bool FillStyleArray::Add(FillStyle* style) {
    if (!style || count_ == 0xFFFF) {
        return false;
    }
    styles_.push_back(style);
    ++count_;
    return true;
}

void FillStyleArray::Clear() {
    for (FillStyle* style : styles_) {
        delete style;
    }
    styles_.clear();
    count_ = 0;
}

void FillStyleArray::Assign(const FillStyleArray& other) {
    if (&other == this) {
        return;
    }
    Clear();
    useRgba = other.useRgba;
    for (const FillStyle* style : other.styles_) {
        Add(new FillStyle(*style));
    }
}

void FillStyleArray::Relocate(SI32 idDelta) {
    for (FillStyle* style : styles_) {
        if (IsBitmapFill(style->fillType) && style->bitmapId != 65535) {
            style->bitmapId = UI16(style->bitmapId + UI32(idDelta));
        }
    }
}

UI32 FillStyleArray::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteStyleCount(out, count_);
    for (FillStyle* style : styles_) {
        style->Write(out);
    }
    return out.GetByteCount() - before;
}

UI32 FillStyleArray::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    UI16 n = ReadStyleCount(in);
    for (UI32 i = 0; i < n; ++i) {
        FillStyle* style = new FillStyle(useRgba);
        style->Read(in);
        Add(style);
    }
    return in.GetPosition() - start;
}

// Line styles

LineStyle::LineStyle(UI16 width, SwfRgb* colour, bool useRgba)
    : width(width), colour(colour), useRgba(useRgba) {}

LineStyle::LineStyle(const LineStyle& other)
    : SwfObject(), width(other.width), colour(nullptr), useRgba(other.useRgba) {
    if (other.colour) {
        colour = CopyColour(*other.colour, useRgba);
    }
}

LineStyle::~LineStyle() {
    delete colour;
}

void LineStyle::Set(UI16 w, SwfRgb* c, bool rgba) {
    if (c != colour) {
        delete colour;
    }
    width = w;
    colour = c;
    useRgba = rgba;
}

UI32 LineStyle::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteUI16(width);
    out.WriteObject(colour);
    return out.GetByteCount() - before;
}

UI32 LineStyle::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    width = in.ReadUI16();
    delete colour;
    colour = NewDefaultColour(useRgba);
    colour->Read(in);
    return in.GetPosition() - start;
}

// Line-style arrays

LineStyleArray::LineStyleArray(bool useRgba) : useRgba(useRgba) {}

LineStyleArray::LineStyleArray(const LineStyleArray& other) : SwfObject(), useRgba(other.useRgba) {
    Assign(other);
}

LineStyleArray::~LineStyleArray() {
    Clear();
}

bool LineStyleArray::Add(LineStyle* style) {
    if (!style || count_ == 0xFFFF) {
        return false;
    }
    styles_.push_back(style);
    ++count_;
    return true;
}

void LineStyleArray::Clear() {
    for (LineStyle* style : styles_) {
        delete style;
    }
    styles_.clear();
    count_ = 0;
}

void LineStyleArray::Assign(const LineStyleArray& other) {
    if (&other == this) {
        return;
    }
    Clear();
    useRgba = other.useRgba;
    for (const LineStyle* style : other.styles_) {
        Add(new LineStyle(*style));
    }
}

UI32 LineStyleArray::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteStyleCount(out, count_);
    for (LineStyle* style : styles_) {
        style->Write(out);
    }
    return out.GetByteCount() - before;
}

UI32 LineStyleArray::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    UI16 n = ReadStyleCount(in);
    for (UI32 i = 0; i < n; ++i) {
        LineStyle* style = new LineStyle(0, nullptr, useRgba);
        style->Read(in);
        Add(style);
    }
    return in.GetPosition() - start;
}
