// PNG pictures through libpng's simplified reader, which handles every colour type, bit depth,
// palette, transparency and interlacing, and reports corrupt data as an error.
#include <png.h>

#include <cstring>

#include "platform/quicktime/PictureDecoders.h"

namespace qt {

bool DecodePng(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data || size < 8) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        png_image_free(&image);
        return false;
    }
    Picture decoded;
    if (!decoded.Allocate(image.width, image.height, size)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_ARGB;
    if (!png_image_finish_read(&image, nullptr, decoded.argb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    picture = std::move(decoded);
    return true;
}

} // namespace qt
