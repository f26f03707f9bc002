#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/Image.h"

namespace {

// A one-row grey 24-bit image from the given values.
void MakeGreyRow(Image& image, const std::vector<int>& values) {
    ASSERT_TRUE(image.Create(UInt32(values.size()), 1, 24, nullptr, false));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::memset(image.GetPixels() + i * 3, values[i], 3);
    }
}

std::vector<int> GreyRow(const Image& image) {
    std::vector<int> values;
    for (UInt32 x = 0; x < image.GetWidth(); ++x) {
        const UInt8* p = image.GetPixels() + x * 3;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[0], p[2]);
        values.push_back(p[0]);
    }
    return values;
}

struct RowCase {
    std::vector<int> input;
    UInt32 width;
    std::vector<int> expected;
};

// Expected rows worked out by hand from the triangle filter (output i centred on input i*m/n,
// filter width 1/s when shrinking, weights normalised, +0.5 then truncation):
//  - 0,0,255,255 -> 2: output 1 is centred on input 2 with weights .25,.5,.25 on inputs 1..3.
//  - 0,255 -> 4: centres 0, .5, 1, 1.5; the last centre only reaches input 1.
//  - 0,100,200 -> 2: output 0 weights 2/3 and 2/9 (normalised .75, .25) -> 25; output 1 is
//    centred on 1.5 with equal weights on 1 and 2 -> 150.
//  - 10,20,30,40 -> 3 (s=.75, width 4/3): output 1 is centred on 4/3 with raw weights
//    d = |4/3-j|*.75 -> j=1: .25 -> .5625, j=2: .5 -> .375, j=0: 1 -> 0, j=3: 1.25 -> 0,
//    so (20*.5625+30*.375)/.9375 = 24 exactly; output 2 centred on 8/3: j=2 .5 -> .375,
//    j=3 .25 -> .5625, so (30*.375+40*.5625)/.9375 = 36.
//  - 50 -> 3: a single pixel fills everything.
//  - 0,90 -> 3 (s=1.5): centres 0, 2/3, 4/3: output 1 weights 1/3, 2/3 -> 60; output 2
//    weights 0 and 1 (the 1 - |4/3 - 1| = 2/3 alone, normalised) -> 90.
TEST(ResampleRows, MatchesHandWorkedRows) {
    const std::vector<RowCase> cases = {
        {{0, 0, 255, 255}, 2, {0, 191}}, {{0, 255}, 4, {0, 128, 255, 255}},
        {{0, 100, 200}, 2, {25, 150}},   {{10, 20, 30, 40}, 3, {12, 24, 36}},
        {{50}, 3, {50, 50, 50}},         {{0, 90}, 3, {0, 60, 90}},
    };
    for (const RowCase& c : cases) {
        Image image;
        MakeGreyRow(image, c.input);
        ASSERT_TRUE(image.Resize(c.width, 1));
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetByteSize(), c.width * 3u);
        EXPECT_EQ(GreyRow(image), c.expected) << "input of " << c.input.size();
    }
}

TEST(ResampleColumns, OnlyHeightChangesFiltersColumnsAlone) {
    // A 2 x 3 image whose columns are 0,100,200 and 200,100,0 shrunk to 2 x 2: each column on
    // its own gives 25,150 and 175,50; no column leaks into the other.
    Image image;
    ASSERT_TRUE(image.Create(2, 3, 24, nullptr, false));
    const int column0[] = {0, 100, 200};
    const int column1[] = {200, 100, 0};
    for (int y = 0; y < 3; ++y) {
        std::memset(image.GetPixels() + y * 6, column0[y], 3);
        std::memset(image.GetPixels() + y * 6 + 3, column1[y], 3);
    }
    ASSERT_TRUE(image.Resize(2, 2));
    const UInt8* p = image.GetPixels();
    EXPECT_EQ(p[0], 25);
    EXPECT_EQ(p[3], 175);
    EXPECT_EQ(p[6], 150);
    EXPECT_EQ(p[9], 50);
}

