// Pictures opened as one-frame movies. The files are made by ImageMagick from known pixels, so
// every pixel a frame grab returns can be checked against the source.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/Watermark.h"
#include "media/QuickTimeMovie.h"
#include "media/WatermarkPicture.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// Checks QuickTimeMovie and Watermark on still pictures whose pixels are computed, not stored.
// SetUp writes a 5 x 4 raw image from the Red, Green, Blue and Alpha formulas and converts it to a
// PNG and then to an opaque BMP; tests open these, grab or draw them, and evaluate the same
// formulas for the expected values. RunTool returns a command's exit code, or -1 if the shell did
// not end normally. One test also calls the movie toolbox directly, to see the error codes behind
// a failed open.
int RunTool(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MovieFiles : public ::testing::Test {
protected:
    // Must agree with the 5x4 written out in SetUp's convert command and with the x == 4 in Alpha;
    // changing it alone would misread the raw file.
    static constexpr int kWidth = 5;
    static constexpr int kHeight = 4;

    void SetUp() override {
        UseMovieHelperForWatermarks(); // as the program does at start-up
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qtmovieXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        std::ofstream raw(Path("source.rgba"), std::ios::binary);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Four bytes a pixel in row order, 80 bytes for the whole picture.
                const unsigned char p[4] = {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)};
                raw.write(reinterpret_cast<const char*>(p), 4);
            }
        }
        // Closing flushes the stream; convert, a separate process, would otherwise find an
        // incomplete file.
        raw.close();
        // Raw pixels carry no header, so size and depth have to be given on the command line.
        ASSERT_EQ(RunTool("convert -size 5x4 -depth 8 rgba:" + Path("source.rgba") + " " +
                          Path("picture.png")),
                  0);
        // Alpha is switched off for the BMP, so it has the PNG's colours but no transparency.
        ASSERT_EQ(
            RunTool("convert " + Path("picture.png") + " -alpha off BMP3:" + Path("picture.bmp")),
            0);
    }
    void TearDown() override { RunTool("rm -rf '" + folder_ + "'"); }

    // Red changes with the column, green with the row and blue with both, so a shifted, flipped or
    // channel-swapped result does not match. The largest values are 201, 182 and 140, so none
    // wraps in a byte.
    static UInt8 Red(int x, int) { return UInt8(x * 50 + 1); }
    static UInt8 Green(int, int y) { return UInt8(y * 60 + 2); }
    static UInt8 Blue(int x, int y) { return UInt8((x + y) * 20); }
    // One half-transparent pixel, at the right end of the top row; the others are opaque.
    static UInt8 Alpha(int x, int y) { return UInt8(x == 4 && y == 0 ? 128 : 255); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    WideString WidePath(const std::string& name) const {
        const std::string path = Path(name);
        return WideString(std::wstring(path.begin(), path.end()));
    }

    std::string folder_;
};

TEST(QuickTimeVersion, IsInstalledAtVersionFourOrLater) {
    EXPECT_TRUE(IsQuickTimeInstalled());
    EXPECT_GE(GetQuickTimeVersion(), 0x0400);
}

