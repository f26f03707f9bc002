/*
 * Copies, reads and writes the gradient, fill and line styles of SWF shapes. Objects own their
 * colours, gradients and matrices, and copying one copies those parts too. The useRgba flag
 * travels downwards when reading, from an array to its styles, from a fill to its gradient and
 * from there to the records, so it has to be right before Read is called. Both array classes leave
 * storage and counting to one list template and add the colour kind. Byte counts returned by Read
 * and Write are differences between two positions of the reader or writer.
 */
#include "swf/SwfStyles.h"

#include "swf/SwfBitWriter.h"

#include <memory>
#include <utility>

// The flag decides the kind of the copy, whatever the kind of the source, so a copy can gain or
// lose its alpha channel.
std::unique_ptr<SwfRgb> CopyColour(const SwfRgb& colour, bool useRgba) {
    if (useRgba) {
        return std::make_unique<SwfRgba>(colour.red, colour.green, colour.blue, colour.GetAlpha());
    }
    return std::make_unique<SwfRgb>(colour.red, colour.green, colour.blue);
}

// The Read methods make one of these and read into it, so the kind chosen here decides which
// colour layout is read.
std::unique_ptr<SwfRgb> NewDefaultColour(bool useRgba) {
    if (useRgba) {
        return std::make_unique<SwfRgba>(0, 0, 0, 255);
    }
    return std::make_unique<SwfRgb>(0, 0, 0);
}

namespace {

// The count of a style array: one byte below 255, else 0xFF and a UI16.
void WriteStyleCount(SwfBitWriter& out, UI16 count) {
    // 255 itself needs the long form, because 0xFF is the marker: 254 is written as one byte, 255
    // as 0xFF followed by 255 in a UI16.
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

// Relies on the four bitmap types being consecutive, 0x40 to 0x43.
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

SwfGradRecord::~SwfGradRecord() = default;

void SwfGradRecord::Set(UI8 r, std::unique_ptr<SwfRgb> c, bool rgba) {
    ratio = r;
    colour = std::move(c);
    useRgba = rgba;
}

void SwfGradRecord::Set(UI8 r, SwfRgb* c, bool rgba) {
    Set(r, TakeOver(colour, c), rgba);
}

// The test for self-assignment is needed because the colour is dropped before the other record's
// colour is copied.
void SwfGradRecord::Assign(const SwfGradRecord& other) {
    if (&other == this) {
        return;
    }
    colour.reset();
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

// Replaces any colour held before. The record's useRgba is not part of the data, so the caller
// sets it first.
UI32 SwfGradRecord::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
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
    records.clear();
}

// Clearing first would empty the source if both were the same gradient, hence the early return.
// Records are copied one by one without going through Add, so its limit plays no part here.
void SwfGradient::Assign(const SwfGradient& other) {
    if (&other == this) {
        return;
    }
    Clear();
    useRgba = other.useRgba;
    for (const std::unique_ptr<SwfGradRecord>& record : other.records) {
        records.push_back(std::make_unique<SwfGradRecord>(*record));
    }
}

// Tests before wrapping the pointer: once a unique_ptr owned the record, a refusal would delete it
// while the caller still held it.
bool SwfGradient::Add(SwfGradRecord* record) {
    if (!record || records.size() >= kMaxGradientRecords) {
        return false;
    }
    return Add(std::unique_ptr<SwfGradRecord>(record));
}

// A refused record is deleted when the parameter goes out of scope.
bool SwfGradient::Add(std::unique_ptr<SwfGradRecord> record) {
    if (!record || records.size() >= kMaxGradientRecords) {
        return false;
    }
    records.push_back(std::move(record));
    return true;
}

UI32 SwfGradient::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // Add keeps to the limit, but `records` is public and Read appends to it directly. Sixteen
    // records would be written with a count of 0, so the writer is refused.
    if (records.size() > kMaxGradientRecords) {
        out.Refuse();
    }
    out.WriteUI8(UI8(records.size() & 0x0F));
    for (const std::unique_ptr<SwfGradRecord>& record : records) {
        record->Write(out);
    }
    return out.GetByteCount() - before;
}

UI32 SwfGradient::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    Clear();
    UI8 n = in.ReadUI8();
    for (UI8 i = 0; i < n; ++i) {
        auto record = std::make_unique<SwfGradRecord>();
        // A new record starts as RGB, so the kind must be set before its Read makes the colour.
        record->useRgba = useRgba;
        record->Read(in);
        records.push_back(std::move(record));
    }
    return in.GetPosition() - start;
}

