// The body shared by the picture readers' fuzz targets: any input either decodes to a
// consistent picture or fails; it never reads or writes outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/quicktime/PictureDecoders.h"

using PictureReader = bool (*)(const UInt8* data, std::size_t size, qt::Picture& picture);

inline int FuzzPictureReader(PictureReader reader, const uint8_t* data, size_t size) {
    qt::Picture picture;
    if (reader(data, size, picture)) {
        if (picture.width == 0 || picture.height == 0 ||
            picture.argb.size() != std::size_t(picture.width) * picture.height * 4) {
            std::abort();
        }
    }
    return 0;
}
