// The one PNG decoder of the program, over libpng: the movie toolbox's PNG pictures and the
// imaging library's PngImage both decode through it. And the PNG encoder of the exporter, whose
// image data is deflated by libdeflate.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/MacTypes.h"

namespace qt {

struct PngRows {
    UInt32 width = 0;
    UInt32 height = 0;
    int channels = 0;                // 3: red, green, blue; 4: and alpha
    std::unique_ptr<UInt8[]> pixels; // width x height x channels bytes, rows top first
    // As the file gives them, before any expansion.
    int colorType = 0;
    int interlaceType = 0;
    int compressionType = 0;
    int filterType = 0;
    bool hasBackground = false; // a bKGD chunk, as 8-bit red, green, blue
    UInt8 background[3] = {};
};

// Decodes a complete PNG file image of size bytes to 8-bit red, green, blue and, where the file
// has transparency (an alpha channel or tRNS), alpha: 16-bit samples keep their high byte,
// palettes and low bit depths are expanded, grey becomes RGB, a gAMA value is corrected for a
// 2.2 screen. With composeOnBackground, a bKGD colour is composed under the picture, which then
// loses its alpha. The size is checked against the data before the rows are allocated (see
// PlausibleSize; and the filtered rows must be within deflate's largest ratio of the file). False for a wrong signature, any libpng error (a damaged chunk, a bad CRC, data
// that ends early) or a size beyond the limits; out is unchanged then.
bool DecodePngRows(const UInt8* data, std::size_t size, bool composeOnBackground, PngRows& out);

// A picture to encode: 8-bit samples, 3 a pixel (red, green, blue) or 1 (an index into the
// palette of red, green, blue triples).
struct PngPicture {
    UInt32 width = 0;
    UInt32 height = 0;
    int channels = 3;
    std::vector<UInt8> palette; // 3 bytes an entry, at most 256 entries
    // Row y, top first: width x channels bytes that stay valid until the next call, or, with
    // rowsStay, until the picture is written (the encoder then reads the row above in place).
    std::function<const UInt8*(UInt32 y)> row;
    bool rowsStay = false;
};

// Writes the picture as a PNG file (not interlaced; true-colour rows each with the filter that
// leaves the smallest sum of differences, indexed rows unfiltered) to file. False when the size
// cannot be held, memory runs out or a write fails.
bool WritePngFile(std::FILE* file, const PngPicture& picture);

} // namespace qt
