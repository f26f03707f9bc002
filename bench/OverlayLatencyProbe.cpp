// The time from the capture hot key to the overlay, seen from outside the program as a user
// would: this probe presses the hot key through XTEST and reads one screen pixel back from the X
// server until the overlay (the frozen screen, dimmed) has changed it; then Escape, until the
// pixel is back. Each session prints one line, "probe <n> <ms>". The first session comes a
// second after the program has grabbed its hot key (another client's grab of it is refused).
//
//   overlay_latency_probe <sessions> [x y]   (the pixel read; by default (960, 54), above
//                                             the capture-type window on a 1920x1080 screen)
#include "bench/ProbeSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr unsigned kFive = 0x35;
constexpr unsigned kShiftMask = 0x1, kMod4Mask = 0x40;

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
        const double shown =
            probe::Session(x, px, py, [](uint32_t before, uint32_t p) { return p != before; });
        if (shown < 0) {
            std::fprintf(stderr, "overlay_latency_probe: session %d failed\n", n);
            return 1;
        }
        std::printf("probe %d %.2f\n", n, shown);
        std::fflush(stdout);
        // The pixel is back when the overlay is hidden, a little before the session has ended
        // and the program takes the hot key again.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
