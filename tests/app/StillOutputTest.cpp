#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/Settings.h"
#include "app/StillOutput.h"
#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"

namespace {

// A 24-bit test picture with a pattern the filters change visibly.
void MakePattern(Image& image, UInt32 width, UInt32 height) {
    ASSERT_TRUE(image.Create(width, height, 24, nullptr, false));
    for (UInt32 y = 0; y < height; ++y) {
        for (UInt32 x = 0; x < width; ++x) {
            UInt8* p = image.GetPixels() + (std::size_t(y) * width + x) * 3;
            p[0] = UInt8((x * 53 + y * 17) % 256);
            p[1] = UInt8((x * 11 + y * 97) % 256);
            p[2] = UInt8(((x ^ y) * 29) % 256);
        }
    }
}

bool SamePixels(const Image& a, const Image& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetByteSize() == b.GetByteSize() &&
           std::memcmp(a.GetPixels(), b.GetPixels(), a.GetByteSize()) == 0;
}

const UInt8* PixelAt(const Image& image, int x, int y) {
    return image.GetPixels() + (std::size_t(y) * image.GetWidth() + x) * 3;
}

TEST(StillOutputProcess, ResizeAndSharpenRules) {
    struct Case {
        UInt32 width, height;       // capture
        SInt32 outWidth, outHeight; // output size
        int sharpenPasses;
    };
    const Case cases[] = {
        {32, 24, 32, 24, 0}, // same size: no resize, no sharpening
        {32, 24, 16, 12, 2}, // halved: twice
        {32, 24, 20, 16, 1}, // reduced less than half: once
        {32, 24, 40, 30, 0}, // enlarged: never
        {32, 24, 16, 30, 2}, // width halved, height enlarged: the width decides
        {32, 24, 40, 12, 2}, // height halved
        {32, 24, 31, 24, 1}, // one pixel narrower
        {32, 24, 0, -5, 2},  // sizes below 1 are taken as 1
    };
    for (const Case& c : cases) {
        Image image;
        MakePattern(image, c.width, c.height);
        Image expected;
        ASSERT_TRUE(expected.CopyFrom(image));
        StillOutput output;
        output.SetOutputSize(c.outWidth, c.outHeight);
        output.Process(image);

        ASSERT_TRUE(
            expected.Resize(UInt32(std::max(c.outWidth, 1)), UInt32(std::max(c.outHeight, 1))));
        for (int i = 0; i < c.sharpenPasses; ++i) {
            SharpenFilter().Apply(expected);
        }
        EXPECT_TRUE(SamePixels(image, expected))
            << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight;
    }
}

TEST(StillOutputProcess, BorderModesAddTwentyAndFadesKeepTheSize) {
    struct Case {
        SInt32 borderMode;
        UInt32 width, height;
    };
    const Case cases[] = {
        {kBorderNone, 32, 24},        {kBorderNormalWindow, 52, 44}, {kBorderSquareWindow, 52, 44},
        {kBorderRoundWindow, 52, 44}, {kBorderDropShadow, 52, 44},   {kBorderFadeToWhite, 32, 24},
        {kBorderFadeToBlack, 32, 24}, {kBorderFadeToColor, 32, 24},
    };
    for (const Case& c : cases) {
        Image image;
        MakePattern(image, 32, 24);
        StillOutput output;
        output.SetOutputSize(32, 24);
        output.GetOptions().borderMode = c.borderMode;
        output.Process(image);
        EXPECT_EQ(image.GetWidth(), c.width) << c.borderMode;
        EXPECT_EQ(image.GetHeight(), c.height) << c.borderMode;
        EXPECT_EQ(image.GetBitsPerPixel(), 24);
    }
}

TEST(StillOutputProcess, BorderedCaptureResizedToOutputPlusTwenty) {
    // 64 x 48 captured, output 32 x 24 with a square window: the 84 x 68 canvas is resized to
    // 52 x 44, and since 64 > 52 but 52 > 32 it is sharpened once.
    Image image;
    MakePattern(image, 64, 48);
    StillOutput output;
    output.SetOutputSize(32, 24);
    output.GetOptions().borderMode = kBorderSquareWindow;

    Image expected;
    ASSERT_TRUE(expected.CopyFrom(image));
    StillOutput reference;
    reference.SetOutputSize(32, 24);
    reference.GetOptions().borderMode = kBorderSquareWindow;
    ASSERT_TRUE(reference.ApplyBorder(expected));
    ASSERT_EQ(expected.GetWidth(), 84u);
    ASSERT_TRUE(expected.Resize(52, 44));
    SharpenFilter().Apply(expected);

    output.Process(image);
    EXPECT_EQ(output.GetTargetWidth(), 52);
    EXPECT_TRUE(SamePixels(image, expected));
}

TEST(StillOutputProcess, FadeColourByMode) {
    struct Case {
        SInt32 borderMode;
        UInt32 colour; // what the edges fade to
    };
    const Case cases[] = {
        {kBorderFadeToWhite, 0xFFFFFF},
        {kBorderFadeToBlack, 0x000000},
        {kBorderFadeToColor, 0x0000FF}, // the border colour set below: red
    };
    for (const Case& c : cases) {
        Image image;
        MakePattern(image, 40, 40);
        Image expected;
        ASSERT_TRUE(expected.CopyFrom(image));
        FadeEdgeFilter fade;
        fade.SetColor(c.colour);
        fade.Apply(expected);

        StillOutput output;
        output.SetOutputSize(40, 40);
        output.GetOptions().borderMode = c.borderMode;
        output.GetOptions().borderColor = 0x0000FF;
        output.GetOptions().borderSize = fade.GetBandWidth();
        output.Process(image);
        EXPECT_TRUE(SamePixels(image, expected)) << c.borderMode;
    }
}

// The border size is the width of the faded band: pixels three quarters of it in from each edge
// are faded, pixels at it or further in are not.
TEST(StillOutputProcess, TheBorderSizeIsTheWidthOfTheFade) {
    for (SInt32 size : {8, 20, 40}) {
        SCOPED_TRACE(size);
        Image image;
        image.Create(120, 100, 24, nullptr, false);
        std::memset(image.GetPixels(), 255, image.GetByteSize());
        StillOutput output;
        output.SetOutputSize(120, 100);
        output.GetOptions().borderMode = kBorderFadeToBlack;
        output.GetOptions().borderSize = size;
        output.Process(image);
        const auto red = [&](UInt32 x, UInt32 y) {
            return image.GetPixels()[(std::size_t(y) * image.GetWidth() + x) * 3];
        };
        const UInt32 in = UInt32(size) * 3 / 4, out = UInt32(size);
        EXPECT_LT(red(in, 50), 255) << "left";
        EXPECT_EQ(red(out, 50), 255) << "left";
        EXPECT_LT(red(119 - in, 50), 255) << "right";
        EXPECT_EQ(red(119 - out, 50), 255) << "right";
        EXPECT_LT(red(60, in), 255) << "top";
        EXPECT_EQ(red(60, out), 255) << "top";
        EXPECT_LT(red(60, 99 - in), 255) << "bottom";
        EXPECT_EQ(red(60, 99 - out), 255) << "bottom";
    }
}

TEST(StillOutputProcess, ColourModes) {
    Image image;
    MakePattern(image, 8, 8);
    Image original;
    ASSERT_TRUE(original.CopyFrom(image));

    StillOutput millions;
    millions.SetOutputSize(8, 8);
    millions.GetOptions().colorMode = kColorModeMillions;
    millions.Process(image);
    EXPECT_TRUE(SamePixels(image, original));

    StillOutput grey;
    grey.SetOutputSize(8, 8);
    grey.GetOptions().colorMode = kColorModeGrayscale;
    grey.Process(image);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const UInt8* o = PixelAt(original, x, y);
            const UInt8* p = PixelAt(image, x, y);
            const int expected = (3 * o[0] + 4 * o[1] + 2 * o[2]) / 9;
            EXPECT_EQ(p[0], expected);
            EXPECT_EQ(p[1], expected);
            EXPECT_EQ(p[2], expected);
        }
    }

    ASSERT_TRUE(image.CopyFrom(original));
    StillOutput bw;
    bw.SetOutputSize(8, 8);
    bw.GetOptions().colorMode = kColorModeBlackWhite;
    bw.Process(image);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const UInt8* o = PixelAt(original, x, y);
            const int expected = (o[0] + o[1] + o[2]) / 3 > 100 ? 255 : 0;
            EXPECT_EQ(PixelAt(image, x, y)[1], expected);
        }
    }
}

