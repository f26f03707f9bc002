// The still output's heaviest work on a full-screen capture: shrinking with sharpening, and the
// drop-shadow border (canvas, shadow, radius-11 blur, paste). The capture is read once; every
// iteration works on a fresh copy, as each capture does. Run bench/imaging_vs_imagemagick.sh to
// see the same work done by ImageMagick on the same input.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/StillOutput.h"
#include "imaging/Image.h"
#include "imaging/NeighbourhoodFilters.h"
#include "platform/quicktime/PictureDecoders.h"

namespace {

const char* InputPath() {
    const char* path = std::getenv("CORVANEL_BENCH_INPUT");
    return path && *path ? path : "/work/shared/bench/desktop-1920x1080.png";
}

// The capture as the capture path hands it over: 24 bits a pixel.
const Image& Capture() {
    static Image capture;
    if (!capture.HasPixels()) {
        qt::Picture picture;
        if (!qt::ReadPictureFile(InputPath(), picture)) {
            std::fprintf(stderr, "cannot read %s\n", InputPath());
            std::exit(1);
        }
        capture.Create(picture.width, picture.height, 24, nullptr, false);
        for (std::size_t i = 0; i < std::size_t(picture.width) * picture.height; ++i) {
            std::memcpy(capture.GetPixels() + i * 3, &picture.argb[i * 4 + 1], 3);
        }
    }
    return capture;
}

// Output at half the size: the still output resizes and sharpens twice.
void ResizeAndSharpen(benchmark::State& state) {
    const Image& capture = Capture();
    const UInt32 width = capture.GetWidth() / 2, height = capture.GetHeight() / 2;
    for (auto _ : state) {
        Image image;
        image.CopyFrom(capture);
        image.Resize(width, height);
        SharpenFilter().Apply(image);
        SharpenFilter().Apply(image);
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetLabel(std::to_string(capture.GetWidth()) + "x" + std::to_string(capture.GetHeight()) +
                   " -> " + std::to_string(width) + "x" + std::to_string(height));
}

// The whole post-processing chain with the drop shadow at the capture's own size.
void DropShadow(benchmark::State& state) {
    const Image& capture = Capture();
    for (auto _ : state) {
        Image image;
        image.CopyFrom(capture);
        StillOutput output;
        output.SetOutputSize(SInt32(capture.GetWidth()), SInt32(capture.GetHeight()));
        output.GetOptions().borderMode = kBorderDropShadow;
        output.Process(image);
        benchmark::DoNotOptimize(image.GetPixels());
    }
}

// The parts on their own, to see where the time goes.
void ResizeOnly(benchmark::State& state) {
    const Image& capture = Capture();
    for (auto _ : state) {
        Image image;
        image.CopyFrom(capture);
        image.Resize(capture.GetWidth() / 2, capture.GetHeight() / 2);
        benchmark::DoNotOptimize(image.GetPixels());
    }
}

void BlurOnly(benchmark::State& state) {
    const Image& capture = Capture();
    Image image;
    image.CopyFrom(capture);
    for (auto _ : state) {
        StackBlur(image.GetPixels(), image.GetWidth(), image.GetHeight(), 11, 3);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(ResizeAndSharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(DropShadow)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BlurOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
