// Writes a binary PPM as a JPEG file at a quality through WriteJpegFile, as cjpeg does from the
// same input: jpeg_save input.ppm output.jpg quality.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/CFStringUtils.h"
#include "imaging/JpegImage.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: jpeg_save input.ppm output.jpg quality\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    unsigned width = 0, height = 0, maximum = 0;
    if (!f || std::fscanf(f, "P6 %u %u %u", &width, &height, &maximum) != 3 || maximum != 255 ||
        std::fgetc(f) == EOF) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<UInt8> rgb(std::size_t(width) * height * 3);
    const bool read = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    if (!read)
        return 1;
    JpegImage quality;
    quality.SetQuality(std::atoi(argv[3]));
    return WriteJpegFile(width, height, 24, rgb.data(), Utf8ToWide(argv[2])) ? 0 : 1;
}
