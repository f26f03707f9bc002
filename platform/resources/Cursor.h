// The classic black-and-white cursor, as GetCursor reads it from a 'CURS' resource: 16 x 16
// pixels of image and mask, and a hot spot. Rows are 16-bit words, the leftmost pixel in the top
// bit. Image 1 and mask 1: black; image 0 and mask 1: white; image 0 and mask 0: transparent;
// image 1 and mask 0: the screen inverted.
#pragma once

#include "platform/base/MacTypes.h"

using Bits16 = UInt16[16];

struct Cursor {
    Bits16 data;
    Bits16 mask;
    Point hotSpot; // v, h within the 16 x 16 square
};
using CursPtr = Cursor*;
using CursHandle = CursPtr*;
