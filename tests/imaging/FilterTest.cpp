// Expected values come from derive_filter_values.py, which evaluates each filter's formula
// directly (no running sums, tables or padding), or were worked out by hand where noted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"

namespace {

using Grid = std::vector<std::vector<int>>;

// A grey 24-bit image from rows of values (all three channels equal).
void MakeGrey(Image& image, const Grid& rows) {
    // The rows must be non-empty and as long as the first one, whose length sets the image width.
    // This ASSERT returns from the helper only, so the calling test runs on after a failure.
    ASSERT_TRUE(image.Create(UInt32(rows[0].size()), UInt32(rows.size()), 24, nullptr, false));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            // Rows are packed without padding: in an image 6 wide, pixel (2, 1) starts at byte (1
            // * 6 + 2) * 3 = 24.
            std::memset(image.GetPixels() + (y * rows[y].size() + x) * 3, rows[y][x], 3);
        }
    }
}

// Reads one value per pixel after checking that the three channels still agree, so a filter that
// treats them differently fails here. EXPECT is used because gtest's ASSERT macros need a function
// that returns void.
Grid GreyOf(const Image& image) {
    Grid rows(image.GetHeight(), std::vector<int>(image.GetWidth()));
    for (UInt32 y = 0; y < image.GetHeight(); ++y) {
        for (UInt32 x = 0; x < image.GetWidth(); ++x) {
            const UInt8* p = image.GetPixels() + (y * image.GetWidth() + x) * 3;
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            rows[y][x] = p[0];
        }
    }
    return rows;
}

TEST(StackBlur, RowsMatchTheDirectFormula) {
    struct Case {
        std::vector<UInt8> row;
        int radius;
        std::vector<UInt8> expected;
    };
    // The weights rise from 1 at the window's ends to radius + 1 at its centre, and the division
    // truncates. Position 4 of the second row: (2 * 255 + 1 * 90) / 9 = 66. Position 0 of the
    // third row: (10 * (1 + 2 + 3 + 4) + 200 * 3 + 30 * (2 + 1)) / 16 = 790 / 16 = 49.
    const Case cases[] = {
        {{0, 0, 255, 0, 0}, 1, {0, 63, 127, 63, 0}},
        {{0, 0, 0, 255, 0, 0, 90}, 2, {0, 28, 56, 85, 66, 58, 60}},
        // The window is wider than the row: the edge values repeat.
        {{10, 200, 30}, 3, {49, 65, 58}},
        {{7, 8, 9}, 0, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        std::vector<UInt8> values = c.row;
        // With a height of 1 the column pass reads the same row for all its weights and gives it
        // back unchanged, so only the row pass shows.
        StackBlur(values.data(), UInt32(values.size()), 1, c.radius, 1);
        EXPECT_EQ(values, c.expected) << "radius " << c.radius;
    }
}

TEST(StackBlur, TwoDimensionsRunRowsThenColumnsOnEachChannel) {
    // 6 x 5 values (x*37 + y*91) % 256 blurred with radius 2; the three channels carry the
    // value, its inverse and a constant, to show they stay apart.
    const Grid expected = {{53, 71, 95, 119, 136, 142},
                           {82, 94, 108, 123, 130, 126},
                           {103, 109, 110, 115, 116, 116},
                           {102, 114, 118, 120, 112, 108},
                           {108, 127, 131, 124, 97, 84}};
    std::vector<UInt8> pixels(6 * 5 * 3);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            UInt8* p = &pixels[(y * 6 + x) * 3];
            p[0] = UInt8((x * 37 + y * 91) % 256);
            // Value and inverse are truncated separately: after the row pass they add up to 254 or
            // 255, after the column pass to at least 253. That is where the tolerance of 2 below
            // comes from.
            p[1] = UInt8(255 - p[0]);
            p[2] = 77;
        }
    }
    StackBlur(pixels.data(), 6, 5, 2, 3);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const UInt8* p = &pixels[(y * 6 + x) * 3];
            EXPECT_EQ(p[0], expected[y][x]) << x << "," << y;
            // A constant channel has no rounding loss, 77 * 9 / 9 = 77, so a value mixed in from
            // another channel shows up here.
            EXPECT_EQ(p[2], 77);
            // The inverse channel blurs to the inverse up to the integer divisions' rounding.
            EXPECT_NEAR(p[1], 255 - expected[y][x], 2);
        }
    }
}

