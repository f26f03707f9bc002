#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/Watermark.h"

namespace {

void MakeSolid(Image& image, UInt32 width, UInt32 height, UInt32 colour) {
    ASSERT_TRUE(image.Create(width, height, 24, nullptr, false));
    image.Fill(colour);
}

const UInt8* PixelAt(const Image& image, int x, int y) {
    return image.GetPixels() + (std::size_t(y) * image.GetWidth() + x) * 3;
}

// Blending a single picture pixel of grey s onto a frame pixel of grey d at opacity a; the
// expected values are truncate(s*a/255 + d*(255-a)/255) worked out by hand:
//  3,3,4: 12/255 + 753/255 = 765/255 = 3 exactly (a form that rounds twice would give 2);
//  255,0,128: 128; 200,10,77: 60.39 + 6.98 = 67.37 -> 67; 0,255,255: 0; 255,0,0: 0;
//  100,50,300 (clamped to 255): 100; 100,50,-7 (clamped to 0): 50.
TEST(WatermarkComposite, BlendRoundingTable) {
    struct Case {
        int source, destination, opacity, expected;
    };
    const Case cases[] = {{3, 3, 4, 3},   {255, 0, 128, 128},  {200, 10, 77, 67}, {0, 255, 255, 0},
                          {255, 0, 0, 0}, {100, 50, 300, 100}, {100, 50, -7, 50}};
    for (const Case& c : cases) {
        Image picture, frame;
        MakeSolid(picture, 1, 1, UInt32(c.source) * 0x010101);
        MakeSolid(frame, 1, 1, UInt32(c.destination) * 0x010101);
        Watermark watermark;
        ASSERT_TRUE(watermark.SetPicture(picture, 0, 0, 0));
        watermark.SetOpacity(c.opacity);
        watermark.CompositeOnto(frame);
        EXPECT_EQ(PixelAt(frame, 0, 0)[0], c.expected)
            << c.source << " over " << c.destination << " at " << c.opacity;
    }
}

TEST(WatermarkComposite, KeyColourIsLeftOut) {
    // A 2 x 1 picture: red (the key) and blue; over a black frame.
    struct Case {
        int opacity;
        int keyRed, otherBlue;
    };
    const Case cases[] = {{255, 0, 255}, {200, 0, 200}, {0, 0, 0}};
    for (const Case& c : cases) {
        Image picture, frame;
        ASSERT_TRUE(picture.Create(2, 1, 24, nullptr, false));
        const UInt8 pixels[] = {255, 0, 0, 0, 0, 255};
        std::memcpy(picture.GetPixels(), pixels, 6);
        MakeSolid(frame, 2, 1, 0);
        Watermark watermark;
        ASSERT_TRUE(watermark.SetPicture(picture, 0, 0, 0x0000FF));
        watermark.SetUseTransparentColor(true);
        watermark.SetOpacity(c.opacity);
        ASSERT_NE(watermark.GetMask(), nullptr);
        EXPECT_EQ(watermark.GetMask()[0], 0);
        EXPECT_EQ(watermark.GetMask()[1], 255);
        watermark.CompositeOnto(frame);
        EXPECT_EQ(PixelAt(frame, 0, 0)[0], c.keyRed) << c.opacity;
        EXPECT_EQ(PixelAt(frame, 1, 0)[2], c.otherBlue) << c.opacity;
    }
    // Without the switch the key colour is drawn like any other.
    Image picture, frame;
    MakeSolid(picture, 1, 1, 0x0000FF);
    MakeSolid(frame, 1, 1, 0);
    Watermark watermark;
    ASSERT_TRUE(watermark.SetPicture(picture, 0, 0, 0x0000FF));
    watermark.CompositeOnto(frame);
    EXPECT_EQ(PixelAt(frame, 0, 0)[0], 255);
}

TEST(WatermarkComposite, ClippingAtEveryEdge) {
    // A 10 x 10 picture whose column c has red value c (and row r green value r), over a
    // 6 x 5 frame of white; each case lists which frame columns and rows get picture pixels
    // and which picture column and row lands at the first of them.
    struct Case {
        int x, y;
        int firstColumn, columns, firstRow, rows;
        int pictureColumn, pictureRow;
    };
    const Case cases[] = {
        {0, 0, 0, 6, 0, 5, 0, 0},   {-4, 0, 0, 6, 0, 5, 4, 0}, {0, -7, 0, 6, 0, 3, 0, 7},
        {5, 4, 5, 1, 4, 1, 0, 0},   {6, 0, 0, 0, 0, 0, 0, 0},  {0, 5, 0, 0, 0, 0, 0, 0},
        {-10, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 0, 0, 0, 0, 0, 0},  {-9, -9, 0, 1, 0, 1, 9, 9},
    };
    Image picture;
    ASSERT_TRUE(picture.Create(10, 10, 24, nullptr, false));
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            UInt8* p = picture.GetPixels() + (r * 10 + c) * 3;
            p[0] = UInt8(c);
            p[1] = UInt8(r);
            p[2] = 0;
        }
    }
    for (const Case& k : cases) {
        Image frame;
        MakeSolid(frame, 6, 5, 0xFFFFFF);
        Watermark watermark;
        ASSERT_TRUE(watermark.SetPicture(picture, 0, 0, 0));
        watermark.SetPosition(k.x, k.y);
        watermark.CompositeOnto(frame);
        int drawn = 0;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const UInt8* p = PixelAt(frame, x, y);
                const bool inside = x >= k.firstColumn && x < k.firstColumn + k.columns &&
                                    y >= k.firstRow && y < k.firstRow + k.rows;
                EXPECT_EQ(p[2] == 0, inside) << k.x << "," << k.y << " at " << x << "," << y;
                if (inside) {
                    ++drawn;
                    EXPECT_EQ(p[0], k.pictureColumn + x - k.firstColumn);
                    EXPECT_EQ(p[1], k.pictureRow + y - k.firstRow);
                }
            }
        }
        EXPECT_EQ(drawn, k.columns * k.rows);
    }
}

