// JPEG compression of 24- and 32-bit pixels to memory (SWF bitmaps) and to files (the JPEG output
// format), and JPEG file reading, over libjpeg.
#pragma once

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "platform/base/MacTypes.h"

class JpegImage : public Image {
public:
    JpegImage() = default;
    ~JpegImage() override = default;

    // Keeps the pixel buffer: after EncodeToMemory it holds the compressed stream.
    void FreePixels() override;
    // Reads a JPEG file into 24-bit pixels through the movie toolbox's JPEG decoder (greyscale
    // files are expanded to RGB, CMYK ones mixed to it). False, with the image unchanged, when the
    // file cannot be opened, is not a JPEG libjpeg can decode, claims more than its data holds
    // or has more scans than the decoder takes.
    bool LoadFile(const WideString& path) override;

    // Clamps to 0..100 and stores the quality here and as the process-wide JPEG quality that
    // WriteJpegFile uses.
    void SetQuality(int quality);
    int GetQuality() const { return quality_; }

    // Compresses width x height pixels (top row first, rows packed) at this object's quality:
    // with bitsPerPixel 32 of 4 bytes (red, green, blue and an unused byte, an Image's 32-bit
    // layout), with any other value of 3 (red, green, blue). The stream goes into its own pixel
    // buffer, which grows when the stream needs more room. The first GetEncodedLength() bytes
    // of GetEncodedData() are then the whole stream (SOI to EOI); width, height and depth stay
    // as they were. False when the pixels are null, the size is not one libjpeg can encode or
    // memory runs out; the encoded length is 0 then.
    bool EncodeToMemory(UInt32 width, UInt32 height, UInt16 bitsPerPixel, const UInt8* pixels);
    UInt32 GetEncodedLength() const { return encodedLength_; }
    const UInt8* GetEncodedData() const { return pixels_.get(); }

private:
    UInt32 encodedLength_ = 0;
    int quality_ = 80;
};

// The process-wide JPEG quality (80 at start), set by JpegImage::SetQuality.
int GetProcessJpegQuality();

// Compresses width x height pixels, laid out as for EncodeToMemory (4 bytes with bitsPerPixel
// 32, else 3), at the process-wide quality into the file at path (opened "wb"). False when the
// file cannot be opened, the pixels are null, the size cannot be encoded or a write fails (a
// full disk); a file left incomplete by a failed write is removed.
bool WriteJpegFile(UInt32 width, UInt32 height, UInt16 bitsPerPixel, const UInt8* pixels,
                   const WideString& path);
