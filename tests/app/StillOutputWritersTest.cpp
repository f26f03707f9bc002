#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/StillOutput.h"
#include "foundation/CFStringUtils.h"
#include "tests/imaging/CodecTestSupport.h"

namespace {

using namespace codectest;
namespace fs = std::filesystem;

void Load(Image& image, UInt32 w, UInt32 h, const std::vector<UInt8>& rgb) {
    ASSERT_TRUE(image.Create(w, h, 24, const_cast<UInt8*>(rgb.data()), true));
}

// Decodes any still with ImageMagick into 8-bit RGB; for a PDF, the picture it holds as
// poppler's pdfimages extracts it.
bool DecodeStill(const std::string& path, bool pdf, Picture& out) {
    if (pdf) {
        const std::string prefix = path + "-image";
        RunCommand("pdfimages '" + path + "' '" + prefix + "'");
        const bool ok = ParsePnm(RunCommand("cat '" + prefix + "-000.ppm'"), out);
        std::filesystem::remove(prefix + "-000.ppm");
        return ok;
    }
    return ParsePnm(RunCommand("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"), out);
}

// Files in the folder other than the ones named: no temporary file may stay behind.
std::set<std::string> Leftovers(const fs::path& folder, const std::set<std::string>& expected) {
    std::set<std::string> extra;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!expected.count(entry.path().filename().string()))
            extra.insert(entry.path().filename().string());
    return extra;
}

struct WriterCase {
    SInt32 format;
    const char* name;
    const char* fileSays; // `file`'s name of the format; null where it has none (PICT)
    double maxMeanError;  // 0: exact
};

const WriterCase kWriters[] = {
    {kImageFormatBmp, "shot.bmp", "PC bitmap", 0},
    {kImageFormatGif, "shot.gif", "GIF image data, version 87a", 0},
    {kImageFormatJpeg, "shot.jpg", "JPEG image data", 3.0},
    {kImageFormatPdf, "shot.pdf", "PDF document", 0},
    {kImageFormatPict, "shot.pict", nullptr, 0},
    {kImageFormatPng, "shot.png", "PNG image data", 0},
    {kImageFormatPhotoshop, "shot.psd", "Adobe Photoshop Image", 0},
    {kImageFormatTarga, "shot.tga", "Targa image data", 0},
    {kImageFormatTiff, "shot.tiff", "TIFF image data", 0},
};

class StillWriterTest : public testing::TestWithParam<WriterCase> {
protected:
    TempFolder folder_;
};

// Every format written by StillOutput::Save is named by `file` and read back by an outside
// decoder: exactly (GIF through its palette, here with fewer than 256 colours, so exactly too;
// PDF as the picture it embeds), JPEG within a mean error of 3 levels at quality 90.
TEST_P(StillWriterTest, WritesAFileThatOutsideToolsDecodeToTheSource) {
    const WriterCase& c = GetParam();
    const UInt32 w = 64, h = 48;
    // Smooth, with 64 x 48 / 16 distinct colours at most: lossless even through a GIF palette.
    std::vector<UInt8> rgb;
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x) {
            rgb.push_back(UInt8((x / 4) * 16));
            rgb.push_back(UInt8((y / 4) * 20));
            rgb.push_back(UInt8(200 - (x / 8) * 10));
        }
    Image image;
    Load(image, w, h, rgb);
    StillOutput output;
    output.GetOptions().format = c.format;
    output.GetOptions().colorMode = kColorModeMillions;
    output.GetOptions().jpegQuality = 90;
    const std::string path = folder_.File(c.name);
    ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
    EXPECT_EQ(Leftovers(folder_.Path(), {c.name}), std::set<std::string>{});

    const std::string fileSays = RunCommand("file -b '" + path + "'");
    if (c.fileSays)
        EXPECT_NE(fileSays.find(c.fileSays), std::string::npos) << fileSays;
    else
        EXPECT_EQ(RunCommand("identify -format %m '" + path + "'"), "PICT");

    Picture decoded;
    ASSERT_TRUE(DecodeStill(path, c.format == kImageFormatPdf, decoded));
    ASSERT_EQ(decoded.width, w);
    ASSERT_EQ(decoded.height, h);
    if (c.maxMeanError == 0)
        EXPECT_EQ(decoded.pixels, rgb);
    else
        EXPECT_LT(MeanAbsoluteError(decoded.pixels, rgb), c.maxMeanError);
}