TEST(StillOutputProcess, ReducedColourModesGoThroughTheDepthFilter) {
    struct Case {
        SInt32 colorMode;
        UInt32 depth;
    };
    const Case cases[] = {{kColorMode256, 8}, {kColorModeThousands, 16}};
    for (const Case& c : cases) {
        Image image;
        MakePattern(image, 8, 8);
        Image expected;
        ASSERT_TRUE(expected.CopyFrom(image));
        ColorDepthFilter filter;
        filter.SetDepth(c.depth);
        filter.Apply(expected);
        ASSERT_FALSE(SamePixels(image, expected)); // the pattern has colours to lose
        StillOutput output;
        output.SetOutputSize(8, 8);
        output.GetOptions().colorMode = c.colorMode;
        output.Process(image);
        EXPECT_TRUE(SamePixels(image, expected)) << c.colorMode;
    }
}

TEST(StillOutputProcess, WatermarkIsDrawnLastOverTheFade) {
    Image picture;
    ASSERT_TRUE(picture.Create(4, 4, 24, nullptr, false));
    picture.Fill(0x00FF00);
    Image image;
    MakePattern(image, 40, 40);
    StillOutput output;
    output.SetOutputSize(40, 40);
    output.GetOptions().borderMode = kBorderFadeToBlack;
    output.GetOptions().watermarkOn = true;
    ASSERT_TRUE(output.GetOptions().watermark.SetPicture(picture, 0, 0, 0));
    output.Process(image);
    // The corner is the watermark's pure green, not faded.
    EXPECT_EQ(PixelAt(image, 0, 0)[0], 0);
    EXPECT_EQ(PixelAt(image, 0, 0)[1], 255);
    EXPECT_EQ(PixelAt(image, 3, 3)[1], 255);
    // Beside it the fade to black shows.
    EXPECT_LT(PixelAt(image, 4, 0)[0] + PixelAt(image, 4, 0)[1] + PixelAt(image, 4, 0)[2], 30);

    // With the watermark switched off nothing is composited.
    Image plain;
    MakePattern(plain, 40, 40);
    output.GetOptions().watermarkOn = false;
    output.Process(plain);
    EXPECT_NE(PixelAt(plain, 0, 0)[1], 255);
}