// The direct definition, each output on its own: rows first into whole integers, then columns.
std::vector<UInt8> DirectBlur(const std::vector<UInt8>& in, int width, int height, int radius,
                              int channels) {
    // Reads outside the picture take the nearest edge pixel: with n = 3, index -2 becomes 0 and
    // index 4 becomes 2.
    auto clamp = [](int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    // The weights 1, 2, ..., radius + 1, ..., 2, 1 add up to (radius + 1) squared: for radius 2, 1
    // + 2 + 3 + 2 + 1 = 9.
    const int divisor = (radius + 1) * (radius + 1);
    std::vector<int> rows(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    sum += (radius + 1 - std::abs(k)) *
                           in[(y * width + clamp(x + k, width)) * channels + c];
                }
                // The row result is cut to a whole number before the columns are summed. Carrying
                // the fraction along would make some outputs larger, and the exact comparison with
                // StackBlur could fail.
                rows[(y * width + x) * channels + c] = sum / divisor;
            }
        }
    }
    std::vector<UInt8> out(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    sum += (radius + 1 - std::abs(k)) *
                           rows[(clamp(y + k, height) * width + x) * channels + c];
                }
                // A weighted mean of values from 0 to 255 stays in that range, so the cast loses
                // nothing.
                out[(y * width + x) * channels + c] = UInt8(sum / divisor);
            }
        }
    }
    return out;
}

TEST(StackBlur, RunningSumsEqualTheDirectDefinition) {
    struct Size {
        int width, height;
    };
    // Several sides are much shorter than the window: radius 24 spans 49 pixels, so on a row of 3
    // a single window runs past both ends and the clamped edge values carry most of the weight.
    const Size sizes[] = {{1, 1}, {3, 2}, {7, 5}, {40, 3}, {2, 60}, {31, 29}};
    unsigned seed = 12345;
    for (const Size& size : sizes) {
        for (int channels : {1, 3}) {
            for (int radius : {1, 2, 5, 11, 24}) {
                std::vector<UInt8> values(std::size_t(size.width) * size.height * channels);
                for (UInt8& v : values) {
                    // The seed runs on from case to case, so adding or reordering sizes or radii
                    // changes the pixels of the later cases. Unsigned overflow wraps, and the
                    // upper bits are taken because the low bits of such a generator repeat
                    // quickly.
                    seed = seed * 1103515245u + 12345u;
                    v = UInt8(seed >> 16);
                }
                // StackBlur works in place, so the reference has to be computed while the input is
                // still intact.
                const std::vector<UInt8> expected =
                    DirectBlur(values, size.width, size.height, radius, channels);
                StackBlur(values.data(), UInt32(size.width), UInt32(size.height), radius, channels);
                EXPECT_EQ(values, expected) << size.width << "x" << size.height << " channels "
                                            << channels << " radius " << radius;
            }
        }
    }
}

// The weighted sum is 201 * (radius + 1) squared and divides exactly, so there is no rounding to
// allow for. Errors in the running totals or in the divisor tend to show as a drift away from 201.
TEST(StackBlur, UniformImageStaysUniformForEveryRadius) {
    for (int radius = 0; radius <= 30; ++radius) {
        std::vector<UInt8> values(7 * 4 * 3, 201);
        StackBlur(values.data(), 7, 4, radius, 3);
        EXPECT_EQ(values, std::vector<UInt8>(7 * 4 * 3, 201)) << radius;
    }
}

TEST(FastBlurFilter, RadiusIsTruncatedAndClampedTo24) {
    // A radius far above 24 must blur like 24, not overrun anything; a negative one does nothing.
    struct Case {
        double radius;
        int effective;
    };
    // Fractions are cut off, not rounded, so 1.9 blurs like 1. Radius 0 leaves a single weight of
    // 1 and a divisor of 1, which is why -3.0 changes nothing.
    const Case cases[] = {{1.9, 1}, {24.0, 24}, {1000.0, 24}, {-3.0, 0}};
    for (const Case& c : cases) {
        std::vector<UInt8> row(60 * 3, 0);
        // The white pixel sits at 30 of 60, so even the widest window, 24 to each side, spreads it
        // over positions 6 to 54 without reaching the ends.
        row[30 * 3] = row[30 * 3 + 1] = row[30 * 3 + 2] = 255;
        Image image;
        ASSERT_TRUE(image.Create(60, 1, 24, row.data(), true));
        FastBlurFilter filter;
        filter.SetRadius(c.radius);
        EXPECT_TRUE(filter.Apply(image));
        // The source row now becomes the reference: StackBlur overwrites it with the plain result
        // for the effective radius.
        StackBlur(row.data(), 60, 1, c.effective, 3);
        EXPECT_EQ(std::memcmp(image.GetPixels(), row.data(), row.size()), 0) << c.radius;
    }
}

