// TIFF pictures through libtiff, read from memory; libtiff's messages are silenced and its
// errors make the decode fail.
#include <tiffio.h>

#include <cstring>

#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

struct MemoryFile {
    const UInt8* data;
    toff_t size;
    toff_t position;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t length) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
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
    if (target < base && offset < toff_t(1) << 63) {
        return toff_t(-1);
    }
    file->position = target;
    return target;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

int MapProc(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
    TIFF* tiff;
    ~TiffCloser() {
        if (tiff) {
            TIFFClose(tiff);
        }
    }
};

} // namespace

bool DecodeTiff(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data || size < 8) {
        return false;
    }
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    MemoryFile file{data, toff_t(size), 0};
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
    std::vector<uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff.tiff, width, height, raster.data(), ORIENTATION_TOPLEFT,
                                   0)) {
        return false;
    }
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const uint32_t value = raster[i];
        UInt8* p = &decoded.argb[i * 4];
        p[0] = UInt8(TIFFGetA(value));
        p[1] = UInt8(TIFFGetR(value));
        p[2] = UInt8(TIFFGetG(value));
        p[3] = UInt8(TIFFGetB(value));
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
