// The Png picture reader of the movie toolbox. The input's chunk CRCs are made right first, so
// that mutations reach the reader past libpng's CRC check.
// fuzz-deps: platform_quicktime
#include "fuzz/PictureReaderFuzz.h"
#include "fuzz/PngChunkCrc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> png = WithValidChunkCrcs(data, size);
    return FuzzPictureReader(qt::DecodePng, png.data(), png.size());
}
