/*
 * Checks GIF encoding at three depths: exact bytes for tiny images, the LZW code sequence for an
 * image that overfills the code table, and whole pictures decoded by giflib. The fixture gives a
 * test its own temporary folder, and Encode writes out.gif there and reads the bytes back. File
 * names that same path for giflib and for GifImage::Save, so a second encoding in one test
 * replaces the first. Byte positions come from DataOffset, which assumes a file without a
 * transparent colour. The last tests go through GifImage::Save, where the palette is made from the
 * pixels, and cover the cases it must refuse.
 */
#include "imaging/GifWriter.h"

#include "foundation/CFStringUtils.h"
#include "imaging/GifImage.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class GifWriterTest : public testing::Test {
protected:
    // The process id and the test name keep parallel runs apart, and the first removal clears what
    // an earlier run may have left. The name of a parameterised test contains a slash, which adds
    // a folder level, so the parents have to be created as well.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                   ("gifwriter-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Encodes into a file and returns its bytes (empty when GifEncode failed).
    std::vector<UInt8> Encode(UInt32 width, UInt32 height, const std::vector<UInt8>& indices,
                              int bits = 8, bool interlaced = false, int transparent = -1) {
        const std::string path = File();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        std::vector<PaletteEntry> palette(256);
        // Entry i is (i, 255 - i, i * 7 modulo 256), so swapped channels or shifted entries show
        // up in the bytes: entry 1 is 1, 254, 7.
        for (int i = 0; i < 256; ++i)
            palette[i] = {UInt8(i), UInt8(255 - i), UInt8(i * 7), 0};
        const bool ok = GifEncode(f, width, height, interlaced, 0, transparent, bits,
                                  palette.data(), indices.data());
        // The stream must be closed before the file is read back, or bytes still in its buffer
        // would be missing.
        std::fclose(f);
        if (!ok)
            return {};
        std::ifstream in(path, std::ios::binary);
        return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
    }

    std::string File() const { return (folder_ / "out.gif").string(); }

    fs::path folder_;
};

std::vector<UInt8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
}

std::vector<UInt8> Slice(const std::vector<UInt8>& v, std::size_t from, std::size_t count) {
    return std::vector<UInt8>(v.begin() + std::ptrdiff_t(from),
                              v.begin() + std::ptrdiff_t(from + count));
}

// Offset of the first data sub-block in a GIF87a file with 2^bits table entries.
std::size_t DataOffset(int bits) {
    // The parts are the signature (6), the screen descriptor (7), three bytes per colour, the
    // image descriptor (10) and the minimum code size (1). For 8 bits this is 13 + 768 + 11 = 792,
    // for 1 bit 13 + 6 + 11 = 30. A control extension, written for a transparent colour, would
    // move the data by 8 more bytes.
    return 6 + 7 + 3 * (std::size_t(1) << bits) + 10 + 1;
}

TEST_F(GifWriterTest, HeaderColourTableAndDescriptorLayout) {
    // The width of 300 needs both bytes of its field, which are stored low byte first: 0x2C, 0x01.
    // In 0xF7 the top bit announces the global colour table and the low three bits, 7, its size of
    // 2 to the power 7 + 1 = 256 entries.
    const std::vector<UInt8> file = Encode(300, 2, std::vector<UInt8>(600, 3));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Slice(file, 0, 13), (std::vector<UInt8>{'G', 'I', 'F', '8', '7', 'a', 0x2C, 0x01,
                                                      0x02, 0x00, 0xF7, 0, 0}));
    EXPECT_EQ(Slice(file, 13, 6), (std::vector<UInt8>{0, 255, 0, 1, 254, 7}));
    // Behind the colour table come the separator 0x2C, left and top of 0, width and height again,
    // a flags byte of 0 (no local table, not interlaced) and the minimum code size.
    EXPECT_EQ(Slice(file, 13 + 768, 11),
              (std::vector<UInt8>{0x2C, 0, 0, 0, 0, 0x2C, 0x01, 0x02, 0x00, 0x00, 8}));
    EXPECT_EQ(file.back(), 0x3B);
}

struct StreamCase {
    const char* name;
    UInt32 width, height;
    std::vector<UInt8> indices;
    int bits;
    std::vector<UInt8> data; // sub-blocks, terminator and trailer
};

class GifStreamTest : public GifWriterTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(GifStreamTest, CompressedDataMatches) {
    const StreamCase& c = GetParam();
    const std::vector<UInt8> file = Encode(c.width, c.height, c.indices, c.bits);
    ASSERT_FALSE(file.empty());
    const std::size_t offset = DataOffset(c.bits);
    ASSERT_GT(file.size(), offset);
    // GIF allows no minimum code size below 2, so a two-colour image uses 2 although its table has
    // only two entries.
    EXPECT_EQ(file[offset - 1], c.bits == 1 ? 2 : c.bits); // minimum code size
    EXPECT_EQ(Slice(file, offset, file.size() - offset), c.data);
}

