// Hostile pictures: small files whose headers claim far more than they hold, and a JPEG of
// endless scans. Each must be refused, and refused before anything the size of the claim is
// allocated: this program replaces operator new to keep the largest request it saw.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "platform/quicktime/JpegErrors.h"
#include "platform/quicktime/PictureDecoders.h"
#include "tests/platform/quicktime/HostilePictures.h"
#include "tests/platform/quicktime/PictureTestSupport.h"

namespace {
std::atomic<std::size_t> g_largestRequest{0};
} // namespace

void* operator new(std::size_t size) {
    std::size_t seen = g_largestRequest.load();
    while (size > seen && !g_largestRequest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace picturetest;

// A PNG file of fileSize bytes whose header claims width x height RGBA at 16 bits, with an empty
// deflate stream for its data (chunks with their right CRCs, so that libpng reads the header).
Bytes HostilePng(UInt32 width, UInt32 height, std::size_t fileSize) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&b](const char* type, const Bytes& data) {
        Put32(b, UInt32(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        b.insert(b.end(), typed.begin(), typed.end());
        Put32(b, UInt32(crc32(0, typed.data(), uInt(typed.size()))));
    };
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {16, 6, 0, 0, 0});
    chunk("IHDR", header);
    Bytes padding(fileSize > b.size() + 40 ? fileSize - b.size() - 40 : 0, 0);
    chunk("tEXt", [&] {
        Bytes text = {'p', 'a', 'd', 0};
        text.insert(text.end(), padding.begin(), padding.end());
        return text;
    }());
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

TEST(HostilePictures, ClaimsBeyondTheDataAreRefusedBeforeAllocation) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"PICT: 65,535 planes of a 32,767-pixel row in 628 bytes", HostilePict(65535, 32767, 628)},
        {"PICT: a frame of 32,767 x 300 in 600 bytes",
         [] {
             Bytes b = HostilePict(4, 32767, 600);
             b[6] = 0x01; // frame bottom 300
             b[7] = 0x2C;
             return b;
         }()},
        {"PNG: 4096 x 4096 16-bit RGBA in 2 KB", HostilePng(4096, 4096, 2048)},
        {"Photoshop: 8192 x 8192 16-bit CMYK, raw, in 4 KB", HostilePhotoshop(8192, 8192, 0, 4096)},
        {"Photoshop: the same with run lengths", HostilePhotoshop(8192, 8192, 1, 4096)},
        {"Photoshop: the same deflated", HostilePhotoshop(8192, 8192, 2, 4096)},
        {"Photoshop: the same deflated with prediction", HostilePhotoshop(8192, 8192, 3, 4096)},
        {"Photoshop: 4096 x 4096 with 16-byte run lengths",
         [] {
             Bytes b = HostilePhotoshop(4096, 4096, 1, 26 + 4096 * 4 * 2);
             for (std::size_t i = 38; i + 1 < b.size(); i += 2) {
                 b[i + 1] = 16; // every row claims 16 bytes of runs: 1 KB at most, not 8 KB
             }
             return b;
         }()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(qt::DetectPictureKind(c.bytes.data(), c.bytes.size()), qt::PictureKind::Unknown)
            << c.what;
        g_largestRequest = 0;
        qt::Picture picture;
        EXPECT_FALSE(qt::DecodePicture(c.bytes.data(), c.bytes.size(), picture)) << c.what;
        EXPECT_TRUE(picture.argb.empty()) << c.what;
        // Nothing near the claim: the largest allocation stays within a few MB.
        EXPECT_LT(g_largestRequest.load(), std::size_t(8) << 20) << c.what;
    }
}

// A progressive JPEG of 32 x 24 pixels made by cjpeg with the given scan script (or its
// standard one), in the test's folder.
class ProgressiveJpeg : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/hostilejpegXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { RunTool("rm -rf '" + folder_ + "'"); }

    Bytes Make(const char* script) { return MakeProgressiveJpeg(folder_, script); }

    std::string folder_;
};

TEST_F(ProgressiveJpeg, EndlessOrBogusScansAreRefused) {
    // Every coefficient coded at full precision, the colour ones last: a copy of the last scan
    // codes again what it coded, which libjpeg accepts as a progression.
    const Bytes plain = Make("0,1,2: 0 0 0 0; 0: 1 63 0 0; 1: 1 63 0 0; 2: 1 63 0 0;");
    ASSERT_GT(plain.size(), 100u);
    qt::Picture picture;
    ASSERT_TRUE(qt::DecodePicture(plain.data(), plain.size(), picture));
    EXPECT_EQ(picture.width, 32u);
    // A few repeated scans are within the limit; hundreds are not.
    const Bytes some = RepeatLastScan(plain, 20);
    EXPECT_TRUE(qt::DecodePicture(some.data(), some.size(), picture));
    const Bytes endless = RepeatLastScan(plain, qt::kMaxJpegScans);
    EXPECT_FALSE(qt::DecodePicture(endless.data(), endless.size(), picture));

    // cjpeg's standard script ends with a refinement scan; a second copy refines bits that are
    // already there, a bogus progression.
    const Bytes standard = Make(nullptr);
    ASSERT_TRUE(qt::DecodePicture(standard.data(), standard.size(), picture));
    const Bytes bogus = RepeatLastScan(standard, 1);
    EXPECT_FALSE(qt::DecodePicture(bogus.data(), bogus.size(), picture));
}

} // namespace
