// The builds that go through the imaging codecs: the JPEG bitmap and the colour-mapped bitmap.
#include "swf/SwfBitmap.h"

#include "imaging/JpegImage.h"
#include "imaging/OctreeQuantize.h"

#include <cstring>
#include <memory>

CharacterTag* SwfBitmapBuilder::BuildJpeg(const UI8* pixels, UI32 width, UI32 height, int quality) {
    // Returning here or after a failed encoding leaves the members alone, so GetWidth, GetHeight
    // and GetTag still describe the last build that succeeded.
    if (!pixels || width == 0 || height == 0 || width > 65535 || height > 65535) {
        return nullptr;
    }
    JpegImage jpeg;
    jpeg.SetQuality(quality);
    if (!jpeg.EncodeToMemory(width, height, 24, pixels)) {
        return nullptr;
    }
    auto* tag = new DefineBitsJPEG2Tag(1, jpeg.GetEncodedData(), jpeg.GetEncodedLength());
    width_ = width;
    height_ = height;
    tag_ = tag;
    return tag;
}

CharacterTag* SwfBitmapBuilder::BuildLossless8(const UI8* pixels, UI32 width, UI32 height) {
    if (!pixels || width == 0 || height == 0 || width > 65535 || height > 65535) {
        return nullptr;
    }
    PaletteEntry palette[256];
    UI32 count = 0;
    std::unique_ptr<UI8[]> indices(OctreeQuantize(pixels, width, height, 24, 256, palette, &count));
    // The count must lie in 1..256: zero would wrap in the count - 1 below, and more than 256
    // would run past the palette array.
    if (!indices || count == 0 || count > 256) {
        return nullptr;
    }
    // The colour table (three bytes an entry), then the index rows padded to 4 bytes.
    size_t stride = (size_t(width) + 3) & ~size_t(3);
    // For 10 colours and a 5 x 3 bitmap the stride is 8, so the buffer takes 30 + 24 = 54 bytes.
    size_t length = size_t(count) * 3 + stride * height;
    // The trailing parentheses zero the buffer; the row copies never write the padding bytes,
    // which would otherwise be indeterminate.
    std::unique_ptr<UI8[]> buffer(new UI8[length]());
    UI8* out = buffer.get();
    for (UI32 i = 0; i < count; ++i) {
        *out++ = palette[i].red;
        *out++ = palette[i].green;
        *out++ = palette[i].blue;
    }
    for (UI32 y = 0; y < height; ++y) {
        std::memcpy(out + stride * y, indices.get() + size_t(y) * width, width);
    }
    auto tag = std::make_unique<DefineBitsLosslessTag>(kLosslessColorMapped);
    // 256 colours are stored as 255, which still fits the byte.
    tag->SetColorTableSize(UI8(count - 1));
    return Finish(std::move(tag), buffer.get(), length, width, height);
}
