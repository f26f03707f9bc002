// The time from the capture hot key to the overlay, seen from outside the program as a user
// would: this probe presses the hot key through XTEST and reads one screen pixel back from the X
// server until the overlay (the frozen screen, dimmed) has changed it; then Escape, until the
// pixel is back. Each session prints one line, "probe <n> <ms>". The first session comes a
// second after the program has grabbed its hot key (another client's grab of it is refused).
//
//   overlay_latency_probe <sessions> [x y]   (the pixel read; by default (960, 54), above
//                                             the capture-type window on a 1920x1080 screen)
#include "tests/e2e/ProgramRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kSuperL = 0xffeb, kShiftL = 0xffe1, kFive = 0x35, kEscape = 0xff1b;
constexpr unsigned kShiftMask = 0x1, kMod4Mask = 0x40;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Polls the pixel until `done` says so or `seconds` pass; the time it took, or a negative one.
template <typename Done> double PollPixel(XProbe& x, int px, int py, double seconds, Done done) {
    const auto start = Clock::now();
    while (Ms(Clock::now() - start) < seconds * 1000) {
        if (done(x.PixelAt(px, py)))
            return Ms(Clock::now() - start);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 5;
    XProbe x;
    if (!x.Connected()) {
        std::fprintf(stderr, "overlay_latency_probe: no X display\n");
        return 1;
    }
    const int px = argc > 3 ? std::atoi(argv[2]) : 960;
    const int py = argc > 3 ? std::atoi(argv[3]) : 54;
    // The program is ready when it holds its hot key; a user's first hot key comes a while
    // after that, when the program's start-up is over.
    if (!x.WaitForKeyHeld(kFive, kShiftMask | kMod4Mask, true, 60)) {
        std::fprintf(stderr, "overlay_latency_probe: nobody grabs the hot key\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int n = 1; n <= sessions; ++n) {
        const uint32_t before = x.PixelAt(px, py);
        x.TypeKeys({kSuperL, kShiftL, kFive});
        const double shown = PollPixel(x, px, py, 10, [&](uint32_t p) { return p != before; });
        if (shown < 0) {
            std::fprintf(stderr, "overlay_latency_probe: the pixel did not change in session %d\n", n);
            return 1;
        }
        std::printf("probe %d %.2f\n", n, shown);
        std::fflush(stdout);
        // Escape until the frozen screen is gone.
        double gone = -1;
        for (int tries = 0; tries < 50 && gone < 0; ++tries) {
            x.TypeKeys({kEscape});
            gone = PollPixel(x, px, py, 0.2, [&](uint32_t p) { return p == before; });
        }
        if (gone < 0) {
            std::fprintf(stderr, "overlay_latency_probe: the overlay stays after session %d\n", n);
            return 1;
        }
        // The pixel is back when the overlay is hidden, a little before the session has ended
        // and the program takes the hot key again.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