// Fill styles

FillStyle::FillStyle(bool useRgba) : useRgba(useRgba) {}

// Parts the other style lacks stay null. The initialisers run before the body, so CopyColour
// already sees the copied useRgba.
FillStyle::FillStyle(const FillStyle& other)
    : SwfObject(), useRgba(other.useRgba), fillType(other.fillType), bitmapId(other.bitmapId) {
    if (other.colour) {
        colour = CopyColour(*other.colour, useRgba);
    }
    if (other.gradient) {
        gradient = std::make_unique<SwfGradient>(*other.gradient);
    }
    if (other.matrix) {
        matrix = std::make_unique<SwfMatrix>(*other.matrix);
    }
}

FillStyle::~FillStyle() = default;

// Drops the colour and gradient, which a bitmap fill does not use, and replaces the matrix. The
// type is stored as given: one outside 0x40 to 0x43 would make Write leave out the id and the
// matrix.
void FillStyle::SetBitmapFill(UI8 type, UI16 id, std::unique_ptr<SwfMatrix> bitmapMatrix) {
    colour.reset();
    gradient.reset();
    matrix = std::move(bitmapMatrix);
    useRgba = false;
    fillType = type;
    bitmapId = id;
}

void FillStyle::SetBitmapFill(UI8 type, UI16 id, SwfMatrix* bitmapMatrix) {
    SetBitmapFill(type, id, TakeOver(matrix, bitmapMatrix));
}

// The type alone decides which parts are written, and a part set for another type is ignored. A
// gradient fill puts its matrix before the gradient, the order in which Read takes them. For an
// unknown type only the type byte is written.
UI32 FillStyle::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteUI8(fillType);
    if (fillType == kFillSolid) {
        out.WriteObject(colour.get());
    } else if (IsGradientFill(fillType)) {
        out.WriteObject(matrix.get());
        out.WriteObject(gradient.get());
    } else if (IsBitmapFill(fillType)) {
        out.WriteUI16(bitmapId);
        out.WriteObject(matrix.get());
    }
    return out.GetByteCount() - before;
}

UI32 FillStyle::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // The parts of the previous type go first, so that a style read twice keeps none of them.
    // bitmapId is not reset: after reading another type it still holds its old value.
    colour.reset();
    gradient.reset();
    matrix.reset();
    fillType = in.ReadUI8();
    if (fillType == kFillSolid) {
        colour = NewDefaultColour(useRgba);
        colour->Read(in);
    } else if (IsGradientFill(fillType)) {
        matrix = std::make_unique<SwfMatrix>();
        matrix->Read(in);
        gradient = std::make_unique<SwfGradient>();
        gradient->useRgba = useRgba;
        gradient->Read(in);
    } else if (IsBitmapFill(fillType)) {
        bitmapId = in.ReadUI16();
        matrix = std::make_unique<SwfMatrix>();
        matrix->Read(in);
    }
    return in.GetPosition() - start;
}

// Style lists

template <class Style> bool SwfStyleList<Style>::Add(std::unique_ptr<Style> style) {
    // The limit is 0xFFFF because one more would wrap the UI16 count to 0. These template members
    // are defined in this source file, so the list works for the style types the arrays here use;
    // another file using it with a new type would not link.
    if (!style || count_ == 0xFFFF) {
        return false;
    }
    styles_.push_back(std::move(style));
    ++count_;
    return true;
}

template <class Style> bool SwfStyleList<Style>::Add(Style* style) {
    // Checked ahead of the wrapping, so a refused style is still the caller's to delete.
    if (!style || count_ == 0xFFFF) {
        return false;
    }
    return Add(std::unique_ptr<Style>(style));
}

template <class Style> void SwfStyleList<Style>::Clear() {
    styles_.clear();
    count_ = 0;
}

template <class Style> void SwfStyleList<Style>::CopyFrom(const SwfStyleList& other) {
    // Empties this list before copying, so `other` must be a different list; the Assign methods of
    // both arrays return early for the same object.
    Clear();
    for (const std::unique_ptr<Style>& style : other.styles_) {
        Add(std::make_unique<Style>(*style));
    }
}

