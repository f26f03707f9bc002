// Any input to one picture reader either decodes to a consistent picture or fails; it never
// reads or writes outside its buffers. The build compiles this once per reader, naming it in
// CORVANEL_FUZZ_READER (DecodeBmp, DecodePng, ...).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/quicktime/PictureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qt::Picture picture;
    if (qt::CORVANEL_FUZZ_READER(data, size, picture)) {
        if (picture.width == 0 || picture.height == 0 ||
            picture.argb.size() != std::size_t(picture.width) * picture.height * 4) {
            std::abort();
        }
    }
    return 0;
}
