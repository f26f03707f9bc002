// GIF pictures through giflib: the first image of the file on its logical screen, with the
// transparent index of its graphic control block as alpha 0.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

// The file's bytes and how far giflib has read; position never passes size, so the subtraction in
// ReadMemory cannot wrap.
struct MemorySource {
    const UInt8* data;
    std::size_t size;
    std::size_t position;
};

int ReadMemory(GifFileType* file, GifByteType* buffer, int length) {
    MemorySource* source = static_cast<MemorySource*>(file->UserData);
    if (length <= 0) {
        return 0;
    }
    std::size_t count = std::size_t(length);
    // Near the end the count is cut to what is left: with 10 bytes remaining, a request for 256
    // returns 10, which giflib sees as a short read.
    if (count > source->size - source->position) {
        count = source->size - source->position;
    }
    std::memcpy(buffer, source->data + source->position, count);
    source->position += count;
    return int(count);
}

// Closes the decoder on every way out of DecodeGif; file is null when the open failed.
struct GifCloser {
    GifFileType* file;
    ~GifCloser() {
        if (file) {
            int error = 0;
            DGifCloseFile(file, &error);
        }
    }
};

// Walks the records up to the first image and paints it into decoded. On false, decoded may be
// half filled, so the caller must drop it.
bool ReadFirstImage(GifFileType* gif, std::size_t sourceBytes, Picture& decoded) {
    // -1 equals no pixel index, so without a transparent index every painted pixel is opaque.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            return false; // no image at all
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                return false;
            }
            // block[0] is the data length and the data follows it. The loop runs until giflib
            // gives null, because the next record can be read only after the last sub-block.
            while (block) {
                if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
                    GraphicsControlBlock control;
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                        // A later control block before the image replaces the value of an earlier
                        // one.
                        transparent = control.TransparentColor;
                    }
                }
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    return false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            return false;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            return false;
        }
        const GifImageDesc& desc = gif->Image;
        // The image's own colour table takes precedence over the screen's.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || desc.Width <= 0 || desc.Height <= 0 || desc.Width > int(kMaxPictureSide) ||
            desc.Height > int(kMaxPictureSide)) {
            return false;
        }
        // The picture is the logical screen, or the image when the screen claims less.
        const UInt32 width = UInt32(std::max(gif->SWidth, desc.Left + desc.Width));
        // A screen 100 high with an image 20 high at top 90 gives 110 rows; with the width treated
        // alike, every pixel painted below lies inside the picture.
        const UInt32 height = UInt32(std::max(gif->SHeight, desc.Top + desc.Height));
        if (!decoded.Allocate(width, height, sourceBytes)) {
            return false;
        }
        // Around the image the screen shows its background colour, transparent.
        for (std::size_t i = 0; i < decoded.argb.size(); i += 4) {
            decoded.argb[i] = 0;
            decoded.argb[i + 1] = decoded.argb[i + 2] = decoded.argb[i + 3] = 255;
        }
        std::vector<GifPixelType> line(std::size_t(desc.Width));
        std::vector<int> rows;
        if (desc.Interlace) {
            // Interlaced lines arrive in four passes: for a height of 10, rows 0 8, then 4, then 2
            // 6, then 1 3 5 7 9. The list maps arrival order to the row painted.
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = starts[pass]; y < desc.Height; y += steps[pass]) {
                    rows.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < desc.Height; ++y) {
                rows.push_back(y);
            }
        }
        for (int y : rows) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                return false;
            }
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[std::size_t(x)];
                UInt8* p = decoded.Pixel(UInt32(desc.Left + x), UInt32(desc.Top + y));
                // An index beyond the colour table leaves the pixel as the background fill set it,
                // transparent white.
                if (index >= map->ColorCount) {
                    continue;
                }
                const GifColorType& colour = map->Colors[index];
                p[0] = index == transparent ? 0 : 255;
                p[1] = colour.Red;
                p[2] = colour.Green;
                p[3] = colour.Blue;
            }
        }
        return true;
    }
}

} // namespace

bool DecodeGif(const UInt8* data, std::size_t size, Picture& picture) {
    // The signature (6 bytes) and the logical screen descriptor (7) take 13 bytes.
    if (!data || size < 13) {
        return false;
    }
    // Declared before the closer so that it outlives the decoder, which keeps a pointer to it.
    MemorySource source{data, size, 0};
    int error = 0;
    GifCloser gif{DGifOpen(&source, ReadMemory, &error)};
    if (!gif.file) {
        return false;
    }
    // A screen side of 0 passes, since the image can still enlarge the picture.
    if (gif.file->SWidth < 0 || gif.file->SHeight < 0 ||
        UInt32(gif.file->SWidth) > kMaxPictureSide || UInt32(gif.file->SHeight) > kMaxPictureSide) {
        return false;
    }
    Picture decoded;
    if (!ReadFirstImage(gif.file, size, decoded)) {
        return false;
    }
    // The caller's picture changes only after a complete decode.
    picture = std::move(decoded);
    return true;
}

} // namespace qt