TEST(FadeEdge, MaskOfA100SquareMatchesTheDirectBlur) {
    // The returned array belongs to the caller; the array form of unique_ptr releases it with
    // delete[].
    std::unique_ptr<UInt8[]> mask(MakeEdgeMask(100, 100, 20));
    ASSERT_TRUE(mask);
    struct Probe {
        int x, y, value;
    };
    // The values fit a white border 8 pixels wide blurred with radius 12, whose weights add up to
    // 169. At x = 8 the weights that reach the border are 1 to 12, so 255 * 78 / 169 = 117; at x =
    // 20 none reaches it. A corner is near two borders: its column pass mixes rows of 255 and 232,
    // (255 * 154 + 232 * 15) / 169 = 252.
    const Probe probes[] = {{0, 0, 252},   {0, 50, 232}, {7, 50, 137}, {8, 50, 117},
                            {12, 50, 54},  {19, 50, 1},  {20, 50, 0},  {50, 50, 0},
                            {99, 50, 232}, {50, 0, 232}, {50, 99, 232}};
    for (const Probe& p : probes) {
        EXPECT_EQ(mask[p.y * 100 + p.x], p.value) << p.x << "," << p.y;
    }
}

TEST(FadeEdge, SmallImagesAndBandsStayInBounds) {
    // A picture smaller than the band is all edge; a band width of 1 gives band 1 and radius 1.
    std::unique_ptr<UInt8[]> small(MakeEdgeMask(5, 3, 20));
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(small[i], 255);
    }
    std::unique_ptr<UInt8[]> thin(MakeEdgeMask(7, 7, 1));
    // The border is one pixel of 255 and the weights are 1, 2, 1. The row pass turns row 0 into
    // all 255, and rows 1 and 2 into 191, 63, 0, 0, 0, 63, 191. Row 1 after the column pass is
    // then (255 + 2 * 191 + 191) / 4 = 207, (255 + 2 * 63 + 63) / 4 = 111 and 255 / 4 = 63.
    const int expectedRow1[] = {207, 111, 63, 63, 63, 111, 207};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(thin[7 + x], expectedRow1[x]);
    }
    // In the corner the row above the picture repeats row 0: (3 * 255 + 191) / 4 = 239.
    EXPECT_EQ(thin[0], 239);
    EXPECT_EQ(thin[3 * 7 + 3], 0);
    // An image without pixels gives a null pointer, not an empty array.
    EXPECT_EQ(MakeEdgeMask(0, 4, 20), nullptr);
}

TEST(FadeEdge, WhiteFadedToBlackAndDefaultRed) {
    Image image;
    ASSERT_TRUE(image.Create(100, 100, 24, nullptr, false));
    image.Fill(0xFFFFFF);
    FadeEdgeFilter toBlack;
    toBlack.SetColor(0);
    ASSERT_TRUE(toBlack.Apply(image));
    auto at = [&](int x, int y) { return image.GetPixels() + (y * 100 + x) * 3; };
    // A mask of 255 stands for the fade colour and 0 for the picture itself. At (0, 50) the mask
    // is 232, so white fading to black gives 255 - 232 = 23; at (8, 50) it is 117, which gives
    // 138.
    EXPECT_EQ(at(0, 50)[0], 23);
    EXPECT_EQ(at(8, 50)[1], 138);
    EXPECT_EQ(at(50, 50)[2], 255);

    // A new filter fades to red: at (0, 50) (mask 232) a black image gets red 232, no green.
    Image black;
    ASSERT_TRUE(black.Create(100, 100, 24, nullptr, false));
    black.Fill(0);
    FadeEdgeFilter toRed;
    // 255 is 0x0000FF: red is the low byte of a colour value, and the checks below find it in the
    // first byte of a pixel.
    EXPECT_EQ(toRed.GetColor(), 255u);
    ASSERT_TRUE(toRed.Apply(black));
    const UInt8* p = black.GetPixels() + 50 * 300;
    EXPECT_EQ(p[0], 232);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
}

TEST(Sharpen, SpotOnUniformGround) {
    // A single raised pixel reads the kernel out: each output is 100 + 100 * the weight at its
    // offset from the spot. So 252 stands for a centre weight near 1.52 and 91 for a side weight
    // near -0.09. The weights add up to 1, which keeps the far corner at 100.
    Grid rows(9, std::vector<int>(9, 100));
    rows[4][4] = 200;
    Image image;
    MakeGrey(image, rows);
    SharpenFilter filter;
    ASSERT_TRUE(filter.Apply(image));
    const Grid out = GreyOf(image);
    EXPECT_EQ(out[4][4], 252);
    EXPECT_EQ(out[4][5], 91);
    EXPECT_EQ(out[4][6], 100);
    EXPECT_EQ(out[3][3], 97);
    EXPECT_EQ(out[0][0], 100);
}

