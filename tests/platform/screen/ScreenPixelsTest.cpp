#include "platform/screen/ScreenPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    ScreenPixelFormat format;
    std::vector<UInt8> source; // one pixel
    UInt8 r, g, b;
};

const UInt32* Table() {
    static UInt32 table[256] = {};
    table[1] = 0x00123456;
    table[200] = 0x00FF8001;
    return table;
}

TEST(ScreenPixels, OnePixelOfEveryLayout) {
    const UInt32* kTable = Table();
    // The expected colours are worked out by hand from the layout, not from the converter.
    const Case cases[] = {
        {"32 lsb xrgb",
         {32, false, 0xFF0000, 0xFF00, 0xFF, nullptr},
         {0x30, 0x20, 0x10, 0x99},
         0x10,
         0x20,
         0x30},
        {"32 msb xrgb",
         {32, true, 0xFF0000, 0xFF00, 0xFF, nullptr},
         {0x99, 0x10, 0x20, 0x30},
         0x10,
         0x20,
         0x30},
        {"32 lsb xbgr",
         {32, false, 0xFF, 0xFF00, 0xFF0000, nullptr},
         {0x10, 0x20, 0x30, 0x00},
         0x10,
         0x20,
         0x30},
        {"24 lsb packed",
         {24, false, 0xFF0000, 0xFF00, 0xFF, nullptr},
         {0x03, 0x02, 0x01},
         1,
         2,
         3},
        {"24 msb packed", {24, true, 0xFF0000, 0xFF00, 0xFF, nullptr}, {0x01, 0x02, 0x03}, 1, 2, 3},
        // 5-6-5: red 31 -> 255, green 32 of 63 -> 130 (32*255/63 = 129.5, rounded), blue 0.
        {"16 lsb 565", {16, false, 0xF800, 0x07E0, 0x001F, nullptr}, {0x00, 0xFC}, 255, 130, 0},
        {"16 msb 565", {16, true, 0xF800, 0x07E0, 0x001F, nullptr}, {0xFC, 0x00}, 255, 130, 0},
        // 5-5-5 with the top bit unused: red 1 -> 8 (255/31 = 8.2), green 16 -> 132, blue 31.
        {"15 lsb 555", {16, false, 0x7C00, 0x03E0, 0x001F, nullptr}, {0x1F, 0x06}, 8, 132, 255},
        {"8 indexed", {8, false, 0, 0, 0, kTable}, {1}, 0x12, 0x34, 0x56},
        {"8 indexed high", {8, false, 0, 0, 0, kTable}, {200}, 0xFF, 0x80, 0x01},
        // 3-3-2 true colour: red 7 -> 255, green 2 -> 73, blue 1 -> 85.
        {"8 truecolor 332", {8, false, 0xE0, 0x1C, 0x03, nullptr}, {0xE9}, 255, 73, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UInt8 out[4] = {1, 1, 1, 1};
        ASSERT_TRUE(
            ConvertScreenPixels(c.format, c.source.data(), long(c.source.size()), out, 4, 1, 1));
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], c.r);
        EXPECT_EQ(out[2], c.g);
        EXPECT_EQ(out[3], c.b);
    }
}

TEST(ScreenPixels, RowsFollowTheirStridesAndNothingBeyondTheWidthIsWritten) {
    // 3 x 2 pixels of 16 bits in rows 8 bytes apart; destination rows 16 bytes apart with a
    // guard pixel after each row.
    ScreenPixelFormat f{16, false, 0xF800, 0x07E0, 0x001F, nullptr};
    std::vector<UInt8> src(16, 0);
    // Row 1, column 2: pure blue.
    src[8 + 4] = 0x1F;
    std::vector<UInt8> dst(32, 0xAB);
    ASSERT_TRUE(ConvertScreenPixels(f, src.data(), 8, dst.data(), 16, 3, 2));
    EXPECT_EQ(dst[12], 0xAB); // guard after row 0
    EXPECT_EQ(dst[28], 0xAB); // guard after row 1
    EXPECT_EQ(dst[16 + 8 + 3], 0xFF);
    EXPECT_EQ(dst[16 + 8 + 1], 0x00);
    EXPECT_EQ(dst[16 + 4 + 3], 0x00);
}

TEST(ScreenPixels, RefusesLayoutsItCannotRead) {
    UInt8 src[4] = {}, dst[4] = {7, 7, 7, 7};
    const ScreenPixelFormat bad[] = {
        {12, false, 0xF00, 0xF0, 0xF, nullptr},      // no such depth
        {16, false, 0, 0x07E0, 0x001F, nullptr},     // missing red mask
        {16, false, 0xF0000, 0xFF00, 0xFF, nullptr}, // mask wider than the pixel
        {8, false, 0, 0, 0, nullptr},                // indexed without a table
    };
    for (const ScreenPixelFormat& f : bad) {
        EXPECT_FALSE(ConvertScreenPixels(f, src, 4, dst, 4, 1, 1));
        EXPECT_EQ(dst[0], 7);
    }
}

