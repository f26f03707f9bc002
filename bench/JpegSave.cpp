// Writes a binary PPM as a JPEG file at a quality through WriteJpegFile, as cjpeg does from the
// same input: jpeg_save input.ppm output.jpg quality. The PPM is mapped (bench/SaveHarness.h)
// and its pixels go to the writer as they stand.
#include <cstdio>
#include <cstdlib>

#include "bench/SaveHarness.h"
#include "foundation/CFStringUtils.h"
#include "imaging/JpegImage.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: jpeg_save input.ppm output.jpg quality\n");
        return 2;
    }
    PpmInput input;
    if (!input.Open(argv[1])) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    JpegImage quality;
    quality.SetQuality(std::atoi(argv[3]));
    return WriteJpegFile(input.Width(), input.Height(), 24, input.Pixels(),
                         Utf8ToWide(OutputPath(argv[2])))
               ? 0
               : 1;
}
