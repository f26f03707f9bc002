// TIFF pictures through libtiff, read from memory; libtiff's messages are silenced and its
// errors make the decode fail.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

// Decodes a TIFF held in memory by giving libtiff callbacks that read and seek within the caller's
// bytes. DecodeTiff opens the file, sizes a local Picture from the width and length tags, and
// tries ReadPlainStrips first. When that declines or fails, libtiff's RGBA reader fills the same
// picture instead. The callbacks share one MemoryFile, whose position moves with each read and
// seek, so it must outlive the TIFF handle. The caller's picture is replaced only after one of the
// two readers succeeds.
struct MemoryFile {
    const UInt8* data;
    toff_t size;
    toff_t position;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t length) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    // A seek may leave the position beyond the end. Testing for that first keeps the subtraction
    // below from wrapping, as toff_t is unsigned.
    if (length <= 0 || file->position >= file->size) {
        return 0;
    }
    toff_t count = toff_t(length);
    if (count > file->size - file->position) {
        count = file->size - file->position;
    }
    std::memcpy(buffer, file->data + file->position, count);
    file->position += count;
    return tsize_t(count);
}

// The file is opened for reading only; a count of 0 tells libtiff that nothing was written.
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->size;
    }
    // Offsets are unsigned here; a wrap-around means a negative position.
    const toff_t target = base + offset;
    // A backward move arrives as a huge unsigned offset: from position 10, an offset of -4 wraps
    // to 6 and is accepted. A wrapped sum with an offset below 2^63 is a forward move that
    // overflowed, and is refused.
    if (target < base && offset < toff_t(1) << 63) {
        return toff_t(-1);
    }
    file->position = target;
    return target;
}

// The bytes belong to the caller, so closing has nothing to release.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

// Returning 0 says that no mapping is available, which leaves libtiff to use ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Closes the handle on every return path of DecodeTiff; a failed open leaves it null.
struct TiffCloser {
    TIFF* tiff;
    ~TiffCloser() {
        if (tiff) {
            TIFFClose(tiff);
        }
    }
};

// Grey or RGB strips of 8-bit samples, interleaved, top row first, with or without one alpha
// sample, and palette strips of 1 to 8 bits: read with TIFFReadScanline, so that colours are
// taken as stored (libtiff's general reader multiplies them by their alpha, which loses the
// colour of transparent pixels). False, with nothing read, for any other layout; on a read
// error too.
bool ReadPlainStrips(TIFF* tiff, uint32_t width, uint32_t height, Picture& picture) {
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFIsTiled(tiff) || !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    const int colours = rgb ? 3 : 1;
    if (planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT) {
        return false;
    }
    // Palette pictures need exactly one sample of a depth that packs evenly into bytes. The others
    // need 8-bit samples, with at most one beyond the colours: grey has 1 or 2, RGB 3 or 4.
    if (palette
            ? (samples != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8))
            : (bits != 8 || (!rgb && !grey) || (samples != colours && samples != colours + 1))) {
        return false;
    }
    uint16_t* reds = nullptr;
    uint16_t* greens = nullptr;
    uint16_t* blues = nullptr;
    // The three tables stay libtiff's property and are valid only while the handle is open.
    if (palette && !TIFFGetField(tiff, TIFFTAG_COLORMAP, &reds, &greens, &blues)) {
        return false;
    }
    bool associated = false;
    if (!palette && samples == colours + 1) {
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) || extraCount != 1) {
            return false;
        }
        // Only associated alpha means that the stored colours were already multiplied by it; with
        // any other kind they are copied unchanged.
        associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    // The pixel loop indexes the line by width, samples and bits, so a shorter scanline must be
    // refused. Ten 1-bit pixels need (10 + 7) / 8 = 2 bytes.
    if (lineSize <= 0 || std::size_t(lineSize) < (std::size_t(width) * samples * bits + 7) / 8) {
        return false;
    }
    std::vector<UInt8> line(static_cast<std::size_t>(lineSize));
    // Rows are asked for in ascending order, which compressed strips need, as they are decoded
    // sequentially.
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
            return false;
        }
        for (uint32_t x = 0; x < width; ++x) {
            if (palette) {
                const std::size_t bit = std::size_t(x) * bits;
                // Pixels are packed from the high bit down. With 2 bits a pixel, x = 5 starts at
                // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3. The mask also
                // keeps the index within the 2^bits entries of each table.
                const UInt32 index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                picture.SetPixel(x, y, 255, Narrow16(reds[index]), Narrow16(greens[index]),
                                 Narrow16(blues[index]));
                continue;
            }
            const UInt8* p = &line[std::size_t(x) * samples];
            const UInt8 a = samples > colours ? p[colours] : 255;
            UInt8 r = p[0], g = p[rgb ? 1 : 0], b = p[rgb ? 2 : 0];
            // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64)
            // / 128 = 128. Alpha 0 would divide by zero and 255 changes nothing, so both are
            // passed over. A colour larger than its alpha would exceed 255, hence the limit.
            if (associated && a > 0 && a < 255) {
                r = UInt8(std::min(255, (r * 255 + a / 2) / a));
                g = UInt8(std::min(255, (g * 255 + a / 2) / a));
                b = UInt8(std::min(255, (b * 255 + a / 2) / a));
            }
            picture.SetPixel(x, y, a, r, g, b);
        }
    }
    return true;
}

} // namespace

bool DecodeTiff(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data || size < 8) {
        return false;
    }
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Declared before the closer, so that it is destroyed after TIFFClose has run.
    MemoryFile file{data, toff_t(size), 0};
    // The m in the mode turns off memory mapping, so the data comes through the read and seek
    // callbacks.
    TiffCloser tiff{TIFFClientOpen("picture", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                   SizeProc, MapProc, UnmapProc)};
    if (!tiff.tiff) {
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.tiff, TIFFTAG_IMAGELENGTH, &height)) {
        return false;
    }
    Picture decoded;
    if (!decoded.Allocate(width, height, size)) {
        return false;
    }
    // The common layouts are read row by row as stored: libtiff's general reader returns
    // colours multiplied by their alpha, which loses the colour of transparent pixels.
    if (!ReadPlainStrips(tiff.tiff, width, height, decoded)) {
        // A read error partway through the plain reader also leads here; the loop below then
        // overwrites every pixel it had set.
        std::vector<uint32_t> raster(std::size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(tiff.tiff, width, height, raster.data(), ORIENTATION_TOPLEFT,
                                       0)) {
            return false;
        }
        for (std::size_t i = 0; i < raster.size(); ++i) {
            const uint32_t value = raster[i];
            // The macros extract each channel from the packed value, and the bytes are stored in
            // alpha, red, green, blue order.
            UInt8* p = &decoded.argb[i * 4];
            p[0] = UInt8(TIFFGetA(value));
            p[1] = UInt8(TIFFGetR(value));
            p[2] = UInt8(TIFFGetG(value));
            p[3] = UInt8(TIFFGetB(value));
        }
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
