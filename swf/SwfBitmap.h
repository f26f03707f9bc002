// Bitmap characters: DefineBitsJPEG2 (a JPEG stream) and DefineBitsLossless (zlib-compressed
// pixels, colour-mapped, 15-bit or 24-bit), and the builder that makes them from 24-bit pixels.
#pragma once

#include "swf/SwfObject.h"

#include <memory>

enum : UI8 {
    kLosslessColorMapped = 3,
    kLossless15 = 4,
    kLossless24 = 5,
};

class DefineBitsJPEG2Tag : public CharacterTag {
public:
    DefineBitsJPEG2Tag(UI16 id = 0, const UI8* data = nullptr, UI32 length = 0);
    // Reads the id and the image data: the expected length when one was set, otherwise the rest
    // of the tag; never past the tag.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagDefineBitsJPEG2; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    // The expected length of the data, its id included, for Read; 0 = unknown.
    virtual void SetLength(UI32 length) { expectedLength_ = length; }
    virtual void SetData(UI16 id, const SwfBytes& data);
    const SwfBytes& GetData() const { return data_; }

private:
    SwfBytes data_;
    UI32 expectedLength_ = 0;
};

class DefineBitsLosslessTag : public CharacterTag {
public:
    explicit DefineBitsLosslessTag(UI8 format);
    UI32 Read(SwfTagReader& in) override;
    // Always with the long RECORDHEADER.
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagDefineBitsLossless; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    virtual UI16 GetWidth() const { return width_; }
    virtual void SetWidth(UI16 w) { width_ = w; }
    virtual UI16 GetHeight() const { return height_; }
    virtual void SetHeight(UI16 h) { height_ = h; }
    virtual UI8 GetFormat() const { return format_; }
    // Empties the data; the colour-table size becomes 0.
    virtual void ClearData();
    // The number of palette colours minus one (format 3).
    void SetColorTableSize(UI8 size) { colorTableSize_ = size; }
    UI8 GetColorTableSize() const { return colorTableSize_; }
    void SetData(const UI8* data, UI32 length);
    const SwfBytes& GetData() const { return data_; }

private:
    UI8 colorTableSize_ = 0;
    UI16 width_ = 0;
    UI16 height_ = 0;
    UI8 format_;
    SwfBytes data_;
};

// Makes one bitmap tag from 24-bit pixels (red, green, blue; rows of width x 3 bytes, top row
// first) and remembers its size and the tag. The caller owns the tag it returns.
class SwfBitmapBuilder {
public:
    void Init();
    // A DefineBitsJPEG2 tag with id 1, or null when the encoding fails.
    CharacterTag* BuildJpeg(const UI8* pixels, UI32 width, UI32 height, int quality);
    // A DefineBitsLossless tag with id 0: format 3 for depth 8, 4 for depth 15, 5 for 24 and 32;
    // null for any other depth or when compression fails.
    CharacterTag* BuildLossless(const UI8* pixels, UI32 width, UI32 height, int depth);
    CharacterTag* BuildLossless8(const UI8* pixels, UI32 width, UI32 height);
    CharacterTag* BuildLossless15(const UI8* pixels, UI32 width, UI32 height);
    CharacterTag* BuildLossless24(const UI8* pixels, UI32 width, UI32 height);
    // Forgets the last build; the tag is not deleted.
    void Reset();

    UI32 GetWidth() const { return width_; }
    UI32 GetHeight() const { return height_; }
    CharacterTag* GetTag() const { return tag_; }

private:
    // Fills the tag with the compressed buffer and hands it over; null, with the tag released,
    // when the buffer cannot be compressed.
    CharacterTag* Finish(std::unique_ptr<DefineBitsLosslessTag> tag, const UI8* buffer,
                         size_t length, UI32 width, UI32 height);

    UI32 width_ = 0;
    UI32 height_ = 0;
    CharacterTag* tag_ = nullptr;
};

// zlib compression at the default level into a new buffer owned by the caller, or null.
std::unique_ptr<UI8[]> CompressWithZlib(const UI8* data, UI32 length, UI32* compressedLength);

// The 5-bit value of an 8-bit colour component: 0..4 give 0, 5 gives 1, 251..255 give 31.
UI8 To5Bits(UI8 component);
