// Saves one picture file in one output format, the way a capture is saved, so that its time and
// peak memory can be measured from outside: still_save input output format [colour-mode] [scale].
// The input is a PNG, or a binary PPM (mapped and copied into the capture, so that decoding costs
// next to nothing, as for the peers reading their own ready formats). A scale of 2 doubles the
// picture in both directions first (a 3840x2160 capture from the 1920x1080 one). Format -1 only
// reads the input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/StillOutput.h"
#include "bench/SaveHarness.h"
#include "foundation/CFStringUtils.h"
#include "imaging/PngImage.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: still_save input.png output format [colour-mode] [scale]\n");
        return 2;
    }
    Image capture;
    const std::size_t nameLength = std::strlen(argv[1]);
    if (nameLength > 4 && std::strcmp(argv[1] + nameLength - 4, ".ppm") == 0) {
        PpmInput input;
        if (!input.Open(argv[1]) ||
            !capture.Create(input.Width(), input.Height(), 24, nullptr, false)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        // The capture owns its pixels, as the program's does: one copy out of the mapping.
        std::memcpy(capture.GetPixels(), input.Pixels(), input.ByteSize());
    } else {
        PngImage png;
        if (!png.LoadFile(Utf8ToWide(argv[1]))) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        const std::size_t count = std::size_t(png.GetWidth()) * png.GetHeight();
        capture.Create(png.GetWidth(), png.GetHeight(), 24, nullptr, false);
        const UInt32 step = png.GetBytesPerPixel();
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                capture.GetPixels()[i * 3 + c] = png.GetPixels()[i * step + c];
    }
    const int scale = argc > 5 ? std::atoi(argv[5]) : 1;
    if (scale > 1)
        capture.Resize(capture.GetWidth() * UInt32(scale), capture.GetHeight() * UInt32(scale));
    if (std::atoi(argv[3]) < 0)
        return 0;
    StillOutput output;
    output.GetOptions().format = std::atoi(argv[3]);
    output.GetOptions().colorMode = argc > 4 ? std::atoi(argv[4]) : kColorModeMillions;
    if (!output.Write(Utf8ToWide(OutputPath(argv[2])), capture)) {
        std::fprintf(stderr, "could not save %s\n", argv[2]);
        return 1;
    }
    return 0;
}
