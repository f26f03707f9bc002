/*
 * Reads the monotonic clock in nanoseconds and converts between nanoseconds, 60 Hz ticks, 24 MHz
 * absolute units and signed durations. Both clock readers start from one private nanosecond
 * function, and the duration conversions pass through nanoseconds. No state is kept, so calls may
 * come in any order.
 */
#include "platform/process/Timing.h"

#include <limits>
#include <time.h>

namespace {

UInt64 MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return UInt64(ts.tv_sec) * 1000000000u + UInt64(ts.tv_nsec);
}

constexpr UInt64 kMax = std::numeric_limits<UInt64>::max();

} // namespace

UInt32 TickCount() {
    // ticks = ns * 60 / 1e9 = ns * 3 / 50000000, split so the product cannot overflow.
    UInt64 ns = MonotonicNanoseconds();
    UInt64 ticks = ns / 50000000u * 3u + ns % 50000000u * 3u / 50000000u;
    return UInt32(ticks);
}

AbsoluteTime UpTime() {
    return NanosecondsToAbsolute(MonotonicNanoseconds());
}

Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time) {
    // time * 125 / 3 without overflow in the intermediate product; saturates at the top.
    if (time / 3u > kMax / 125u)
        return kMax;
    // When time / 3 equals kMax / 125 the sum still fits: the product leaves 115 spare and the
    // remainder adds at most 83.
    return time / 3u * 125u + time % 3u * 125u / 3u;
}

AbsoluteTime NanosecondsToAbsolute(Nanoseconds ns) {
    return ns / 125u * 3u + ns % 125u * 3u / 125u;
}

Duration AbsoluteToDuration(AbsoluteTime time) {
    Nanoseconds ns = AbsoluteToNanoseconds(time);
    if (ns < 1000000u)
        return -Duration(ns / 1000u);
    UInt64 ms = ns / 1000000u;
    if (ms >= UInt64(kDurationForever))
        return kDurationForever;
    return Duration(ms);
}

AbsoluteTime DurationToAbsolute(Duration duration) {
    if (duration == kDurationForever)
        return kMax;
    if (duration >= 0)
        return NanosecondsToAbsolute(UInt64(duration) * 1000000u);
    // Widened before negation, because the most negative Duration has no positive counterpart in
    // 32 bits.
    return NanosecondsToAbsolute(UInt64(-SInt64(duration)) * 1000u);
}

AbsoluteTime SubAbsoluteFromAbsolute(AbsoluteTime left, AbsoluteTime right) {
    return left > right ? left - right : 0;
}

AbsoluteTime AddAbsoluteToAbsolute(AbsoluteTime left, AbsoluteTime right) {
    return left > kMax - right ? kMax : left + right;
}
