// PNG pictures through the shared PNG decoder, with their transparency kept.
#include "platform/quicktime/PictureDecoders.h"
#include "platform/quicktime/PngCodec.h"

namespace qt {

// Decodes the PNG into a local Picture, leaving any bKGD colour out so that alpha survives, and
// moves it to the caller only on success, so a failed decode leaves picture as it was.
bool DecodePng(const UInt8* data, std::size_t size, Picture& picture) {
    PngRows rows;
    if (!DecodePngRows(data, size, false, rows)) {
        return false;
    }
    Picture decoded;
    if (!decoded.Allocate(rows.width, rows.height, size)) {
        return false;
    }
    const int channels = rows.channels;
    const UInt8* p = rows.pixels.get();
    for (UInt32 y = 0; y < rows.height; ++y) {
        for (UInt32 x = 0; x < rows.width; ++x, p += channels) {
            // Three-channel rows have no p[3], so their pixels are stored opaque.
            decoded.SetPixel(x, y, channels == 4 ? p[3] : 255, p[0], p[1], p[2]);
        }
    }
    picture = std::move(decoded);
    return true;
}

} // namespace qt