// The canvas of a 16 x 10 capture with the normal window border. The expected canvas values come
// from derive_border_values.py (background, shadow and blur evaluated from their definitions).
TEST(StillOutputBorder, NormalWindowCanvas) {
    Image image;
    ASSERT_TRUE(image.Create(16, 10, 24, nullptr, false));
    image.Fill(0);
    StillOutput output;
    output.SetOutputSize(16, 10);
    output.GetOptions().borderMode = kBorderNormalWindow;
    ASSERT_TRUE(output.ApplyBorder(image));
    ASSERT_EQ(image.GetWidth(), 36u);
    ASSERT_EQ(image.GetHeight(), 30u);
    EXPECT_EQ(output.GetTargetWidth(), 36);
    EXPECT_EQ(output.GetTargetHeight(), 30);

    // Row 1, just above the picture: lightened only from x 17 to 18 (7 in from each end).
    const int row1[] = {246, 245, 243, 241, 240, 239, 237, 236, 236, 212, 212,
                        236, 236, 237, 239, 240, 241, 243, 245, 246, 248};
    for (int x = 8; x <= 28; ++x) {
        EXPECT_EQ(PixelAt(image, x, 1)[0], row1[x - 8]) << "x " << x;
    }
    // Row 26, below the picture: the blurred shadow.
    const int row26[] = {251, 251, 250, 249, 249, 248, 248, 247, 247, 247, 247, 247,
                         247, 248, 248, 249, 249, 250, 251, 251, 252, 252, 253};
    for (int x = 8; x <= 30; ++x) {
        EXPECT_EQ(PixelAt(image, x, 26)[2], row26[x - 8]) << "x " << x;
    }
    EXPECT_EQ(PixelAt(image, 0, 0)[0], 254);

    // Picture rows: row 0 keeps only its columns 7 and 8, row 1 columns 4..11, row 6 1..14,
    // row 7 on all 16.
    struct RowSpan {
        int row, first, last;
    };
    const RowSpan spans[] = {{0, 7, 8},  {1, 4, 11}, {2, 3, 12}, {3, 2, 13},
                             {4, 1, 14}, {6, 1, 14}, {7, 0, 15}, {9, 0, 15}};
    for (const RowSpan& s : spans) {
        for (int c = 0; c < 16; ++c) {
            const bool copied = c >= s.first && c <= s.last;
            EXPECT_EQ(PixelAt(image, 10 + c, 2 + s.row)[0] == 0, copied)
                << "row " << s.row << " column " << c;
        }
    }
}

