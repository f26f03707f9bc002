#include "imaging/JpegOptimalHuffman.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/CFStringUtils.h"
#include "imaging/JpegImage.h"
#include "tests/imaging/CodecTestSupport.h"

// libjpeg's own table maker, exported by the library though its header is not installed: the
// oracle for the code lengths.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* table, long frequencies[]);

namespace {

using namespace codectest;

struct HuffmanTable {
    std::vector<UINT8> bits;   // counts of lengths 1..16
    std::vector<UINT8> values; // the symbols in code order
};

HuffmanTable Ours(const std::vector<std::uint32_t>& frequencies) {
    UINT8 bits[17] = {}, values[256] = {};
    const int n = MakeJpegHuffmanCode(frequencies.data(), bits, values);
    return {std::vector<UINT8>(bits + 1, bits + 17), std::vector<UINT8>(values, values + n)};
}

HuffmanTable Libjpegs(const std::vector<std::uint32_t>& frequencies) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    JHUFF_TBL* table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&cinfo));
    long counts[257] = {};
    for (int s = 0; s < 256; ++s)
        counts[s] = long(frequencies[std::size_t(s)]);
    jpeg_gen_optimal_table(&cinfo, table, counts);
    int n = 0;
    for (int l = 1; l <= 16; ++l)
        n += table->bits[l];
    HuffmanTable result{std::vector<UINT8>(table->bits + 1, table->bits + 17),
                        std::vector<UINT8>(table->huffval, table->huffval + n)};
    jpeg_destroy_compress(&cinfo);
    return result;
}

// The code is one a JPEG decoder takes: lengths of 1 to 16 bits, every symbol counted once, and
// the code space not full (no code of all one bits).
void ExpectValidCode(const HuffmanTable& table, std::size_t symbols, const std::string& name) {
    std::size_t codes = 0;
    double kraft = 0;
    for (int l = 1; l <= 16; ++l) {
        codes += table.bits[std::size_t(l - 1)];
        kraft += table.bits[std::size_t(l - 1)] / double(1 << l);
    }
    EXPECT_EQ(codes, symbols) << name;
    EXPECT_EQ(table.values.size(), symbols) << name;
    EXPECT_LT(kraft, 1.0) << name;
}

std::vector<std::uint32_t> Frequencies(std::initializer_list<std::pair<int, std::uint32_t>> set) {
    std::vector<std::uint32_t> f(256, 0);
    for (const auto& [symbol, count] : set)
        f[std::size_t(symbol)] = count;
    return f;
}

// Frequencies growing like the Fibonacci numbers give the deepest trees: each new symbol
// outweighs all before it put together, so `symbols` of them make codes that long.
std::vector<std::uint32_t> Fibonacci(int symbols) {
    std::vector<std::uint32_t> f(256, 0);
    std::uint64_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        f[std::size_t(s) * 7 % 256] = std::uint32_t(a);
        const std::uint64_t next = a + b;
        a = b;
        b = next;
    }
    return f;
}

TEST(JpegHuffmanCodeTest, LengthsAreLibjpegsForTheSameCounts) {
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases = {
        {"one symbol", Frequencies({{0, 10}})},
        {"two symbols", Frequencies({{3, 1}, {200, 1}})},
        {"equal counts break ties", Frequencies({{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}})},
        {"all 256 alike", std::vector<std::uint32_t>(256, 7)},
        // Deeper than 16 bits before the lengths are cut down (libjpeg takes up to 32).
        {"fibonacci, 25 symbols", Fibonacci(25)},
        {"fibonacci, 31 symbols", Fibonacci(31)},
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::uint32_t> f(256, 0);
        for (auto& count : f)
            count = random() % 3 == 0 ? 0 : std::uint32_t(random() % (1u << (random() % 20)));
        cases.push_back({"random " + std::to_string(seed), f});
    }
    for (const auto& [name, frequencies] : cases) {
        std::size_t symbols = 0;
        for (std::uint32_t f : frequencies)
            symbols += f != 0;
        const HuffmanTable ours = Ours(frequencies);
        const HuffmanTable theirs = Libjpegs(frequencies);
        EXPECT_EQ(ours.bits, theirs.bits) << name;
        EXPECT_EQ(ours.values, theirs.values) << name;
        ExpectValidCode(ours, symbols, name);
    }
}

// A tree deeper than the 32 bits libjpeg's table maker takes (it stops with an error there) is
// still cut down to a valid code of 16 bits at most.
TEST(JpegHuffmanCodeTest, TreesDeeperThanThirtyTwoBitsStillGiveAValidCode) {
    ExpectValidCode(Ours(Fibonacci(45)), 45, "fibonacci, 45 symbols");
}