TEST(WatermarkComposite, MaskColumnsFollowTheClipping) {
    // 10 x 10 picture, key colour black in columns 0..3, at x = -4: the mask bytes used are
    // those of columns 4..9, so every drawn pixel is opaque.
    Image picture;
    MakeSolid(picture, 10, 1, 0xFFFFFF);
    std::memset(picture.GetPixels(), 0, 4 * 3);
    Image frame;
    MakeSolid(frame, 6, 1, 0x808080);
    Watermark watermark;
    ASSERT_TRUE(watermark.SetPicture(picture, 0, 0, 0));
    watermark.SetUseTransparentColor(true);
    watermark.SetPosition(-4, 0);
    watermark.CompositeOnto(frame);
    // Resampling is identity at the same size, so mask columns 4.. are 255 exactly.
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(PixelAt(frame, x, 0)[0], 255) << x;
    }
}

TEST(Watermark, SizeAlignmentAndAspect) {
    Image picture;
    MakeSolid(picture, 200, 100, 0x00FF00);
    Watermark watermark;
    ASSERT_TRUE(watermark.SetPicture(picture, 50, 7, 0));
    EXPECT_EQ(watermark.GetPicture().GetWidth(), 50u);
    EXPECT_EQ(watermark.GetPicture().GetHeight(), 7u);
    watermark.SetKeepAspect(true);
    EXPECT_EQ(watermark.GetHeight(), 25);
    EXPECT_EQ(watermark.GetPicture().GetHeight(), 25u);

    watermark.SetFrameSize(101, 60);
    watermark.SetSize(20, 9);
    watermark.SetHAlign(1);
    EXPECT_EQ(watermark.GetX(), 40); // (101 >> 1) - (20 >> 1)
    watermark.SetHAlign(2);
    EXPECT_EQ(watermark.GetX(), 81);
    watermark.SetVAlign(1);
    EXPECT_EQ(watermark.GetY(), 26); // 30 - 4
    watermark.SetVAlign(2);
    EXPECT_EQ(watermark.GetY(), 51);
    watermark.SetHAlign(7); // no such alignment: x stays
    EXPECT_EQ(watermark.GetX(), 81);
    watermark.SetHAlign(0);
    EXPECT_EQ(watermark.GetX(), 0);

    // Sizes below 1 become 1; the mask follows the picture's size.
    watermark.SetSize(0, -3);
    EXPECT_EQ(watermark.GetPicture().GetWidth(), 1u);
    EXPECT_EQ(watermark.GetPicture().GetHeight(), 1u);
    EXPECT_NE(watermark.GetMask(), nullptr);

    // Without a size the picture's own is taken.
    Watermark own;
    ASSERT_TRUE(own.SetPicture(picture, 0, 0, 0));
    EXPECT_EQ(own.GetWidth(), 200);
    EXPECT_EQ(own.GetHeight(), 100);
}

TEST(Watermark, OpacityIsClampedAndDefaultsHold) {
    Watermark watermark;
    EXPECT_EQ(watermark.GetOpacity(), 255);
    EXPECT_TRUE(watermark.GetKeepAspect());
    EXPECT_FALSE(watermark.GetUseTransparentColor());
    watermark.SetOpacity(1000);
    EXPECT_EQ(watermark.GetOpacity(), 255);
    watermark.SetOpacity(-1);
    EXPECT_EQ(watermark.GetOpacity(), 0);
    watermark.SetOpacity(77);
    EXPECT_EQ(watermark.GetOpacity(), 77);
}

TEST(Watermark, EmptyWatermarkChangesNothing) {
    Image frame;
    MakeSolid(frame, 4, 4, 0x123456);
    Watermark watermark;
    watermark.CompositeOnto(frame);
    EXPECT_EQ(PixelAt(frame, 2, 2)[0], 0x56);
    Image empty;
    EXPECT_FALSE(watermark.SetPicture(empty, 0, 0, 0));
    EXPECT_FALSE(watermark.LoadImage(L"/nonexistent/picture.png", 0, 0, 0));
    watermark.CompositeOnto(frame);
    EXPECT_EQ(PixelAt(frame, 2, 2)[2], 0x12);
}

} // namespace
