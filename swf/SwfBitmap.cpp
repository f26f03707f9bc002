/*
 * Reads and writes the JPEG and lossless bitmap tags and builds lossless tags from raw pixels. The
 * builder checks the size, lays the pixels out in the tag's format, and passes that buffer to
 * Finish, which compresses it and fills the tag. Both Write methods return the bytes added to the
 * target and both Read methods the bytes consumed, and the field order in each pair must stay the
 * same.
 */
#include "swf/SwfBitmap.h"

#include "swf/SwfBitWriter.h"

#include <cstdint>

#include <zlib.h>

// DefineBitsJPEG2

DefineBitsJPEG2Tag::DefineBitsJPEG2Tag(UI16 id, const UI8* data, UI32 length) : CharacterTag(id) {
    // A null pointer or zero length leaves the picture data empty.
    if (data && length > 0) {
        data_.assign(data, data + length);
    }
}

void DefineBitsJPEG2Tag::SetData(UI16 id, const SwfBytes& data) {
    characterId_ = id;
    data_ = data;
}

// Only the id shift applies to this tag. The sum wraps at 16 bits, which makes negative shifts
// work: id 5 with a delta of -2 gives 3.
void DefineBitsJPEG2Tag::Relocate(SI32 idDelta, SI32, SI32) {
    characterId_ = UI16(characterId_ + UI32(idDelta));
}

UI32 DefineBitsJPEG2Tag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The header needs the body length up front: the picture data plus 2 bytes for the id.
    WriteTagHeader(*this, out, UI32(data_.size()) + 2, false);
    out.WriteUI16(characterId_);
    out.Reserve(out.GetCapacity() + UI32(data_.size()));
    out.WriteBytes(data_);
    return out.GetByteCount() - before;
}

UI32 DefineBitsJPEG2Tag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    characterId_ = in.ReadUI16();
    UI32 tagLength = in.GetTagLength();
    // An expected length can shorten the read but never carry it past the tag. With a tag length
    // of 100, an expected length of 40 reads 38 data bytes after the id, while 200 is cut to 100
    // and reads 98.
    UI32 length = expectedLength_ != 0 ? expectedLength_ : tagLength;
    if (length > tagLength) {
        length = tagLength;
    }
    UI32 count = length >= 2 ? length - 2 : 0;
    data_.clear();
    data_.reserve(count);
    for (UI32 i = 0; i < count; ++i) {
        data_.push_back(in.ReadUI8());
    }
    return in.GetPosition() - start;
}

// DefineBitsLossless

DefineBitsLosslessTag::DefineBitsLosslessTag(UI8 format) : format_(format) {}

void DefineBitsLosslessTag::Relocate(SI32 idDelta, SI32, SI32) {
    characterId_ = UI16(characterId_ + UI32(idDelta));
}

void DefineBitsLosslessTag::ClearData() {
    data_.clear();
    colorTableSize_ = 0;
}

void DefineBitsLosslessTag::SetData(const UI8* data, UI32 length) {
    data_.assign(data, data + length);
}

UI32 DefineBitsLosslessTag::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The body goes into its own writer first, because the header ahead of it states its length.
    SwfBitWriter body(4);
    body.Reserve(UI32(data_.size()) + 8);
    body.WriteUI16(characterId_);
    body.WriteUI8(format_);
    body.WriteUI16(width_);
    body.WriteUI16(height_);
    if (format_ == kLosslessColorMapped) {
        body.WriteUI8(colorTableSize_);
    }
    body.WriteBytes(data_);
    body.Flush();
    WriteTagHeader(*this, out, body.GetByteCount(), true);
    out.Reserve(out.GetCapacity() + body.GetByteCount());
    out.Append(body);
    return out.GetByteCount() - before;
}

UI32 DefineBitsLosslessTag::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    characterId_ = in.ReadUI16();
    format_ = in.ReadUI8();
    width_ = in.ReadUI16();
    height_ = in.ReadUI16();
    // Only colour-mapped bitmaps store this byte; Write makes the same distinction.
    colorTableSize_ = format_ == kLosslessColorMapped ? in.ReadUI8() : 0;
    // What the fixed fields leave over is the pixel data. A tag of 100 bytes leaves 92 when
    // colour-mapped and 93 otherwise; a tag shorter than its fields leaves none.
    UI32 taken = in.GetPosition() - start;
    UI32 rest = in.GetTagLength() > taken ? in.GetTagLength() - taken : 0;
    data_.clear();
    data_.reserve(rest);
    for (UI32 i = 0; i < rest; ++i) {
        data_.push_back(in.ReadUI8());
    }
    return in.GetPosition() - start;
}

// Compression

std::unique_ptr<UI8[]> CompressWithZlib(const UI8* data, UI32 length, UI32* compressedLength) {
    // Starts from a hopeful guess of half the input and doubles it when zlib runs out of room:
    // 1000 bytes try 512, 1024 and 2048. The result is null on any other error, and
    // compressedLength is set only on success.
    uLongf capacity = length / 2 + 12;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<UI8[]> buffer(new UI8[capacity]);
        // compress reads this as the room available and overwrites it with the size used, so it is
        // set afresh for each attempt.
        uLongf produced = capacity;
        int result = compress(buffer.get(), &produced, data, length);
        if (result == Z_OK) {
            *compressedLength = UI32(produced);
            return buffer;
        }
        if (result != Z_BUF_ERROR) {
            return nullptr;
        }
        capacity *= 2;
    }
    return nullptr;
}

