/*
 * Turns the bytes of a still-picture file into 32-bit pixels. ReadPictureFile opens a path and
 * hands the descriptor to ReadPictureDescriptor, which loads the content into memory for
 * DecodePicture; that routes it to one decoder by the kind DetectPictureKind finds. PlausibleSize
 * and Picture::Allocate bound the memory a header can claim, and UnpackBits expands run-length
 * data from a ByteReader.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/quicktime/ByteReader.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

bool PlausibleSize(UInt32 width, UInt32 height, std::size_t sourceBytes,
                   std::size_t pixelsPerByte) {
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return false;
    }
    // With both sides at most 32767 by now, the product stays below 2^30 and cannot overflow.
    const std::size_t pixels = std::size_t(width) * height;
    constexpr std::size_t kFreePixels = std::size_t(1) << 16;
    // The subtraction runs only when pixels exceeds kFreePixels, so it cannot wrap below zero. For
    // 100 source bytes at 16384 pixels a byte the ceiling is 65536 + 1638400 = 1703936 pixels:
    // 1305 x 1305 passes, 1306 x 1306 fails.
    return pixels <= kMaxPicturePixels &&
           (pixels <= kFreePixels ||
            pixels - kFreePixels <= std::min(sourceBytes, kMaxPictureFileSize) * pixelsPerByte);
}

// A refused size returns before any member changes, so the picture keeps its earlier content.
bool Picture::Allocate(UInt32 pictureWidth, UInt32 pictureHeight, std::size_t sourceBytes,
                       std::size_t pixelsPerByte) {
    if (!PlausibleSize(pictureWidth, pictureHeight, sourceBytes, pixelsPerByte)) {
        return false;
    }
    width = pictureWidth;
    height = pictureHeight;
    argb.assign(std::size_t(width) * height * 4, 0);
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = 255;
    }
    return true;
}

// Fills exactly count bytes or fails; a run that would cross count is an error, not cut short, and
// out may then be partly written. For example FE AA 02 80 00 2A gives AA AA AA 80 00 2A. A count
// of 0 succeeds without reading.
bool UnpackBits(ByteReader& reader, UInt8* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const int header = SInt8(reader.U8());
        if (!reader.Ok()) {
            return false;
        }
        // Headers 0 to 127 copy the next 1 to 128 bytes, and -1 to -127 repeat one byte 2 to 128
        // times. -128 matches neither branch: it is skipped and yields no output.
        if (header >= 0) {
            const std::size_t run = std::size_t(header) + 1;
            const UInt8* literal = reader.Take(run);
            if (!literal || run > count - done) {
                return false;
            }
            std::memcpy(out + done, literal, run);
            done += run;
        } else if (header != -128) {
            const std::size_t run = std::size_t(1 - header);
            const UInt8 value = reader.U8();
            if (!reader.Ok() || run > count - done) {
                return false;
            }
            std::memset(out + done, value, run);
            done += run;
        }
    }
    return true;
}

// Tests run from the firmest evidence to the weakest, so the loose Targa check sees only data that
// nothing else claimed.
PictureKind DetectPictureKind(const UInt8* data, std::size_t size) {
    if (!data) {
        return PictureKind::Unknown;
    }
    auto starts = [&](const char* magic, std::size_t length) {
        return size >= length && std::memcmp(data, magic, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        return PictureKind::Png;
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        return PictureKind::Jpeg;
    }
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        return PictureKind::Gif;
    }
    // The length is passed explicitly because these signatures contain a zero byte, where a string
    // comparison would stop.
    if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        return PictureKind::Tiff;
    }
    if (starts("8BPS", 4)) {
        return PictureKind::Photoshop;
    }
    if (starts("BM", 2) && size >= 26) {
        return PictureKind::Bmp;
    }
    // A picture file has a 512-byte header of its own before the picture; the picture's
    // version opcode follows its size and frame.
    for (std::size_t offset : {std::size_t(512), std::size_t(0)}) {
        // The size test comes first, so size - offset cannot wrap for data shorter than 512 bytes.
        if (size >= offset + 14 && PictVersion(data + offset, size - offset) != 0) {
            return PictureKind::Pict;
        }
    }
    // Targa has no signature: its header must describe a picture this reader knows.
    if (size >= 18) {
        const UInt8 mapType = data[1], imageType = data[2], depth = data[16];
        const bool typeKnown = imageType == 1 || imageType == 2 || imageType == 3 ||
                               imageType == 9 || imageType == 10 || imageType == 11;
        const bool depthKnown =
            depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
        // Low byte first: 80 02 reads as 0x0280, which is 640.
        const UInt16 width = UInt16(data[12] | (data[13] << 8));
        const UInt16 height = UInt16(data[14] | (data[15] << 8));
        if (mapType <= 1 && typeKnown && depthKnown && width && height) {
            return PictureKind::Targa;
        }
    }
    return PictureKind::Unknown;
}

bool DecodePicture(const UInt8* data, std::size_t size, Picture& picture) {
    switch (DetectPictureKind(data, size)) {
    case PictureKind::Png:
        return DecodePng(data, size, picture);
    case PictureKind::Jpeg:
        return DecodeJpeg(data, size, picture);
    case PictureKind::Gif:
        return DecodeGif(data, size, picture);
    case PictureKind::Tiff:
        return DecodeTiff(data, size, picture);
    case PictureKind::Bmp:
        return DecodeBmp(data, size, picture);
    case PictureKind::Targa:
        return DecodeTarga(data, size, picture);
    case PictureKind::Photoshop:
        return DecodePhotoshop(data, size, picture);
    case PictureKind::Pict:
        return DecodePict(data, size, picture);
    case PictureKind::Unknown:
        break;
    }
    return false;
}

bool ReadPictureFile(const char* utf8Path, Picture& picture, PictureKind* kind) {
    if (!utf8Path) {
        return false;
    }
    // Only regular files: a device or a pipe could feed bytes without end, or block.
    const int descriptor = ::open(utf8Path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    const bool read = ReadPictureDescriptor(descriptor, picture, kind);
    ::close(descriptor);
    return read;
}

bool ReadPictureDescriptor(int descriptor, Picture& picture, PictureKind* kind) {
    struct stat status;
    // Checked on the open descriptor, so the file examined is the one read even if the path is
    // replaced meanwhile. The negative test must precede the cast, which would turn such a size
    // into a huge one.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        std::size_t(status.st_size) > kMaxPictureFileSize) {
        return false;
    }
    std::vector<UInt8> data(std::size_t(status.st_size));
    std::size_t done = 0;
    // pread may deliver less than asked, so reading goes on from done. Bytes added to the file
    // after fstat are not read.
    while (done < data.size()) {
        const ssize_t got =
            ::pread(descriptor, data.data() + done, data.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // the file became shorter: decode what is there
        }
        done += std::size_t(got);
    }
    // Drops the zero-filled tail, so that decoders see only bytes that came from the file.
    data.resize(done);
    // Decoding goes into a local, so a failure halfway leaves the caller's picture as it was.
    Picture decoded;
    if (!DecodePicture(data.data(), data.size(), decoded)) {
        return false;
    }
    picture = std::move(decoded);
    // Written only on success; on failure the caller's kind keeps its old value.
    if (kind) {
        *kind = DetectPictureKind(data.data(), data.size());
    }
    return true;
}

} // namespace qt
