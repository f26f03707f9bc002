// Fuzz inputs for PNG readers with every chunk's CRC made right: a mutated chunk would
// otherwise be refused by libpng's CRC check before any of the reader's own code runs, and the
// fuzzer would only ever explore the first bytes. The chunk walk follows the format: the
// 8-byte signature, then length (4 bytes, big-endian), type (4), data (length), CRC (4) over
// type and data. A chunk cut off by the end of the input is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint32_t PngCrc(const uint8_t* bytes, size_t size) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::vector<uint8_t> WithValidChunkCrcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> png(data, data + size);
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | uint32_t(png[at + 3]);
        if (length > png.size() - at - 12) {
            break;
        }
        const size_t crcAt = at + 8 + length;
        const uint32_t crc = PngCrc(png.data() + at + 4, 4 + size_t(length));
        png[crcAt] = uint8_t(crc >> 24);
        png[crcAt + 1] = uint8_t(crc >> 16);
        png[crcAt + 2] = uint8_t(crc >> 8);
        png[crcAt + 3] = uint8_t(crc);
        at = crcAt + 4;
    }
    return png;
}