TEST_F(MovieFiles, PictureOpensWithItsSizeAndOneVideoTrack) {
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(WidePath("picture.png")));
    int width = 0, height = 0;
    movie.GetSize(width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_FALSE(movie.HasSound());
    // A single picture has no duration, and its rate is reported as 0.
    EXPECT_EQ(movie.GetFrameRate(), 0.0);
    UInt8 video[86] = {};
    ASSERT_TRUE(movie.GetVideoDescription(video));
    ImageDescription description;
    std::memcpy(&description, video, sizeof description);
    EXPECT_EQ(description.cType, OSType('png '));
    EXPECT_EQ(description.width, kWidth);
    EXPECT_EQ(description.height, kHeight);
    UInt8 sound[36] = {};
    EXPECT_FALSE(movie.GetSoundDescription(sound));
    // Both outputs start with odd values to show what ReadAudio touches when there is no sound:
    // the byte count is set to 0, the position keeps its 7.
    UInt32 bytes = 99;
    TimeValue position = 7;
    EXPECT_EQ(movie.ReadAudio(0, 0, bytes, &position), nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(position, 7);

    // Neither side keeps the 5 to 4 proportion, so the size is taken as given.
    movie.SetSize(10, 2);
    movie.GetSize(width, height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 2);
}

TEST_F(MovieFiles, GrabFrameGivesThePixelsAtEitherDepth) {
    for (const char* name : {"picture.png", "picture.bmp"}) {
        QuickTimeMovie movie;
        ASSERT_TRUE(movie.OpenFile(WidePath(name))) << name;
        for (UInt16 depth : {UInt16(24), UInt16(32)}) {
            Image image;
            ASSERT_TRUE(movie.GrabFrame(0, image, nullptr, depth));
            ASSERT_EQ(image.GetWidth(), UInt32(kWidth));
            ASSERT_EQ(image.GetHeight(), UInt32(kHeight));
            ASSERT_EQ(image.GetBitsPerPixel(), depth);
            // Only the PNG carries alpha. The BMP is expected to give 255 at 32 bits.
            const bool hasAlpha = std::string(name) == "picture.png";
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const UInt8* p = image.GetPixels() + (y * kWidth + x) * (depth / 8);
                    // Colours must come back unchanged even where alpha is 128: at (4, 0) red is
                    // still 201, not scaled by the transparency.
                    EXPECT_EQ(p[0], Red(x, y)) << name << " " << x << "," << y;
                    EXPECT_EQ(p[1], Green(x, y));
                    EXPECT_EQ(p[2], Blue(x, y));
                    if (depth == 32) {
                        EXPECT_EQ(p[3], hasAlpha ? Alpha(x, y) : 255);
                    }
                }
            }
        }
    }
}

TEST_F(MovieFiles, GrabFrameRectanglesAreClippedAndBadDepthsRefused) {
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(WidePath("picture.png")));
    struct Case {
        Rect rect; // top, left, bottom, right
        bool ok;
        Rect expected;
    };
    // The picture covers rows 0 to 3 and columns 0 to 4. Rectangles that stick out are cut to it:
    // {-5, -5, 2, 2} becomes {0, 0, 2, 2}. Those starting at row 4 or column 5 have nothing left,
    // and the last two are refused for having no height and for being inverted.
    const Case cases[] = {
        {{1, 2, 3, 4}, true, {1, 2, 3, 4}},
        {{-5, -5, 2, 2}, true, {0, 0, 2, 2}},
        {{2, 3, 100, 100}, true, {2, 3, 4, 5}},
        {{4, 0, 9, 5}, false, {}},
        {{0, 5, 4, 9}, false, {}},
        {{2, 2, 2, 4}, false, {}},
        {{3, 3, 1, 1}, false, {}},
    };
    for (const Case& c : cases) {
        Image image;
        const bool grabbed = movie.GrabFrame(0, image, &c.rect, 24);
        ASSERT_EQ(grabbed, c.ok) << c.rect.top << "," << c.rect.left;
        if (!grabbed) {
            // A refused grab leaves the image without pixels, so there is nothing further to
            // compare.
            EXPECT_FALSE(image.HasPixels());
            continue;
        }
        const int width = c.expected.right - c.expected.left;
        const int height = c.expected.bottom - c.expected.top;
        ASSERT_EQ(image.GetWidth(), UInt32(width));
        ASSERT_EQ(image.GetHeight(), UInt32(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const UInt8* p = image.GetPixels() + (y * width + x) * 3;
                // The grabbed image starts at its own (0, 0), so the clipped corner is added back
                // to find the source pixel.
                EXPECT_EQ(p[0], Red(x + c.expected.left, y + c.expected.top));
                EXPECT_EQ(p[1], Green(x + c.expected.left, y + c.expected.top));
            }
        }
    }
    // The tests above accept 24 and 32; these others must fail even though the movie is open.
    for (UInt16 depth : {UInt16(8), UInt16(16), UInt16(0), UInt16(48)}) {
        Image image;
        EXPECT_FALSE(movie.GrabFrame(0, image, nullptr, depth)) << depth;
    }
}

