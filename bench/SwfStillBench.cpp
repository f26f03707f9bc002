// Time and size of one SWF still of the desktop picture, in each bitmap form, at 1920x1080 and
// 3840x2160 (the picture tiled 2 x 2). Arguments beyond Google Benchmark's own:
// --picture=PATH (a PNG, default the shared desktop picture) and --out=FOLDER.
#include "app/StillOutput.h"
#include "foundation/CFStringUtils.h"
#include "imaging/PngImage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string gPicture = "/work/shared/bench/desktop-1920x1080.png";
std::string gOut = "/tmp";
// Index 0 holds the picture as loaded and index 1 its 2 x 2 tiling. LoadPictures must fill both
// before the benchmarks run, since SaveStill only picks one by range(1).
Image gPictures[2];

bool LoadPictures() {
    PngImage png;
    // Only 24-bit pictures are accepted because the tiling below copies rows as packed 3-byte
    // pixels.
    if (!png.LoadFile(Utf8ToWide(gPicture)) || png.GetBitsPerPixel() != 24) {
        return false;
    }
    gPictures[0].CopyFrom(png);
    UInt32 w = png.GetWidth();
    UInt32 h = png.GetHeight();
    Image& big = gPictures[1];
    big.Create(w * 2, h * 2, 24, nullptr, false);
    for (UInt32 y = 0; y < h * 2; ++y) {
        for (UInt32 tile = 0; tile < 2; ++tile) {
            // Each output row is two copies of source row y % h. For a 1920x1080 source, row 1080
            // reads source row 0 again, and tile 1 starts at pixel 1920 of the 3840-pixel row.
            std::memcpy(big.GetPixels() + (size_t(y) * w * 2 + tile * w) * 3,
                        png.GetPixels() + size_t(y % h) * w * 3, size_t(w) * 3);
        }
    }
    return true;
}

// range(0): 0 JPEG, else the colour mode of the lossless bitmap; range(1): picture index.
void SaveStill(benchmark::State& state) {
    const Image& picture = gPictures[state.range(1)];
    bool lossless = state.range(0) != 0;
    StillOutput output;
    // For the lossless forms the benchmark argument is itself the colour mode; form 0 leaves the
    // colours unchanged.
    output.GetOptions().colorMode = lossless ? SInt32(state.range(0)) : kColorModeUnchanged;
    std::string path = gOut + "/swf-still-bench.swf";
    for (auto _ : state) {
        if (!output.SaveSwf(Utf8ToWide(path), picture, lossless)) {
            state.SkipWithError("SaveSwf failed");
            break;
        }
    }
    // Each iteration saves to the same path, so the size is that of the last still. It is read
    // outside the timed loop, before the file is removed.
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    state.counters["pixels"] = double(picture.GetWidth()) * picture.GetHeight();
    std::filesystem::remove(path);
}

// Registers every form with both pictures: 4 forms x 2 pictures make 8 runs.
void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"form", "picture"});
    for (int picture : {0, 1}) {
        for (int form :
             {0, int(kColorModeMillions), int(kColorModeThousands), int(kColorMode256)}) {
            b->Args({form, picture});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(SaveStill)->Apply(Arguments);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--picture=", 10) == 0) {
            gPicture = argv[i] + 10;
        } else if (std::strncmp(argv[i], "--out=", 6) == 0) {
            gOut = argv[i] + 6;
        } else {
            // What is kept here, argv[0] included, goes to benchmark::Initialize, which parses its
            // own flags from it.
            rest.push_back(argv[i]);
        }
    }
    if (!LoadPictures()) {
        std::fprintf(stderr, "cannot read %s as a 24-bit PNG\n", gPicture.c_str());
        return 1;
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
