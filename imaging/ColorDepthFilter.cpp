#include "imaging/ImageFilter.h"

// The reduction goes through QuickDraw offscreens of the target depth; until the offscreen core
// is in the tree the image is left as it is.
bool ColorDepthFilter::Apply(Image&) {
    return true;
}
