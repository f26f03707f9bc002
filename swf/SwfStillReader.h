// Reading an SWF still back: the picture its first bitmap character holds, as the JPEG stream of
// a DefineBitsJPEG2 tag or the pixels of a DefineBitsLossless tag. Uncompressed ("FWS") and
// zlib-compressed ("CWS") files are read; damaged, truncated or oversized data is a failure.
#pragma once

#include "swf/SwfObject.h"

#include <cstddef>

struct SwfStillBitmap {
    // kSwfTagDefineBitsJPEG2 or kSwfTagDefineBitsLossless.
    UI32 tagCode = 0;
    // DefineBitsJPEG2: the JPEG stream (SOI to EOI).
    SwfBytes jpeg;
    // DefineBitsLossless: the size and width x height x 3 bytes, red, green, blue, top row first.
    UI32 width = 0;
    UI32 height = 0;
    SwfBytes rgb;
};

// Limits on what a file may claim before anything is allocated for it.
constexpr std::size_t kMaxSwfStillFileSize = std::size_t(1) << 30;
constexpr std::size_t kMaxSwfStillPixels = std::size_t(1) << 26;

// Finds the first DefineBitsJPEG2 or DefineBitsLossless tag of the movie in data and fills out.
bool ReadSwfStillBitmap(const UI8* data, std::size_t size, SwfStillBitmap& out);
