#include "imaging/Watermark.h"

// Pictures are opened through the movie helper, which is not in the tree yet: until it is, no
// picture file can be loaded.
bool Watermark::LoadImage(const WideString&, int, int, UInt32) {
    return false;
}
