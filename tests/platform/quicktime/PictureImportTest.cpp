// Pictures of every kind are made by independent tools (ImageMagick's convert, cjpeg, tiffcp)
// and must decode to the pixels ImageMagick itself reads from the same file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/quicktime/PictureDecoders.h"
#include "tests/platform/quicktime/PictureTestSupport.h"

namespace {

using namespace picturetest;

class PictureImport : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qtimportXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        // The source: 23 x 17 pixels (odd sizes catch row padding), a pattern of many colours
        // with flat runs (for the run-length encoders) and sharp edges.
        width_ = 23;
        height_ = 17;
        Bytes rgb;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const bool flat = y < 4;
                rgb.push_back(UInt8(flat ? 200 : (x * 11 + y * 3) % 256));
                rgb.push_back(UInt8(flat ? 30 : (y * 15) % 256));
                rgb.push_back(UInt8(flat ? 90 : ((x ^ y) * 9) % 256));
            }
        }
        WriteAll(Path("source.rgb"), rgb);
        ASSERT_EQ(RunTool("convert -size 23x17 -depth 8 rgb:" + Path("source.rgb") + " " +
                          Path("source.png")),
                  0);
        ASSERT_EQ(RunTool("convert " + Path("source.png") + " " + Path("source.ppm")), 0);
    }
    void TearDown() override { RunTool("rm -rf '" + folder_ + "'"); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // What ImageMagick reads from the file: width x height x RGBA bytes. ImageMagick keeps a
    // bottom-up Targa's rows as stored and only notes the orientation, so it is applied here.
    Bytes ImageMagickPixels(const std::string& path) {
        const std::string out = path + ".rgba";
        EXPECT_EQ(RunTool("convert '" + path + "[0]' -auto-orient -depth 8 rgba:'" + out + "'"), 0)
            << path;
        return ReadAll(out);
    }

    // Decodes with our reader and compares every pixel with ImageMagick's reading.
    // ImageMagick reads the reference file, which holds the same picture as name; by default
    // the file itself.
    void ExpectSameAsImageMagick(const std::string& name, qt::PictureKind kind,
                                 const std::string& reference = "") {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const Bytes file = ReadAll(path);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(qt::DetectPictureKind(file.data(), file.size()), kind);
        qt::Picture picture;
        ASSERT_TRUE(qt::DecodePicture(file.data(), file.size(), picture));
        ASSERT_EQ(picture.width, UInt32(width_));
        ASSERT_EQ(picture.height, UInt32(height_));
        const Bytes expected = ImageMagickPixels(reference.empty() ? path : Path(reference));
        ASSERT_EQ(expected.size(), std::size_t(width_) * height_ * 4);
        int mismatches = 0;
        for (std::size_t i = 0; i < std::size_t(width_) * height_ && mismatches < 5; ++i) {
            const UInt8* ours = &picture.argb[i * 4];
            const UInt8* theirs = &expected[i * 4];
            if (ours[1] != theirs[0] || ours[2] != theirs[1] || ours[3] != theirs[2] ||
                ours[0] != theirs[3]) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << i % width_ << "," << i / width_ << ": ours "
                              << int(ours[1]) << "," << int(ours[2]) << "," << int(ours[3]) << ","
                              << int(ours[0]) << " ImageMagick " << int(theirs[0]) << ","
                              << int(theirs[1]) << "," << int(theirs[2]) << "," << int(theirs[3]);
            }
        }
    }

    std::string folder_;
    int width_ = 0;
    int height_ = 0;
};

