// The SWF still reader: any bytes are read without reading past them, and what it gives back is
// whole: a JPEG stream that starts with its SOI marker, or pixels for exactly width x height.

#include "swf/SwfStillReader.h"
#include "swf/SwfTagCodes.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SwfStillBitmap bitmap;
    if (!ReadSwfStillBitmap(data, size, bitmap)) {
        Check(bitmap.jpeg.empty() && bitmap.rgb.empty());
        return 0;
    }
    if (bitmap.tagCode == kSwfTagDefineBitsJPEG2) {
        Check(bitmap.jpeg.size() >= 2 && bitmap.jpeg[0] == 0xFF && bitmap.jpeg[1] == 0xD8);
    } else {
        Check(bitmap.tagCode == kSwfTagDefineBitsLossless);
        Check(bitmap.width > 0 && bitmap.height > 0);
        Check(bitmap.rgb.size() == std::size_t(bitmap.width) * bitmap.height * 3);
    }
    return 0;
}