// In OnePixel the three 9-bit codes fill 27 bits: 256 sets bit 8, and 257 starts at bit 18 and
// sets bits 18 and 26, giving 00 01 04 04. In FourEqualPixels the first 0 goes out alone and the
// pair 0, 0 becomes entry 258; the next two pixels are sent as 258 and the last as 0, making 45
// bits or 6 bytes. The case names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifStreamTest,
    testing::Values(
        // Codes 256, 0, 257 at 9 bits, least significant bit first.
        StreamCase{"OnePixel", 1, 1, {0}, 8, {4, 0x00, 0x01, 0x04, 0x04, 0, 0x3B}},
        // Codes 256, 0, 258, 0, 257.
        StreamCase{"FourEqualPixels",
                   2,
                   2,
                   {0, 0, 0, 0},
                   8,
                   {6, 0x00, 0x01, 0x08, 0x04, 0x10, 0x10, 0, 0x3B}},
        // 3-bit codes 4, 0, 5 with a two-entry colour table and code size 2.
        StreamCase{"OneBitPixel", 1, 1, {0}, 1, {2, 0x44, 0x01, 0, 0x3B}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Index 0 is a valid transparent colour, which is why -1 is the value for none. The extension
// holds the flag byte 0x01 for transparency, a delay of 0, the index 0 and a terminator; the image
// descriptor follows directly.
TEST_F(GifWriterTest, TransparentColourWritesGif89aWithControlExtension) {
    const std::vector<UInt8> file = Encode(1, 1, {0}, 8, false, 0);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Slice(file, 0, 6), (std::vector<UInt8>{'G', 'I', 'F', '8', '9', 'a'}));
    EXPECT_EQ(Slice(file, 13 + 768, 9),
              (std::vector<UInt8>{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C}));
}

TEST_F(GifWriterTest, RefusesSizesOutsideTheFormat) {
    const std::vector<UInt8> one(1, 0);
    PaletteEntry palette[256] = {};
    std::FILE* f = std::fopen(File().c_str(), "wb");
    ASSERT_TRUE(f);
    // Width and height are 16-bit fields, so 65535 is the largest side, and the colour depth must
    // lie between 1 and 8. The checks have to come before the first write for the file position to
    // stay at 0.
    EXPECT_FALSE(GifEncode(f, 0, 1, false, 0, -1, 8, palette, one.data()));
    EXPECT_FALSE(GifEncode(f, 1, 0, false, 0, -1, 8, palette, one.data()));
    EXPECT_FALSE(GifEncode(f, 65536, 1, false, 0, -1, 8, palette, one.data()));
    EXPECT_FALSE(GifEncode(f, 1, 65536, false, 0, -1, 8, palette, one.data()));
    EXPECT_FALSE(GifEncode(f, 1, 1, false, 0, -1, 0, palette, one.data()));
    EXPECT_FALSE(GifEncode(f, 1, 1, false, 0, -1, 9, palette, one.data()));
    EXPECT_EQ(std::ftell(f), 0) << "nothing is written for a refused image";
    std::fclose(f);
}

TEST_F(GifWriterTest, ReportsWriteErrors) {
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Writes to this Linux device fail as if the disk were full. A buffered stream may report that
    // only when its buffer is written out, so looking at single write calls need not be enough to
    // return false here.
    std::FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(f);
    const std::vector<UInt8> indices(64 * 64, 1);
    PaletteEntry palette[256] = {};
    EXPECT_FALSE(GifEncode(f, 64, 64, false, 0, -1, 8, palette, indices.data()));
    std::fclose(f);
}

// Reads the LZW codes back out of the sub-blocks, to check the table resets and code widths.
struct CodeStream {
    std::vector<int> codes;
    std::vector<std::size_t> blockSizes;
    std::vector<UInt8> decoded;
    int clearCodesAfterFirst = 0;
};

// Joins the sub-blocks up to the zero length byte, then decodes the codes while rebuilding the
// table as a GIF reader does. The code width has to grow at the same moment as in the encoder; one
// step too early or late and the later codes are cut at the wrong bits.
CodeStream DecodeCodes(const std::vector<UInt8>& file, std::size_t offset, int minimumCodeSize) {
    CodeStream s;
    std::vector<UInt8> data;
    std::size_t p = offset;
    while (p < file.size() && file[p] != 0) {
        s.blockSizes.push_back(file[p]);
        data.insert(data.end(), file.begin() + std::ptrdiff_t(p + 1),
                    file.begin() + std::ptrdiff_t(p + 1 + file[p]));
        p += 1 + file[p];
    }
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    int width = minimumCodeSize + 1;
    std::vector<std::vector<UInt8>> table;
    auto reset = [&] {
        table.clear();
        // The slots of the clear and end codes are filled too, so that a code is its own index and
        // the first added string lands at clear + 2, which is 258 for 8 bits. Their contents are
        // not used, as both codes are handled before the lookup.
        for (int i = 0; i < clear + 2; ++i)
            table.push_back({UInt8(i)});
        width = minimumCodeSize + 1;
    };
    reset();
    std::size_t bit = 0;
    int previous = -1;
    while (bit + std::size_t(width) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        s.codes.push_back(code);
        if (code == clear) {
            // The stream opens with a clear code, which is not counted as a reset.
            if (s.codes.size() > 1)
                ++s.clearCodesAfterFirst;
            reset();
            // The first code after a clear has no predecessor, so it must not add a table entry.
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        std::vector<UInt8> entry;
        if (code < int(table.size())) {
            entry = table[std::size_t(code)];
            // A new entry is the previous string plus the first value of the current one. Codes
            // have at most 12 bits, so the table stops growing at 4096 entries.
            if (previous >= 0 && table.size() < 4096) {
                std::vector<UInt8> added = table[std::size_t(previous)];
                added.push_back(entry[0]);
                table.push_back(added);
            }
        } else {
            // A code may be one step ahead of this table, naming the entry that is just being
            // built. That entry is the previous string plus its own first value: after a single 0,
            // code 258 means 0, 0. Any larger code is invalid.
            if (previous < 0 || code != int(table.size()))
                break; // not a valid code: the comparison below fails
            entry = table[std::size_t(previous)];
            entry.push_back(entry[0]);
            table.push_back(entry);
        }
        s.decoded.insert(s.decoded.end(), entry.begin(), entry.end());
        previous = code;
        // Once the table has 512 entries the next code is read with 10 bits, and so on up to 12,
        // where the width stays until a clear code.
        if (int(table.size()) == (1 << width) && width < 12)
            ++width;
    }
    return s;
}

// The output of mt19937 for a given seed is fixed by the C++ standard, and a plain remainder keeps
// it so; the library's distributions may differ between implementations.
std::vector<UInt8> NoisyIndices(std::size_t count, int colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<UInt8> v(count);
    for (UInt8& i : v)
        i = UInt8(random() % unsigned(colours));
    return v;
}

TEST_F(GifWriterTest, FullTableTriggersAClearCodeAndTheWidthDropsBack) {
    const UInt32 width = 200, height = 150;
    // Noise over 256 colours has few repeats, so nearly each pair of pixels makes a new entry. The
    // table has 4096 - 258 = 3838 free places, which 30000 pixels fill several times over.
    const std::vector<UInt8> indices = NoisyIndices(width * height, 256, 3);
    const std::vector<UInt8> file = Encode(width, height, indices);
    ASSERT_FALSE(file.empty());
    const CodeStream s = DecodeCodes(file, DataOffset(8), 8);
    EXPECT_GT(s.clearCodesAfterFirst, 0);
    EXPECT_EQ(s.codes.back(), 257);
    EXPECT_EQ(s.decoded, indices);
    // Every sub-block holds 254 bytes but the last.
    ASSERT_GT(s.blockSizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < s.blockSizes.size(); ++i)
        EXPECT_EQ(s.blockSizes[i], 254u) << i;
    EXPECT_LE(s.blockSizes.back(), 254u);
}

// giflib reads what we write: indices exact, colour table as given, interlaced rows in place.
struct GiflibCase {
    UInt32 width, height;
    int bits;
    bool interlaced;
};

class GifGiflibTest : public GifWriterTest, public testing::WithParamInterface<GiflibCase> {};

TEST_P(GifGiflibTest, GiflibDecodesTheIndices) {
    const GiflibCase& c = GetParam();
    // Values stay below 2 to the power bits, so each index has an entry in the shortened colour
    // table. The seed depends on the size, which gives the cases different but repeatable
    // pictures.
    const std::vector<UInt8> indices =
        NoisyIndices(std::size_t(c.width) * c.height, 1 << c.bits, c.width * 31 + c.height);
    ASSERT_FALSE(Encode(c.width, c.height, indices, c.bits, c.interlaced).empty());

    int error = 0;
    GifFileType* gif = DGifOpenFileName(File().c_str(), &error);
    ASSERT_TRUE(gif) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, int(c.width));
    EXPECT_EQ(gif->SHeight, int(c.height));
    ASSERT_EQ(gif->ImageCount, 1);
    ASSERT_TRUE(gif->SColorMap);
    EXPECT_EQ(gif->SColorMap->ColorCount, 1 << c.bits);
    // Entry 1 is the one checked because it exists even in the two-colour table.
    EXPECT_EQ(gif->SColorMap->Colors[1].Red, 1);
    EXPECT_EQ(gif->SColorMap->Colors[1].Green, 254);
    const SavedImage& image = gif->SavedImages[0];
    EXPECT_EQ(bool(image.ImageDesc.Interlace), c.interlaced);
    // giflib puts interlaced rows back in their places.
    EXPECT_EQ(std::vector<UInt8>(image.RasterBits, image.RasterBits + indices.size()), indices);
    DGifCloseFile(gif, &error);
}

// Interlaced rows are stored in four passes starting at rows 0, 4, 2 and 1. A height of 5 gives
// the order 0, 4, 2, 1, 3, while heights up to 4 leave the second pass empty.
INSTANTIATE_TEST_SUITE_P(Sizes, GifGiflibTest,
                         testing::Values(GiflibCase{1, 1, 8, false}, GiflibCase{640, 480, 8, false},
                                         GiflibCase{333, 77, 4, false},
                                         GiflibCase{50, 20, 1, false},
                                         // Heights whose later interlace passes are empty.
                                         GiflibCase{5, 1, 8, true}, GiflibCase{5, 2, 8, true},
                                         GiflibCase{5, 3, 8, true}, GiflibCase{5, 4, 8, true},
                                         GiflibCase{7, 5, 2, true}, GiflibCase{300, 203, 8, true}));

// GifImage::Save: quantised with the octree, read back with giflib through the colour table.
TEST_F(GifWriterTest, SavedImageDecodesThroughItsPaletteAndUnusedEntriesAreZero) {
    const UInt32 w = 31, h = 9;
    // Six colours that differ in their top 7 bits: the palette holds each of them exactly.
    const UInt8 colours[6][3] = {{250, 0, 0},  {0, 250, 0},     {0, 0, 250},
                                 {10, 20, 30}, {200, 200, 200}, {90, 40, 160}};
    std::vector<UInt8> rgb;
    // The expression works out to (x + 2 * y) % 6, so the pattern shifts by two colours from row
    // to row and a misplaced row or pixel is noticed.
    for (UInt32 i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), colours[(i * 7 + i / w) % 6], colours[(i * 7 + i / w) % 6] + 3);
    GifImage image;
    ASSERT_TRUE(image.Create(w, h, 24, rgb.data(), true));
    ASSERT_TRUE(image.Save(Utf8ToWide(File())));
    EXPECT_EQ(image.GetIndices(), nullptr) << "the index buffer is released after saving";

    const std::vector<UInt8> file = ReadBytes(File());
    ASSERT_GT(file.size(), 13u + 768u);
    EXPECT_EQ(Slice(file, 0, 13),
              (std::vector<UInt8>{'G', 'I', 'F', '8', '7', 'a', 31, 0, 9, 0, 0xF7, 0, 0}));
    // Six entries in use; the remaining 250 are zero.
    EXPECT_EQ(Slice(file, 13 + 18, 750), std::vector<UInt8>(750, 0));

    int error = 0;
    GifFileType* gif = DGifOpenFileName(File().c_str(), &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    const GifColorType* table = gif->SColorMap->Colors;
    const UInt8* raster = gif->SavedImages[0].RasterBits;
    for (UInt32 i = 0; i < w * h; ++i) {
        // Colours are compared, not indices, because the order in which the octree fills the
        // palette is not part of the test.
        const GifColorType& c = table[raster[i]];
        ASSERT_EQ((std::vector<UInt8>{c.Red, c.Green, c.Blue}),
                  (std::vector<UInt8>(rgb.begin() + i * 3, rgb.begin() + i * 3 + 3)))
            << i;
    }
    DGifCloseFile(gif, &error);
}

TEST_F(GifWriterTest, SaveFailsForSizesTheFormatCannotHoldAndLeavesNoFile) {
    GifImage image;
    // Create accepts a width of 70000, so the refusal has to come from Save.
    ASSERT_TRUE(image.Create(70000, 1, 24, nullptr, false));
    std::fill(image.GetPixels(), image.GetPixels() + image.GetByteSize(), UInt8(9));
    EXPECT_FALSE(image.Save(Utf8ToWide(File())));
    EXPECT_FALSE(fs::exists(File()));
    GifImage empty;
    EXPECT_FALSE(empty.Save(Utf8ToWide(File())));
    EXPECT_FALSE(image.Save(Utf8ToWide((folder_ / "missing" / "x.gif").string())));
}

} // namespace