TEST_F(PictureImport, EveryKindMatchesImageMagick) {
    struct Case {
        std::string command; // makes the file "out" from "source.png" / "source.ppm"
        std::string name;
        qt::PictureKind kind;
    };
    const std::string png = Path("source.png");
    const std::string ppm = Path("source.ppm");
    const Case cases[] = {
        {"cp " + png + " OUT", "plain.png", qt::PictureKind::Png},
        {"convert " + png + " -colors 16 PNG8:OUT", "palette.png", qt::PictureKind::Png},
        {"convert " + png + " -colorspace Gray OUT", "grey.png", qt::PictureKind::Png},
        {"convert " + png + " -depth 16 PNG48:OUT", "deep.png", qt::PictureKind::Png},
        {"cjpeg -quality 90 " + ppm + " > OUT", "baseline.jpg", qt::PictureKind::Jpeg},
        {"cjpeg -progressive -quality 75 " + ppm + " > OUT", "progressive.jpg",
         qt::PictureKind::Jpeg},
        {"cjpeg -grayscale " + ppm + " > OUT", "grey.jpg", qt::PictureKind::Jpeg},
        {"convert " + png + " OUT", "plain.gif", qt::PictureKind::Gif},
        {"convert " + png + " -interlace GIF OUT", "interlaced.gif", qt::PictureKind::Gif},
        {"convert " + png + " -transparent '#C81E5A' OUT", "transparent.gif", qt::PictureKind::Gif},
        {"convert " + png + " -transparent '#C81E5A' OUT", "transparent.png", qt::PictureKind::Png},
        {"convert " + png + " -transparent '#C81E5A' OUT", "transparent.tga",
         qt::PictureKind::Targa},
        {"convert " + png + " -transparent '#C81E5A' OUT", "transparent.psd",
         qt::PictureKind::Photoshop},
        {"convert " + png + " -transparent '#C81E5A' OUT", "transparent.tif",
         qt::PictureKind::Tiff},
        {"convert " + png + " -compress None OUT", "plain.tif", qt::PictureKind::Tiff},
        {"convert " + png + " OUT.tmp.tif && tiffcp -c lzw OUT.tmp.tif OUT", "lzw.tif",
         qt::PictureKind::Tiff},
        {"convert " + png + " OUT.tmp.tif && tiffcp -c packbits OUT.tmp.tif OUT", "packbits.tif",
         qt::PictureKind::Tiff},
        {"convert " + png + " OUT.tmp.tif && tiffcp -c zip -s OUT.tmp.tif OUT", "zip.tif",
         qt::PictureKind::Tiff},
        // Layouts that go through libtiff's general reader.
        {"convert " + png + " -depth 16 OUT", "deep.tif", qt::PictureKind::Tiff},
        {"convert " + png + " -colors 40 -type Palette OUT", "palette.tif", qt::PictureKind::Tiff},
        {"convert " + png + " -define tiff:tile-geometry=16x16 OUT", "tiled.tif",
         qt::PictureKind::Tiff},
        {"convert " + png + " -orient BottomLeft OUT", "bottomup.tif", qt::PictureKind::Tiff},
        {"convert " + png + " OUT", "plain.bmp", qt::PictureKind::Bmp},
        {"convert " + png + " BMP3:OUT", "v3.bmp", qt::PictureKind::Bmp},
        {"convert " + png + " BMP2:OUT", "v2.bmp", qt::PictureKind::Bmp},
        {"convert " + png + " -colors 16 -type Palette BMP3:OUT", "palette4.bmp",
         qt::PictureKind::Bmp},
        {"convert " + png + " -colors 200 -type Palette BMP3:OUT", "palette8.bmp",
         qt::PictureKind::Bmp},
        {"convert " + png + " -colors 200 -type Palette -compress RLE BMP3:OUT", "rle8.bmp",
         qt::PictureKind::Bmp},
        {"convert " + png + " -monochrome BMP3:OUT", "mono.bmp", qt::PictureKind::Bmp},
        {"convert " + png + " -define bmp:subtype=RGB565 OUT", "rgb565.bmp", qt::PictureKind::Bmp},
        {"convert " + png + " -alpha set -channel A -evaluate set 100% BMP:OUT", "alpha.bmp",
         qt::PictureKind::Bmp},
        {"convert " + png + " -compress None OUT", "plain.tga", qt::PictureKind::Targa},
        {"convert " + png + " -compress RLE OUT", "rle.tga", qt::PictureKind::Targa},
        {"convert " + png + " -colorspace Gray -compress None OUT", "grey.tga",
         qt::PictureKind::Targa},
        {"convert " + png + " -colors 50 -type Palette OUT", "mapped.tga", qt::PictureKind::Targa},
        {"convert " + png + " OUT", "plain.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " -compress None OUT", "raw.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " -colorspace Gray OUT", "grey.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " -depth 16 OUT", "deep.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " -colorspace CMYK OUT", "cmyk.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " -monochrome OUT", "bitmap.psd", qt::PictureKind::Photoshop},
        {"convert " + png + " OUT", "plain.pict", qt::PictureKind::Pict},
        {"convert " + png + " -colors 16 -type Palette OUT", "palette.pict", qt::PictureKind::Pict},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        for (std::size_t at; (at = command.find("OUT")) != std::string::npos;) {
            command.replace(at, 3, Path(c.name));
        }
        ASSERT_EQ(RunTool(command), 0) << command;
        ExpectSameAsImageMagick(c.name, c.kind);
    }
}

// ImageMagick writes indexed Photoshop files it cannot read back ("improper image header"), so
// this one is built here byte by byte: 3 x 2 pixels of indices 0..5 into a palette whose entry
// i is (10 i, 100 + i, 255 - i), raw composite.
TEST(PictureFixtures, IndexedPhotoshop) {
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, // signature, version, reserved
                 0,   1,                                     // one channel
                 0,   0,   0,   2,   0, 0, 0, 3,             // height 2, width 3
                 0,   8,   0,   2,                           // 8 bits, indexed
                 0,   0,   3,   0};                          // colour mode data: 768 bytes
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < 256; ++i) {
            psd.push_back(UInt8(plane == 0 ? 10 * i : plane == 1 ? 100 + i : 255 - i));
        }
    }
    const Bytes tail = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    psd.insert(psd.end(), tail.begin(), tail.end()); // resources, layers, raw, the indices
    qt::Picture picture;
    ASSERT_TRUE(qt::DecodePhotoshop(psd.data(), psd.size(), picture));
    ASSERT_EQ(picture.width, 3u);
    ASSERT_EQ(picture.height, 2u);
    for (int i = 0; i < 6; ++i) {
        const UInt8* p = &picture.argb[std::size_t(i) * 4];
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 10 * i);
        EXPECT_EQ(p[2], 100 + i);
        EXPECT_EQ(p[3], 255 - i);
    }
    psd.resize(psd.size() - 1); // one index short
    EXPECT_FALSE(qt::DecodePhotoshop(psd.data(), psd.size(), picture));
}