TEST_F(MovieFiles, DrawIntoScalesToTheBoxAndRestoresTheMovie) {
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(WidePath("picture.bmp")));
    // Top, left, bottom, right: 10 wide and 8 high, double the picture in both directions.
    const Rect bounds = {0, 0, 8, 10};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    EXPECT_TRUE(movie.DrawInto(world, &bounds));
    PixMapHandle pm = GetGWorldPixMap(world);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    // Twice the size: pixel (x, y) shows picture pixel (x / 2, y / 2).
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Rows are stepped by the pixmap's own row bytes, as they may be longer than the 40
            // bytes of ten pixels.
            const UInt8* p = base + y * GetPixRowBytes(pm) + x * 4;
            // A 32-bit world keeps alpha first, so red is byte 1 and green byte 2, unlike the
            // Image of a frame grab, where red is byte 0. For x = 9 the source column is 9 / 2 =
            // 4.
            EXPECT_EQ(p[1], Red(x / 2, y / 2)) << x << "," << y;
            EXPECT_EQ(p[2], Green(x / 2, y / 2));
        }
    }
    int width = 0, height = 0;
    movie.GetSize(width, height);
    EXPECT_EQ(width, kWidth); // the box is put back
    DisposeGWorld(world);
    QuickTimeMovie empty;
    EXPECT_FALSE(empty.DrawInto(world, nullptr));
}

TEST_F(MovieFiles, FilesThatAreNoPictureFailCleanly) {
    std::ofstream(Path("notes.txt")) << "not a picture at all\n";
    // The temporary stream creates the file and closes it at once, leaving it with no bytes.
    std::ofstream(Path("empty.png"));
    // A PNG cut in half.
    ASSERT_EQ(RunTool("head -c 40 " + Path("picture.png") + " > " + Path("cut.png")), 0);
    // The empty name gives the path of the scratch folder itself, so a directory is tried as well.
    for (const char* name : {"notes.txt", "empty.png", "cut.png", "missing.png", ""}) {
        QuickTimeMovie movie;
        EXPECT_FALSE(movie.OpenFile(WidePath(name))) << name;
        EXPECT_FALSE(movie.IsOpen());
        Image image;
        EXPECT_FALSE(movie.GrabFrame(0, image, nullptr, 24));
    }
    // The toolbox tells why: the file opens, but no movie can be made of it.
    FSSpec spec;
    FSRef ref;
    const std::string path = Path("notes.txt");
    // The toolbox wants an FSSpec, which is reached from a path in two steps: path to FSRef, then
    // FSRef to FSSpec.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    short refNum = 0;
    ASSERT_EQ(OpenMovieFile(&spec, &refNum, fsRdPerm), noErr);
    Movie movie = nullptr;
    EXPECT_EQ(NewMovieFromFile(&movie, refNum, nullptr, nullptr, newMovieActive, nullptr),
              noMovieFound);
    // The same code is also kept as the toolbox's last error, for callers that look there after
    // the call.
    EXPECT_EQ(GetMoviesError(), noMovieFound);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(CloseMovieFile(refNum), noErr);
    EXPECT_EQ(CloseMovieFile(refNum), rfNumErr); // closed once only
}

TEST_F(MovieFiles, OpeningAgainReplacesTheHeldMovie) {
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(WidePath("picture.png")));
    ASSERT_TRUE(movie.OpenFile(WidePath("picture.bmp"))); // the first is released (leak check)
    UInt8 video[86] = {};
    ASSERT_TRUE(movie.GetVideoDescription(video));
    ImageDescription description;
    std::memcpy(&description, video, sizeof description);
    // The PNG's type is 'png ' in the test above, so this code shows that the description belongs
    // to the second file.
    EXPECT_EQ(description.cType, OSType('WRLE'));
    // A failed open does not fall back to the movie held before: the object ends up closed.
    EXPECT_FALSE(movie.OpenFile(WidePath("missing.png")));
    EXPECT_FALSE(movie.IsOpen());
}

