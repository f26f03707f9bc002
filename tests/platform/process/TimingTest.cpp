/*
 * Checks the conversions between AbsoluteTime, Nanoseconds and Duration, the arithmetic on
 * absolute times, and the clocks. AbsoluteTime counts at 24 MHz, so one unit is 125/3 ns and
 * fractions are cut off in both directions. Results that are too large stay at the largest value,
 * and a difference below zero becomes 0. The clocks are compared with direct readings of
 * CLOCK_MONOTONIC.
 */
#include "platform/process/Timing.h"

#include <gtest/gtest.h>

#include <limits>
#include <time.h>

namespace {

UInt64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return UInt64(ts.tv_sec) * 1000000000ull + UInt64(ts.tv_nsec);
}

constexpr UInt64 kMax = std::numeric_limits<UInt64>::max();

TEST(Timing, AbsoluteToNanosecondsAt24MHz) {
    struct Case {
        AbsoluteTime absolute;
        Nanoseconds ns;
    } cases[] = {
        {0, 0},
        {1, 41}, // 41.67 truncated
        {2, 83}, // 83.33
        {3, 125},
        {24, 1000},
        {24000, 1000000},
        {24000000, 1000000000},
        {24000000ull * 86400 * 365, 1000000000ull * 86400 * 365},
        {kMax, kMax}, // saturates instead of wrapping
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbsoluteToNanoseconds(c.absolute), c.ns) << c.absolute;
}

TEST(Timing, NanosecondsToAbsoluteTruncates) {
    // The result is ns * 3 / 125, cut off: 41 gives 0.984 and so 0, 42 gives 1.008 and so 1. For
    // kMax the product does not fit in 64 bits.
    struct Case {
        Nanoseconds ns;
        AbsoluteTime absolute;
    } cases[] = {
        {0, 0},
        {41, 0},
        {42, 1},
        {125, 3},
        {1000000000, 24000000},
        {kMax, AbsoluteTime((unsigned __int128)kMax * 3 / 125)}, // wide product as the oracle
    };
    for (const Case& c : cases)
        EXPECT_EQ(NanosecondsToAbsolute(c.ns), c.absolute) << c.ns;
    // Whole microseconds survive the round trip exactly.
    for (UInt64 us : {1ull, 7ull, 999ull, 123456789ull})
        EXPECT_EQ(AbsoluteToNanoseconds(NanosecondsToAbsolute(us * 1000)), us * 1000);
}

TEST(Timing, Durations) {
    // A positive Duration counts milliseconds (24000 units each) and a negative one microseconds
    // (24 units each). Times under a millisecond use the negative form: 23999 / 24 is 999.96, cut
    // off to -999.
    struct Case {
        AbsoluteTime absolute;
        Duration duration;
    } cases[] = {
        {0, 0},
        {24, -1},         // 1 microsecond
        {2400, -100},     // 100 microseconds
        {23999, -999},    // just under a millisecond
        {24000, 1},       // 1 millisecond
        {24000000, 1000}, // 1 second
        {24000ull * 0x7FFFFFFE, 0x7FFFFFFE},
        {kMax, kDurationForever},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbsoluteToDuration(c.absolute), c.duration) << c.absolute;

    EXPECT_EQ(DurationToAbsolute(1000), 24000000u);
    EXPECT_EQ(DurationToAbsolute(1), 24000u);
    EXPECT_EQ(DurationToAbsolute(-1), 24u);
    EXPECT_EQ(DurationToAbsolute(-250), 6000u);
    EXPECT_EQ(DurationToAbsolute(0), 0u);
    EXPECT_EQ(DurationToAbsolute(kDurationForever), kMax);
    // The smallest Duration stands for 2147483648 microseconds, a count that does not fit in a
    // signed 32-bit value, so it cannot simply be negated in its own type.
    EXPECT_EQ(DurationToAbsolute(std::numeric_limits<Duration>::min()), 2147483648ull * 24);
}

TEST(Timing, AbsoluteArithmeticDoesNotWrap) {
    EXPECT_EQ(SubAbsoluteFromAbsolute(10, 3), 7u);
    EXPECT_EQ(SubAbsoluteFromAbsolute(3, 10), 0u);
    EXPECT_EQ(AddAbsoluteToAbsolute(10, 3), 13u);
    EXPECT_EQ(AddAbsoluteToAbsolute(kMax - 1, 3), kMax);
}

TEST(Timing, ClocksFollowTheMonotonicClock) {
    // The two readings must enclose the calls under test, since they serve as the lower and upper
    // bounds. Ticks run at 60 a second: 1.5 seconds give 90.
    UInt64 before = MonotonicNs();
    AbsoluteTime up = UpTime();
    UInt32 ticks = TickCount();
    UInt64 after = MonotonicNs();
    Nanoseconds upNs = AbsoluteToNanoseconds(up);
    // The conversion truncates by less than 42 ns.
    EXPECT_GE(upNs + 42, before);
    EXPECT_LE(upNs, after);
    EXPECT_GE(ticks, UInt32(before * 60 / 1000000000ull));
    EXPECT_LE(ticks, UInt32(after * 60 / 1000000000ull));
    EXPECT_LE(up, UpTime());
}

} // namespace