TEST(StillOutputBorder, BackgroundColourFillsTheCanvas) {
    Image image;
    ASSERT_TRUE(image.Create(2, 2, 24, nullptr, false));
    image.Fill(0);
    StillOutput output;
    output.SetOutputSize(2, 2);
    output.GetOptions().borderMode = kBorderSquareWindow;
    output.GetOptions().backgroundColor = 0x102030; // red 0x30, green 0x20, blue 0x10
    ASSERT_TRUE(output.ApplyBorder(image));
    const UInt8* corner = PixelAt(image, 0, 0);
    EXPECT_EQ(corner[0], 0x30);
    EXPECT_EQ(corner[1], 0x20);
    EXPECT_EQ(corner[2], 0x10);
    EXPECT_EQ(PixelAt(image, 10, 2)[0], 0); // the picture, square-cornered
    EXPECT_EQ(PixelAt(image, 11, 3)[0], 0);
}

// Pastes a picture of value 0 into a canvas of value 200 at 10, 2 and lists which canvas pixels
// became 0 (or 136 for the drop-shadow frame), as "x,y" texts in row order.
std::vector<std::string> Pasted(SInt32 mode, UInt32 width, UInt32 height) {
    Image picture;
    picture.Create(width, height, 24, nullptr, false);
    picture.Fill(0);
    Image canvas;
    canvas.Create(width + 20, height + 20, 24, nullptr, false);
    canvas.Fill(0xC8C8C8);
    StillOutput output;
    output.GetOptions().borderMode = mode;
    output.PasteInFrame(picture, canvas, 10, 2);
    std::vector<std::string> changed;
    for (UInt32 y = 0; y < canvas.GetHeight(); ++y) {
        for (UInt32 x = 0; x < canvas.GetWidth(); ++x) {
            const UInt8 v = PixelAt(canvas, int(x), int(y))[0];
            if (v != 200) {
                changed.push_back(std::to_string(x) + "," + std::to_string(y) + "=" +
                                  std::to_string(v));
            }
        }
    }
    return changed;
}

TEST(StillOutputBorder, PasteInFrameOfTinyPictures) {
    using List = std::vector<std::string>;
    // 1 x 1: the window shapes leave out its only pixel; square copies it; the drop-shadow
    // frame covers it.
    EXPECT_EQ(Pasted(kBorderNormalWindow, 1, 1), List{});
    EXPECT_EQ(Pasted(kBorderRoundWindow, 1, 1), List{});
    EXPECT_EQ(Pasted(kBorderSquareWindow, 1, 1), List{"10,2=0"});
    EXPECT_EQ(Pasted(kBorderDropShadow, 1, 1), List{"10,2=136"});
    // 3 x 9 round window: the top and bottom skips overlap; only column 1 of row 4 remains
    // (max of top skip 1 and bottom skip 1 there).
    EXPECT_EQ(Pasted(kBorderRoundWindow, 3, 9), List{"11,6=0"});
    // 3 x 9 normal window: rows 4..6 keep column 1, rows 7 and 8 are whole.
    EXPECT_EQ(Pasted(kBorderNormalWindow, 3, 9),
              (List{"11,6=0", "11,7=0", "11,8=0", "10,9=0", "11,9=0", "12,9=0", "10,10=0",
                    "11,10=0", "12,10=0"}));
    // Mode 0 and the fades paste nothing.
    EXPECT_EQ(Pasted(kBorderNone, 3, 3), List{});
    EXPECT_EQ(Pasted(kBorderFadeToColor, 3, 3), List{});
    // Drop shadow on 3 x 3: the frame is grey 136, the centre the picture.
    EXPECT_EQ(Pasted(kBorderDropShadow, 3, 3),
              (List{"10,2=136", "11,2=136", "12,2=136", "10,3=136", "11,3=0", "12,3=136",
                    "10,4=136", "11,4=136", "12,4=136"}));
}

