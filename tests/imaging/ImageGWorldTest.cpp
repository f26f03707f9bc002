/*
 * Moves pixels between an Image and a QuickDraw offscreen world in both directions, and reduces an
 * Image's colours, comparing the results with values worked out by hand. Offscreen owns a world
 * for one test or loop pass and gives the address of a pixel, so a test can write the source
 * before CopyFromGWorld or read the result after DrawToGWorld. A 32-bit world pixel is laid out as
 * alpha, red, green, blue, while an image pixel starts with red and carries alpha, if it has any,
 * last. The filter tests need no world: they change an image in place and read it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/Image.h"
#include "imaging/ImageFilter.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

struct Offscreen {
    explicit Offscreen(short width, short height, short depth = 32) {
        // A Rect lists top, left, bottom, right, so height comes before width: a 3 x 2 world has
        // the bounds {0, 0, 2, 3}.
        const Rect bounds = {0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
    }
    ~Offscreen() { DisposeGWorld(world); }
    UInt8* Pixel(int x, int y) {
        PixMapHandle pm = GetGWorldPixMap(world);
        // Rows are stepped by the row bytes of the pixmap, since a row may be padded beyond width
        // * 4. The factor 4 makes this valid for 32-bit worlds only.
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
    }
    GWorldPtr world = nullptr;
};

TEST(ImageGWorld, CopyFromDropsAlphaAndKeepsAMatchingBuffer) {
    Offscreen offscreen(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            UInt8* p = offscreen.Pixel(x, y);
            p[0] = 7; // alpha
            // Red depends on both coordinates, so swapped axes or channels show up: pixel (2, 1)
            // becomes 21, 102, 201.
            p[1] = UInt8(x * 10 + y);
            p[2] = UInt8(100 + x);
            p[3] = UInt8(200 + y);
        }
    }
    Image image;
    ASSERT_TRUE(image.Create(3, 2, 24, nullptr, false));
    const UInt8* buffer = image.GetPixels();
    ASSERT_TRUE(image.CopyFromGWorld(offscreen.world));
    EXPECT_EQ(image.GetPixels(), buffer); // same size: the buffer stays
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    const std::vector<UInt8> expected = {0, 100, 200, 10, 101, 200, 20, 102, 200,
                                         1, 100, 201, 11, 101, 201, 21, 102, 201};
    EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + 18), expected);

    // After shrinking, a larger offscreen gets a new buffer of its size.
    ASSERT_TRUE(image.Resize(1, 1));
    EXPECT_EQ(image.GetByteSize(), 3u);
    Offscreen larger(4, 4);
    ASSERT_TRUE(image.CopyFromGWorld(larger.world));
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetByteSize(), 48u);
}

TEST(ImageGWorld, CopyFromRefusesWhatItCannotRead) {
    Image image;
    ASSERT_TRUE(image.Create(2, 2, 24, nullptr, false));
    image.Fill(0x0A0B0C);
    EXPECT_FALSE(image.CopyFromGWorld(nullptr));
    Offscreen indexed(2, 2, 8);
    EXPECT_FALSE(image.CopyFromGWorld(indexed.world));
    // Fill takes red from the low byte, so the first byte of 0x0A0B0C is 0x0C.
    EXPECT_EQ(image.GetPixels()[0], 0x0C); // unchanged
}

TEST(ImageGWorld, DrawToClipsAndWritesAlpha) {
    struct Case {
        int x, y;
        UInt16 depth;
    };
    // In the 4 x 3 world these place the 2 x 2 image fully inside, flush with the bottom right
    // corner, with its right column cut off, just below the last row, and outside on both axes.
    const Case cases[] = {{0, 0, 24}, {2, 1, 24}, {3, 0, 32}, {0, 3, 24}, {5, 5, 32}};
    for (const Case& c : cases) {
        Offscreen offscreen(4, 3);
        Image image;
        ASSERT_TRUE(image.Create(2, 2, c.depth, nullptr, false));
        for (std::size_t i = 0; i < image.GetByteSize(); ++i) {
            image.GetPixels()[i] = UInt8(i + 1);
        }
        image.DrawToGWorld(offscreen.world, c.x, c.y);
        const int bytes = c.depth / 8;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const UInt8* p = offscreen.Pixel(x, y);
                // Maps a world pixel back to the image. With the image at (3, 0) and depth 32,
                // world pixel (3, 1) gives ix 0 and iy 1, so s points at byte 8 (values 9, 10, 11,
                // 12) and the world must hold 12, 9, 10, 11.
                const int ix = x - c.x, iy = y - c.y;
                if (ix >= 0 && ix < 2 && iy >= 0 && iy < 2) {
                    const UInt8* s = image.GetPixels() + (iy * 2 + ix) * bytes;
                    EXPECT_EQ(p[0], bytes == 4 ? s[3] : 255);
                    EXPECT_EQ(p[1], s[0]);
                    EXPECT_EQ(p[2], s[1]);
                    EXPECT_EQ(p[3], s[2]);
                } else {
                    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
                }
            }
        }
    }
}

TEST(ColorDepthFilter, ThousandsKeepFiveBitsAChannel) {
    // Each channel v becomes its top five bits widened again: (v >> 3) << 3 | (v >> 5).
    const UInt8 pixels[] = {255, 0, 7, 8, 100, 200, 131, 64, 33};
    Image image;
    ASSERT_TRUE(image.Create(3, 1, 24, const_cast<UInt8*>(pixels), true));
    ColorDepthFilter filter;
    filter.SetDepth(16);
    EXPECT_TRUE(filter.Apply(image));
    // For example 100 gives 96 | 3 = 99 and 131 gives 128 | 4 = 132, while 7 has no top bits and
    // drops to 0.
    const std::vector<UInt8> expected = {255, 0, 0, 8, 99, 206, 132, 66, 33};
    EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + 9), expected);
}

TEST(ColorDepthFilter, TwoHundredFiftySixColoursUseTheDefaultTable) {
    // Colours of the default table's 6 x 6 x 6 cube (steps of 0x33) survive; a colour near one
    // of them moves onto it.
    const UInt8 pixels[] = {0x33, 0x66, 0x99, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                            0x00, 0xCC, 0x00, 0x33, 0x35, 0x64, 0x98};
    Image image;
    ASSERT_TRUE(image.Create(5, 1, 24, const_cast<UInt8*>(pixels), true));
    ColorDepthFilter filter;
    EXPECT_EQ(filter.GetDepth(), 8u);
    EXPECT_TRUE(filter.Apply(image));
    const std::vector<UInt8> expected = {0x33, 0x66, 0x99, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                         0x00, 0xCC, 0x00, 0x33, 0x33, 0x66, 0x99};
    EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + 15), expected);
    filter.SetDepth(12); // refused
    EXPECT_EQ(filter.GetDepth(), 8u);
}

} // namespace
