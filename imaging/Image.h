// The in-memory raster image of the whole program: captures, thumbnails, watermark pictures and
// codec input and output are all Images.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"

// QuickDraw's port type, declared here the way the platform's QuickDraw header declares it, so
// that this header does not pull in the whole of QuickDraw.
struct OpaqueGrafPtr;
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = GrafPtr;
using GWorldPtr = CGrafPtr;

// Rows run from top to bottom, each exactly width x bytes per pixel long. A pixel is red, green,
// blue (24 bits per pixel) or red, green, blue, alpha (32 bits per pixel). Colours passed as one
// number are packed 0x00BBGGRR: red in the low byte.
class Image {
public:
    Image() = default;
    virtual ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Releases the pixel buffer and sets the byte size to 0; width, height and depth stay.
    virtual void FreePixels();
    // Reads a picture file; the base image reads nothing and returns false.
    virtual bool LoadFile(const WideString& path);
    // Copies the pixels into a 32-bit offscreen (bytes alpha, red, green, blue) with the image's
    // top-left pixel at column x, row y; the part that falls outside the offscreen is clipped.
    virtual void DrawToGWorld(GWorldPtr gworld, int x, int y) const;
    // Copies this 24-bit image into a 24-bit target with its top-left pixel at column x, row y.
    // The part that falls outside the target is clipped; nothing happens for other depths.
    virtual void BlitTo(Image& target, int x, int y) const;

    // Replaces the pixels by width x height pixels of bitsPerPixel (24 or 32). With a buffer
    // and copy true the buffer's bytes are copied; with copy false the image adopts the buffer,
    // which must come from new UInt8[] and hold at least the byte size. Without a buffer the new
    // pixels are undefined. False, with the image left without pixels, when the depth is not 24
    // or 32, when the byte size does not fit in size_t or when the buffer cannot be allocated
    // (an adopted buffer is released then, since the caller has handed it over).
    bool Create(UInt32 width, UInt32 height, UInt16 bitsPerPixel, UInt8* buffer, bool copy);
    // The owning form of the above: the image takes the pixels (at least the byte size; null for
    // new undefined pixels). False, with the image left without pixels, as above.
    bool Create(UInt32 width, UInt32 height, UInt16 bitsPerPixel, std::unique_ptr<UInt8[]> pixels);
    // Sets every pixel to the packed colour; 32-bit images get alpha 255.
    void Fill(UInt32 colour);
    // Takes the pixels of a 32-bit offscreen as a 24-bit image the size of its port. False, with
    // the image unchanged, when the offscreen has no pixel map or its size cannot be allocated.
    bool CopyFromGWorld(GWorldPtr gworld);
    // Copies the area of a 32-bit offscreen (in its port's coordinates) into this 24-bit image
    // with the area's top-left pixel at column x, row y; what falls outside either is left
    // alone. False when the offscreen has no 32-bit pixel map or the image is not 24-bit.
    bool CopyFromGWorld(GWorldPtr gworld, const Rect& area, int x, int y);
    // Resamples to width x height (both at least 1: smaller sizes are refused with false).
    // Nothing happens, and the result is true, when the image has no pixels or has that size.
    bool Resize(UInt32 width, UInt32 height);
    // Makes this image a copy of other (size, depth and pixels).
    bool CopyFrom(const Image& other);

    UInt32 GetWidth() const { return width_; }
    UInt32 GetHeight() const { return height_; }
    UInt16 GetBitsPerPixel() const { return bitsPerPixel_; }
    UInt32 GetBytesPerPixel() const { return bitsPerPixel_ / 8u; }
    std::size_t GetByteSize() const { return byteSize_; }
    std::size_t GetRowBytes() const { return std::size_t(width_) * GetBytesPerPixel(); }
    UInt8* GetPixels() { return pixels_.get(); }
    const UInt8* GetPixels() const { return pixels_.get(); }
    bool HasPixels() const { return pixels_ != nullptr; }

    // width x height x bitsPerPixel / 8 in size_t; false when it does not fit.
    static bool ComputeByteSize(UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                                std::size_t& byteSize);

protected:
    // Releases the buffer without the virtual hook, for subclasses that take buffers over.
    void ReleaseBuffer();

    std::size_t byteSize_ = 0;
    UInt32 width_ = 0;
    UInt32 height_ = 0;
    UInt16 bitsPerPixel_ = 0;
    std::unique_ptr<UInt8[]> pixels_;
};

// Scales pixels of sourceWidth x sourceHeight to targetWidth x targetHeight with a separable
// triangle filter, each axis on its own. Returns the new pixels; null when both sizes are
// equal, when a size is 0, when the depth is not 24 or 32 or when the result cannot be
// allocated.
std::unique_ptr<UInt8[]> ResampleImage(const UInt8* pixels, UInt32 sourceWidth, UInt32 sourceHeight,
                     UInt32 targetWidth, UInt32 targetHeight, UInt16 bitsPerPixel);
