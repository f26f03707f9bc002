// Decoders of the still-picture files that the movie toolbox opens as one-frame movies. Every
// decoder takes the whole file in memory and either fills a picture of 32-bit pixels (bytes
// alpha, red, green, blue, rows top first, no padding) or fails; corrupt, truncated or oversized
// input is a failure.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/MacTypes.h"

namespace qt {

// Limits on what a picture may claim before anything is allocated for it.
constexpr UInt32 kMaxPictureSide = 32767; // a QuickDraw coordinate
constexpr std::size_t kMaxPicturePixels = std::size_t(1) << 26;
constexpr std::size_t kMaxPictureFileSize = std::size_t(1) << 30;

// Whether a file of sourceBytes can hold a picture of width x height: within the limits, and no
// more than kMaxPixelsPerByte pixels for every byte of the file past the first 65536. A flat
// 1-bit PNG, deflated at deflate's limit of about 1032:1, reaches some 8300 pixels a byte; the
// limit leaves room above that. A small damaged header cannot make a reader allocate and fill a
// huge picture.
constexpr std::size_t kMaxPixelsPerByte = 16384;
// A reader whose data cannot reach such ratios gives its own, smaller, pixelsPerByte.
bool PlausibleSize(UInt32 width, UInt32 height, std::size_t sourceBytes,
                   std::size_t pixelsPerByte = kMaxPixelsPerByte);

enum class PictureKind { Unknown, Png, Jpeg, Gif, Tiff, Bmp, Targa, Photoshop, Pict };

struct Picture {
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<UInt8> argb;

    // Sizes the pixels for width x height, all opaque black; false when the size is 0, beyond
    // the limits, or more than the file of sourceBytes can describe (see PlausibleSize).
    bool Allocate(UInt32 pictureWidth, UInt32 pictureHeight, std::size_t sourceBytes,
                  std::size_t pixelsPerByte = kMaxPixelsPerByte);
    UInt8* Pixel(UInt32 x, UInt32 y) { return &argb[(std::size_t(y) * width + x) * 4]; }
    void SetPixel(UInt32 x, UInt32 y, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
        UInt8* p = Pixel(x, y);
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
};

// The kind of picture from the first bytes of its content (the file name plays no part).
PictureKind DetectPictureKind(const UInt8* data, std::size_t size);

bool DecodePng(const UInt8* data, std::size_t size, Picture& picture);
bool DecodeJpeg(const UInt8* data, std::size_t size, Picture& picture);
bool DecodeGif(const UInt8* data, std::size_t size, Picture& picture);
bool DecodeTiff(const UInt8* data, std::size_t size, Picture& picture);
bool DecodeBmp(const UInt8* data, std::size_t size, Picture& picture);
bool DecodeTarga(const UInt8* data, std::size_t size, Picture& picture);
bool DecodePhotoshop(const UInt8* data, std::size_t size, Picture& picture);
bool DecodePict(const UInt8* data, std::size_t size, Picture& picture);

// The QuickDraw picture version (1 or 2) of the picture whose size word starts at data; 0 when
// it is not a picture.
int PictVersion(const UInt8* data, std::size_t size);

// Detects the kind and decodes; false for an unknown kind.
bool DecodePicture(const UInt8* data, std::size_t size, Picture& picture);
// Reads a whole file (at most kMaxPictureFileSize bytes) and decodes it; kind, when given,
// receives the kind its content shows.
bool ReadPictureFile(const char* utf8Path, Picture& picture, PictureKind* kind = nullptr);
// The same from an open file (read from its start, its offset left alone); false for anything
// but a regular file.
bool ReadPictureDescriptor(int descriptor, Picture& picture, PictureKind* kind = nullptr);

} // namespace qt
