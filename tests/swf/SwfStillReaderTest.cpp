// Reading the bitmap of an SWF still back: the lossless forms to their pixels, a JPEG2 to its
// stream (also from a file ffmpeg wrote), compressed files alike, and damaged files refused.
#include "swf/SwfStillReader.h"

#include "swf/SwfBitmap.h"
#include "swf/SwfFileWriter.h"
#include "swf/SwfPlacement.h"
#include "tests/swf/SwfTestSupport.h"

#include <zlib.h>

#include <fstream>

namespace {

WideString Wide(const std::string& path) {
    return WideString(std::wstring(path.begin(), path.end()));
}

// Four colours whose channels are 0 or 255: every lossless form holds them exactly.
SwfBytes Quarters(UI32 width, UI32 height) {
    SwfBytes rgb;
    for (UI32 y = 0; y < height; ++y) {
        for (UI32 x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            rgb.push_back(right ? 255 : 0);
            rgb.push_back(bottom ? 255 : 0);
            rgb.push_back(right != bottom ? 255 : 0);
        }
    }
    return rgb;
}

// A movie of one frame holding the bitmap.
SwfBytes MovieWith(CharacterTag* bitmap, const TempFolder& folder) {
    const std::string path = folder.File("still.swf");
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 1000, 12.0f, 5);
    EXPECT_TRUE(writer.Open(Wide(path), true));
    writer.WriteTag(new ShowFrameTag(), false); // a tag before the bitmap is passed over
    bitmap->SetCharacterId(1);
    writer.WriteTag(bitmap, false);
    writer.WriteTag(new EndTag(), false);
    EXPECT_GT(writer.Finish(), 0u);
    return ReadFileBytes(path);
}

// The same movie with everything after its first 8 bytes deflated.
SwfBytes Compressed(const SwfBytes& movie) {
    uLongf capacity = compressBound(uLong(movie.size() - 8));
    SwfBytes out(8 + capacity);
    std::copy(movie.begin(), movie.begin() + 8, out.begin());
    out[0] = 'C';
    EXPECT_EQ(compress(out.data() + 8, &capacity, movie.data() + 8, uLong(movie.size() - 8)), Z_OK);
    out.resize(8 + capacity);
    return out;
}

TEST(SwfStillReader, LosslessFormsGiveTheirPixels) {
    TempFolder folder;
    const UI32 width = 7, height = 5; // odd: padded rows in all three forms
    const SwfBytes rgb = Quarters(width, height);
    for (int depth : {8, 15, 24}) {
        SCOPED_TRACE(depth);
        SwfBitmapBuilder builder;
        builder.Init();
        CharacterTag* bitmap = builder.BuildLossless(rgb.data(), width, height, depth);
        ASSERT_NE(bitmap, nullptr);
        const SwfBytes movie = MovieWith(bitmap, folder);
        for (const SwfBytes& file : {movie, Compressed(movie)}) {
            SwfStillBitmap read;
            ASSERT_TRUE(ReadSwfStillBitmap(file.data(), file.size(), read));
            EXPECT_EQ(read.tagCode, kSwfTagDefineBitsLossless);
            EXPECT_EQ(read.width, width);
            EXPECT_EQ(read.height, height);
            EXPECT_EQ(Hex(read.rgb), Hex(rgb));
        }
    }
}

TEST(SwfStillReader, FifteenBitComponentsSpreadOverTheByte) {
    TempFolder folder;
    // 5-bit values 16 and 1 (from 128 and 8) come back as 16 x 255 / 31 and 1 x 255 / 31, rounded.
    const SwfBytes rgb = {128, 8, 255};
    SwfBitmapBuilder builder;
    builder.Init();
    const SwfBytes movie = MovieWith(builder.BuildLossless(rgb.data(), 1, 1, 15), folder);
    SwfStillBitmap read;
    ASSERT_TRUE(ReadSwfStillBitmap(movie.data(), movie.size(), read));
    EXPECT_EQ(Hex(read.rgb), Hex(Bytes({132, 8, 255})));
}

