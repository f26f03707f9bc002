#include "imaging/PngImage.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/CodecFile.h"
#include "platform/quicktime/PngCodec.h"

PngImage::~PngImage() {
    delete[] m_backgroundColor;
    delete[] m_alphaMap;
}

void PngImage::FreePixels() {
    delete[] m_backgroundColor;
    m_backgroundColor = nullptr;
}

bool PngImage::DecodeMemory(const UInt8* data, std::size_t length) {
    qt::PngRows rows;
    if (!qt::DecodePngRows(data, length, true, rows))
        return false;

    UInt8* alpha = nullptr;
    const std::size_t pixelCount = std::size_t(rows.width) * rows.height;
    if (rows.channels == 4) {
        alpha = new (std::nothrow) UInt8[pixelCount];
        if (!alpha)
            return false;
        for (std::size_t i = 0; i < pixelCount; ++i)
            alpha[i] = rows.pixels[i * 4 + 3];
    }
    // Create adopts the rows, or releases them when it fails.
    if (!Create(rows.width, rows.height, UInt16(rows.channels * 8), rows.pixels.release(), false)) {
        delete[] alpha;
        return false;
    }
    m_colorType = UInt32(rows.colorType);
    delete[] m_alphaMap;
    m_alphaMap = alpha;
    delete[] m_backgroundColor;
    m_backgroundColor = nullptr;
    if (rows.hasBackground) {
        m_backgroundColor = new UInt8[3];
        std::memcpy(m_backgroundColor, rows.background, 3);
    }
    m_interlaceType = UInt32(rows.interlaceType);
    m_compressionType = UInt32(rows.compressionType);
    m_filterType = UInt32(rows.filterType);
    m_channels = UInt32(rows.channels);
    return true;
}

bool PngImage::LoadFile(const WideString& path) {
    std::vector<UInt8> data;
    return ReadCodecFile(path, data) && DecodeMemory(data.data(), data.size());
}