TEST(Sharpen, BorderReadsTheNearestEdgePixel) {
    // A 6 x 5 ramp: every output near the border depends on what is read outside the picture.
    Grid rows(5, std::vector<int>(6));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The ramp wraps past 255, as at (5, 3), where 200 + 75 = 275 becomes 19 next to 235.
            // Sharpening overshoots at such steps, so the expected grid also covers clamping to 0
            // and to 255.
            rows[y][x] = (x * 40 + y * 25) % 256;
        }
    }
    Image image;
    MakeGrey(image, rows);
    SharpenFilter filter;
    ASSERT_TRUE(filter.Apply(image));
    const Grid expected = {{0, 35, 76, 116, 156, 203},
                           {18, 64, 105, 145, 186, 233},
                           {43, 90, 130, 171, 221, 255},
                           {68, 115, 156, 206, 255, 0},
                           {97, 144, 186, 255, 0, 43}};
    EXPECT_EQ(GreyOf(image), expected);
}

TEST(Sharpen, SmallImagesUseASmallerOrNoKernel) {
    // 3 high: n = 3, weights 1.501602, -0.091675, -0.033725.
    Image three;
    MakeGrey(three, {{100, 100, 100}, {100, 200, 100}, {100, 100, 100}});
    SharpenFilter().Apply(three);
    // Results are rounded to the nearest integer, not cut: the centre is 100 + 100 * 1.501602 =
    // 250.16, a side 100 - 9.1675 = 90.83, giving 91, and a corner 100 - 3.3725 = 96.63, giving
    // 97.
    const Grid expected3 = {{97, 91, 97}, {91, 250, 91}, {97, 91, 97}};
    EXPECT_EQ(GreyOf(three), expected3);

    // 1 wide (n = 1, identity) and 4 high (n even): unchanged.
    const Grid column = {{10}, {200}, {30}, {90}, {5}};
    Image narrow;
    MakeGrey(narrow, column);
    SharpenFilter().Apply(narrow);
    EXPECT_EQ(GreyOf(narrow), column);
    const Grid four = {
        {1, 50, 3, 4, 5, 6}, {9, 8, 200, 6, 5, 4}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
    Image low;
    MakeGrey(low, four);
    SharpenFilter().Apply(low);
    EXPECT_EQ(GreyOf(low), four);
}

TEST(ConvolveImage, RefusesEvenOrOversizedKernels) {
    Image image;
    MakeGrey(image, {{1, 2, 3}, {4, 5, 6}});
    const double kernel[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(ConvolveImage(image, 2, kernel));
    EXPECT_FALSE(ConvolveImage(image, 3, kernel)); // taller than the image
    EXPECT_FALSE(ConvolveImage(image, 0, kernel));
    const Grid unchanged = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(GreyOf(image), unchanged);
    // A 1 x 1 kernel of any weight is normalised to the identity.
    const double one[1] = {3.0};
    EXPECT_TRUE(ConvolveImage(image, 1, one));
    EXPECT_EQ(GreyOf(image), unchanged);

    // A kernel summing to 0 is used unnormalised (T = 1): here pixel minus its left
    // neighbour, with the left edge reading itself; negatives clamp to 0.
    Image square;
    MakeGrey(square, {{10, 50, 20}, {0, 0, 0}, {200, 100, 250}});
    // The kernel is stored row by row and applied without mirroring, so the -1 at index 3 weights
    // the pixel to the left. Row 0 gives 10 - 10 = 0, 50 - 10 = 40 and 20 - 50, clamped to 0. The
    // 40 also shows that neighbours are read from the original picture: with the 0 just written at
    // the left it would be 50.
    const double difference[9] = {0, 0, 0, -1, 1, 0, 0, 0, 0};
    EXPECT_TRUE(ConvolveImage(square, 3, difference));
    const Grid expected = {{0, 40, 0}, {0, 0, 0}, {0, 0, 150}};
    EXPECT_EQ(GreyOf(square), expected);
}

// For 1.2 the ceiling is 2, so the width is 2 * 2 + 1 = 5. The formula gives odd widths only, as
// ConvolveImage requires.
TEST(SharpenKernelWidth, IsTwiceTheCeilingPlusOne) {
    EXPECT_EQ(SharpenKernelWidth(2.0), 5);
    EXPECT_EQ(SharpenKernelWidth(1.2), 5);
    EXPECT_EQ(SharpenKernelWidth(0.0), 1);
}

TEST(BlackWhite, ThresholdTable) {
    struct Case {
        int threshold;
        UInt8 r, g, b;
        UInt8 expected;
    };
    // The mean is an integer division and must exceed the threshold to give white. 100, 101, 101
    // add up to 302, and 302 / 3 = 100 is still black; 303 / 3 = 101 is white. With threshold 255
    // even a white pixel turns black.
    const Case cases[] = {
        {100, 100, 100, 101, 0}, {100, 100, 101, 101, 0}, {100, 101, 101, 101, 255},
        {255, 255, 255, 255, 0}, {0, 0, 0, 2, 0},         {0, 0, 1, 2, 255},
    };
    for (const Case& c : cases) {
        const UInt8 pixel[3] = {c.r, c.g, c.b};
        Image image;
        ASSERT_TRUE(image.Create(1, 1, 24, const_cast<UInt8*>(pixel), true));
        BlackWhiteFilter filter;
        filter.SetThreshold(c.threshold);
        EXPECT_TRUE(filter.Apply(image));
        const UInt8* p = image.GetPixels();
        EXPECT_EQ(p[0], c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(p[1], c.expected);
        EXPECT_EQ(p[2], c.expected);
    }
    EXPECT_EQ(BlackWhiteFilter().GetThreshold(), 100);
}

TEST(Grayscale, WeightsThreeFourTwo) {
    const UInt8 pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30};
    // The grey value is (3 * red + 4 * green + 2 * blue) / 9, truncated: pure green gives 1020 / 9
    // = 113, and 10, 20, 30 gives (30 + 80 + 60) / 9 = 18. The weights add up to 9, so white stays
    // 255.
    const int expected[] = {85, 113, 56, 255, 18};
    Image image;
    ASSERT_TRUE(image.Create(5, 1, 24, const_cast<UInt8*>(pixels), true));
    EXPECT_TRUE(GrayscaleFilter().Apply(image));
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(image.GetPixels()[i * 3 + c], expected[i]) << i;
        }
    }
}

