// The builds that go through the imaging codecs: the JPEG bitmap and the colour-mapped bitmap.
#include "swf/SwfBitmap.h"

#if __has_include("imaging/OctreeQuantize.h") && __has_include("imaging/JpegImage.h")
#error "the codecs have landed: build the JPEG and colour-mapped bitmaps on them"
#else
// Until the codecs are on main there is no encoder for these two bitmaps.
CharacterTag* SwfBitmapBuilder::BuildJpeg(const UI8*, UI32, UI32, int) {
    return nullptr;
}
CharacterTag* SwfBitmapBuilder::BuildLossless8(const UI8*, UI32, UI32) {
    return nullptr;
}
#endif