TEST_F(MovieFiles, WatermarkLoadsAnyPictureKind) {
    ASSERT_EQ(RunTool("convert " + Path("picture.bmp") + " " + Path("picture.psd")), 0);
    for (const char* name : {"picture.png", "picture.bmp", "picture.psd"}) {
        Watermark watermark;
        // A width and height of 0 take the picture's own size, 5 x 4.
        ASSERT_TRUE(watermark.LoadImage(WidePath(name), 0, 0, 0x000000)) << name;
        EXPECT_EQ(watermark.GetPath(), WidePath(name));
        EXPECT_EQ(watermark.GetWidth(), kWidth);
        EXPECT_EQ(watermark.GetHeight(), kHeight);
        // Pixel (3, 2) at 3 bytes a pixel is at offset (2 * 5 + 3) * 3 = 39; its red is 151 and
        // its blue 100.
        const UInt8* p = watermark.GetPicture().GetPixels() + (2 * kWidth + 3) * 3;
        EXPECT_EQ(p[0], Red(3, 2));
        EXPECT_EQ(p[2], Blue(3, 2));
    }
    Watermark sized;
    // Given sizes scale the picture itself: twice 5 x 4.
    ASSERT_TRUE(sized.LoadImage(WidePath("picture.png"), 10, 8, 0));
    EXPECT_EQ(sized.GetPicture().GetWidth(), 10u);
    Watermark missing;
    EXPECT_FALSE(missing.LoadImage(WidePath("missing.png"), 0, 0, 0));
    // A failed load leaves no path behind, so the watermark does not name a picture it lacks.
    EXPECT_TRUE(missing.GetPath().empty());
    EXPECT_FALSE(missing.GetPicture().HasPixels());
}

TEST_F(MovieFiles, WatermarkAssignReloadsThePictureAndCopiesTheSettings) {
    Watermark source;
    source.SetFrameSize(101, 60);
    ASSERT_TRUE(source.LoadImage(WidePath("picture.png"), 10, 8, 0));
    // Must come before SetSize: with the aspect kept, a width of 10 would lead to a height of 8
    // and not 3.
    source.SetKeepAspect(false);
    source.SetSize(10, 3);
    source.SetPosition(-2, 7);
    source.SetOpacity(90);
    source.SetUseTransparentColor(true);
    source.SetTransparentColor(0x010203);
    source.SetHAlign(9); // no such alignment: stored, x kept
    source.SetEnabled(true);

    Watermark copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetPath(), source.GetPath());
    EXPECT_EQ(copy.GetFrameWidth(), 101);
    EXPECT_EQ(copy.GetWidth(), 10);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(copy.GetPicture().GetWidth(), 10u);
    // The copied picture has the scaled size 10 x 3, not just the settings that describe it.
    EXPECT_EQ(copy.GetPicture().GetHeight(), 3u);
    EXPECT_EQ(copy.GetX(), -2);
    EXPECT_EQ(copy.GetY(), 7);
    EXPECT_EQ(copy.GetOpacity(), 90);
    EXPECT_TRUE(copy.GetUseTransparentColor());
    EXPECT_EQ(copy.GetTransparentColor(), 0x010203u);
    EXPECT_EQ(copy.GetHAlign(), 9);
    EXPECT_FALSE(copy.GetKeepAspect());
    EXPECT_TRUE(copy.GetEnabled());
    ASSERT_NE(copy.GetMask(), nullptr);
    // With keep-aspect on, the height follows the 5 x 4 source picture: 10 wide gives 8.
    source.SetKeepAspect(true);
    copy.Assign(source);
    // 10 * 4 / 5 = 8. Assigning to a copy that is already filled replaces its earlier height of 3.
    EXPECT_EQ(copy.GetHeight(), 8);
}

} // namespace
