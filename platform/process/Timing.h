// Time: the tick count and the absolute-time clock, both from CLOCK_MONOTONIC.
//
// AbsoluteTime counts in units of 1/24,000,000 second (a 24 MHz time base), so code that
// mistakes it for nanoseconds or milliseconds is caught; convert with AbsoluteToNanoseconds.
// Conversions:
//   nanoseconds = absolute * 125 / 3        (truncated)
//   absolute    = nanoseconds * 3 / 125     (truncated)
//   Duration: a positive value is milliseconds, a negative one microseconds (-1 is 1 us);
//   AbsoluteToDuration gives milliseconds (truncated) when they fit in 31 bits, otherwise
//   kDurationForever; an absolute time below one millisecond gives negative microseconds.
#pragma once

#include "platform/base/MacTypes.h"

using AbsoluteTime = UInt64;
using Nanoseconds = UInt64;
using Duration = SInt32;

enum : SInt32 {
    kDurationImmediate = 0,
    kDurationForever = 0x7FFFFFFF,
    kDurationMillisecond = 1,
    kDurationMicrosecond = -1,
};

constexpr UInt64 kAbsoluteUnitsPerSecond = 24000000;

// Ticks (1/60 s) of the monotonic clock, truncated to 32 bits.
UInt32 TickCount();

// The monotonic clock in absolute-time units.
AbsoluteTime UpTime();

Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time);
AbsoluteTime NanosecondsToAbsolute(Nanoseconds ns);
Duration AbsoluteToDuration(AbsoluteTime time);
// Negative durations are microseconds; kDurationForever gives the largest absolute time.
AbsoluteTime DurationToAbsolute(Duration duration);

// left - right, or 0 when right is later (time does not run backwards here).
AbsoluteTime SubAbsoluteFromAbsolute(AbsoluteTime left, AbsoluteTime right);
AbsoluteTime AddAbsoluteToAbsolute(AbsoluteTime left, AbsoluteTime right);
