// Conversion of screen pixels in the layouts an X server delivers (32, 24, 16 and 8 bits per
// pixel, either byte order, colour masks or a colour table) into 32-bit pixels whose bytes are
// A, R, G, B in memory.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/quickdraw/PixelBytes.h"

struct ScreenPixelFormat {
    int bitsPerPixel = 32;             // 8, 16, 24 or 32
    bool mostSignificantFirst = false; // byte order of the multi-byte pixels
    UInt32 redMask = 0x00FF0000;
    UInt32 greenMask = 0x0000FF00;
    UInt32 blueMask = 0x000000FF;
    // For indexed pixels: 256 colours 0xAARRGGBB (alpha ignored); null means the masks apply.
    const UInt32* colourTable = nullptr;
};

// Converts width x height pixels. False for a layout it cannot read (an unsupported depth, an
// empty mask) with nothing written.
bool ConvertScreenPixels(const ScreenPixelFormat& format, const UInt8* source, long sourceRowBytes,
                         UInt8* destination, long destinationRowBytes, int width, int height);