template <class Style> void SwfStyleList<Style>::Write(SwfBitWriter& out) const {
    WriteStyleCount(out, count_);
    for (const std::unique_ptr<Style>& style : styles_) {
        style->Write(out);
    }
}

template <class Style>
template <class MakeStyle>
void SwfStyleList<Style>::Read(SwfTagReader& in, MakeStyle makeStyle) {
    Clear();
    UI16 n = ReadStyleCount(in);
    // Add cannot refuse here: the list starts empty and n is at most 65535, which is the limit.
    for (UI32 i = 0; i < n; ++i) {
        std::unique_ptr<Style> style = makeStyle();
        style->Read(in);
        Add(std::move(style));
    }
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
    return styles_.Add(style);
}

bool FillStyleArray::Add(std::unique_ptr<FillStyle> style) {
    return styles_.Add(std::move(style));
}

void FillStyleArray::Clear() {
    styles_.Clear();
}

void FillStyleArray::Assign(const FillStyleArray& other) {
    if (&other == this) {
        return;
    }
    useRgba = other.useRgba;
    styles_.CopyFrom(other.styles_);
}

// A negative shift works through unsigned wrap-around: id 10 with -3 becomes 10 + 4294967293,
// which wraps to 7. The result is cut to 16 bits. Colour and gradient fills are left alone, as
// their bitmapId means nothing.
void FillStyleArray::Relocate(SI32 idDelta) {
    for (const std::unique_ptr<FillStyle>& style : styles_.GetStyles()) {
        if (IsBitmapFill(style->fillType) && style->bitmapId != 65535) {
            style->bitmapId = UI16(style->bitmapId + UI32(idDelta));
        }
    }
}

UI32 FillStyleArray::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    styles_.Write(out);
    return out.GetByteCount() - before;
}

UI32 FillStyleArray::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // The lambda reads the array's useRgba at the time of the call, so a change made after
    // construction applies to the styles read now.
    styles_.Read(in, [this] { return std::make_unique<FillStyle>(useRgba); });
    return in.GetPosition() - start;
}

// Line styles

LineStyle::LineStyle(UI16 width, std::unique_ptr<SwfRgb> colour, bool useRgba)
    : width(width), colour(std::move(colour)), useRgba(useRgba) {}

// The raw pointer is owned from here on, so the caller must not delete it.
LineStyle::LineStyle(UI16 width, SwfRgb* colour, bool useRgba)
    : LineStyle(width, std::unique_ptr<SwfRgb>(colour), useRgba) {}

LineStyle::LineStyle(const LineStyle& other)
    : SwfObject(), width(other.width), useRgba(other.useRgba) {
    if (other.colour) {
        colour = CopyColour(*other.colour, useRgba);
    }
}

LineStyle::~LineStyle() = default;

void LineStyle::Set(UI16 w, std::unique_ptr<SwfRgb> c, bool rgba) {
    width = w;
    colour = std::move(c);
    useRgba = rgba;
}

void LineStyle::Set(UI16 w, SwfRgb* c, bool rgba) {
    Set(w, TakeOver(colour, c), rgba);
}

// A missing colour is passed to the writer as null; no default is made, unlike in a gradient
// record.
UI32 LineStyle::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteUI16(width);
    out.WriteObject(colour.get());
    return out.GetByteCount() - before;
}

// The old colour is replaced, and useRgba decides whether alpha is read.
UI32 LineStyle::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    width = in.ReadUI16();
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
    return styles_.Add(style);
}

bool LineStyleArray::Add(std::unique_ptr<LineStyle> style) {
    return styles_.Add(std::move(style));
}

void LineStyleArray::Clear() {
    styles_.Clear();
}

// As for fill styles, assigning an array to itself must not reach CopyFrom, which would clear it.
void LineStyleArray::Assign(const LineStyleArray& other) {
    if (&other == this) {
        return;
    }
    useRgba = other.useRgba;
    styles_.CopyFrom(other.styles_);
}

UI32 LineStyleArray::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    styles_.Write(out);
    return out.GetByteCount() - before;
}

UI32 LineStyleArray::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // The null pointer picks the raw-pointer constructor. Width and colour are only placeholders,
    // as LineStyle::Read sets both.
    styles_.Read(in, [this] { return std::make_unique<LineStyle>(0, nullptr, useRgba); });
    return in.GetPosition() - start;
}
