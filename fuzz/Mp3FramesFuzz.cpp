// The MPEG audio frame parser: the frames it keeps have the lengths their headers give and never
// add up to more than the bytes parsed.
// fuzz-deps: media

#include "media/AudioFileParsing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Mp3FrameList list;
    list.Parse(data, UInt32(size));
    std::size_t total = 0;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        const MpegFrame& frame = list.Get(i);
        if (frame.data.size() != frame.DataLength() || frame.data.empty()) {
            std::abort();
        }
        total += 4 + frame.data.size();
    }
    if (total > size) {
        std::abort();
    }
    MpegFrame single;
    UInt32 skipped = 0;
    if (single.Parse(data, UInt32(size), skipped) &&
        std::size_t(skipped) + 4 + single.data.size() > size) {
        std::abort();
    }
    return 0;
}
