// Encoder of the GIF file format: one image with a global colour table and variable-width LZW
// compression (GIF87a, or GIF89a when a transparent colour is given).
#pragma once

#include <cstdio>

#include "imaging/OctreeQuantize.h"
#include "platform/base/MacTypes.h"

// The state of one GifEncode run: the pixel walk (plain or interlaced), the LZW string table and
// the packing of codes into data sub-blocks.
class GifLzwEncoder {
public:
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxCodes = 4096;

    GifLzwEncoder(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced,
                  const UInt8* indices);

    // Compresses every pixel with codes starting at startWidth bits (minimum code size + 1) and
    // writes the data sub-blocks, without the block terminator.
    void Compress(int startWidth);
    // False once any write to the stream has failed.
    bool Succeeded() const { return !m_failed; }

private:
    int NextPixel();
    void OutputCode(int code);
    void PutByte(UInt8 byte);
    void FlushPacket();
    void ClearHash();

    UInt32 m_width, m_height;
    UInt32 m_x = 0, m_y = 0;
    int m_pass = 0;
    UInt64 m_pixelsLeft;
    bool m_interlaced;
    const UInt8* m_indices;

    int m_codeBits = 0;
    int m_largestCode = 0;
    SInt32 m_hash[kHashSize];
    UInt16 m_codes[kHashSize];
    int m_nextCode = 0;
    bool m_clearPending = false;
    int m_startWidth = 0;
    std::FILE* m_stream;
    int m_clearCode = 0, m_endCode = 0;
    UInt32 m_accumulator = 0;
    int m_bitsHeld = 0;
    int m_packetLength = 0;
    UInt8 m_packet[256];
    bool m_failed = false;
};

// Writes one whole GIF file to the stream. indices holds width x height palette indices, rows
// top to bottom (the pixel walk reads them in interlaced order when asked to). palette holds
// 2^bits entries; transparent below 0 means none. False, with nothing or a partial file written,
// when width or height is 0 or above 65535, bits is not 1..8, a pointer is null, or a write
// fails; the caller removes what was written.
bool GifEncode(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced, int background,
               int transparent, int bits, const PaletteEntry* palette, const UInt8* indices);