// A 32-bit picture goes to the JPEG encoder as it is: the file is the one its 24-bit form gives
// (the fourth bytes, here not all 255, play no part), and djpeg decodes it to the source.
TEST(StillJpegTest, AThirtyTwoBitPictureIsSavedAsItsRedGreenBlue) {
    TempFolder folder;
    const UInt32 w = 50, h = 34;
    const std::vector<UInt8> rgb = TestPattern(w, h, 4, true);
    std::vector<UInt8> rgba;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        rgba.insert(rgba.end(), rgb.begin() + std::ptrdiff_t(i * 3),
                    rgb.begin() + std::ptrdiff_t(i * 3 + 3));
        rgba.push_back(UInt8(i * 7));
    }
    Image deep, flat;
    ASSERT_TRUE(deep.Create(w, h, 32, rgba.data(), true));
    Load(flat, w, h, rgb);
    StillOutput output;
    output.GetOptions().format = kImageFormatJpeg;
    output.GetOptions().jpegQuality = 90;
    const std::string deepPath = folder.File("deep.jpg"), flatPath = folder.File("flat.jpg");
    ASSERT_TRUE(output.Save(Utf8ToWide(deepPath), deep, false));
    ASSERT_TRUE(output.Save(Utf8ToWide(flatPath), flat, false));
    EXPECT_EQ(ReadBytes(deepPath), ReadBytes(flatPath));
    Picture decoded;
    ASSERT_TRUE(ParsePnm(RunCommand("djpeg -pnm '" + deepPath + "'"), decoded));
    ASSERT_EQ(decoded.width, w);
    ASSERT_EQ(decoded.height, h);
    EXPECT_LT(MeanAbsoluteError(decoded.pixels, rgb), 3.0);
}

// The finished file is one the File Manager created: type and creator '????' until the caller
// gives it the format's own.
TEST_P(StillWriterTest, TheFileHasTheDefaultTypeAndCreator) {
    const WriterCase& c = GetParam();
    Image image;
    Load(image, 8, 8, TestPattern(8, 8));
    StillOutput output;
    output.GetOptions().format = c.format;
    const std::string path = folder_.File(c.name);
    ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
    const std::string info = RunCommand("getfattr --only-values -n user.com.apple.FinderInfo '" +
                                        path + "' 2>/dev/null");
    EXPECT_EQ(info.substr(0, 8), "????????");
}

// A thumbnail is written in the same format, at the thumbnail size.
TEST_P(StillWriterTest, ThumbnailsAreWrittenInTheSameFormat) {
    const WriterCase& c = GetParam();
    Image image;
    Load(image, 120, 90, TestPattern(120, 90));
    StillOutput output;
    output.GetOptions().format = c.format;
    output.GetOptions().thumbnailWidth = 40;
    output.GetOptions().thumbnailHeight = 30;
    const std::string path = folder_.File(std::string("thumb_") + c.name);
    ASSERT_TRUE(output.SaveThumbnail(Utf8ToWide(path), image, false));
    EXPECT_EQ(image.GetWidth(), 120u) << "the picture itself is left alone";
    Picture decoded;
    ASSERT_TRUE(DecodeStill(path, c.format == kImageFormatPdf, decoded));
    EXPECT_EQ(decoded.width, 40u);
    EXPECT_EQ(decoded.height, 30u);
}

// A save that fails leaves the existing file as it was and no temporary file beside it.
TEST_P(StillWriterTest, AFailedSaveKeepsTheExistingFile) {
    const WriterCase& c = GetParam();
    const std::string path = folder_.File(c.name);
    WriteBytes(path, {'o', 'l', 'd'});
    // Wider than any of the formats (or their libraries) takes.
    Image image;
    ASSERT_TRUE(image.Create(70000, 1, 24, nullptr, false));
    std::fill(image.GetPixels(), image.GetPixels() + image.GetByteSize(), UInt8(90));
    StillOutput output;
    output.GetOptions().format = c.format;
    EXPECT_FALSE(output.Save(Utf8ToWide(path), image, false));
    EXPECT_EQ(ReadBytes(path), (std::vector<UInt8>{'o', 'l', 'd'}));
    EXPECT_EQ(Leftovers(folder_.Path(), {c.name}), std::set<std::string>{});
}

TEST_P(StillWriterTest, ASaveOverAnExistingFileReplacesIt) {
    const WriterCase& c = GetParam();
    const std::string path = folder_.File(c.name);
    WriteBytes(path, std::vector<UInt8>(100000, 'x'));
    Image image;
    Load(image, 16, 16, TestPattern(16, 16));
    StillOutput output;
    output.GetOptions().format = c.format;
    ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
    const std::vector<UInt8> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_NE(bytes[0], 'x');
    EXPECT_EQ(Leftovers(folder_.Path(), {c.name}), std::set<std::string>{});
}

TEST_P(StillWriterTest, AMissingFolderOrAFolderAsTargetFails) {
    const WriterCase& c = GetParam();
    Image image;
    Load(image, 8, 8, TestPattern(8, 8));
    StillOutput output;
    output.GetOptions().format = c.format;
    EXPECT_FALSE(output.Save(Utf8ToWide(folder_.File("missing/") + c.name), image, false));
    fs::create_directory(folder_.File("folder"));
    EXPECT_FALSE(output.Save(Utf8ToWide(folder_.File("folder")), image, false));
    EXPECT_TRUE(fs::is_directory(folder_.File("folder")));
}

INSTANTIATE_TEST_SUITE_P(Formats, StillWriterTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                             std::string name = info.param.name;
                             return name.substr(name.find('.') + 1);
                         });