// The 32-bit little-endian x8r8g8b8 layout of most X servers at widths that are not a multiple
// of the vector width, from a source at an odd address into rows with a guard after them.
TEST(ScreenPixels, WholeRowsOfXrgbAtEveryWidth) {
    const ScreenPixelFormat f{32, false, 0xFF0000, 0xFF00, 0xFF, nullptr};
    std::mt19937 random(3);
    for (int width : {1, 3, 7, 8, 9, 16, 17, 31, 64, 67}) {
        SCOPED_TRACE(width);
        const int height = 3;
        const long srcRow = 4L * width + 4, dstRow = 4L * width + 8;
        std::vector<UInt8> src(size_t(srcRow) * height + 1), dst(size_t(dstRow) * height, 0xAB);
        for (UInt8& b : src)
            b = UInt8(random());
        const UInt8* s = src.data() + 1;
        ASSERT_TRUE(ConvertScreenPixels(f, s, srcRow, dst.data(), dstRow, width, height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const UInt8* in = s + y * srcRow + 4 * x;           // B, G, R, unused
                const UInt8* out = dst.data() + y * dstRow + 4 * x; // A, R, G, B
                ASSERT_EQ(out[0], 0xFF) << x << "," << y;
                ASSERT_EQ(out[1], in[2]) << x << "," << y;
                ASSERT_EQ(out[2], in[1]) << x << "," << y;
                ASSERT_EQ(out[3], in[0]) << x << "," << y;
            }
            for (long i = 4L * width; i < dstRow; ++i)
                ASSERT_EQ(dst[size_t(y * dstRow + i)], 0xAB) << "guard of row " << y;
        }
    }
}

// Reversing the bytes of each pixel, in place and between buffers, with either byte set.
TEST(ScreenPixels, ReversePixelBytesInPlaceAndBetweenBuffers) {
    std::mt19937 random(4);
    for (long count : {0L, 1L, 5L, 8L, 13L, 40L}) {
        for (UInt32 set : {0x000000FFu, 0xFF000000u}) {
            SCOPED_TRACE(std::to_string(count) + " pixels, set " + std::to_string(set));
            std::vector<UInt8> in(size_t(4 * count + 4));
            for (UInt8& b : in)
                b = UInt8(random());
            std::vector<UInt8> want(in.begin(), in.end());
            for (long i = 0; i < count; ++i) {
                UInt8* p = want.data() + 4 * i;
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
                UInt32 v;
                std::memcpy(&v, p, 4);
                v |= set;
                std::memcpy(p, &v, 4);
            }
            std::vector<UInt8> out(in.size(), 0x5A);
            ReversePixelBytes(in.data(), out.data(), count, set);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4 * count, want.begin()));
            EXPECT_EQ(out[size_t(4 * count)], 0x5A); // nothing beyond the last pixel
            ReversePixelBytes(in.data(), in.data(), count, set);
            EXPECT_TRUE(std::equal(in.begin(), in.begin() + 4 * count, want.begin()));
        }
    }
}

// Half brightness as the blend onto black with weight 0x7FFF of 0xFFFF computes it, for every
// byte value, with the alpha byte made opaque; in place and between buffers, for counts that
// end inside and outside a vector.
TEST(ScreenPixels, HalvePixelsIsTheBlendOntoBlackForEveryValue) {
    std::vector<UInt8> all(256 * 4);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 4; ++c)
            all[size_t(4 * v + c)] = UInt8(v + c * 85);
    for (long count : {0L, 1L, 3L, 4L, 7L, 256L}) {
        SCOPED_TRACE(std::to_string(count) + " pixels");
        std::vector<UInt8> want(all.begin(), all.begin() + 4 * count);
        for (long i = 0; i < count; ++i) {
            want[size_t(4 * i)] = 0xFF;
            for (int c = 1; c < 4; ++c)
                want[size_t(4 * i + c)] = UInt8(unsigned(all[size_t(4 * i + c)]) * 0x7FFF / 0xFFFF);
        }
        std::vector<UInt8> out(size_t(4 * count + 4), 0x5A);
        HalvePixels(all.data(), out.data(), count);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
        EXPECT_EQ(out[size_t(4 * count)], 0x5A); // nothing beyond the last pixel
        std::vector<UInt8> same(all.begin(), all.begin() + 4 * count);
        HalvePixels(same.data(), same.data(), count);
        EXPECT_EQ(same, want);
    }
}

} // namespace