TEST(ResampleImage, ChannelsAreFilteredSeparatelyIncludingAlpha) {
    // 32-bit pixels (255,0,10,0) and (0,255,30,200) enlarged to 4: the second output is the
    // even mix, +0.5 and truncated: 128,128,20,100; the last two repeat the right input.
    const UInt8 pixels[] = {255, 0, 10, 0, 0, 255, 30, 200};
    Image image;
    ASSERT_TRUE(image.Create(2, 1, 32, const_cast<UInt8*>(pixels), true));
    ASSERT_TRUE(image.Resize(4, 1));
    const std::vector<UInt8> expected = {255, 0,   10, 0,   128, 128, 20, 100,
                                         0,   255, 30, 200, 0,   255, 30, 200};
    EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + 16), expected);
    EXPECT_EQ(image.GetBitsPerPixel(), 32);
}

TEST(ResampleImage, OneByOneEnlargedIsFilledWithItsColour) {
    Image image;
    ASSERT_TRUE(image.Create(1, 1, 24, nullptr, false));
    image.Fill(0x336699);
    ASSERT_TRUE(image.Resize(7, 5));
    for (std::size_t i = 0; i < image.GetByteSize(); i += 3) {
        ASSERT_EQ(image.GetPixels()[i], 0x99);
        ASSERT_EQ(image.GetPixels()[i + 1], 0x66);
        ASSERT_EQ(image.GetPixels()[i + 2], 0x33);
    }
}

TEST(ResampleImage, SameSizeOrBadArgumentsGiveNull) {
    const UInt8 pixels[12] = {};
    EXPECT_EQ(ResampleImage(pixels, 2, 2, 2, 2, 24), nullptr);
    EXPECT_EQ(ResampleImage(pixels, 2, 2, 0, 2, 24), nullptr);
    EXPECT_EQ(ResampleImage(pixels, 2, 2, 3, 2, 16), nullptr);
    EXPECT_EQ(ResampleImage(nullptr, 2, 2, 3, 2, 24), nullptr);
}

TEST(ImageResize, RefusesZeroAndLeavesNoOpCasesAlone) {
    Image image;
    EXPECT_TRUE(image.Resize(5, 5)); // no pixels: nothing happens
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_FALSE(image.HasPixels());

    ASSERT_TRUE(image.Create(3, 2, 24, nullptr, false));
    image.Fill(0x010203);
    const UInt8* before = image.GetPixels();
    EXPECT_TRUE(image.Resize(3, 2)); // same size: same buffer
    EXPECT_EQ(image.GetPixels(), before);
    EXPECT_FALSE(image.Resize(0, 2));
    EXPECT_FALSE(image.Resize(2, 0));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetByteSize(), 18u);
}

TEST(ImageCreate, ByteSizesAndDepths) {
    struct Case {
        UInt32 width, height;
        UInt16 depth;
        bool ok;
        std::size_t byteSize;
    };
    const Case cases[] = {
        {10, 10, 32, true, 400},
        {10, 10, 24, true, 300},
        {0, 5, 24, true, 0},
        {3, 3, 16, false, 0},
        {3, 3, 8, false, 0},
        // 2^32-1 squared times 4 does not fit in 64 bits: refused, not wrapped.
        {0xFFFFFFFFu, 0xFFFFFFFFu, 32, false, 0},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(image.Create(c.width, c.height, c.depth, nullptr, false), c.ok)
            << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(image.GetByteSize(), c.byteSize);
        EXPECT_EQ(image.HasPixels(), c.ok);
    }
}

