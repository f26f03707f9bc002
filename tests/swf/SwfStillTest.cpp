// SWF stills checked by independent readers: yaswfp walks every tag with its length, zlib
// and ffmpeg decode the bitmap, `file` names the format.
#include "app/StillOutput.h"
#include "platform/quickdraw/QuickDraw.h"
#include "swf/SwfBitmap.h"
#include "swf/SwfShape.h"
#include "tests/swf/SwfTestSupport.h"

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

WideString Wide(const std::string& path) {
    return WideString(std::wstring(path.begin(), path.end()));
}

// A picture with smooth gradients and a few hard edges, so every encoder has work to do.
void MakePicture(Image& image, UInt32 width, UInt32 height, UInt16 depth = 24) {
    image.Create(width, height, depth, nullptr, false);
    UInt8* p = image.GetPixels();
    size_t bytes = depth / 8;
    for (UInt32 y = 0; y < height; ++y) {
        for (UInt32 x = 0; x < width; ++x) {
            UInt8* px = p + (size_t(y) * width + x) * bytes;
            px[0] = UInt8(x * 255 / (width > 1 ? width - 1 : 1));
            px[1] = UInt8(y * 255 / (height > 1 ? height - 1 : 1));
            px[2] = ((x / 16 + y / 16) % 2) ? 200 : 40;
            if (bytes == 4) {
                px[3] = 255;
            }
        }
    }
}

// The first frame as ffmpeg decodes it, as RGB bytes.
std::string FfmpegPixels(const std::string& path, int* status) {
    return RunCommand("ffmpeg -nostdin -v error -i '" + path +
                          "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null",
                      status);
}

// A colour component at 5 bits, computed apart from the builder: nearest of 32 levels.
unsigned Level5(unsigned c) {
    return (c * 62 + 255) / 510;
}

// ffmpeg reads the 15-bit pixels as little-endian words, while the format stores each pixel
// most significant byte first (reserved bit, red, green, blue). So what ffmpeg shows of a correct
// bitmap is the byte-swapped word, each 5-bit field widened to 8 bits its way.
void DecodeSwapped555(unsigned r5, unsigned g5, unsigned b5, UInt8* out) {
    unsigned word = (r5 << 10) | (g5 << 5) | b5;
    unsigned swapped = ((word & 0xFF) << 8) | (word >> 8);
    unsigned fields[3] = {(swapped >> 10) & 31, (swapped >> 5) & 31, swapped & 31};
    for (int k = 0; k < 3; ++k) {
        out[k] = UInt8((fields[k] << 3) | (fields[k] >> 2));
    }
}

// The pixels of the colour-mapped bitmap in the file: each index looked up in the table. The
// format pads each index row to a multiple of 4 bytes; ffmpeg reads the rows unpadded, width
// bytes apart, so with asFfmpegReads the rows are taken that way.
std::vector<UInt8> PalettePixels(const std::string& path, UInt32 width, UInt32 height,
                                 bool asFfmpegReads) {
    SwfBytes bytes = ReadFileBytes(path);
    SwfBufferReader r(bytes);
    r.Seek(8);
    SwfRect frame;
    frame.Read(r);
    r.Seek(r.GetPosition() + 4);
    EXPECT_EQ(r.ReadTagHeader(), kSwfTagDefineBitsLossless);
    DefineBitsLosslessTag tag(0);
    tag.Read(r);
    EXPECT_EQ(tag.GetFormat(), kLosslessColorMapped);
    size_t colours = size_t(tag.GetColorTableSize()) + 1;
    size_t stride = (width + 3) / 4 * 4;
    SwfBytes raw(colours * 3 + stride * height);
    uLongf length = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &length, tag.GetData().data(), tag.GetData().size()), Z_OK);
    EXPECT_EQ(length, raw.size());
    std::vector<UInt8> out(size_t(width) * height * 3);
    for (UInt32 y = 0; y < height; ++y) {
        for (UInt32 x = 0; x < width; ++x) {
            size_t index = raw[colours * 3 + (asFfmpegReads ? y * width : y * stride) + x];
            EXPECT_LT(index, colours);
            for (int k = 0; k < 3; ++k) {
                out[(size_t(y) * width + x) * 3 + k] = raw[index * 3 + k];
            }
        }
    }
    return out;
}

// The pixels ffmpeg should decode from the still of the picture.
std::vector<UInt8> ExpectedDecoding(const Image& picture, SInt32 colorMode, bool lossless,
                                    const std::string& path) {
    const UInt8* p = picture.GetPixels();
    size_t count = size_t(picture.GetWidth()) * picture.GetHeight();
    std::vector<UInt8> out(p, p + count * 3);
    if (lossless && colorMode == kColorMode256) {
        return PalettePixels(path, picture.GetWidth(), picture.GetHeight(), true);
    }
    if (lossless && colorMode == kColorModeThousands) {
        for (size_t i = 0; i < count; ++i) {
            DecodeSwapped555(Level5(p[i * 3]), Level5(p[i * 3 + 1]), Level5(p[i * 3 + 2]),
                             &out[i * 3]);
        }
    }
    return out;
}

