// Moving 32-bit pixels between QuickDraw's byte order (A, R, G, B in memory) and the host's
// native words, as the X server and Qt use them.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"

// Reverses the four bytes of each of `count` 32-bit pixels and sets the bits `set` in each
// result, read as a native word: 0x000000FF on a little-endian machine sets the first byte in
// memory, 0xFF000000 the last. Source and destination are the same or do not overlap.
void ReversePixelBytes(const UInt8* source, UInt8* destination, long count, UInt32 set);

// Copies `count` 32-bit pixels (A, R, G, B in memory) at half brightness, as blending them onto
// black with weight 0x7FFF of 0xFFFF gives it (each colour byte v becomes v * 0x7FFF / 0xFFFF,
// truncated), the alpha byte set to 255. Source and destination are the same or do not overlap.
void HalvePixels(const UInt8* source, UInt8* destination, long count);

// Converts the width x height pixels at (left, top) of a 32-bit pixel map into native words
// 0xFFRRGGBB, rows `targetRowBytes` apart from `target`; the caller keeps the rectangle inside
// both.
void PortPixelsToXrgb(PixMapHandle pixels, int left, int top, int width, int height, UInt8* target,
                      long targetRowBytes);
