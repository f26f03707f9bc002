// One capture session driven from outside, as the road benchmarks' probes drive it: the hot key
// (Super+Shift+5) through XTEST, a wait until the screen pixel at (x, y) satisfies `shown`, then
// Escape until the pixel is back. The time from the key press until the pixel was shown, in ms;
// negative when it never was or the overlay stayed (a message says which).
#pragma once

#include "tests/e2e/ProgramRunner.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace probe {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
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

template <typename Shown> double Session(XProbe& x, int px, int py, Shown shown) {
    constexpr unsigned kSuperL = 0xffeb, kShiftL = 0xffe1, kFive = 0x35, kEscape = 0xff1b;
    const uint32_t before = x.PixelAt(px, py);
    x.TypeKeys({kSuperL, kShiftL, kFive});
    const double took =
        PollPixel(x, px, py, 10, [&](uint32_t p) { return shown(before, p); });
    if (took < 0) {
        std::fprintf(stderr, "probe: the overlay did not show\n");
        return -1;
    }
    // Escape until the frozen screen is gone.
    double gone = -1;
    for (int tries = 0; tries < 50 && gone < 0; ++tries) {
        x.TypeKeys({kEscape});
        gone = PollPixel(x, px, py, 0.2, [&](uint32_t p) { return p == before; });
    }
    if (gone < 0) {
        std::fprintf(stderr, "probe: the overlay stayed\n");
        return -1;
    }
    return took;
}

} // namespace probe
