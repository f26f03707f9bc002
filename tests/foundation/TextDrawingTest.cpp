/*
 * Checks DrawTextAt by comparing pixels. Render runs a drawing call in a new offscreen with fixed
 * text settings and hands back the pixels and the pen. Each case is rendered from wide text, from
 * the expected Mac Roman bytes through MoveTo and DrawText, and with nothing drawn; the blank
 * picture rules out a match between two empty results.
 */
#include "foundation/CFStringUtils.h"

#include "platform/quickdraw/QuickDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws into a fresh white 32-bit offscreen and returns its pixels and the pen afterwards.
template <typename Draw> std::vector<UInt8> Render(Draw draw, Point* pen) {
    const Rect bounds{0, 0, 40, 120};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr oldPort;
    GDHandle oldDevice;
    GetGWorld(&oldPort, &oldDevice);
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
    TextFont(0);
    TextSize(14);
    TextFace(0);
    draw();
    GetPen(pen);
    PixMapHandle pixels = GetGWorldPixMap(world);
    const long rowBytes = GetPixRowBytes(pixels);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixels));
    // Copied out because DisposeGWorld frees the pixels; 40 is the height of the bounds.
    std::vector<UInt8> copy(base, base + rowBytes * 40);
    SetGWorld(oldPort, oldDevice);
    DisposeGWorld(world);
    return copy;
}

} // namespace

TEST(DrawTextAt, DrawsTheMacRomanTextAtThePoint) {
    struct Case {
        const wchar_t* wide;
        // A count may cut the text (3 of "abcdef" gives "abc") or exceed it (10 for "ab" stops at
        // its end).
        int count;
        std::string macRoman;
    } cases[] = {
        {L"Caf\u00E9", 4, "Caf\x8E"},
        {L"abcdef", 3, "abc"},
        {L"ab", 10, "ab"},
        {L"\u0416x", 2, "?x"},
    };
    for (const Case& c : cases) {
        Point widePen, bytePen;
        const auto wide = Render([&] { DrawTextAt(7, 25, c.wide, c.count); }, &widePen);
        const auto bytes = Render(
            [&] {
                MoveTo(7, 25);
                DrawText(c.macRoman.data(), 0, static_cast<short>(c.macRoman.size()));
            },
            &bytePen);
        Point blankPen;
        const auto blank = Render([] {}, &blankPen);
        EXPECT_EQ(wide, bytes) << c.macRoman;
        EXPECT_NE(wide, blank) << c.macRoman;
        EXPECT_EQ(widePen.h, bytePen.h);
        EXPECT_EQ(widePen.v, 25);
        EXPECT_GT(widePen.h, 7);
    }
    Point pen;
    // Null text still moves the pen to the point, whatever the count.
    Render([] { DrawTextAt(3, 9, nullptr, 5); }, &pen);
    EXPECT_EQ(pen.h, 3);
    EXPECT_EQ(pen.v, 9);
}