TEST(StillOutputBorder, LightenedLineNeedsARowAboveAndWidth) {
    // At y 0 there is no row above the picture: nothing is lightened.
    Image picture;
    ASSERT_TRUE(picture.Create(20, 8, 24, nullptr, false));
    picture.Fill(0);
    Image canvas;
    ASSERT_TRUE(canvas.Create(20, 8, 24, nullptr, false));
    canvas.Fill(0xFFFFFF);
    StillOutput output;
    output.GetOptions().borderMode = kBorderNormalWindow;
    output.PasteInFrame(picture, canvas, 0, 0);
    EXPECT_EQ(PixelAt(canvas, 0, 0)[0], 255);
    EXPECT_EQ(PixelAt(canvas, 7, 0)[0], 0);

    // Lightening white: 255 x 204 / 255 + 23.8 = 227.8 -> 227; black gives 23.
    Image tall;
    ASSERT_TRUE(tall.Create(30, 10, 24, nullptr, false));
    tall.Fill(0xFFFFFF);
    for (int x = 0; x < 10; ++x) {
        std::memset(tall.GetPixels() + x * 3, 0, 3);
    }
    // The 20-pixel picture at x 0: columns 7 to 12 of the row above are lightened.
    output.PasteInFrame(picture, tall, 0, 1);
    const int expected[] = {0, 23, 23, 23, 227, 227, 227, 255, 255};
    for (int x = 6; x <= 14; ++x) {
        EXPECT_EQ(PixelAt(tall, x, 0)[0], expected[x - 6]) << "x " << x;
        EXPECT_EQ(PixelAt(tall, x, 0)[2], expected[x - 6]) << "x " << x;
    }
}

TEST(StillOutputBorder, RefusesAPictureThatDoesNotFitTheCanvas) {
    Image picture;
    ASSERT_TRUE(picture.Create(5, 5, 24, nullptr, false));
    picture.Fill(0);
    Image canvas;
    ASSERT_TRUE(canvas.Create(8, 8, 24, nullptr, false));
    canvas.Fill(0xFFFFFF);
    StillOutput output;
    output.GetOptions().borderMode = kBorderSquareWindow;
    output.PasteInFrame(picture, canvas, 4, 4);
    for (std::size_t i = 0; i < canvas.GetByteSize(); ++i) {
        ASSERT_EQ(canvas.GetPixels()[i], 255);
    }
}

} // namespace

