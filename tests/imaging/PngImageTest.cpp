/*
 * Decodes small PNG files built in memory and compares the pixels, alpha map and reported format
 * with values written out by hand. A builder collects optional chunks and raw rows, then assembles
 * the whole file with correct lengths and checksums, so a test can damage a file at a known
 * offset. Most tests follow one path: build, decode from memory, compare. The last one instead
 * loads a file made by ImageMagick and takes that tool's own decoding as the reference.
 */
#include "imaging/PngImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "foundation/CFStringUtils.h"
#include "tests/imaging/CodecTestSupport.h"

namespace {

using namespace codectest;

// Builds PNG files chunk by chunk with zlib, so that each fixture holds exactly the chunks and
// samples a case needs, independently of libpng.
class PngBuilder {
public:
    PngBuilder(UInt32 width, UInt32 height, int bitDepth, int colorType)
        : width_(width), height_(height), bitDepth_(bitDepth), colorType_(colorType) {}

    // Chunks are written in the order added, between IHDR and IDAT. PNG wants PLTE ahead of tRNS
    // and bKGD, so a palette has to be added first.
    void AddChunk(const char* type, const std::vector<UInt8>& data) {
        chunks_.push_back({type, data});
    }
    // Raw scanlines without filter bytes; a filter byte 0 is put before each.
    void SetRows(const std::vector<std::vector<UInt8>>& rows) { rows_ = rows; }

    // Does not check rows against the header: each row must already be packed to the width, depth
    // and colour type given, for example 12 bytes for four 8-bit RGB pixels.
    std::vector<UInt8> Build() const {
        std::vector<UInt8> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<UInt8> ihdr;
        Put32(ihdr, width_);
        Put32(ihdr, height_);
        ihdr.push_back(UInt8(bitDepth_));
        ihdr.push_back(UInt8(colorType_));
        // The three zeros are the compression method, the filter method and no interlacing.
        ihdr.push_back(0);
        ihdr.push_back(0);
        ihdr.push_back(0);
        Chunk(out, "IHDR", ihdr);
        for (const auto& c : chunks_)
            Chunk(out, c.first.c_str(), c.second);
        std::vector<UInt8> raw;
        for (const auto& row : rows_) {
            raw.push_back(0);
            raw.insert(raw.end(), row.begin(), row.end());
        }
        // compress takes size as the room available and sets it to the bytes written, so the
        // buffer starts at the worst case and is cut down afterwards.
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<UInt8> z(size);
        compress(z.data(), &size, raw.data(), uLong(raw.size()));
        z.resize(size);
        Chunk(out, "IDAT", z);
        Chunk(out, "IEND", {});
        return out;
    }

private:
    // PNG integers are big-endian: 4 is written as 0, 0, 0, 4.
    static void Put32(std::vector<UInt8>& v, UInt32 x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(UInt8(x >> s));
    }
    // The length counts the data alone, while the CRC covers the type and the data. That is why
    // both are joined in body first. type must have at least four characters.
    static void Chunk(std::vector<UInt8>& out, const char* type, const std::vector<UInt8>& data) {
        Put32(out, UInt32(data.size()));
        std::vector<UInt8> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        Put32(out, UInt32(crc32(0, body.data(), uInt(body.size()))));
    }

    UInt32 width_, height_;
    int bitDepth_, colorType_;
    std::vector<std::pair<std::string, std::vector<UInt8>>> chunks_;
    std::vector<std::vector<UInt8>> rows_;
};

std::vector<UInt8> Pixels(const Image& image) {
    return std::vector<UInt8>(image.GetPixels(), image.GetPixels() + image.GetByteSize());
}

TEST(PngImageTest, GreyDecodesToThreeEqualChannels) {
    PngBuilder b(3, 2, 8, 0);
    b.SetRows({{0, 128, 255}, {7, 8, 9}});
    const std::vector<UInt8> png = b.Build();
    PngImage image;
    ASSERT_TRUE(image.DecodeMemory(png.data(), png.size()));
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    EXPECT_EQ(image.GetChannels(), 3u);
    // The colour type is still the file's own (0, grey), although the pixels are now 24-bit. The
    // 18 expected bytes also show that the 9-byte rows follow each other without padding.
    EXPECT_EQ(image.GetColorType(), 0u);
    EXPECT_EQ(image.GetAlphaMap(), nullptr);
    EXPECT_EQ(Pixels(image), (std::vector<UInt8>{0, 0, 0, 128, 128, 128, 255, 255, 255, 7, 7, 7, 8,
                                                 8, 8, 9, 9, 9}));
}

TEST(PngImageTest, PaletteWithTransparencyDecodesTo32BitsWithAnAlphaMap) {
    PngBuilder b(2, 2, 8, 3);
    b.AddChunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255});
    // tRNS may be shorter than the palette; entries past its end count as opaque, so index 2 gets
    // alpha 255.
    b.AddChunk("tRNS", {0, 128}); // entry 0 clear, entry 1 half, entry 2 opaque
    b.SetRows({{0, 1}, {2, 1}});
    const std::vector<UInt8> png = b.Build();
    PngImage image;
    ASSERT_TRUE(image.DecodeMemory(png.data(), png.size()));
    EXPECT_EQ(image.GetBitsPerPixel(), 32);
    EXPECT_EQ(image.GetColorType(), 3u);
    EXPECT_EQ(Pixels(image),
              (std::vector<UInt8>{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 255, 0, 128}));
    // The map has one byte per pixel, equal to the fourth byte of each 32-bit pixel above.
    ASSERT_NE(image.GetAlphaMap(), nullptr);
    EXPECT_EQ(std::vector<UInt8>(image.GetAlphaMap(), image.GetAlphaMap() + 4),
              (std::vector<UInt8>{0, 128, 255, 128}));
}

