// The colours are reduced by copying through a QuickDraw offscreen of the target depth: 8 bits
// hold the default 256-colour table, 16 bits five bits a channel; no dithering.
#include "imaging/ImageFilter.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

struct OffscreenHolder {
    GWorldPtr world = nullptr;
    ~OffscreenHolder() { DisposeGWorld(world); }
};

} // namespace

bool ColorDepthFilter::Apply(Image& image) {
    if (!image.HasPixels() || image.GetBitsPerPixel() != 24 || image.GetWidth() == 0 ||
        image.GetHeight() == 0 || image.GetWidth() > 0x7FFF || image.GetHeight() > 0x7FFF) {
        return true;
    }
    const Rect bounds = {0, 0, short(image.GetHeight()), short(image.GetWidth())};
    OffscreenHolder full, reduced;
    if (NewGWorld(&full.world, 32, &bounds, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&reduced.world, short(m_depth), &bounds, nullptr, nullptr, 0) != noErr) {
        return true;
    }
    image.DrawToGWorld(full.world, 0, 0);
    const BitMap* fullBits = GetPortBitMapForCopyBits(full.world);
    const BitMap* reducedBits = GetPortBitMapForCopyBits(reduced.world);
    CopyBits(fullBits, reducedBits, &bounds, &bounds, srcCopy, nullptr);
    CopyBits(reducedBits, fullBits, &bounds, &bounds, srcCopy, nullptr);
    image.CopyFromGWorld(full.world);
    return true;
}
