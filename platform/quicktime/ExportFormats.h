// The file layouts the graphics exporters write: BMP, PICT, Photoshop and Targa here, PNG through
// libpng and TIFF through libtiff. Each writer takes a 32-bit picture (bytes alpha, red, green,
// blue) and an export depth: 32 writes true colour, 16 writes 5 bits per channel (in the format's
// own 16-bit layout where it has one, else as 8-bit samples holding the 5-bit values), 8 writes
// an indexed picture with a colour table.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/base/MacTypes.h"

namespace qtexport {

struct Rgb {
    UInt8 r, g, b;
};

// A view of 32-bit pixels: rows rowBytes apart, each pixel alpha, red, green, blue. The PNG and
// TIFF writers also take 24-bit pixels (red, green, blue; pixelBytes 3) at depth 32.
struct SourcePixels {
    UInt32 width = 0;
    UInt32 height = 0;
    const UInt8* base = nullptr;
    long rowBytes = 0;
    int pixelBytes = 4;

    const UInt8* Row(UInt32 y) const { return base + long(y) * rowBytes; }
};

// An indexed version of a picture: the colours themselves when it has at most 256, otherwise
// the nearest entries of the default 256-colour table.
struct IndexedPixels {
    std::vector<Rgb> palette;   // at most 256 entries
    std::vector<UInt8> indices; // width x height
};
bool MakeIndexed(const SourcePixels& source, IndexedPixels& out);

// A channel cut to 5 bits and widened back by bit replication, as a 16-bit pixel shows it.
inline UInt8 To5Bits(UInt8 v) {
    const unsigned five = v >> 3;
    return UInt8((five << 3) | (five >> 2));
}

// PackBits run-length coding of bytes, as PICT rows and Photoshop channels use it.
void PackBits(const UInt8* data, std::size_t count, std::vector<UInt8>& out);

// Writes the file to the open stream; false when a write fails or the size cannot be held by
// the format.
bool WriteBmp(std::FILE* file, const SourcePixels& source, int depth);
bool WritePict(std::FILE* file, const SourcePixels& source, int depth);
bool WritePhotoshop(std::FILE* file, const SourcePixels& source, int depth);
bool WriteTarga(std::FILE* file, const SourcePixels& source, int depth);
bool WritePng(std::FILE* file, const SourcePixels& source, int depth);
// libtiff opens the file itself, by path.
bool WriteTiff(const char* utf8Path, const SourcePixels& source, int depth);

} // namespace qtexport
