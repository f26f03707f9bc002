// CopyBits on a full-screen picture (CORVANEL_BENCH_INPUT, by default the shared 1920x1080
// desktop): srcCopy, the half-brightness blend of the screen freeze, and the reductions to
// thousands (32 -> 16 -> 32) and 256 colours (32 -> 8 -> 32) of the colour-depth filter.

#include "platform/quickdraw/QuickDraw.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null world means the input could not be loaded; each benchmark tests for it before making
// worlds of its own.
struct Picture {
    GWorldPtr world = nullptr;
    Rect bounds{};
};

// The file is decoded on the first call and every later call shares the result, so a failed load
// is not tried again.
Picture& Input() {
    static Picture picture = [] {
        Picture p;
        const char* path = std::getenv("CORVANEL_BENCH_INPUT");
        std::string file = path ? path : "/work/shared/bench/desktop-1920x1080.png";
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str()))
            return p;
        // Has to be set before PNG_IMAGE_SIZE and the final read, which both follow it: four bytes
        // a pixel, alpha first, whatever the file holds.
        image.format = PNG_FORMAT_ARGB;
        std::vector<UInt8> argb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr))
            return p;
        // A Rect runs top, left, bottom, right, so 1920x1080 becomes {0, 0, 1080, 1920}.
        p.bounds = Rect{0, 0, short(image.height), short(image.width)};
        if (NewGWorld(&p.world, 32, &p.bounds, nullptr, nullptr, 0) != noErr)
            return p;
        PixMapHandle pm = GetGWorldPixMap(p.world);
        // Copied row by row because the world's row stride may exceed the packed source row (1920
        // * 4 = 7680 bytes).
        for (UInt32 y = 0; y < image.height; ++y)
            std::memcpy(GetPixBaseAddr(pm) + long(y) * GetPixRowBytes(pm),
                        argb.data() + std::size_t(y) * image.width * 4,
                        std::size_t(image.width) * 4);
        return p;
    }();
    return picture;
}

GWorldPtr Make(short depth) {
    GWorldPtr w = nullptr;
    NewGWorld(&w, depth, &Input().bounds, nullptr, nullptr, 0);
    return w;
}

// Both rectangles are the input's bounds, so nothing is scaled and only the mode and the depths
// differ between benchmarks.
void Copy(GWorldPtr from, GWorldPtr to, short mode) {
    CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(to), &Input().bounds,
             &Input().bounds, mode, nullptr);
}

void SrcCopy(benchmark::State& state) {
    if (!Input().world)
        return state.SkipWithError("no input picture");
    GWorldPtr to = Make(32);
    for (auto _ : state)
        Copy(Input().world, to, srcCopy);
    DisposeGWorld(to);
}

void DimmedFreeze(benchmark::State& state) {
    if (!Input().world)
        return state.SkipWithError("no input picture");
    for (auto _ : state) {
        // Made and disposed inside the loop, so the time includes the allocation.
        GWorldPtr dimmed = Make(32); // black, as the freeze makes it
        // OpColor sets the blend weight of the current port, so the destination must be current
        // first. With 0x7FFF of 0xFFFF over black, a channel of 200 comes out near 100.
        SetGWorld(dimmed, nullptr);
        RGBColor half{0x7FFF, 0x7FFF, 0x7FFF};
        OpColor(&half);
        Copy(Input().world, dimmed, blend);
        SetGWorld(nullptr, nullptr);
        DisposeGWorld(dimmed);
    }
}

// Each pass starts again from the untouched input, so losses don't build up; both worlds are made
// outside the timed loop.
void Reduce(benchmark::State& state, short depth) {
    if (!Input().world)
        return state.SkipWithError("no input picture");
    GWorldPtr full = Make(32), reduced = Make(depth);
    for (auto _ : state) {
        Copy(Input().world, reduced, srcCopy);
        Copy(reduced, full, srcCopy);
    }
    DisposeGWorld(full);
    DisposeGWorld(reduced);
}

// BENCHMARK registers a function taking only the state, so these wrappers fix the depth.
void Thousands(benchmark::State& state) {
    Reduce(state, 16);
}
void Colours256(benchmark::State& state) {
    Reduce(state, 8);
}

BENCHMARK(SrcCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DimmedFreeze)->Unit(benchmark::kMillisecond);
BENCHMARK(Thousands)->Unit(benchmark::kMillisecond);
BENCHMARK(Colours256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
