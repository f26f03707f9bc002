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
    bool Succeeded() const { return !failed_; }

private:
    int NextPixel();
    void OutputCode(int code);
    void PutByte(UInt8 byte);
    void FlushPacket();
    void ClearHash();

    UInt32 width_, height_;
    UInt32 x_ = 0, y_ = 0;
    int pass_ = 0;
    UInt64 pixelsLeft_;
    bool interlaced_;
    const UInt8* indices_;

    int codeBits_ = 0;
    int largestCode_ = 0;
    SInt32 hash_[kHashSize];
    UInt16 codes_[kHashSize];
    int nextCode_ = 0;
    bool clearPending_ = false;
    int startWidth_ = 0;
    std::FILE* stream_;
    int clearCode_ = 0, endCode_ = 0;
    UInt32 accumulator_ = 0;
    int bitsHeld_ = 0;
    int packetLength_ = 0;
    UInt8 packet_[256];
    bool failed_ = false;
};

// Writes one whole GIF file to the stream. indices holds width x height palette indices, rows
// top to bottom (the pixel walk reads them in interlaced order when asked to). palette holds
// 2^bits entries; transparent below 0 means none. False, with nothing or a partial file written,
// when width or height is 0 or above 65535, bits is not 1..8, a pointer is null, or a write
// fails; the caller removes what was written.
bool GifEncode(std::FILE* stream, UInt32 width, UInt32 height, bool interlaced, int background,
               int transparent, int bits, const PaletteEntry* palette, const UInt8* indices);