// Scales 0..255 to 0..31 with rounding: 4 gives 0, 5 gives 1, 128 gives 16 and 255 gives 31.
UI8 To5Bits(UI8 component) {
    UI32 value = UI32(double(component) * 31.0 / 255.0 + 0.5);
    return UI8(value > 31 ? 31 : value);
}

// Builder

namespace {

// A bitmap's sides are UI16 fields; a picture without pixels or wider than that has no bitmap.
bool FitsBitmap(UI32 width, UI32 height) {
    return width > 0 && height > 0 && width <= 65535 && height <= 65535;
}

// The pixel data goes to zlib and into the tag with 32-bit lengths: a buffer of 2^32 bytes or
// more has no bitmap.
bool FitsLosslessData(size_t length) {
    return length <= size_t(UINT32_MAX);
}

} // namespace

// Drops the tag pointer without deleting it, since the tag belongs to whoever received it from
// Finish.
void SwfBitmapBuilder::Init() {
    width_ = 0;
    height_ = 0;
    tag_ = nullptr;
}

void SwfBitmapBuilder::Reset() {
    Init();
}

CharacterTag* SwfBitmapBuilder::BuildLossless(const UI8* pixels, UI32 width, UI32 height,
                                              int depth) {
    switch (depth) {
    case 8:
        return BuildLossless8(pixels, width, height);
    case 15:
        return BuildLossless15(pixels, width, height);
    // Both depths read three bytes per pixel from the input.
    case 24:
    case 32:
        return BuildLossless24(pixels, width, height);
    default:
        return nullptr;
    }
}

CharacterTag* SwfBitmapBuilder::Finish(std::unique_ptr<DefineBitsLosslessTag> tag,
                                       const UI8* buffer, size_t length, UI32 width, UI32 height) {
    UI32 compressedLength = 0;
    std::unique_ptr<UI8[]> compressed;
    if (FitsLosslessData(length)) {
        compressed = CompressWithZlib(buffer, UI32(length), &compressedLength);
    }
    // On failure the tag is destroyed with its unique_ptr, and the builder keeps its earlier size
    // and tag.
    if (!compressed) {
        return nullptr;
    }
    tag->SetData(compressed.get(), compressedLength);
    tag->SetWidth(UI16(width));
    tag->SetHeight(UI16(height));
    width_ = width;
    height_ = height;
    // The caller owns the tag from here on.
    tag_ = tag.release();
    return tag_;
}

CharacterTag* SwfBitmapBuilder::BuildLossless24(const UI8* pixels, UI32 width, UI32 height) {
    if (!pixels || !FitsBitmap(width, height)) {
        return nullptr;
    }
    size_t count = size_t(width) * height;
    // Sides that fit can still give too much data: 65535 by 65535 pixels need about 17 billion
    // bytes. Checking here avoids that allocation.
    if (!FitsLosslessData(count * 4)) {
        return nullptr;
    }
    std::unique_ptr<UI8[]> buffer(new UI8[count * 4]);
    const UI8* in = pixels;
    UI8* out = buffer.get();
    for (size_t i = 0; i < count; ++i) {
        // Each pixel takes four bytes in the tag, a zero followed by the three components in input
        // order.
        out[0] = 0;
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
        in += 3;
        out += 4;
    }
    return Finish(std::make_unique<DefineBitsLosslessTag>(kLossless24), buffer.get(), count * 4,
                  width, height);
}

CharacterTag* SwfBitmapBuilder::BuildLossless15(const UI8* pixels, UI32 width, UI32 height) {
    if (!pixels || !FitsBitmap(width, height)) {
        return nullptr;
    }
    // Output rows are padded to a multiple of 4 bytes: a width of 3 takes 6 + 2 = 8, a width of 4
    // takes 8. Input rows have no padding.
    size_t stride = size_t(width) * 2 + ((width & 1) ? 2 : 0);
    size_t length = stride * height;
    if (!FitsLosslessData(length)) {
        return nullptr;
    }
    // The trailing parentheses zero the buffer, so the padding bytes, which the loop never writes,
    // have a defined value.
    std::unique_ptr<UI8[]> buffer(new UI8[length]());
    UI8 table[256];
    for (int c = 0; c < 256; ++c) {
        table[c] = To5Bits(UI8(c));
    }
    const UI8* in = pixels;
    for (UI32 y = 0; y < height; ++y) {
        UI8* out = buffer.get() + stride * y;
        for (UI32 x = 0; x < width; ++x) {
            // Five bits per component with the top bit 0: 255, 0, 255 becomes 0x7C1F, stored high
            // byte first as 7C 1F.
            UI16 value = UI16((table[in[0]] << 10) | (table[in[1]] << 5) | table[in[2]]);
            out[0] = UI8(value >> 8);
            out[1] = UI8(value & 0xFF);
            in += 3;
            out += 2;
        }
    }
    return Finish(std::make_unique<DefineBitsLosslessTag>(kLossless15), buffer.get(), length, width,
                  height);
}
