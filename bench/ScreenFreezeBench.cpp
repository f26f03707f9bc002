// The screen freeze beside the raw MIT-SHM grab alone, at one screen size per run:
//   RawShmGrab               the server's copy of the root window into the shared segment only
//                            (one request for the whole screen, no conversion);
//   FreezeIntoKeptOffscreen  the freeze proper as sessions after the first have it: grab and
//                            conversion into the full-screen 32-bit offscreen kept from before;
//   FreezeIntoNewOffscreen   the freeze proper of a first session: a new offscreen, grab and
//                            conversion;
//   Freeze, FreezeUndimmed   the whole of AreaSelector::Open (window list, cursor, freeze, back
//                            buffer, the hidden overlay and its first drawing), with the dimmed
//                            copy made (dim_selection on) and without it (the default);
//   FreezeAndShow(Undimmed)  Open, then the overlay shown until the X server has drawn it, with
//                            the mean time of Open within it as the counter "open";
//   WindowListOf60           the window list of a desktop with 60 more windows.
//
// One size per run (--size=WIDTHxHEIGHT, 1920x1080 by default), on a private Xvfb of that size
// (24-bit, MIT-SHM), since the program's Qt connection stays with the first display it opened.
// With --picture=FILE the picture is shown over the whole screen (tiled) as the desktop to capture;
// otherwise the screen holds a generated pattern.
#include "../tests/platform/screen/XServerFixture.h"

#include "capture/AreaSelector.h"
#include "platform/screen/ScreenBackend.h"
#include "platform/screen/ScreenGrab.h"
#include "platform/screen/XcbScreen.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string g_picture;

// One Xvfb per size, kept for all benchmarks of that size.
XServer* ServerFor(int width, int height) {
    static std::unique_ptr<XServer> server;
    static int w = 0, h = 0;
    if (server && w == width && h == height)
        return server.get();
    server.reset();
    server = std::make_unique<XServer>(width, height, 24);
    w = width;
    h = height;
    if (!server->Running())
        return nullptr;
    // A window over the whole screen with the picture (scaled by tiling) or a pattern.
    QImage picture;
    if (!g_picture.empty())
        picture.load(QString::fromStdString(g_picture));
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[size_t(y) * width + x] =
                picture.isNull()
                    ? uint32_t((((x * 3) & 0xFF) << 16) | (((y * 5) & 0xFF) << 8) |
                               ((x ^ y) & 0xFF))
                    : uint32_t(picture.pixel(x % picture.width(), y % picture.height()) & 0xFFFFFF);
        }
    }
    server->MapPatternWindow(0, 0, width, height, pixels, false);
    return server.get();
}

// The backend is made after the server, so it talks to it.
XcbScreen& Screen() {
    static std::unique_ptr<XcbScreen> screen;
    static std::string display;
    const char* d = std::getenv("DISPLAY");
    if (!screen || display != (d ? d : "")) {
        SetScreenBackend(nullptr);
        screen = std::make_unique<XcbScreen>();
        display = d ? d : "";
        SetScreenBackend(screen.get());
    }
    return *screen;
}

void RawShmGrab(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!ServerFor(w, h)) {
        state.SkipWithError("no Xvfb");
        return;
    }
    XcbScreen& screen = Screen();
    for (auto _ : state) {
        long bytes = screen.GrabRaw();
        if (bytes == 0) {
            state.SkipWithError("shared-memory grab failed");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 4);
}

// The freeze proper: from the request to a full-screen 32-bit offscreen holding the screen (the
// screen grabbed and converted into it), as AreaSelector::Open does it before it adds the cursor,
// the window list and the overlay. A first session makes the offscreen (keep false); later ones
// take the one kept from the session before (keep true).
void FreezeInto(benchmark::State& state, bool keep) {
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!ServerFor(w, h)) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Screen();
    const Rect bounds{0, 0, short(h), short(w)};
    GWorldPtr kept = nullptr;
    if (keep && NewGWorld(&kept, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        state.SkipWithError("no offscreen");
        return;
    }
    for (auto _ : state) {
        GWorldPtr world = kept;
        if (!world && NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
            state.SkipWithError("no offscreen");
            break;
        }
        PixMapHandle pm = GetGWorldPixMap(world);
        const OSStatus grabbed =
            GrabMainScreen(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), w, h);
        benchmark::ClobberMemory();
        if (world != kept) {
            state.PauseTiming();
            DisposeGWorld(world);
            state.ResumeTiming();
        }
        if (grabbed != noErr) {
            state.SkipWithError("grab failed");
            break;
        }
    }
    DisposeGWorld(kept);
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 4);
}