// A binary PPM of the pixels, for cjpeg.
std::string PpmFile(TempFolder& folder, const char* name, UInt32 w, UInt32 h,
                    const std::vector<UInt8>& rgb) {
    const std::string path = folder.File(std::string(name) + ".ppm");
    WritePpm(path, w, h, rgb);
    return path;
}

// Sparse dots on a flat ground: most blocks have only a DC, a few have one coefficient far
// down the zigzag order (runs of more than 16 zeros).
std::vector<UInt8> Dots(UInt32 w, UInt32 h) {
    std::vector<UInt8> rgb(std::size_t(w) * h * 3, 230);
    for (UInt32 y = 3; y < h; y += 23)
        for (UInt32 x = 5; x < w; x += 29)
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * w + x) * 3 + unsigned(c)] = UInt8(c * 60);
    return rgb;
}

// The file is the one libjpeg writes when it optimises the tables itself (cjpeg -optimize),
// byte for byte, with AVX-512 and without: on smooth and busy pictures, dense noise, sparse
// detail, sizes that do not fill the last MCU, a single pixel, every kind of quality; to a
// file and to memory.
TEST(JpegOptimalHuffmanTest, FilesAreByteForByteThoseOfCjpegOptimize) {
    TempFolder folder;
    const struct {
        const char* name;
        UInt32 w, h;
        std::vector<UInt8> rgb;
    } pictures[] = {
        {"pattern", 160, 96, TestPattern(160, 96)},
        {"smooth", 45, 29, TestPattern(45, 29, 3, true)},
        {"noise", 101, 77, Noise(std::size_t(101) * 77 * 3, 4)},
        {"dots", 250, 130, Dots(250, 130)},
        {"odd", 17, 9, TestPattern(17, 9, 2)},
        {"pixel", 1, 1, {200, 10, 30}},
    };
    for (const auto& p : pictures) {
        const std::string in = PpmFile(folder, p.name, p.w, p.h, p.rgb);
        for (int quality : {5, 50, 80, 95, 100}) {
            const std::string reference = folder.File("reference.jpg");
            RunCommand("cjpeg -quality " + std::to_string(quality) + " -baseline -optimize " +
                       "-outfile '" + reference + "' '" + in + "'");
            const std::vector<UInt8> expected = ReadBytes(reference);
            ASSERT_FALSE(expected.empty()) << "cjpeg wrote nothing for " << p.name;
            for (bool wide : {true, false}) {
                JpegOptimalHuffman::AllowWideVectors(wide);
                const std::string where = std::string(p.name) + " q" + std::to_string(quality) +
                                          (wide ? " (AVX-512 where there is)" : " (portable)");
                JpegImage image;
                image.SetQuality(quality);
                const std::string ours = folder.File("ours.jpg");
                ASSERT_TRUE(WriteJpegFile(p.w, p.h, 24, p.rgb.data(), Utf8ToWide(ours))) << where;
                EXPECT_EQ(ReadBytes(ours), expected) << where;
                ASSERT_TRUE(image.EncodeToMemory(p.w, p.h, 24, p.rgb.data())) << where;
                EXPECT_EQ(std::vector<UInt8>(image.GetEncodedData(),
                                             image.GetEncodedData() + image.GetEncodedLength()),
                          expected)
                    << where;
            }
            JpegOptimalHuffman::AllowWideVectors(true);
        }
    }
}

// A noisy capture at the highest quality has more symbols than the room first set aside for
// them (sixteen a block), which then grows: the file is still cjpeg -optimize's.
TEST(JpegOptimalHuffmanTest, TheSymbolsRoomGrowsForADenseCapture) {
    TempFolder folder;
    const UInt32 w = 1920, h = 1080;
    const std::vector<UInt8> rgb = Noise(std::size_t(w) * h * 3, 11);
    const std::string in = PpmFile(folder, "noise", w, h, rgb);
    const std::string reference = folder.File("reference.jpg"), ours = folder.File("ours.jpg");
    RunCommand("cjpeg -quality 100 -baseline -optimize -outfile '" + reference + "' '" + in + "'");
    JpegImage image;
    image.SetQuality(100);
    ASSERT_TRUE(WriteJpegFile(w, h, 24, rgb.data(), Utf8ToWide(ours)));
    const std::vector<UInt8> expected = ReadBytes(reference);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadBytes(ours), expected);
}

} // namespace