TEST(ImageCreate, CopiesOrAdoptsTheBuffer) {
    UInt8 source[6] = {1, 2, 3, 4, 5, 6};
    Image copied;
    ASSERT_TRUE(copied.Create(2, 1, 24, source, true));
    EXPECT_NE(copied.GetPixels(), source);
    source[0] = 99;
    EXPECT_EQ(copied.GetPixels()[0], 1);

    UInt8* adopted = new UInt8[6]{6, 5, 4, 3, 2, 1};
    Image owner;
    ASSERT_TRUE(owner.Create(2, 1, 24, adopted, false));
    EXPECT_EQ(owner.GetPixels(), adopted); // released by the image (ASan would see a leak)
}

// A subclass whose FreePixels override keeps the base buffer must not leak it when the image is
// made again (leak detection of the asan preset checks this).
class KeepingImage : public Image {
public:
    void FreePixels() override { ++freeCalls; }
    int freeCalls = 0;
};

TEST(ImageCreate, ReleasesTheBufferEvenWhenFreePixelsKeepsIt) {
    KeepingImage image;
    ASSERT_TRUE(image.Create(4, 4, 24, nullptr, false));
    ASSERT_TRUE(image.Create(8, 8, 32, nullptr, false));
    EXPECT_EQ(image.freeCalls, 2);
    EXPECT_EQ(image.GetByteSize(), 256u);
}

TEST(ImageFill, PackedColourIsRedInTheLowByte) {
    Image rgb;
    ASSERT_TRUE(rgb.Create(2, 2, 24, nullptr, false));
    rgb.Fill(255);
    for (std::size_t i = 0; i < rgb.GetByteSize(); i += 3) {
        EXPECT_EQ(rgb.GetPixels()[i], 255);
        EXPECT_EQ(rgb.GetPixels()[i + 1], 0);
        EXPECT_EQ(rgb.GetPixels()[i + 2], 0);
    }
    Image rgba;
    ASSERT_TRUE(rgba.Create(2, 1, 32, nullptr, false));
    rgba.Fill(0x00BB0011);
    const std::vector<UInt8> expected = {0x11, 0, 0xBB, 255, 0x11, 0, 0xBB, 255};
    EXPECT_EQ(std::vector<UInt8>(rgba.GetPixels(), rgba.GetPixels() + 8), expected);
}

TEST(ImageCopyFrom, CopiesSizeDepthAndPixels) {
    Image source;
    ASSERT_TRUE(source.Create(3, 2, 32, nullptr, false));
    source.Fill(0x112233);
    Image copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.GetWidth(), 3u);
    EXPECT_EQ(copy.GetHeight(), 2u);
    EXPECT_EQ(copy.GetBitsPerPixel(), 32);
    ASSERT_EQ(copy.GetByteSize(), source.GetByteSize());
    EXPECT_NE(copy.GetPixels(), source.GetPixels());
    EXPECT_EQ(std::memcmp(copy.GetPixels(), source.GetPixels(), copy.GetByteSize()), 0);
}

TEST(ImageBlitTo, PlacesPixelsAndClipsAtTheEdges) {
    // A 2 x 2 image of values 1..4 (one per pixel) blitted into a 3 x 3 target of zeros.
    Image small;
    ASSERT_TRUE(small.Create(2, 2, 24, nullptr, false));
    for (int i = 0; i < 4; ++i) {
        std::memset(small.GetPixels() + i * 3, i + 1, 3);
    }
    struct Case {
        int x, y;
        std::vector<int> expected; // first channel of the 9 target pixels
    };
    const Case cases[] = {
        {0, 0, {1, 2, 0, 3, 4, 0, 0, 0, 0}}, {1, 1, {0, 0, 0, 0, 1, 2, 0, 3, 4}},
        {2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1}}, {-1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {-5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Image target;
        ASSERT_TRUE(target.Create(3, 3, 24, nullptr, false));
        target.Fill(0);
        small.BlitTo(target, c.x, c.y);
        std::vector<int> got;
        for (int i = 0; i < 9; ++i) {
            got.push_back(target.GetPixels()[i * 3]);
        }
        EXPECT_EQ(got, c.expected) << c.x << "," << c.y;
    }
}

} // namespace
