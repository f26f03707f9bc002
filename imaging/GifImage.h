// The Image the still writer saves as a GIF file: quantised to at most 256 colours with the
// octree and written with the program's own GIF encoder.
#pragma once

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "imaging/OctreeQuantize.h"
#include "platform/base/MacTypes.h"

#include <memory>

class GifImage : public Image {
public:
    GifImage() = default;
    ~GifImage() override;

    // Quantises the image's 24-bit pixels to at most 256 colours and keeps the index buffer.
    // Palette entries past the colours in use are zero. False when the image is not 24-bit or
    // no index buffer comes back.
    bool Quantize(UInt32 width, UInt32 height, UInt16 bitsPerPixel);
    // Quantises and writes a GIF87a file (8 bits per index) to path. False when the image
    // cannot be quantised, the file cannot be opened, or a write fails; a file left incomplete
    // is removed. The index buffer is released before returning.
    bool Save(const WideString& path);

    UInt32 GetIndexBits() const { return indexBits_; }
    UInt32 GetPaletteCount() const { return paletteCount_; }
    const PaletteEntry* GetPalette() const { return palette_; }
    const UInt8* GetIndices() const { return indices_.get(); }

private:
    void ReleaseIndices();

    UInt32 indexBits_ = 0;
    PaletteEntry palette_[256] = {};
    UInt32 paletteCount_ = 0;
    std::unique_ptr<UInt8[]> indices_;
    const UInt8* cursor_ = nullptr;
};

// What GifImage::Save writes, from width x height 24-bit pixels (red, green, blue, no row
// padding) that stay the caller's: no copy of the picture is made.
bool WriteGifFile(UInt32 width, UInt32 height, const UInt8* rgb, const WideString& path);