// With 256 colours the exporters write indexed files; with millions, true colour.
TEST(StillWriterDepthTest, ColourModeSelectsTheExportDepth) {
    TempFolder folder;
    Image image;
    Load(image, 33, 20, TestPattern(33, 20));
    const struct {
        SInt32 format;
        const char* name;
        const char* indexed;
        const char* trueColour;
    } cases[] = {
        {kImageFormatBmp, "a.bmp", "x 8", "x 24"},
        {kImageFormatPng, "a.png", "8-bit colormap", "8-bit/color RGB"},
        {kImageFormatTarga, "a.tga", "33 x 20 x 8", "33 x 20 x 24"},
    };
    for (const auto& c : cases) {
        for (SInt32 mode : {kColorMode256, kColorModeMillions}) {
            StillOutput output;
            output.GetOptions().format = c.format;
            output.GetOptions().colorMode = mode;
            const std::string path = folder.File(c.name);
            ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
            const std::string says = RunCommand("file -b '" + path + "'");
            EXPECT_NE(says.find(mode == kColorMode256 ? c.indexed : c.trueColour),
                      std::string::npos)
                << c.name << ": " << says;
        }
    }
    StillOutput tiff;
    tiff.GetOptions().format = kImageFormatTiff;
    tiff.GetOptions().colorMode = kColorMode256;
    ASSERT_TRUE(tiff.Save(Utf8ToWide(folder.File("a.tiff")), image, false));
    EXPECT_NE(RunCommand("tiffinfo '" + folder.File("a.tiff") + "' 2>&1").find("palette color"),
              std::string::npos);
}

// One field of pdfinfo's report, without the padding after its colon.
std::string PdfField(const std::string& info, const std::string& field) {
    const std::size_t at = info.find("\n" + field + ":");
    const std::size_t start =
        at == std::string::npos && info.rfind(field + ":", 0) == 0 ? 0 : at + 1;
    if (at == std::string::npos && start != 0)
        return "";
    std::size_t p = start + field.size() + 1;
    while (p < info.size() && info[p] == ' ')
        ++p;
    return info.substr(p, info.find('\n', p) - p);
}

TEST(StillWriterPdfTest, OnePageOfThePictureSizeWithTitleAndProducer) {
    TempFolder folder;
    // Smooth, so that the rendered page can be compared despite the renderer's smoothing; a
    // flipped or shifted picture would still be far off.
    const std::vector<UInt8> rgb = TestPattern(640, 480, 1, true);
    Image image;
    Load(image, 640, 480, rgb);
    StillOutput output;
    output.GetOptions().format = kImageFormatPdf;
    for (const std::string name : {"capture.pdf", "\xC3\xA9"
                                                  "cran.pdf"}) {
        const std::string path = folder.File(name);
        ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
        EXPECT_EQ(output.GetTypeCode(), OSType('PDF '));
        const std::string info = RunCommand("pdfinfo '" + path + "'");
        EXPECT_EQ(PdfField(info, "Pages"), "1") << info;
        EXPECT_EQ(PdfField(info, "Page size"), "640 x 480 pts") << info;
        EXPECT_EQ(PdfField(info, "Title"), name) << info;
        EXPECT_EQ(PdfField(info, "Producer"), "Brannock") << info;
        // The page shows the picture: poppler's rendering at one pixel per point.
        Picture page;
        ASSERT_TRUE(ParsePnm(RunCommand("pdftoppm -r 72 -singlefile '" + path + "'"), page));
        EXPECT_EQ(page.width, 640u);
        EXPECT_EQ(page.height, 480u);
        EXPECT_LT(MeanAbsoluteError(page.pixels, rgb), 2.0);
    }
}

// The temporary file's name is made from the target's; a name near the file system's limit of
// 255 bytes must still save.
TEST(StillWriterNameTest, ANameNearTheLengthLimitSaves) {
    TempFolder folder;
    Image image;
    Load(image, 8, 8, TestPattern(8, 8));
    StillOutput output;
    output.GetOptions().format = kImageFormatPng;
    // 120 ASCII letters, 30 three-byte characters (the euro sign), then letters up to 254 bytes.
    std::string valid = std::string(120, 'a');
    for (int i = 0; i < 30; ++i)
        valid += "\xE2\x82\xAC";
    valid += std::string(250 - valid.size(), 'b') + ".png";
    ASSERT_EQ(valid.size(), 254u);
    ASSERT_TRUE(output.Save(Utf8ToWide(folder.File(valid)), image, false));
    EXPECT_EQ(Leftovers(folder.Path(), {valid}), std::set<std::string>{});
}

TEST(StillWriterGifTest, ManyColoursAreQuantisedTo256) {
    TempFolder folder;
    const std::vector<UInt8> noise = Noise(200 * 100 * 3, 4);
    Image image;
    Load(image, 200, 100, noise);
    StillOutput output;
    output.GetOptions().format = kImageFormatGif;
    output.GetOptions().colorMode = kColorModeMillions;
    const std::string path = folder.File("noise.gif");
    ASSERT_TRUE(output.Save(Utf8ToWide(path), image, false));
    EXPECT_EQ(output.GetTypeCode(), OSType('GIFf'));
    const std::string colours = RunCommand("identify -format %k '" + path + "'");
    EXPECT_GT(std::stoi(colours), 200);
    EXPECT_LE(std::stoi(colours), 256);
}

} // namespace
