// The colours are reduced by copying through a QuickDraw offscreen of the target depth: 8 bits
// hold the default 256-colour table, 16 bits five bits a channel; no dithering.
#include "imaging/ImageFilter.h"
#include "platform/Owners.h"
#include "platform/quickdraw/QuickDraw.h"

bool ColorDepthFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24 || image.GetWidth() == 0 ||
        image.GetHeight() == 0 || image.GetWidth() > 0x7FFF || image.GetHeight() > 0x7FFF) {
        return true;
    }
    const Rect bounds = {0, 0, short(image.GetHeight()), short(image.GetWidth())};
    GWorldOwner full, reduced;
    if (NewGWorld(full.out(), 32, &bounds, nullptr, nullptr, 0) != noErr ||
        NewGWorld(reduced.out(), short(depth_), &bounds, nullptr, nullptr, 0) != noErr) {
        return true;
    }
    image.DrawToGWorld(full.get(), 0, 0);
    const BitMap* fullBits = GetPortBitMapForCopyBits(full.get());
    const BitMap* reducedBits = GetPortBitMapForCopyBits(reduced.get());
    CopyBits(fullBits, reducedBits, &bounds, &bounds, srcCopy, nullptr);
    CopyBits(reducedBits, fullBits, &bounds, &bounds, srcCopy, nullptr);
    image.CopyFromGWorld(full.get());
    return true;
}
