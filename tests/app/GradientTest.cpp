// The colour ramp of the watermark preview's backdrop: tables and rendered columns.
#include "imaging/Gradient.h"
#include "foundation/MacUtilities.h"
#include "platform/quickdraw/QuickDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts v, which must lie in 0 to 255, into all three colour bytes: Grey(31) is 0x1F1F1F.
UInt32 Grey(int v) {
    return UInt32(v) | (UInt32(v) << 8) | (UInt32(v) << 16);
}

// The red, green, blue of each column of the first row after a linear draw over the width.
std::vector<UInt32> DrawnColumns(const Gradient& gradient, short width) {
    GWorldPtr world = nullptr;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(CreateOffscreen(&world, width, 3, 32));
    gradient.Draw(world, Rect{0, 0, 3, width}, true);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    std::vector<UInt32> columns;
    for (int x = 0; x < width; ++x) {
        const UInt8* p = base + 2 * rowBytes + x * 4; // the last row: every row is the same
        EXPECT_EQ(p[0], 255);
        // Red goes to the low byte, so a pure red column reads 0x0000FF, the same order that
        // SetColors and AddStop take.
        columns.push_back(UInt32(p[1]) | (UInt32(p[2]) << 8) | (UInt32(p[3]) << 16));
    }
    DisposeOffscreen(&world);
    return columns;
}

TEST(Gradient, LinearRampsAsTheColumnsShow) {
    Gradient blackToWhite;
    // Each column takes the colour at its middle, rounded down: column 0 of 4 is 0.5 / 4 * 255 =
    // 31.9, so 31.
    EXPECT_EQ(DrawnColumns(blackToWhite, 4),
              (std::vector<UInt32>{Grey(31), Grey(95), Grey(159), Grey(223)}));

    Gradient backdrop;
    backdrop.SetColors(0x444444, 0xDDDDDD);
    std::vector<UInt32> expected;
    // From 0x44 = 68 to 0xDD = 221 is 153, so column 0 of 10 is 68 + 0.05 * 153 = 75.65, cut to
    // 75.
    for (int v : {75, 90, 106, 121, 136, 152, 167, 182, 198, 213}) {
        expected.push_back(Grey(v));
    }
    EXPECT_EQ(DrawnColumns(backdrop, 10), expected);
}

TEST(Gradient, ThreeStopsSingleStopAndReplacedStops) {
    Gradient three;
    three.AddStop(0.5f, 0x0000FF);
    ASSERT_EQ(three.GetStopCount(), 3);
    std::vector<UInt32> table = three.BuildTable(8, false);
    const int ramp[] = {31, 95, 159, 223};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table[std::size_t(i)], UInt32(ramp[i])) << i;
        // The second half runs from red to white: red stays 0xFF while green and blue ramp, so
        // entry 4 is 0x1F1FFF.
        EXPECT_EQ(table[std::size_t(i + 4)], 0xFFu | (Grey(ramp[i]) & 0xFFFF00u)) << i;
    }

    Gradient replaced;
    // A stop at a position already taken replaces the old one, so the count stays 2.
    replaced.AddStop(1.0f, 0x123456);
    EXPECT_EQ(replaced.GetStopCount(), 2);
    EXPECT_EQ(replaced.GetStop(1)->color, 0x123456u);

    Gradient single;
    single.Clear();
    single.AddStop(0.3f, 0x00AA00);
    for (UInt32 entry : single.BuildTable(6, false)) {
        EXPECT_EQ(entry, 0x00AA00u);
    }
}

TEST(Gradient, RadialTableEndsAreForced) {
    Gradient g;
    std::vector<UInt32> table = g.BuildTable(50, true);
    // Sampling at the middle, as the linear ramp does, would give 2 and 252 at the ends of 50
    // entries.
    EXPECT_EQ(table.front(), 0u);
    EXPECT_EQ(table.back(), 0xFFFFFFu);
    GWorldPtr world = nullptr;
    ASSERT_TRUE(CreateOffscreen(&world, 100, 100, 32));
    g.Draw(world, Rect{0, 0, 100, 100}, false);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    auto at = [&](int x, int y) {
        const UInt8* p = base + y * rowBytes + x * 4;
        return UInt32(p[1]) | (UInt32(p[2]) << 8) | (UInt32(p[3]) << 16);
    };
    EXPECT_EQ(at(50, 50), 0u);        // the centre: the first colour
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);   // far corner: the last
    EXPECT_EQ(at(99, 50), 0xFFFFFFu); // distance 49
    DisposeOffscreen(&world);
}

} // namespace
