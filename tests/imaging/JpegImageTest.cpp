/*
 * Encodes pixels with JpegImage and WriteJpegFile, loads files back, and uses the cjpeg and djpeg
 * command line tools as an independent reference. Typically a test pattern is encoded to memory or
 * to a file in the fixture's folder, djpeg turns that file into a Picture, and the pixels are
 * compared with the source or with a second decoding. The quality is shared state: SetQuality
 * stores it in the object and also for the whole process, and WriteJpegFile, which takes no
 * quality argument, uses the process value. Tests whose result depends on the quality of a written
 * file therefore set it first.
 */
#include "imaging/JpegImage.h"

#include <gtest/gtest.h>

#include "foundation/CFStringUtils.h"
#include "tests/imaging/CodecTestSupport.h"

namespace {

using namespace codectest;

WideString Wide(const std::string& path) {
    return Utf8ToWide(path);
}

// The bytes of the first DQT segment (the quantisation tables), which the quality decides.
std::vector<UInt8> QuantTables(const std::vector<UInt8>& jpeg) {
    // The walk starts after the two-byte start marker. Each segment is 0xFF, a marker byte and a
    // big-endian length, and the loop condition keeps those four bytes inside the data.
    for (std::size_t i = 2; i + 4 < jpeg.size();) {
        // Anything but 0xFF here means the walk is out of step with the segments. The empty result
        // lets a caller tell this from real tables.
        if (jpeg[i] != 0xFF)
            return {};
        // The length counts its own two bytes but not the two marker bytes, hence the 2 + length
        // below: length bytes 0x00 0x43 mean 67, so the next segment starts 69 bytes further on.
        const std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDB)
            return std::vector<UInt8>(jpeg.begin() + std::ptrdiff_t(i),
                                      jpeg.begin() + std::ptrdiff_t(i + 2 + length));
        i += 2 + length;
    }
    return {};
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT can't be used in a function that returns a
// value. After a failure the caller still gets a Picture, and its own comparisons run on whatever
// that holds.
Picture DecodeWithDjpeg(const std::string& path) {
    Picture picture;
    // Starting at -1 makes the check below fail if the command never sets a status.
    int status = -1;
    // With -pnm djpeg writes a one-channel picture for a greyscale file and a three-channel one
    // for colour, which is how a test can see the kind of file it was given.
    const std::string out = RunCommand("djpeg -pnm '" + path + "'", &status);
    EXPECT_EQ(status, 0) << "djpeg could not read " << path;
    EXPECT_TRUE(ParsePnm(out, picture));
    return picture;
}

// gtest builds a new fixture for each test, so every test has its own folder_ object.
class JpegImageTest : public testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(JpegImageTest, QualityIsClampedAndSharedWithTheFileWriter) {
    const struct { int set, stored; } cases[] = {{-5, 0}, {150, 100}, {80, 80}, {37, 37}};
    for (const auto& c : cases) {
        JpegImage image;
        image.SetQuality(c.set);
        EXPECT_EQ(image.GetQuality(), c.stored) << c.set;
        EXPECT_EQ(GetProcessJpegQuality(), c.stored) << c.set;
    }
    // The process value is 37 at this point, from the last case, yet a new object starts at 80:
    // the shared value is not copied into new images.
    JpegImage fresh;
    EXPECT_EQ(fresh.GetQuality(), 80);
}

// cjpeg at the same quality writes the same quantisation tables: the quality reached the file.
TEST_F(JpegImageTest, WriteJpegFileUsesTheLastQualitySetOnAnyJpegImage) {
    const UInt32 w = 40, h = 24;
    const std::vector<UInt8> rgb = TestPattern(w, h);
    WritePpm(folder_.File("in.ppm"), w, h, rgb);
    for (int quality : {15, 90}) {
        {
            // The setter is destroyed before the file is written, so the quality has to outlive
            // the object it was set on.
            JpegImage setter;
            setter.SetQuality(quality);
        }
        const std::string ours = folder_.File("ours.jpg"), theirs = folder_.File("theirs.jpg");
        ASSERT_TRUE(WriteJpegFile(w, h, 24, rgb.data(), Wide(ours)));
        // The -baseline switch limits table entries to 255. At quality 15 libjpeg scales its
        // standard tables by 333 percent, which would take the entry 121 to 403, so without the
        // switch the two files could differ for a reason other than quality.
        RunCommand("cjpeg -quality " + std::to_string(quality) + " -baseline -outfile '" + theirs +
                   "' '" + folder_.File("in.ppm") + "'");
        const std::vector<UInt8> tables = QuantTables(ReadBytes(ours));
        // Two files without readable tables would both give an empty vector and compare equal, so
        // that case is ruled out first.
        ASSERT_FALSE(tables.empty());
        EXPECT_EQ(tables, QuantTables(ReadBytes(theirs))) << quality;
    }
}

// The Huffman tables are made for the picture: the file and the memory stream are no larger
// than what cjpeg -optimize writes from the same pixels, and hold the same pixels as the plain
// cjpeg file (djpeg decodes both alike: only the entropy coding differs).
TEST_F(JpegImageTest, HuffmanTablesAreOptimisedWithoutChangingThePixels) {
    const UInt32 w = 160, h = 96;
    const std::vector<UInt8> rgb = TestPattern(w, h);
    WritePpm(folder_.File("in.ppm"), w, h, rgb);
    JpegImage memory;
    // This also sets the quality of the WriteJpegFile call below, so all four encodings run at 80.
    memory.SetQuality(80);
    ASSERT_TRUE(memory.EncodeToMemory(w, h, 24, rgb.data()));
    const std::string ours = folder_.File("ours.jpg"), plain = folder_.File("plain.jpg"),
                      optimised = folder_.File("optimised.jpg");
    ASSERT_TRUE(WriteJpegFile(w, h, 24, rgb.data(), Wide(ours)));
    const std::string in = "'" + folder_.File("in.ppm") + "'";
    RunCommand("cjpeg -quality 80 -outfile '" + plain + "' " + in);
    RunCommand("cjpeg -quality 80 -optimize -outfile '" + optimised + "' " + in);
    const std::size_t oursSize = ReadBytes(ours).size(), plainSize = ReadBytes(plain).size(),
                      optimisedSize = ReadBytes(optimised).size();
    ASSERT_GT(optimisedSize, 0u);
    ASSERT_LT(optimisedSize, plainSize); // the picture is one where optimising shows
    EXPECT_LE(oursSize, optimisedSize);
    EXPECT_LE(memory.GetEncodedLength(), optimisedSize);
    const Picture decodedOurs = DecodeWithDjpeg(ours), decodedPlain = DecodeWithDjpeg(plain);
    EXPECT_EQ(decodedOurs.pixels, decodedPlain.pixels);
}

TEST_F(JpegImageTest, EncodeToMemoryGivesACompleteStreamAndLeavesTheSizeFields) {
    JpegImage image;
    const std::vector<UInt8> pixel = {200, 10, 30};
    ASSERT_TRUE(image.EncodeToMemory(1, 1, 24, pixel.data()));
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    // The byte size is that of the buffer, not of the stream, which is shorter. Code that stores
    // the stream must take its end from GetEncodedLength.
    EXPECT_EQ(image.GetByteSize(), 1027u);
    const UInt32 length = image.GetEncodedLength();
    // Guards the unsigned length - 2 below against wrapping and keeps the start and end markers
    // from being the same bytes.
    ASSERT_GT(length, 4u);
    EXPECT_LT(length, 1027u);
    const UInt8* data = image.GetEncodedData();
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    // A JPEG stream opens with FF D8 and closes with FF D9, so finding both shows that the stream
    // was finished and that the length ends exactly at its last byte.
    EXPECT_EQ(data[length - 2], 0xFF);
    EXPECT_EQ(data[length - 1], 0xD9);
}

// What EncodeToMemory produces, decoded by djpeg, is a smooth source within a mean error of
// 1.5 levels at quality 90, 1 at 100 and 3 at 50.
TEST_F(JpegImageTest, DjpegDecodesTheMemoryStreamCloseToTheSource) {
    const struct {
        UInt32 w, h;
        int quality;
        double maxMeanError;
    } cases[] = {{64, 48, 90, 1.5}, {33, 17, 100, 1.0}, {200, 120, 50, 3.0}};
    // 33 x 17 is no multiple of the 8-pixel JPEG block in either direction, so partly filled edge
    // blocks are covered too.
    for (const auto& c : cases) {
        const std::vector<UInt8> rgb = TestPattern(c.w, c.h, c.w, true);
        JpegImage image;
        image.SetQuality(c.quality);
        ASSERT_TRUE(image.EncodeToMemory(c.w, c.h, 24, rgb.data()));
        const std::string path = folder_.File("mem.jpg");
        WriteBytes(path, std::vector<UInt8>(image.GetEncodedData(),
                                            image.GetEncodedData() + image.GetEncodedLength()));
        const Picture decoded = DecodeWithDjpeg(path);
        EXPECT_EQ(decoded.width, c.w);
        EXPECT_EQ(decoded.height, c.h);
        EXPECT_LT(MeanAbsoluteError(decoded.pixels, rgb), c.maxMeanError) << c.w << "x" << c.h;
        // A second encode into the same object replaces the first stream.
        ASSERT_TRUE(image.EncodeToMemory(1, 1, 24, rgb.data()));
        EXPECT_LT(image.GetEncodedLength(), 1027u);
    }
}

// 32-bit pixels (red, green, blue and a byte that is not used) are read in place: the stream is
// the one their 24-bit form gives, whatever the fourth bytes hold, and djpeg decodes it to the
// source colours.
TEST_F(JpegImageTest, ThirtyTwoBitPixelsEncodeAsTheirRedGreenBlue) {
    const UInt32 w = 45, h = 29;
    const std::vector<UInt8> rgb = TestPattern(w, h, 3, true);
    // Noise in the fourth bytes means that a single one read as colour would change the stream. A
    // constant filler could hide such a mistake.
    const std::vector<UInt8> fourth = Noise(std::size_t(w) * h, 9);
    std::vector<UInt8> rgbx;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        rgbx.insert(rgbx.end(), rgb.begin() + std::ptrdiff_t(i * 3),
                    rgb.begin() + std::ptrdiff_t(i * 3 + 3));
        rgbx.push_back(fourth[i]);
    }
    {
        // Sets the process value for the file case; the memory case sets the same 90 on its own
        // image, so both run at one quality.
        JpegImage setter;
        setter.SetQuality(90);
    }
    const struct {
        const char* name;
        bool toFile;
    } cases[] = {{"memory", false}, {"file", true}};
    for (const auto& c : cases) {
        std::vector<UInt8> streams[2];
        // Index 0 is the 24-bit reference and index 1 the 32-bit form that has to match it byte
        // for byte.
        const UInt16 depths[2] = {24, 32};
        for (int d = 0; d < 2; ++d) {
            const UInt8* pixels = depths[d] == 32 ? rgbx.data() : rgb.data();
            const std::string path = folder_.File(std::to_string(depths[d]) + ".jpg");
            if (c.toFile) {
                ASSERT_TRUE(WriteJpegFile(w, h, depths[d], pixels, Wide(path))) << c.name;
            } else {
                JpegImage image;
                image.SetQuality(90);
                ASSERT_TRUE(image.EncodeToMemory(w, h, depths[d], pixels)) << c.name;
                WriteBytes(path,
                           std::vector<UInt8>(image.GetEncodedData(),
                                              image.GetEncodedData() + image.GetEncodedLength()));
            }
            streams[d] = ReadBytes(path);
            const Picture decoded = DecodeWithDjpeg(path);
            EXPECT_EQ(decoded.width, w) << c.name;
            EXPECT_EQ(decoded.height, h) << c.name;
            EXPECT_LT(MeanAbsoluteError(decoded.pixels, rgb), 1.5) << c.name << " " << depths[d];
        }
        // Guards the comparison below, which two empty streams would pass.
        ASSERT_FALSE(streams[0].empty());
        EXPECT_EQ(streams[1], streams[0]) << c.name;
    }
}

