// The imaging library's own PNG reader (PngImage::DecodeMemory): any input either decodes to
// an image whose pixels and alpha map agree with its size, or fails and leaves no pixels. The
// input's chunk CRCs are made right first, so that mutations get past libpng's CRC check.
// fuzz-deps: imaging
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/PngChunkCrc.h"
#include "imaging/PngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    const std::vector<uint8_t> png = WithValidChunkCrcs(input, inputSize);
    const uint8_t* data = png.data();
    const size_t size = png.size();
    PngImage image;
    if (!image.DecodeMemory(data, size)) {
        if (image.HasPixels()) {
            std::abort();
        }
        return 0;
    }
    const std::size_t pixels = std::size_t(image.GetWidth()) * image.GetHeight();
    const UInt16 bits = image.GetBitsPerPixel();
    if (pixels == 0 || (bits != 24 && bits != 32) || 
        (bits == 32) != (image.GetAlphaMap() != nullptr)) {
        std::abort();
    }
    // Touch the last pixel and the last alpha byte, so that a short buffer is caught.
    volatile UInt8 last = image.GetPixels()[pixels * (bits / 8) - 1];
    if (image.GetAlphaMap()) {
        last = image.GetAlphaMap()[pixels - 1];
    }
    (void)last;
    return 0;
}