void FreezeIntoKeptOffscreen(benchmark::State& state) {
    FreezeInto(state, true);
}
void FreezeIntoNewOffscreen(benchmark::State& state) {
    FreezeInto(state, false);
}

bool Dim(void*) {
    return true;
}

bool NoDim(void*) {
    return false;
}

void FreezeWith(benchmark::State& state, bool (*dim)(void*)) {
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!ServerFor(w, h)) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Screen();
    AreaSelectorOwner owner;
    owner.dimSelection = dim;
    AreaSelector selector(owner);
    for (auto _ : state) {
        if (!selector.Open()) {
            state.SkipWithError("Open failed");
            return;
        }
        state.PauseTiming();
        selector.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// With dim_selection on (the dimmed copy is made) and off (the setting's default).
void Freeze(benchmark::State& state) {
    FreezeWith(state, &Dim);
}
void FreezeUndimmed(benchmark::State& state) {
    FreezeWith(state, &NoDim);
}

// From the freeze request until the X server has the painted overlay, with the dimmed copy
// made and without it; the counter "open" is the mean time of AreaSelector::Open within it.
void ShowWith(benchmark::State& state, bool (*dim)(void*)) {
    const int w = int(state.range(0)), h = int(state.range(1));
    XServer* server = ServerFor(w, h);
    if (!server) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Screen();
    AreaSelectorOwner owner;
    owner.dimSelection = dim;
    AreaSelector selector(owner);
    double openMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!selector.Open()) {
            state.SkipWithError("Open failed");
            return;
        }
        openMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        selector.Show(true);
        // Map, expose and paint, then a round trip so the server has drawn it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        server->Sync();
        state.PauseTiming();
        selector.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["open"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
}

void FreezeAndShow(benchmark::State& state) {
    ShowWith(state, &Dim);
}
void FreezeAndShowUndimmed(benchmark::State& state) {
    ShowWith(state, &NoDim);
}

// The window list of a desktop with 60 more windows (mapped once, after the other benchmarks).
void WindowListOf60(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    XServer* server = ServerFor(w, h);
    if (!server) {
        state.SkipWithError("no Xvfb");
        return;
    }
    static bool mapped = false;
    if (!mapped) {
        std::vector<uint32_t> grey(size_t(100) * 100, 0x808080);
        for (int i = 0; i < 60; ++i)
            server->MapPatternWindow(i * 10, i * 5, 100, 100, grey, false);
        mapped = true;
    }
    XcbScreen& screen = Screen();
    std::vector<ScreenWindow> windows;
    for (auto _ : state) {
        screen.Windows(&windows);
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = double(windows.size());
}

} // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--size=", 0) == 0)
            std::sscanf(a.c_str() + 7, "%dx%d", &width, &height);
        else if (a.rfind("--picture=", 0) == 0)
            g_picture = a.substr(10);
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    const std::string size = "/" + std::to_string(width) + "x" + std::to_string(height);
    for (auto [name, fn] :
         {std::pair{"RawShmGrab", &RawShmGrab},
          std::pair{"FreezeIntoKeptOffscreen", &FreezeIntoKeptOffscreen},
          std::pair{"FreezeIntoNewOffscreen", &FreezeIntoNewOffscreen},
          std::pair{"Freeze", &Freeze}, std::pair{"FreezeUndimmed", &FreezeUndimmed},
          std::pair{"FreezeAndShow", &FreezeAndShow},
          std::pair{"FreezeAndShowUndimmed", &FreezeAndShowUndimmed},
          std::pair{"WindowListOf60", &WindowListOf60}}) {
        benchmark::RegisterBenchmark((name + size).c_str(), fn)
            ->Args({width, height})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
