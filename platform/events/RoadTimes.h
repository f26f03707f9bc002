// Timings of the road from the capture hot key to the overlay on the screen, for the benchmarks
// in bench/. Nothing is measured or printed unless the environment variable CORVANEL_ROAD_TIMES
// is set; then every step of a session prints one line to stderr:
//
//   road <session> <ms since the hot key> <ms since the previous step> <step>
//
// The road of a session starts when the hot key's X event reaches the program (the first line
// also gives how long the event took from the X server to the program, from the event's server
// time, when the server's clock is the same monotonic clock as ours, as it is for a local Xvfb).
// Each step is printed once per session; the paints of the program's windows are followed by a
// round trip to the X server, so the step "... on the X server" means that the server has
// executed the drawing.
#pragma once

#include <cstdint>

// True when the timings are wanted.
bool RoadTimesWanted();

// The capture hot key's event arrived; serverTime is its X server time (0 when unknown).
void RoadTimesStart(std::uint32_t serverTime);

// One step of the road is done (printed only in the first session step of that name).
void RoadTimesMark(const char* step);
