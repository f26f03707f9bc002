// StillOutput::Save dispatches by format to the writers and records the file type; the written
// file's content (not its name) shows the kind, and the lossless kinds read back, through the
// movie toolbox's readers, to the pixels saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/StillOutput.h"
#include "platform/quicktime/PictureDecoders.h"

namespace {

// Saves small images through StillOutput::Save and examines the files it wrote. Each test gets its
// own temporary folder, made in SetUp and removed in TearDown. One test walks through the format
// codes, comparing the recorded type code, the kind found in the file's content and, for lossless
// kinds, the pixels. The others cover a failing write and the processing step that can run before
// writing.
class StillOutputSave : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the string in place, so it
        // is copied to folder_ only afterwards.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/stillsaveXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
    }
    void TearDown() override {
        // The quotes keep a folder name with spaces as one argument.
        const std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder_;
};

TEST_F(StillOutputSave, FormatsGiveTheirTypeCodesAndFileKinds) {
    struct Case {
        SInt32 format;
        OSType typeCode;
        qt::PictureKind kind; // Unknown: a kind the picture readers do not open (PDF, SWF)
        // Whether the pixels read back must equal the source exactly.
        bool lossless;
    };
    const Case cases[] = {
        {kImageFormatBmp, 'BMPf', qt::PictureKind::Bmp, true},
        {kImageFormatGif, 'GIFf', qt::PictureKind::Gif, false},
        {kImageFormatJpeg, 'JPEG', qt::PictureKind::Jpeg, false},
        {kImageFormatPdf, 'PDF ', qt::PictureKind::Unknown, false},
        {kImageFormatPict, 'PICT', qt::PictureKind::Pict, true},
        {kImageFormatPng, 'PNGf', qt::PictureKind::Png, true},
        {kImageFormatPhotoshop, '8BPS', qt::PictureKind::Photoshop, true},
        {kImageFormatSwfJpeg, 'SWFL', qt::PictureKind::Unknown, false},
        {kImageFormatSwfLossless, 'SWFL', qt::PictureKind::Unknown, false},
        {kImageFormatTarga, 'TPIC', qt::PictureKind::Targa, true},
        {kImageFormatTiff, 'TIFF', qt::PictureKind::Tiff, true},
        {42, 'PICT', qt::PictureKind::Pict, true}, // any other number writes a picture file
    };
    Image source;
    // 13 pixels make rows of 39 bytes, not a multiple of 4, so a writer or reader that mishandles
    // row padding fails the pixel comparison.
    ASSERT_TRUE(source.Create(13, 7, 24, nullptr, false));
    for (std::size_t i = 0; i < source.GetByteSize(); ++i) {
        // Neighbouring bytes differ (0, 37, 74 for the first pixel), so swapped channels or
        // shifted pixels show up.
        source.GetPixels()[i] = UInt8(i * 37 % 251);
    }
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The name has no extension, so the reader can tell the kind only from the content.
        const std::string path = folder_ + "/still" + std::to_string(index++);
        Image image;
        // A new copy for each row keeps the source intact for the comparison.
        ASSERT_TRUE(image.CopyFrom(source));
        StillOutput output;
        output.SetOutputSize(13, 7);
        output.GetOptions().format = c.format;
        // Leaves the colours as they are, which the exact comparison depends on.
        output.GetOptions().colorMode = kColorModeMillions;
        ASSERT_TRUE(output.Save(WideString(std::wstring(path.begin(), path.end())), image, false));
        EXPECT_EQ(output.GetTypeCode(), c.typeCode);

        qt::Picture picture;
        qt::PictureKind kind = qt::PictureKind::Unknown;
        const bool read = qt::ReadPictureFile(path.c_str(), picture, &kind);
        // PDF and SWF rows must be refused by the reader, the others opened.
        EXPECT_EQ(read, c.kind != qt::PictureKind::Unknown);
        EXPECT_EQ(kind, c.kind);
        if (!read || !c.lossless) {
            continue;
        }
        ASSERT_EQ(picture.width, 13u);
        ASSERT_EQ(picture.height, 7u);
        for (std::size_t p = 0; p < 13 * 7; ++p) {
            // The decoded picture has four bytes per pixel with alpha first, the source three; + 1
            // skips the alpha.
            ASSERT_EQ(std::memcmp(&picture.argb[p * 4 + 1], source.GetPixels() + p * 3, 3), 0)
                << "pixel " << p;
        }
    }
}

TEST_F(StillOutputSave, TypeCodeIsRecordedWhenTheWriterFails) {
    Image image;
    ASSERT_TRUE(image.Create(4, 4, 24, nullptr, false));
    image.Fill(0x808080);
    StillOutput output;
    output.GetOptions().format = kImageFormatPng;
    // The folder does not exist, so the file cannot be created, yet the type code must still be
    // set.
    EXPECT_FALSE(output.Save(L"/nonexistent-folder/still.png", image, false));
    EXPECT_EQ(output.GetTypeCode(), OSType('PNGf'));
}

TEST_F(StillOutputSave, ProcessRunsBeforeWritingWhenAsked) {
    Image image;
    ASSERT_TRUE(image.Create(40, 30, 24, nullptr, false));
    image.Fill(0x00FF00);
    StillOutput output;
    output.SetOutputSize(20, 15);
    output.GetOptions().format = kImageFormatBmp;
    const std::string path = folder_ + "/processed.bmp";
    // The last argument asks for processing first, so the file holds the 20 x 15 output size and
    // not the 40 x 30 capture.
    ASSERT_TRUE(output.Save(WideString(std::wstring(path.begin(), path.end())), image, true));
    qt::Picture picture;
    ASSERT_TRUE(qt::ReadPictureFile(path.c_str(), picture));
    EXPECT_EQ(picture.width, 20u);
    EXPECT_EQ(picture.height, 15u);
}

} // namespace
