// JPEG pictures through libjpeg, with the shared error manager, so that a corrupt file (or one
// of endless scans) is a failed decode.
#include "platform/quicktime/JpegErrors.h"
#include "platform/quicktime/PictureDecoders.h"

namespace qt {

namespace {

// Runs the decode; kept apart from DecodeJpeg so that no object with a destructor lives in the
// frame that longjmp returns to.
bool Decompress(jpeg_decompress_struct& info, JpegErrorManager& errors, const UInt8* data,
                std::size_t size, Picture& decoded) {
    InstallJpegErrors(reinterpret_cast<j_common_ptr>(&info), errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    LimitJpegScans(info, errors);
    jpeg_mem_src(&info, data, (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Checked before the decompressor allocates anything for the picture.
    if (!PlausibleSize(info.image_width, info.image_height, size)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (!decoded.Allocate(info.output_width, info.output_height, size)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int components = info.output_components;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * components, 1);
    while (info.output_scanline < info.output_height) {
        const UInt32 y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        const JSAMPLE* p = row[0];
        for (UInt32 x = 0; x < info.output_width; ++x, p += components) {
            if (cmyk) {
                // Adobe writes CMYK inverted: the stored values are already 255 - ink.
                const int k = p[3];
                decoded.SetPixel(x, y, 255, UInt8(p[0] * k / 255), UInt8(p[1] * k / 255),
                                 UInt8(p[2] * k / 255));
            } else {
                decoded.SetPixel(x, y, 255, p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool DecodeJpeg(const UInt8* data, std::size_t size, Picture& picture) {
    if (!data || size < 4) {
        return false;
    }
    Picture decoded;
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    if (!Decompress(info, errors, data, size, decoded)) {
        return false;
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
