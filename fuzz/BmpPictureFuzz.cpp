// The Bmp picture reader of the movie toolbox.
// fuzz-deps: platform_quicktime
#include "fuzz/PictureReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader(qt::DecodeBmp, data, size);
}