TEST(PngImageTest, RgbaWithBackgroundIsComposedOntoIt) {
    PngBuilder b(2, 1, 8, 6);
    b.AddChunk("bKGD", {0, 0, 0, 0, 0, 255}); // blue, 16-bit fields
    b.SetRows({{255, 0, 0, 255, 255, 0, 0, 0}});
    const std::vector<UInt8> png = b.Build();
    PngImage image;
    ASSERT_TRUE(image.DecodeMemory(png.data(), png.size()));
    // Once composed, the picture has no transparency left: it drops to 24 bits and has no alpha
    // map.
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    EXPECT_EQ(image.GetAlphaMap(), nullptr);
    // An opaque red pixel stays red; a clear one shows the background.
    EXPECT_EQ(Pixels(image), (std::vector<UInt8>{255, 0, 0, 0, 0, 255}));
    ASSERT_NE(image.GetBackgroundColor(), nullptr);
    EXPECT_EQ(std::vector<UInt8>(image.GetBackgroundColor(), image.GetBackgroundColor() + 3),
              (std::vector<UInt8>{0, 0, 255}));
}

TEST(PngImageTest, SixteenBitSamplesKeepTheirHighByte) {
    PngBuilder b(1, 1, 16, 2);
    b.SetRows({{0x12, 0xAB, 0x80, 0x01, 0xFF, 0xFE}});
    const std::vector<UInt8> png = b.Build();
    PngImage image;
    ASSERT_TRUE(image.DecodeMemory(png.data(), png.size()));
    // The low byte is cut off, not rounded in: 0x12AB scaled to 8 bits would be 4779 / 257 = 18.6,
    // which rounds to 0x13, but 0x12 is expected.
    EXPECT_EQ(Pixels(image), (std::vector<UInt8>{0x12, 0x80, 0xFF}));
}

TEST(PngImageTest, OneBitGreyIsExpanded) {
    PngBuilder b(3, 1, 1, 0);
    // Samples are packed from the top bit down, so 0xA0 starts with 1, 0, 1 and its last five bits
    // are padding. A set bit must become 255, not 1.
    b.SetRows({{0xA0}}); // 1, 0, 1
    const std::vector<UInt8> png = b.Build();
    PngImage image;
    ASSERT_TRUE(image.DecodeMemory(png.data(), png.size()));
    EXPECT_EQ(Pixels(image), (std::vector<UInt8>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
}

TEST(PngImageTest, BadDataIsRefusedAndTheImageKept) {
    PngBuilder b(4, 4, 8, 2);
    std::vector<std::vector<UInt8>> rows(4, std::vector<UInt8>(12, 77));
    b.SetRows(rows);
    const std::vector<UInt8> good = b.Build();

    PngImage image;
    // The six bytes of a 2 x 1 picture at 24 bits. Every refused decode must leave exactly these
    // in the image.
    const std::vector<UInt8> start = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(image.Create(2, 1, 24, const_cast<UInt8*>(start.data()), true));

    std::vector<UInt8> wrongSignature = good;
    wrongSignature[0] = 0x88;
    std::vector<UInt8> badCrc = good;
    // The signature takes 8 bytes, then IHDR has 4 of length, 4 of type and 13 of data, so its CRC
    // starts at offset 29.
    badCrc[29] ^= 0xFF; // inside the IHDR CRC
    const struct {
        const char* name;
        std::vector<UInt8> data;
        std::size_t length;
    } cases[] = {
        {"wrong signature", wrongSignature, wrongSignature.size()},
        {"damaged header", badCrc, badCrc.size()},
        {"ends in the header", good, 20},
        {"ends in the image data", good, good.size() - 20},
        {"signature only", good, 8},
    };
    for (const auto& c : cases) {
        // The data handed over is exactly the length given, so that a read past it shows up.
        std::vector<UInt8> exact(c.data.begin(), c.data.begin() + std::ptrdiff_t(c.length));
        EXPECT_FALSE(image.DecodeMemory(exact.data(), exact.size())) << c.name;
        EXPECT_EQ(Pixels(image), start) << c.name;
    }
    EXPECT_FALSE(image.DecodeMemory(nullptr, 100));
    // The same object then takes the undamaged file, so the failures before it have not left it
    // unusable.
    EXPECT_TRUE(image.DecodeMemory(good.data(), good.size()));
    EXPECT_EQ(image.GetWidth(), 4u);
}

TEST(PngImageTest, LoadFileReadsAPictureWrittenByImageMagick) {
    TempFolder folder;
    const std::string path = folder.File("magick.png");
    int status = -1;
    // The PNG24 prefix makes ImageMagick write plain 8-bit RGB, whatever smaller format it might
    // choose for so few colours. The status check tells a failed command apart from a decoding
    // error.
    RunCommand("convert -size 5x3 gradient:red-blue -depth 8 'PNG24:" + path + "'", &status);
    ASSERT_EQ(status, 0);
    Picture reference;
    ASSERT_TRUE(ParsePnm(RunCommand("convert '" + path + "' -depth 8 ppm:-"), reference));
    PngImage image;
    ASSERT_TRUE(image.LoadFile(Utf8ToWide(path)));
    EXPECT_EQ(image.GetWidth(), 5u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(Pixels(image), reference.pixels);
    // This file was never created, so loading it has to report failure.
    EXPECT_FALSE(image.LoadFile(Utf8ToWide(folder.File("none.png"))));
}

} // namespace