TEST(SwfStillReader, AJpegBitmapGivesItsStream) {
    TempFolder folder;
    const SwfBytes rgb = Quarters(16, 8);
    SwfBitmapBuilder builder;
    builder.Init();
    CharacterTag* bitmap = builder.BuildJpeg(rgb.data(), 16, 8, 90);
    ASSERT_NE(bitmap, nullptr);
    SwfBytes stream = static_cast<DefineBitsJPEG2Tag*>(bitmap)->GetData();
    const SwfBytes movie = MovieWith(bitmap, folder);
    SwfStillBitmap read;
    ASSERT_TRUE(ReadSwfStillBitmap(movie.data(), movie.size(), read));
    EXPECT_EQ(read.tagCode, kSwfTagDefineBitsJPEG2);
    EXPECT_EQ(read.jpeg, stream);
}

// A movie made by ffmpeg (a shape before its JPEG2 bitmap): the stream read decodes, by djpeg,
// to the picture's size and colours.
TEST(SwfStillReader, ReadsTheBitmapOfAnotherWriter) {
    TempFolder folder;
    const std::string png = folder.File("p.png"), swf = folder.File("p.swf");
    int status = 0;
    RunCommand("convert -size 24x16 xc:red -fill blue -draw 'rectangle 12,0 23,15' '" + png +
                   "' && ffmpeg -loglevel error -y -i '" + png + "' -c:v mjpeg -q:v 2 '" + swf +
                   "'",
               &status);
    ASSERT_EQ(status, 0);
    const SwfBytes movie = ReadFileBytes(swf);
    SwfStillBitmap read;
    ASSERT_TRUE(ReadSwfStillBitmap(movie.data(), movie.size(), read));
    ASSERT_EQ(read.tagCode, kSwfTagDefineBitsJPEG2);
    const std::string jpeg = folder.File("p.jpg");
    std::ofstream(jpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(read.jpeg.data()), std::streamsize(read.jpeg.size()));
    const std::string ppm = RunCommand("djpeg -pnm '" + jpeg + "'", &status);
    ASSERT_EQ(status, 0);
    // "P6\n24 16\n255\n", then the pixels: the left half red, the right blue.
    ASSERT_EQ(ppm.rfind("P6\n24 16\n255\n", 0), 0u) << ppm.substr(0, 16);
    const auto* pixels = reinterpret_cast<const UI8*>(ppm.data() + 13);
    EXPECT_GT(pixels[(8 * 24 + 3) * 3], 200);
    EXPECT_LT(pixels[(8 * 24 + 3) * 3 + 2], 60);
    EXPECT_GT(pixels[(8 * 24 + 20) * 3 + 2], 200);
    EXPECT_LT(pixels[(8 * 24 + 20) * 3], 60);
}

TEST(SwfStillReader, DamagedFilesAreRefused) {
    TempFolder folder;
    const SwfBytes rgb = Quarters(8, 8);
    SwfBitmapBuilder builder;
    builder.Init();
    const SwfBytes movie = MovieWith(builder.BuildLossless(rgb.data(), 8, 8, 24), folder);
    // The lossless tag starts after the 19-byte header and the 2-byte ShowFrame: its long
    // RECORDHEADER, then id, format, width, height, and the deflated pixels.
    const size_t body = 19 + 2 + 6;
    ASSERT_EQ(movie[19 + 2], 0x3F);
    struct Case {
        const char* name;
        std::function<void(SwfBytes&)> damage;
    } cases[] = {
        {"NoSignature", [](SwfBytes& f) { f[0] = 'X'; }},
        {"CutInTheBitmap", [](SwfBytes& f) { f.resize(f.size() - 10); }},
        {"CutInTheHeader", [](SwfBytes& f) { f.resize(12); }},
        {"UnknownLosslessFormat", [body](SwfBytes& f) { f[body + 2] = 6; }},
        {"ZeroWidth", [body](SwfBytes& f) { f[body + 3] = f[body + 4] = 0; }},
        {"WiderThanItsData", [body](SwfBytes& f) { f[body + 3] = 9; }},
        {"BrokenDeflate", [body](SwfBytes& f) { f[body + 8] ^= 0xFF; }},
        {"EndBeforeAnyBitmap", [](SwfBytes& f) { f[19] = 0; f[20] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBytes file = movie;
        c.damage(file);
        SwfStillBitmap read;
        EXPECT_FALSE(ReadSwfStillBitmap(file.data(), file.size(), read));
        EXPECT_TRUE(read.rgb.empty() && read.jpeg.empty());
    }
    SwfBytes compressed = Compressed(movie);
    compressed[4] = UI8(compressed[4] + 1); // the inflated length is one byte off
    SwfStillBitmap read;
    EXPECT_FALSE(ReadSwfStillBitmap(compressed.data(), compressed.size(), read));
}

} // namespace