Bytes Deflate(const Bytes& raw) {
    uLongf length = compressBound(uLong(raw.size()));
    Bytes out(length);
    EXPECT_EQ(compress2(out.data(), &length, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(length);
    return out;
}

// Deflated Photoshop files, built here from the format: no tool at hand writes a deflated
// composite image. 5 x 3 pixels whose sample of channel c at (x, y) is known, stored with and
// without prediction, as one stream or one stream a channel.
TEST(PictureFixtures, DeflatedPhotoshop) {
    constexpr UInt32 kWidth = 5, kHeight = 3;
    auto sample = [](int c, UInt32 x, UInt32 y) -> unsigned {
        return (c * 70 + x * 37 + y * 91 + x * y * 13) % 256;
    };
    struct Case {
        const char* what;
        unsigned mode, channels, depth, compression;
        bool streamPerChannel;
    } cases[] = {
        {"RGB, 8 bits, no prediction", 3, 3, 8, 2, false},
        {"RGB with alpha, 8 bits, prediction", 3, 4, 8, 3, false},
        {"RGB, 8 bits, prediction, a stream a channel", 3, 3, 8, 3, true},
        {"grey, 16 bits, prediction", 1, 1, 16, 3, false},
        {"grey, 16 bits, no prediction", 1, 1, 16, 2, false},
    };
    for (const Case& c : cases) {
        Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        Put16(psd, c.channels);
        Put16(psd, 0);
        Put16(psd, kHeight);
        Put16(psd, 0);
        Put16(psd, kWidth);
        Put16(psd, c.depth);
        Put16(psd, c.mode);
        psd.resize(psd.size() + 12, 0); // colour mode data, resources, layers: empty
        Put16(psd, c.compression);
        Bytes planes;
        for (unsigned channel = 0; channel < c.channels; ++channel) {
            Bytes plane;
            for (UInt32 y = 0; y < kHeight; ++y) {
                unsigned previous = 0;
                for (UInt32 x = 0; x < kWidth; ++x) {
                    // 16-bit samples: the 8-bit value in the high byte, a low byte beside it.
                    const unsigned value = c.depth == 16 ? sample(channel, x, y) * 256 + x * 50
                                                         : sample(channel, x, y);
                    const unsigned stored = c.compression == 3 ? value - previous : value;
                    previous = value;
                    if (c.depth == 16) {
                        Put16(plane, stored & 0xFFFF);
                    } else {
                        plane.push_back(UInt8(stored));
                    }
                }
            }
            if (c.streamPerChannel) {
                const Bytes packed = Deflate(plane);
                psd.insert(psd.end(), packed.begin(), packed.end());
            }
            planes.insert(planes.end(), plane.begin(), plane.end());
        }
        if (!c.streamPerChannel) {
            const Bytes packed = Deflate(planes);
            psd.insert(psd.end(), packed.begin(), packed.end());
        }
        qt::Picture picture;
        ASSERT_TRUE(qt::DecodePicture(psd.data(), psd.size(), picture)) << c.what;
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        for (UInt32 y = 0; y < kHeight; ++y) {
            for (UInt32 x = 0; x < kWidth; ++x) {
                const UInt8* p = picture.Pixel(x, y);
                // A 16-bit value v becomes the largest 8-bit value whose 16-bit form is <= v.
                auto expected = [&](int channel) {
                    return c.depth == 16 ? (sample(channel, x, y) * 256 + x * 50) / 257
                                         : sample(channel, x, y);
                };
                const bool grey = c.mode == 1;
                EXPECT_EQ(p[0], c.channels == 4 ? expected(3) : 255u) << c.what;
                EXPECT_EQ(p[1], expected(0)) << c.what << " at " << x << "," << y;
                EXPECT_EQ(p[2], expected(grey ? 0 : 1)) << c.what;
                EXPECT_EQ(p[3], expected(grey ? 0 : 2)) << c.what;
            }
        }
        // Cut inside the deflated data, the planes are not full: refused.
        psd.resize(psd.size() - 6);
        EXPECT_FALSE(qt::DecodePicture(psd.data(), psd.size(), picture)) << c.what;
    }
}

// A version 1 picture, built here from the format: one-byte opcodes, a clip region, a font and
// a short comment to pass over, a 12 x 2 bitmap of stored rows and a 70 x 3 one of packed rows
// drawn below it. A set bit is black.
TEST(PictureFixtures, VersionOnePicture) {
    Bytes pict = {0, 0, 0, 0, 0, 0, 0, 5, 0, 70, 0x11, 0x01}; // size, frame 70 x 5, version 1
    const Bytes skipped = {0x01, 0, 10, 0, 0, 0, 0, 0, 5, 0, 70, // clip region
                           0x03, 0, 20,                          // text font
                           0xA0, 0, 7};                          // short comment
    pict.insert(pict.end(), skipped.begin(), skipped.end());
    // BitsRect: row bytes 2, bounds 12 x 2 at the top left, source, destination, mode.
    const Bytes stored = {0x90, 0, 2, 0, 0, 0, 0, 0, 2, 0, 12, 0, 0, 0, 0, 0, 2, 0, 12,
                          0, 0, 0, 0, 0, 2, 0, 12, 0, 0,
                          0xA5, 0x50, 0x0F, 0xF0}; // rows 1010 0101 0101 and 0000 1111 1111
    pict.insert(pict.end(), stored.begin(), stored.end());
    // PackBitsRect: row bytes 10 (packed), bounds 70 x 3 drawn at rows 2 to 4.
    Bytes packed = {0x98, 0, 10, 0, 0, 0, 0, 0, 3, 0, 70, 0, 0, 0, 0, 0, 3, 0, 70,
                    0, 2, 0, 0, 0, 5, 0, 70, 0, 0};
    const Bytes rows[] = {{2, 0xF7, 0xFF},                   // a run of ten 0xFF: all black
                          {5, 0x01, 0x00, 0x00, 0xF9, 0x00}, // two literal 0, eight 0: white
                          {2, 0xF7, 0xAA}};                  // alternating
    for (const Bytes& row : rows) {
        packed.insert(packed.end(), row.begin(), row.end());
    }
    pict.insert(pict.end(), packed.begin(), packed.end());
    pict.push_back(0xFF);
    ASSERT_EQ(qt::DetectPictureKind(pict.data(), pict.size()), qt::PictureKind::Pict);
    qt::Picture picture;
    ASSERT_TRUE(qt::DecodePict(pict.data(), pict.size(), picture));
    ASSERT_EQ(picture.width, 70u);
    ASSERT_EQ(picture.height, 5u);
    auto black = [&](UInt32 x, UInt32 y) {
        const UInt8* p = picture.Pixel(x, y);
        EXPECT_EQ(p[0], 255);
        EXPECT_TRUE((p[1] == 0 && p[2] == 0 && p[3] == 0) ||
                    (p[1] == 255 && p[2] == 255 && p[3] == 255));
        return p[1] == 0;
    };
    const char* top[2] = {"101001010101", "000011111111"};
    for (UInt32 y = 0; y < 2; ++y) {
        for (UInt32 x = 0; x < 12; ++x) {
            EXPECT_EQ(black(x, y), top[y][x] == '1') << x << "," << y;
        }
        for (UInt32 x = 12; x < 70; ++x) {
            EXPECT_FALSE(black(x, y)) << "undrawn at " << x << "," << y; // the erased white
        }
    }
    for (UInt32 x = 0; x < 70; ++x) {
        EXPECT_TRUE(black(x, 2)) << x;
        EXPECT_FALSE(black(x, 3)) << x;
        EXPECT_EQ(black(x, 4), x % 2 == 0) << x;
    }
    // A version 2 opcode in a version 1 picture is refused.
    Bytes wrong = pict;
    wrong.insert(wrong.begin() + 12, 0x9A);
    EXPECT_FALSE(qt::DecodePict(wrong.data(), wrong.size(), picture));
}

TEST_F(PictureImport, KindComesFromContentNotName) {
    // A PNG named .jpg and a BMP named .png are still what they are.
    ASSERT_EQ(RunTool("cp " + Path("source.png") + " " + Path("misnamed.jpg")), 0);
    ASSERT_EQ(RunTool("convert " + Path("source.png") + " BMP3:" + Path("misnamed.png")), 0);
    for (const char* name : {"misnamed.jpg", "misnamed.png"}) {
        qt::Picture picture;
        ASSERT_TRUE(qt::ReadPictureFile(Path(name).c_str(), picture)) << name;
        EXPECT_EQ(picture.width, 23u);
    }
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    EXPECT_EQ(qt::DetectPictureKind(text.data(), text.size()), qt::PictureKind::Unknown);
    qt::Picture picture;
    EXPECT_FALSE(qt::DecodePicture(text.data(), text.size(), picture));
    EXPECT_FALSE(qt::ReadPictureFile(Path("missing.png").c_str(), picture));
    EXPECT_FALSE(qt::ReadPictureFile(folder_.c_str(), picture)); // a folder
    EXPECT_FALSE(qt::ReadPictureFile("/dev/zero", picture));      // a device without end
    ASSERT_EQ(RunTool("mkfifo " + Path("pipe.png")), 0);
    EXPECT_FALSE(qt::ReadPictureFile(Path("pipe.png").c_str(), picture)); // must not block
}

// Every prefix of a valid file, and the file with bytes flipped, either decodes or fails; none
// may read outside the data (the sanitizer build checks that).
TEST_F(PictureImport, TruncatedAndDamagedFilesFailCleanly) {
    const std::string png = Path("source.png");
    const std::vector<std::string> commands = {
        "cp " + png + " OUT.png",
        "cjpeg " + Path("source.ppm") + " > OUT.jpg",
        "convert " + png + " OUT.gif",
        "convert " + png + " OUT.tif",
        "convert " + png + " -colors 200 -type Palette -compress RLE BMP3:OUT.bmp",
        "convert " + png + " -compress RLE OUT.tga",
        "convert " + png + " OUT.psd",
        "convert " + png + " OUT.pict",
    };
    int index = 0;
    for (std::string command : commands) {
        const std::string out = Path("damaged" + std::to_string(index++));
        const std::string extension = command.substr(command.rfind("OUT") + 3);
        for (std::size_t at; (at = command.find("OUT")) != std::string::npos;) {
            command.replace(at, 3, out);
        }
        ASSERT_EQ(RunTool(command), 0) << command;
        const Bytes file = ReadAll(out + extension);
        ASSERT_FALSE(file.empty());
        qt::Picture whole;
        ASSERT_TRUE(qt::DecodePicture(file.data(), file.size(), whole)) << command;
        for (std::size_t length = 0; length < file.size(); length += 1 + length / 16) {
            // Exactly the prefix, in its own allocation, so that a read past it is caught.
            Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(length));
            qt::Picture picture;
            qt::DecodePicture(prefix.data(), prefix.size(), picture);
            EXPECT_TRUE(picture.argb.size() == std::size_t(picture.width) * picture.height * 4);
        }
        for (std::size_t at = 0; at < file.size(); at += 1 + file.size() / 97) {
            Bytes damaged = file;
            damaged[at] ^= 0xA5;
            qt::Picture picture;
            qt::DecodePicture(damaged.data(), damaged.size(), picture);
            EXPECT_TRUE(picture.argb.size() == std::size_t(picture.width) * picture.height * 4);
        }
    }
}

// Real pictures of flat colour compress far better than photographs; the plausibility limit on
// pixels per file byte must still let them through.
TEST_F(PictureImport, LargeFlatPicturesStillDecode) {
    const std::vector<std::string> names = {"flat.png", "flat.jpg", "flat.gif", "flat.tif"};
    for (const std::string& name : names) {
        ASSERT_EQ(RunTool("convert -size 3000x2000 xc:'#336699' " + Path(name)), 0) << name;
        const Bytes file = ReadAll(Path(name));
        qt::Picture picture;
        ASSERT_TRUE(qt::DecodePicture(file.data(), file.size(), picture))
            << name << " of " << file.size() << " bytes";
        EXPECT_EQ(picture.width, 3000u);
        EXPECT_EQ(picture.argb[(1999u * 3000 + 2999) * 4 + 3], 0x99);
    }
    // The same size claimed by 30 bytes of header is refused.
    EXPECT_FALSE(qt::PlausibleSize(3000, 2000, 30));
    EXPECT_TRUE(qt::PlausibleSize(256, 256, 0)); // the first 65536 pixels are always allowed
    EXPECT_FALSE(qt::PlausibleSize(257, 256, 0));
    EXPECT_TRUE(qt::PlausibleSize(257, 256, 1));
    EXPECT_FALSE(qt::PlausibleSize(0, 10, 1000000));
}

TEST(PictureLimits, HugeClaimedSizesAreRefusedBeforeAllocation) {
    // Headers that claim pictures far beyond the limits, with almost no data behind them.
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes bmp = {'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                 0,   0,   0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,  1, 0, 24, 0};
    bmp.resize(60, 0);
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 0x20};
    tga.resize(40, 0);
    Bytes psd = {'8', 'B', 'P', 'S',  0,    1, 0, 0,    0,    0, 0, 0, 0,
                 3,   0,   0,   0x75, 0x30, 0, 0, 0x75, 0x30, 0, 8, 0, 3};
    psd.resize(60, 0);
    Bytes pict(512, 0);
    const Bytes pictHeader = {0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x11, 0x02, 0xFF};
    pict.insert(pict.end(), pictHeader.begin(), pictHeader.end());
    pict.resize(600, 0);
    const Case cases[] = {{"bmp", bmp}, {"tga", tga}, {"psd", psd}, {"pict", pict}};
    for (const Case& c : cases) {
        qt::Picture picture;
        EXPECT_NE(qt::DetectPictureKind(c.bytes.data(), c.bytes.size()), qt::PictureKind::Unknown)
            << c.what;
        EXPECT_FALSE(qt::DecodePicture(c.bytes.data(), c.bytes.size(), picture)) << c.what;
        EXPECT_TRUE(picture.argb.empty()) << c.what;
    }
}

} // namespace