TEST_F(JpegImageTest, FailuresReturnFalseInsteadOfEndingTheProcess) {
    const std::vector<UInt8> rgb(3 * 4, 100);
    JpegImage image;
    // Larger than libjpeg's largest dimension: its error handler must not exit().
    std::vector<UInt8> wide(std::size_t(70000) * 3, 1);
    EXPECT_FALSE(image.EncodeToMemory(70000, 1, 24, wide.data()));
    // After a failed encode the length is 0, so no partial stream is offered to the caller.
    EXPECT_EQ(image.GetEncodedLength(), 0u);
    EXPECT_FALSE(image.EncodeToMemory(2, 2, 24, nullptr));
    EXPECT_FALSE(WriteJpegFile(70000, 1, 24, wide.data(), Wide(folder_.File("big.jpg"))));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("big.jpg"))) << "no partial file is left";
    // The pixels are valid for 2 x 2 (12 bytes), which leaves the folder that does not exist as
    // the reason for the failure.
    EXPECT_FALSE(WriteJpegFile(2, 2, 24, rgb.data(), Wide(folder_.File("missing/x.jpg"))));
    // A full disk: the write error is reported.
    const std::vector<UInt8> big = Noise(std::size_t(512) * 512 * 3, 5);
    // Writes to /dev/full fail as if no space were left, but not every system has that device, so
    // the check is skipped without it. Noise compresses badly, which gives the encoder plenty to
    // write.
    if (HaveFullDevice()) {
        EXPECT_FALSE(WriteJpegFile(512, 512, 24, big.data(), Wide("/dev/full")));
    }
}

