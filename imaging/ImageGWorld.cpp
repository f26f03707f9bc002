// Pixel exchange between an Image and a QuickDraw offscreen.
#include "imaging/Image.h"

// The offscreen core is not in the tree yet: until it is, no offscreen has a pixel map.
bool Image::CopyFromGWorld(GWorldPtr) {
    return false;
}

void Image::DrawToGWorld(GWorldPtr, int, int) const {}
