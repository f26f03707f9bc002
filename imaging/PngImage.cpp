/*
 * Turns PNG bytes into the image's pixels and a separate alpha map. LoadFile reads the file into
 * memory and passes it to DecodeMemory, which has the codec decode the rows, copies out the alpha,
 * hands the pixels to Create and then fills in the PNG details.
 */
#include "imaging/PngImage.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/CodecFile.h"
#include "platform/quicktime/PngCodec.h"

void PngImage::FreePixels() {
    backgroundColor_.reset();
}

bool PngImage::DecodeMemory(const UInt8* data, std::size_t length) {
    qt::PngRows rows;
    if (!qt::DecodePngRows(data, length, true, rows))
        return false;

    std::unique_ptr<UInt8[]> alpha;
    const std::size_t pixelCount = std::size_t(rows.width) * rows.height;
    // The alpha is copied out before Create, because the pixel buffer is moved away there. Pixel i
    // has its alpha at byte i * 4 + 3, so pixel 2 has it at byte 11.
    if (rows.channels == 4) {
        alpha.reset(new (std::nothrow) UInt8[pixelCount]);
        if (!alpha)
            return false;
        for (std::size_t i = 0; i < pixelCount; ++i)
            alpha[i] = rows.pixels[i * 4 + 3];
    }
    if (!Create(rows.width, rows.height, UInt16(rows.channels * 8), std::move(rows.pixels)))
        return false;
    colorType_ = UInt32(rows.colorType);
    alphaMap_ = std::move(alpha);
    backgroundColor_.reset();
    if (rows.hasBackground) {
        backgroundColor_ = std::make_unique<UInt8[]>(3);
        std::memcpy(backgroundColor_.get(), rows.background, 3);
    }
    interlaceType_ = UInt32(rows.interlaceType);
    compressionType_ = UInt32(rows.compressionType);
    filterType_ = UInt32(rows.filterType);
    channels_ = UInt32(rows.channels);
    return true;
}

bool PngImage::LoadFile(const WideString& path) {
    std::vector<UInt8> data;
    return ReadCodecFile(path, data) && DecodeMemory(data.data(), data.size());
}