TEST_F(JpegImageTest, LoadFileReadsColourAndGreyscaleFilesAsDjpegDoes) {
    const UInt32 w = 37, h = 21;
    const std::vector<UInt8> rgb = TestPattern(w, h);
    const std::string colour = folder_.File("colour.jpg");
    {
        JpegImage setter;
        setter.SetQuality(85);
    }
    ASSERT_TRUE(WriteJpegFile(w, h, 24, rgb.data(), Wide(colour)));
    const std::string grey = folder_.File("grey.jpg");
    // The grey file is made by the tools alone, because the writer is only given colour pixels
    // here. The pipe decodes the colour file and encodes it again with a single channel.
    RunCommand("djpeg -pnm '" + colour + "' | cjpeg -grayscale -outfile '" + grey + "'");
    ASSERT_TRUE(std::filesystem::exists(grey));

    const Picture colourRef = DecodeWithDjpeg(colour);
    JpegImage loaded;
    ASSERT_TRUE(loaded.LoadFile(Wide(colour)));
    EXPECT_EQ(loaded.GetBitsPerPixel(), 24);
    ASSERT_EQ(loaded.GetByteSize(), colourRef.pixels.size());
    // Exact equality is expected, unlike in the encoding tests: both sides decode the same file,
    // so the loss from compression is already in it. A change to the decoding settings in LoadFile
    // can break this.
    EXPECT_EQ(std::vector<UInt8>(loaded.GetPixels(), loaded.GetPixels() + loaded.GetByteSize()),
              colourRef.pixels);

    // A greyscale file becomes RGB with three equal channels, each djpeg's grey value.
    const Picture greyRef = DecodeWithDjpeg(grey);
    // The loop below reads one reference byte per pixel, which is right only for a one-channel
    // picture.
    ASSERT_EQ(greyRef.channels, 1);
    JpegImage greyImage;
    ASSERT_TRUE(greyImage.LoadFile(Wide(grey)));
    EXPECT_EQ(greyImage.GetWidth(), w);
    EXPECT_EQ(greyImage.GetHeight(), h);
    ASSERT_EQ(greyImage.GetByteSize(), std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const UInt8* p = greyImage.GetPixels() + i * 3;
        ASSERT_EQ(p[0], greyRef.pixels[i]) << i;
        ASSERT_EQ(p[1], greyRef.pixels[i]) << i;
        ASSERT_EQ(p[2], greyRef.pixels[i]) << i;
    }
}

TEST_F(JpegImageTest, LoadFileRefusesMissingAndDamagedFilesAndKeepsTheImage) {
    JpegImage image;
    const std::vector<UInt8> rgb = TestPattern(8, 8);
    // The last argument asks for a copy, so the vector keeps its own memory. With false the image
    // would take over a buffer it must not release.
    ASSERT_TRUE(image.Create(8, 8, 24, const_cast<UInt8*>(rgb.data()), true));
    EXPECT_FALSE(image.LoadFile(Wide(folder_.File("none.jpg"))));
    WriteBytes(folder_.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(image.LoadFile(Wide(folder_.File("text.jpg"))));
    EXPECT_EQ(image.GetWidth(), 8u);
    // A failed load must leave the old size and pixels in place, so LoadFile may not give up the
    // current image before it knows that the new file can be read.
    EXPECT_EQ(std::vector<UInt8>(image.GetPixels(), image.GetPixels() + image.GetByteSize()), rgb);
}

} // namespace
