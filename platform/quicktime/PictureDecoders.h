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
constexpr UInt32 kMaxPictureSide = 32768;
constexpr std::size_t kMaxPicturePixels = std::size_t(1) << 26;
constexpr std::size_t kMaxPictureFileSize = std::size_t(1) << 30;

enum class PictureKind { Unknown, Png, Jpeg, Gif, Tiff, Bmp, Targa, Photoshop, Pict };

struct Picture {
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<UInt8> argb;

    // Sizes the pixels for width x height, all opaque black; false when the size is 0 or
    // beyond the limits.
    bool Allocate(UInt32 pictureWidth, UInt32 pictureHeight);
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

// Detects the kind and decodes; false for an unknown kind.
bool DecodePicture(const UInt8* data, std::size_t size, Picture& picture);
// Reads a whole file (at most kMaxPictureFileSize bytes) and decodes it.
bool ReadPictureFile(const char* utf8Path, Picture& picture);

} // namespace qt
