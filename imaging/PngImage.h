// PNG decoding, from memory or from a file, into 24-bit or 32-bit pixels and an alpha map,
// over libpng.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "platform/base/MacTypes.h"

class PngImage : public Image {
public:
    PngImage() = default;
    ~PngImage() override = default;

    // Releases only the background colour.
    void FreePixels() override;
    // Reads the whole file and decodes it with DecodeMemory.
    bool LoadFile(const WideString& path) override;

    // Decodes a complete PNG file image of length bytes. 16-bit samples are cut to 8 bits,
    // palettes and low bit depths expanded, grey becomes RGB; a bKGD colour is composed under
    // the image (which then loses its alpha), a gAMA value is corrected for a 2.2 screen. The
    // result has 3 channels, or 4 with an alpha map. False, with the image unchanged, for null
    // or short data, a wrong signature, or any libpng error (a damaged chunk, data that ends
    // early).
    bool DecodeMemory(const UInt8* data, std::size_t length);

    UInt32 GetColorType() const { return colorType_; }
    UInt32 GetInterlaceType() const { return interlaceType_; }
    UInt32 GetCompressionType() const { return compressionType_; }
    UInt32 GetFilterType() const { return filterType_; }
    UInt32 GetChannels() const { return channels_; }
    // Red, green, blue of the file's bKGD chunk; null when it has none.
    const UInt8* GetBackgroundColor() const { return backgroundColor_.get(); }
    // One alpha byte per pixel, rows top to bottom; null unless the decoded image has 4 channels.
    const UInt8* GetAlphaMap() const { return alphaMap_.get(); }

private:
    UInt32 colorType_ = 0;
    UInt32 interlaceType_ = 0;
    UInt32 compressionType_ = 0;
    UInt32 filterType_ = 0;
    UInt32 channels_ = 0;
    std::unique_ptr<UInt8[]> backgroundColor_;
    std::unique_ptr<UInt8[]> alphaMap_;
};