namespace {

TEST(OutputSettingsCopy, BorderAndColourCodesMapToModes) {
    struct Case {
        int code;
        SInt32 mode;
    };
    const Case borders[] = {{0, kBorderNone},         {7, kBorderNormalWindow},
                            {8, kBorderSquareWindow}, {9, kBorderRoundWindow},
                            {2, kBorderDropShadow},   {3, kBorderFadeToWhite},
                            {4, kBorderFadeToBlack},  {5, kBorderFadeToColor},
                            {1, kBorderFadeToColor},  {6, kBorderFadeToColor}};
    // Unknown codes (1, 6) leave the mode as it was: here the one set before them.
    OutputSettings options;
    for (const Case& c : borders) {
        Settings settings;
        settings.border = c.code;
        options.CopyFromSettings(settings);
        EXPECT_EQ(options.borderMode, c.mode) << c.code;
    }
    const Case colours[] = {{0, kColorModeUnchanged}, {2, kColorModeBlackWhite},
                            {3, kColorModeGrayscale}, {4, kColorMode256},
                            {5, kColorModeThousands}, {6, kColorModeMillions},
                            {1, kColorModeMillions},  {9, kColorModeMillions}};
    for (const Case& c : colours) {
        Settings settings;
        settings.color_change = c.code;
        options.CopyFromSettings(settings);
        EXPECT_EQ(options.colorMode, c.mode) << c.code;
    }
}

TEST(OutputSettingsCopy, FormatSizesAndColours) {
    Settings settings;
    settings.image_format = kImageFormatTiff;
    settings.image_quality = 33;
    settings.output_width = 320;
    settings.output_height = 240;
    settings.border_color = 0x112233;
    settings.border_bg_color = 0x445566;
    settings.border_size = 7;
    settings.watermark = true;
    settings.watermark_alpha = 128;
    settings.watermark_x = -3;
    settings.watermark_y = 9;
    settings.watermark_path = L"/nonexistent/mark.png";
    OutputSettings options;
    options.CopyFromSettings(settings);
    EXPECT_EQ(options.format, kImageFormatTiff);
    EXPECT_EQ(options.jpegQuality, 33);
    EXPECT_EQ(options.outputWidth, 320);
    EXPECT_EQ(options.outputHeight, 240);
    EXPECT_EQ(options.borderColor, 0x112233u);
    EXPECT_EQ(options.backgroundColor, 0x445566u);
    EXPECT_EQ(options.borderSize, 7);
    EXPECT_TRUE(options.watermarkOn);
    EXPECT_EQ(options.watermark.GetOpacity(), 128);
    EXPECT_EQ(options.watermark.GetX(), -3);
    EXPECT_EQ(options.watermark.GetY(), 9);
    EXPECT_FALSE(options.watermark.GetPicture().HasPixels()); // the picture is missing
    EXPECT_EQ(options.watermarkPath, WideString(L"/nonexistent/mark.png"));

    settings.image_format = ImageFormatCode(11); // no such format: the field keeps its value
    options.CopyFromSettings(settings);
    EXPECT_EQ(options.format, kImageFormatTiff);
}

// The watermark picture is read only for a capture that uses the watermark: a reader that
// counts its calls stands in for the movie helper.
int gWatermarkReads = 0;
bool CountingReader(const WideString&, Image& picture) {
    ++gWatermarkReads;
    return picture.Create(4, 3, 24, nullptr, true);
}

TEST(OutputSettingsCopy, TheWatermarkPictureIsReadOnlyWhenTheWatermarkIsOn) {
    Watermark::SetPictureReader(&CountingReader);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        gWatermarkReads = 0;
        Settings settings;
        settings.watermark = on;
        settings.watermark_path = L"/pictures/mark.png";
        OutputSettings options;
        options.CopyFromSettings(settings);
        EXPECT_EQ(gWatermarkReads, on ? 1 : 0);
        EXPECT_EQ(options.watermark.GetPicture().HasPixels(), on);
    }
    Watermark::SetPictureReader(nullptr);
}

TEST(OutputSettingsCopy, ThumbnailSizeByScaleType) {
    struct Case {
        int scaleType;
        SInt32 outWidth, outHeight;
        SInt32 width, height;
    };
    const Case cases[] = {
        {25, 320, 240, 80, 60}, {100, 320, 240, 320, 240}, {50, 101, 33, 51, 17},
        {75, 10, 10, 8, 8},     {10, 3, 4, 1, 1},          {90, 1000, 7, 900, 6},
        {0, 320, 240, 55, 44},  {33, 320, 240, 55, 44}, // custom: the thumbnail settings
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.output_width = c.outWidth;
        settings.output_height = c.outHeight;
        settings.thumbnail_width = 55;
        settings.thumbnail_height = 44;
        settings.thumbnail_scale_type = c.scaleType;
        OutputSettings options;
        options.CopyFromSettings(settings);
        EXPECT_EQ(options.thumbnailWidth, c.width) << c.scaleType;
        EXPECT_EQ(options.thumbnailHeight, c.height) << c.scaleType;
    }
}

} // namespace