// The first listener changes the radius while the notifier is still calling. The change is kept,
// so the radius ends at 9.0, but it starts no second round; without that rule the calls would be
// 1, 1, 2, 2.
TEST(ChangeNotifier, CallsInOrderAndNotWhileBusy) {
    FastBlurFilter filter;
    EXPECT_FALSE(filter.GetNotifier().NotifyAll(&filter)); // no listeners
    std::vector<int> calls;
    filter.GetNotifier().Add([&](ImageFilter* sender) {
        calls.push_back(1);
        EXPECT_EQ(sender, &filter);
        // A change made by a listener does not notify again.
        static_cast<FastBlurFilter*>(sender)->SetRadius(9.0);
    });
    filter.GetNotifier().Add([&](ImageFilter*) { calls.push_back(2); });
    // A new filter already has radius 5.0, so this check depends on that default.
    filter.SetRadius(5.0); // unchanged: no notification
    EXPECT_TRUE(calls.empty());
    filter.SetRadius(7.0);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(filter.GetRadius(), 9.0);
    // Both listeners are still registered, so the false result comes from the disabled state
    // alone.
    filter.GetNotifier().SetEnabled(false);
    EXPECT_FALSE(filter.GetNotifier().NotifyAll(&filter));
}

TEST(ImageFilter, ClonesKeepTheirSettings) {
    // The values for the threshold, the fade colour and the blur radius differ from the defaults
    // of 100, 255 and 5.0, so a clone that was merely built afresh would fail.
    BlackWhiteFilter bw;
    bw.SetThreshold(42);
    auto bwClone = bw.Clone();
    EXPECT_EQ(static_cast<BlackWhiteFilter&>(*bwClone).GetThreshold(), 42);
    FadeEdgeFilter fade;
    fade.SetColor(0x123456);
    // The temporary clone lives until the end of the full expression, long enough for the
    // reference to it to be read.
    EXPECT_EQ(static_cast<FadeEdgeFilter&>(*fade.Clone()).GetColor(), 0x123456u);
    FastBlurFilter blur;
    blur.SetRadius(3.5);
    EXPECT_EQ(static_cast<FastBlurFilter&>(*blur.Clone()).GetRadius(), 3.5);
    ColorDepthFilter depth;
    depth.SetDepth(16);
    EXPECT_EQ(static_cast<ColorDepthFilter&>(*depth.Clone()).GetDepth(), 16u);
    EXPECT_EQ(bwClone->GetName(), WideString(L"Black & White"));
}

} // namespace
