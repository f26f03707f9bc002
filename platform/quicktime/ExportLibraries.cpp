// The PNG and TIFF exporters' files, written through the PNG encoder and libtiff.
#include <algorithm>
#include <cstdarg>
#include <memory>

#include <tiffio.h>

#include "platform/quicktime/ExportFormats.h"
#include "platform/quicktime/PngCodec.h"

namespace qtexport {

namespace {

// One row of the picture as 8-bit samples: red, green, blue (or the index at depth 8).
void FillRow(const SourcePixels& s, const IndexedPixels& indexed, int depth, UInt32 y,
             std::vector<UInt8>& row) {
    const UInt8* p = s.Row(y);
    if (depth == 8) {
        const UInt8* indices = indexed.indices.data() + std::size_t(y) * s.width;
        row.assign(indices, indices + s.width);
        return;
    }
    if (s.pixelBytes == 3) {
        row.assign(p, p + std::size_t(s.width) * 3);
        return;
    }
    row.resize(std::size_t(s.width) * 3);
    for (UInt32 x = 0; x < s.width; ++x, p += 4)
        for (int c = 0; c < 3; ++c)
            row[x * 3 + std::size_t(c)] = depth == 16 ? To5Bits(p[1 + c]) : p[1 + c];
}

void TiffSilent(const char*, const char*, va_list) {}

// Rows in strips of about 1 MB: every strip starts the LZW coder afresh, so strips of one row
// (libtiff's default of 8 KB) compress a screen picture some 22% worse; 64 KB strips are still
// 2.5% larger than 1 MB ones, which libtiff holds in memory one at a time.
UInt32 RowsPerStrip(UInt32 width, UInt32 samplesPerPixel) {
    constexpr std::size_t kStripBytes = 1024 * 1024;
    const std::size_t rowBytes = std::size_t(width) * samplesPerPixel;
    return UInt32(std::max<std::size_t>(1, kStripBytes / rowBytes));
}

} // namespace

bool WritePng(std::FILE* file, const SourcePixels& s, int depth) {
    if (s.width == 0 || s.height == 0 || s.width > 0x7FFFFFFF || s.height > 0x7FFFFFFF)
        return false;
    IndexedPixels indexed;
    if (depth == 8 && !MakeIndexed(s, indexed))
        return false;
    qt::PngPicture picture;
    picture.width = s.width;
    picture.height = s.height;
    picture.channels = depth == 8 ? 1 : 3;
    if (depth == 8) {
        for (const Rgb& c : indexed.palette) {
            picture.palette.push_back(c.r);
            picture.palette.push_back(c.g);
            picture.palette.push_back(c.b);
        }
    }
    // 24-bit pixels and indices are the rows as they stand; the encoder only reads them.
    picture.rowsStay = depth == 8 || s.pixelBytes == 3;
    std::vector<UInt8> row;
    picture.row = [&](UInt32 y) -> const UInt8* {
        if (depth == 8)
            return indexed.indices.data() + std::size_t(y) * s.width;
        if (s.pixelBytes == 3)
            return s.Row(y);
        FillRow(s, indexed, depth, y, row);
        return row.data();
    };
    return qt::WritePngFile(file, picture) && std::fflush(file) == 0 && !std::ferror(file);
}

bool WriteTiff(const char* utf8Path, const SourcePixels& s, int depth) {
    if (s.width == 0 || s.height == 0)
        return false;
    IndexedPixels indexed;
    if (depth == 8 && !MakeIndexed(s, indexed))
        return false;
    // libtiff reports through process-wide handlers; messages would only go to stderr.
    TIFFSetErrorHandler(TiffSilent);
    TIFFSetWarningHandler(TiffSilent);
    TIFF* tiff = TIFFOpen(utf8Path, "w");
    if (!tiff)
        return false;
    const bool indexedMode = depth == 8;
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, s.width) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, s.height) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, indexedMode ? 1 : 3) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                           indexedMode ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff, TIFFTAG_PREDICTOR, indexedMode ? 1 : 2) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, RowsPerStrip(s.width, indexedMode ? 1 : 3));
    std::vector<UInt16> red(256, 0), green(256, 0), blue(256, 0);
    if (ok && indexedMode) {
        for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
            red[i] = UInt16(indexed.palette[i].r * 257);
            green[i] = UInt16(indexed.palette[i].g * 257);
            blue[i] = UInt16(indexed.palette[i].b * 257);
        }
        ok = TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // A copy of each row: the horizontal predictor works in the buffer it is given.
    std::vector<UInt8> row;
    for (UInt32 y = 0; ok && y < s.height; ++y) {
        FillRow(s, indexed, depth, y, row);
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
    // TIFFClose flushes what is left; a failure there shows in the file's error state only,
    // so the flush is asked for first.
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

} // namespace qtexport
