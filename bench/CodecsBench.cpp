// The still writers on a full-screen capture: the octree quantiser (on the desktop picture and on
// pure noise, its worst case), the GIF writer (quantise and encode), JPEG to a file and to
// memory, and the graphics exporters. The capture is decoded once; files go to a temporary
// folder. Run bench/codecs-vs-peers.sh for the peer tools on the same input.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>

#include <jpeglib.h>

#include "app/StillOutput.h"
#include "foundation/CFStringUtils.h"
#include "imaging/GifImage.h"
#include "imaging/JpegImage.h"
#include "imaging/OctreeQuantize.h"
#include "imaging/PngImage.h"

namespace {

const char* InputPath() {
    const char* path = std::getenv("CORVANEL_BENCH_INPUT");
    return path && *path ? path : "/work/shared/bench/desktop-1920x1080.png";
}

// The capture as the capture path hands it over: 24 bits a pixel.
const Image& Capture() {
    static Image capture;
    if (!capture.HasPixels()) {
        PngImage png;
        if (!png.LoadFile(Utf8ToWide(InputPath()))) {
            std::fprintf(stderr, "cannot read %s\n", InputPath());
            std::exit(1);
        }
        const std::size_t count = std::size_t(png.GetWidth()) * png.GetHeight();
        capture.Create(png.GetWidth(), png.GetHeight(), 24, nullptr, false);
        const UInt32 step = png.GetBytesPerPixel();
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                capture.GetPixels()[i * 3 + c] = png.GetPixels()[i * step + c];
    }
    return capture;
}

const Image& Noise() {
    static Image noise;
    if (!noise.HasPixels()) {
        noise.Create(1920, 1080, 24, nullptr, false);
        std::mt19937 random(1);
        for (std::size_t i = 0; i < noise.GetByteSize(); ++i)
            noise.GetPixels()[i] = UInt8(random());
    }
    return noise;
}

std::string OutputPath(const char* name) {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/codecs-bench-XXXXXX";
        folder = mkdtemp(pattern);
    }
    return folder + "/" + name;
}

double FileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? double(info.st_size) : 0;
}

void Quantize(benchmark::State& state, const Image& image) {
    PaletteEntry palette[256];
    UInt32 count = 0;
    for (auto _ : state) {
        std::unique_ptr<UInt8[]> indices(OctreeQuantize(
            image.GetPixels(), image.GetWidth(), image.GetHeight(), 24, 256, palette, &count));
        benchmark::DoNotOptimize(indices.get());
    }
    state.counters["colours"] = count;
}

void OctreeDesktop(benchmark::State& state) {
    Quantize(state, Capture());
}
void OctreeNoise(benchmark::State& state) {
    Quantize(state, Noise());
}

// What the GIF format costs per capture: quantising and encoding into a file.
void GifSave(benchmark::State& state) {
    const Image& capture = Capture();
    const std::string path = OutputPath("capture.gif");
    for (auto _ : state) {
        GifImage gif;
        gif.Create(capture.GetWidth(), capture.GetHeight(), 24,
                   const_cast<UInt8*>(capture.GetPixels()), true);
        if (!gif.Save(Utf8ToWide(path)))
            state.SkipWithError("GIF save failed");
    }
    state.counters["bytes"] = FileSize(path);
}

void JpegFile(benchmark::State& state) {
    const Image& capture = Capture();
    const std::string path = OutputPath("capture.jpg");
    JpegImage quality;
    quality.SetQuality(80);
    for (auto _ : state) {
        if (!WriteJpegFile(capture.GetWidth(), capture.GetHeight(), 24, capture.GetPixels(),
                           Utf8ToWide(path)))
            state.SkipWithError("JPEG save failed");
    }
    state.counters["bytes"] = FileSize(path);
}

// The peer of JpegFile in the same process: libjpeg as cjpeg runs it by default (quality 80,
// the standard Huffman tables), from the same pixels to a file.
void JpegFilePlainLibjpeg(benchmark::State& state) {
    const Image& capture = Capture();
    const std::string path = OutputPath("plain.jpg");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot open the output");
            break;
        }
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = capture.GetWidth();
        cinfo.image_height = capture.GetHeight();
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        const std::size_t rowBytes = std::size_t(capture.GetWidth()) * 3;
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(capture.GetPixels() +
                                                std::size_t(cinfo.next_scanline) * rowBytes);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    }
    state.counters["bytes"] = FileSize(path);
}

void JpegMemory(benchmark::State& state) {
    const Image& capture = Capture();
    JpegImage jpeg;
    jpeg.SetQuality(80);
    for (auto _ : state) {
        if (!jpeg.EncodeToMemory(capture.GetWidth(), capture.GetHeight(), 24, capture.GetPixels()))
            state.SkipWithError("JPEG encode failed");
    }
    state.counters["bytes"] = jpeg.GetEncodedLength();
}

// A whole save through the still output, as a capture does it (temporary file and rename
// included): format code and colour mode from the arguments. The copy of the capture each save
// gets (a capture hands over its own picture) is left out of the time.
void StillSave(benchmark::State& state) {
    const Image& capture = Capture();
    static const char* names[] = {"c.bmp", "c.gif", "c.jpg", "c.pdf", "c.pict", "c.png",
                                  "c.psd", "",      "",      "c.tga", "c.tiff"};
    const int format = int(state.range(0));
    const std::string path = OutputPath(names[format]);
    Image image;
    for (auto _ : state) {
        StillOutput output;
        output.GetOptions().format = format;
        output.GetOptions().colorMode = SInt32(state.range(1));
        state.PauseTiming();
        image.CopyFrom(capture);
        state.ResumeTiming();
        if (!output.Save(Utf8ToWide(path), image, false))
            state.SkipWithError("save failed");
    }
    state.SetLabel(names[format]);
    state.counters["bytes"] = FileSize(path);
}

} // namespace

BENCHMARK(OctreeDesktop)->Unit(benchmark::kMillisecond);
BENCHMARK(OctreeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(GifSave)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegFilePlainLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(StillSave)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"format", "colourMode"})
    ->Args({kImageFormatJpeg, kColorModeMillions})
    ->Args({kImageFormatPng, kColorModeMillions})
    ->Args({kImageFormatPng, kColorMode256})
    ->Args({kImageFormatBmp, kColorModeMillions})
    ->Args({kImageFormatTiff, kColorModeMillions})
    ->Args({kImageFormatPict, kColorModeMillions})
    ->Args({kImageFormatPhotoshop, kColorModeMillions})
    ->Args({kImageFormatTarga, kColorModeMillions})
    ->Args({kImageFormatPdf, kColorModeMillions});

BENCHMARK_MAIN();
