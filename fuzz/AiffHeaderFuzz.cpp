// The AIFF/AIFC header reader: any bytes are either refused or give sound data that lies inside
// the file and a sample rate the 16.16 field holds.
// fuzz-deps: media

#include "media/AudioFileParsing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::tmpfile();
    if (!file) {
        return 0;
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return 0;
    }
    std::fflush(file);
    UInt32 offset = 0, length = 0;
    AiffSoundHeader header;
    if (ReadAiffHeader(file, offset, length, header)) {
        if (std::uint64_t(offset) + length > size || header.sampleRate == 0) {
            std::abort();
        }
    }
    for (OSType id : {OSType('COMM'), OSType('SSND'), OSType('wave')}) {
        if (FindAiffChunk(file, id)) {
            const long at = std::ftell(file);
            if (at < 12 || std::size_t(at) + 8 > size) {
                std::abort();
            }
        }
    }
    std::fclose(file);
    return 0;
}
