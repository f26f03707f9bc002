// Timings of the start of a capture, from the capture hot key to the overlay on the screen, for
// the benchmarks in bench/. Nothing is measured or printed unless the environment variable
// CORVANEL_CAPTURE_START_TIMES is set; then every step of a session prints one line to stderr:
//
//   step <session> <ms since the hot key> <ms since the previous step> <step>
//
// A session starts when the hot key's X event reaches the program (the first line also gives
// how long the event took from the X server to the program, from the event's server time, when
// the server's clock is the same monotonic clock as ours, as it is for a local Xvfb). Each step
// is printed once per session; the paints of the program's windows are followed by a round trip
// to the X server, so the step "... on the X server" means that the server has executed the
// drawing.
#pragma once

#include <cstdint>

// True when the timings are wanted.
bool CaptureStartTimesWanted();

// The capture hot key's event arrived; serverTime is its X server time (0 when unknown).
void CaptureStartTimesStart(std::uint32_t serverTime);

// One step of the capture's start is done (printed only in the first session step of that name).
void CaptureStartTimesMark(const char* step);