double Psnr(const std::vector<UInt8>& shown, const UInt8* original) {
    double squares = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        double d = double(shown[i]) - original[i];
        squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / std::max(squares / double(shown.size()), 1e-9));
}

struct StillCase {
    const char* name;
    bool lossless;
    SInt32 colorMode;
    UInt32 width;
    UInt32 height;
    const char* bitmapLine; // the oracle's line for tag 1, with %W and %H for the size
    double minimumPsnr;     // of the decoded bitmap against the picture, in dB; 0: not measured
};

std::string Expand(std::string text, UInt32 w, UInt32 h) {
    // %P: the inflated size of a 24-bit bitmap, %Q: of a 15-bit one (rows padded to 4 bytes).
    for (auto [key, value] :
         {std::pair{std::string("%W"), std::to_string(w)},
          std::pair{std::string("%H"), std::to_string(h)},
          std::pair{std::string("%P"), std::to_string(size_t(w) * h * 4)},
          std::pair{std::string("%Q"), std::to_string((size_t(w) * 2 + (w & 1) * 2) * h)}}) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

class SwfStill : public ::testing::TestWithParam<StillCase> {
protected:
    TempFolder folder;
};

TEST_P(SwfStill, IsAValidOneFrameMovie) {
    const StillCase& c = GetParam();
    std::string path = folder.File("still.swf");
    Image picture;
    MakePicture(picture, c.width, c.height);
    StillOutput output;
    output.GetOptions().colorMode = c.colorMode;
    ASSERT_TRUE(output.SaveSwf(Wide(path), picture, c.lossless));

    SwfBytes bytes = ReadFileBytes(path);
    std::vector<std::string> lines = SwfOracleLines(path);
    ASSERT_EQ(lines.size(), 6u); // yaswfp stops at the End tag
    UInt32 sw = c.width * 20;
    UInt32 sh = c.height * 20;
    EXPECT_EQ(lines[0], "header FWS 5 " + std::to_string(bytes.size()) + " " +
                            std::to_string(bytes.size()) + " 0 " + std::to_string(sw) + " 0 " +
                            std::to_string(sh) + " 3072 1");
    EXPECT_EQ(
        lines[1].substr(0, std::string(c.bitmapLine).find('*')),
        Expand(c.bitmapLine, c.width, c.height).substr(0, std::string(c.bitmapLine).find('*')));
    // Shape 2: bounds, one clipped bitmap fill of bitmap 1, 1 fill bit, the edges closing the
    // rectangle with none wider than an edge record holds.
    std::string shape = lines[2];
    std::string expectedStart =
        "shape 2 " + std::to_string(sw) + " " + std::to_string(sh) + " 1 65 1 1 0 ";
    EXPECT_EQ(shape.substr(0, expectedStart.size()), expectedStart) << shape;
    std::istringstream edges(shape.substr(expectedStart.size()));
    long count, x, y, widest;
    edges >> count >> x >> y >> widest;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_LE(widest, 65535);
    EXPECT_GE(count, 4);
    EXPECT_EQ(lines[3], "place2 2 1");
    EXPECT_EQ(lines[4], "tag ShowFrame");
    EXPECT_EQ(lines[5], "end");

    int status = 0;
    std::string finderInfo = RunCommand(
        "getfattr --only-values -n user.com.apple.FinderInfo '" + path + "' 2>/dev/null", &status);
    EXPECT_EQ(finderInfo.substr(0, 8), "SWFLSWF2");
    std::string decoded = FfmpegPixels(path, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(decoded.size(), size_t(c.width) * c.height * 3);
    if (c.lossless) {
        std::vector<UInt8> expected = ExpectedDecoding(picture, c.colorMode, c.lossless, path);
        size_t differing = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            differing += UInt8(decoded[i]) != expected[i];
        }
        EXPECT_EQ(differing, 0u);
    }
    // The picture survives: JPEG within its error, the palette within its quantisation. The
    // palette bitmap is measured as the format defines it (padded rows), since ffmpeg's reading
    // of it only matches when the width is a multiple of 4.
    std::vector<UInt8> shown(decoded.begin(), decoded.end());
    if (c.lossless && c.colorMode == kColorMode256) {
        shown = PalettePixels(path, c.width, c.height, false);
    }
    if (c.minimumPsnr > 0) {
        EXPECT_GT(Psnr(shown, picture.GetPixels()), c.minimumPsnr);
    }

    std::string kind = RunCommand("file -b '" + path + "'", &status);
    EXPECT_NE(kind.find("Flash data, version 5"), std::string::npos) << kind;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SwfStill,
    ::testing::Values(
        StillCase{"Lossless24", true, kColorModeMillions, 64, 48, "lossless 1 5 %W %H 0 %P", 99},
        StillCase{"LosslessUnchanged", true, kColorModeUnchanged, 33, 17, "lossless 1 5 %W %H 0 %P",
                  99},
        StillCase{"Lossless15", true, kColorModeThousands, 33, 17, "lossless 1 4 %W %H 0 %Q", 0},
        StillCase{"Lossless8", true, kColorMode256, 36, 21, "lossless 1 3 %W %H *", 30},
        StillCase{"Lossless8PaddedRows", true, kColorMode256, 37, 21, "lossless 1 3 %W %H *", 30},
        StillCase{"Jpeg", false, kColorModeUnchanged, 64, 48, "jpeg2 1 *", 30},
        StillCase{"Lossless24FourK", true, kColorModeMillions, 3840, 2160,
                  "lossless 1 5 %W %H 0 %P", 99},
        StillCase{"Lossless8FourK", true, kColorMode256, 3840, 2160, "lossless 1 3 %W %H *", 30},
        StillCase{"JpegFourK", false, kColorModeMillions, 3840, 2160, "jpeg2 1 *", 30}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

// Colour mode "unchanged" follows the main screen: thousands of colours give the 15-bit bitmap.
TEST(SwfStillDepth, UnchangedFollowsTheMainScreen) {
    struct {
        short depth;
        int format;
    } cases[] = {{8, kLosslessColorMapped}, {16, kLossless15}, {32, kLossless24}};
    TempFolder folder;
    std::string path = folder.File("screen.swf");
    Image picture;
    MakePicture(picture, 9, 5);
    Rect bounds = {0, 0, 1080, 1920};
    for (auto c : cases) {
        QDSetMainScreen(c.depth, &bounds, nullptr, 0);
        StillOutput output;
        ASSERT_TRUE(output.SaveSwf(Wide(path), picture, true));
        std::vector<std::string> lines = SwfOracleLines(path);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(0, 12), "lossless 1 " + std::to_string(c.format)) << c.depth;
    }
    QDSetMainScreen(0, nullptr, nullptr, 0); // back to no main screen
}

class SwfStillFailures : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(SwfStillFailures, APictureWithoutPixelsTouchesNoFile) {
    std::string path = folder.File("old.swf");
    std::ofstream(path) << "old";
    Image empty;
    StillOutput output;
    EXPECT_FALSE(output.SaveSwf(Wide(path), empty, true));
    EXPECT_EQ(Hex(ReadFileBytes(path)), "6F 6C 64");
}

TEST_F(SwfStillFailures, AFullDiskLeavesNoBrokenFile) {
    std::string path = folder.File("full.swf");
    Image picture;
    MakePicture(picture, 200, 200);
    StillOutput output;
    bool saved = true;
    {
        FileSizeLimit limit(512);
        saved = output.SaveSwf(Wide(path), picture, true);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The movie goes into a temporary file that takes the name only once it is whole: a write that
// fails over an existing file leaves that file as it was, and nothing beside it.
TEST_F(SwfStillFailures, AFailedOverwriteKeepsTheOldFile) {
    std::string path = folder.File("kept.swf");
    std::ofstream(path) << "old";
    Image picture;
    MakePicture(picture, 200, 200);
    for (bool lossless : {false, true}) {
        StillOutput output;
        bool saved = true;
        {
            FileSizeLimit limit(512);
            saved = output.SaveSwf(Wide(path), picture, lossless);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(Hex(ReadFileBytes(path)), "6F 6C 64");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"kept.swf"});
    }
}

// Without replacing, an automatic name that another program took meanwhile is left alone.
TEST_F(SwfStillFailures, WithoutReplaceAnExistingFileIsKept) {
    std::string path = folder.File("taken.swf");
    std::ofstream(path) << "old";
    Image picture;
    MakePicture(picture, 8, 8);
    StillOutput output;
    output.SetReplaceExisting(false);
    EXPECT_FALSE(output.SaveSwf(Wide(path), picture, true));
    EXPECT_EQ(Hex(ReadFileBytes(path)), "6F 6C 64");
}

TEST_F(SwfStillFailures, AFolderInTheWayIsRefused) {
    Image picture;
    MakePicture(picture, 4, 4);
    StillOutput output;
    EXPECT_FALSE(output.SaveSwf(Wide(folder.Path()), picture, true));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
}

TEST_F(SwfStillFailures, AnExistingFileIsReplaced) {
    std::string path = folder.File("again.swf");
    std::ofstream(path) << "old";
    Image picture;
    MakePicture(picture, 8, 8);
    StillOutput output;
    ASSERT_TRUE(output.SaveSwf(Wide(path), picture, true));
    SwfBytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Hex(SwfBytes(bytes.begin(), bytes.begin() + 3)), "46 57 53");
}

TEST_F(SwfStillFailures, ThirtyTwoBitPicturesGiveTheSameFile) {
    Image rgb;
    MakePicture(rgb, 20, 10, 24);
    Image rgba;
    MakePicture(rgba, 20, 10, 32);
    StillOutput output;
    ASSERT_TRUE(output.SaveSwf(Wide(folder.File("a.swf")), rgb, true));
    ASSERT_TRUE(output.SaveSwf(Wide(folder.File("b.swf")), rgba, true));
    EXPECT_EQ(ReadFileBytes(folder.File("a.swf")), ReadFileBytes(folder.File("b.swf")));
}

} // namespace
