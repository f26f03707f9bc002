// The bundle's main.rsrc: every resource the program names is there, with the type and content
// its sources give.

#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kBundleRsrc =
    std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/main.rsrc";
const std::string kSources = std::string(CORVANEL_SOURCE_DIR) + "/resources/rsrc/";

// A file that cannot be opened gives an empty vector and no error.
std::vector<UInt8> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

UInt32 Be32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

// Opens the bundle's resource file read-only before each test and closes it after. The ASSERT in
// SetUp is fatal, so a failed open keeps the test body from running and the tests can take ref_ as
// valid.
class MainRsrc : public testing::Test {
protected:
    void SetUp() override {
        ref_ = OpenResFileAtPath(kBundleRsrc.c_str(), fsRdPerm);
        ASSERT_GT(ref_, 0) << kBundleRsrc << " error " << ResError();
    }
    void TearDown() override { CloseResFile(ref_); }
    short ref_ = -1;
};

// Compares the compiled image and mask bit by bit with the source text. A line other than the hot
// spot one counts as a row here, so the sources must hold exactly sixteen rows and no '#' comment
// lines. A '^' cell, image without mask, would fail both comparisons.
TEST_F(MainRsrc, CursorsMatchTheirPictures) {
    const struct {
        short id;
        const char* file;
    } cursors[] = {{1002, "move"},
                   {1003, "resize_nwse"},
                   {1004, "resize_nesw"},
                   {1005, "resize_ew"},
                   {1006, "resize_ns"}};
    for (const auto& c : cursors) {
        CursHandle h = GetCursor(c.id);
        ASSERT_NE(h, nullptr) << c.id;
        // Read the text picture again here: 'X' is image and mask, 'o' mask only.
        std::ifstream in(kSources + "cursors/" + c.file + ".txt");
        std::string line;
        int row = 0, hh = -1, hv = -1;
        while (std::getline(in, line)) {
            if (std::sscanf(line.c_str(), "hotspot %d %d", &hh, &hv) == 2)
                continue;
            // Keeps row inside the sixteen words of data and mask.
            ASSERT_LT(row, 16);
            for (int x = 0; x < 16; ++x) {
                // The leftmost pixel is the highest bit: x 0 reads bit 15 and x 15 reads bit 0.
                bool image = ((*h)->data[row] >> (15 - x)) & 1;
                bool mask = ((*h)->mask[row] >> (15 - x)) & 1;
                EXPECT_EQ(image, line[std::size_t(x)] == 'X') << c.id << " " << x << "," << row;
                EXPECT_EQ(mask, line[std::size_t(x)] != '.') << c.id << " " << x << "," << row;
            }
            ++row;
        }
        // A source that could not be opened leaves row at 0 and is caught here.
        EXPECT_EQ(row, 16);
        EXPECT_EQ((*h)->hotSpot.h, hh);
        EXPECT_EQ((*h)->hotSpot.v, hv);
    }
}

TEST_F(MainRsrc, SoundsAreSampledSoundResources) {
    for (short id : {128, 129, 133, 135}) {
        Handle h = GetResource('snd ', id);
        ASSERT_NE(h, nullptr) << id;
        const auto* p = reinterpret_cast<const UInt8*>(*h);
        Size n = GetHandleSize(h);
        // The samples start at byte 84, after 20 bytes of format and command and the 64-byte
        // header, so this also keeps the fixed offsets below in range.
        ASSERT_GT(n, 84);
        EXPECT_EQ((p[0] << 8) | p[1], 1);        // format 1
        EXPECT_EQ((p[12] << 8) | p[13], 0x8051); // bufferCmd with an offset
        EXPECT_EQ(Be32(p + 16), 20u);            // to the header
        EXPECT_EQ(p[40], 0xFF);                  // extended header
        EXPECT_EQ(Be32(p + 28) >> 16, 22050u);   // the sources' rate
        UInt32 frames = Be32(p + 42);
        EXPECT_EQ(Size(84 + frames * 2), n); // 16-bit mono samples fill the rest
    }
}

// An icon family is an 8-byte header holding the total length, then elements made of a 4-byte
// type, a 4-byte length and the data. The element length counts its own 8 bytes, hence size() + 8.
// The PNG bytes are expected unchanged, first the _16 file and then the _32 one.
TEST_F(MainRsrc, IconFamiliesHoldTheSourcePngs) {
    const struct {
        short id;
        const char* name;
    } icons[] = {{3000, "screen"},     {3001, "objects"},      {3002, "movie"},
                 {3100, "align_left"}, {3101, "align_centre"}, {3102, "align_right"},
                 {3103, "align_top"},  {3104, "align_middle"}, {3105, "align_bottom"}};
    for (const auto& icon : icons) {
        Handle h = GetResource('icns', icon.id);
        ASSERT_NE(h, nullptr) << icon.id;
        const auto* p = reinterpret_cast<const UInt8*>(*h);
        Size n = GetHandleSize(h);
        ASSERT_GE(n, 8);
        EXPECT_EQ(std::memcmp(p, "icns", 4), 0);
        EXPECT_EQ(Be32(p + 4), UInt32(n));
        std::vector<UInt8> small = ReadFile(kSources + "icons/" + icon.name + "_16.png");
        std::vector<UInt8> large = ReadFile(kSources + "icons/" + icon.name + "_32.png");
        ASSERT_FALSE(small.empty());
        std::size_t at = 8;
        ASSERT_EQ(std::memcmp(p + at, "icp4", 4), 0);
        ASSERT_EQ(Be32(p + at + 4), small.size() + 8);
        EXPECT_EQ(std::memcmp(p + at + 8, small.data(), small.size()), 0);
        at += small.size() + 8;
        ASSERT_EQ(std::memcmp(p + at, "icp5", 4), 0);
        EXPECT_EQ(std::memcmp(p + at + 8, large.data(), large.size()), 0);
        // Nothing may follow the second element.
        EXPECT_EQ(at + 8 + large.size(), std::size_t(n));
    }
}

TEST_F(MainRsrc, OpensThroughAFileSpecificationToo) {
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(kBundleRsrc.c_str()), &spec), noErr);
    // This gives back the reference number SetUp got rather than a second one, so the test has
    // nothing more to close.
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), ref_); // the same file, already open
    std::string missing = std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/none.rsrc";
    FSSpec none;
    // The result is left unchecked because the file is missing on purpose; the error that counts
    // comes from the open below.
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(missing.c_str()), &none);
    EXPECT_EQ(FSpOpenResFile(&none, fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    EXPECT_EQ(FSpOpenResFile(nullptr, fsRdPerm), -1);
    EXPECT_EQ(ResError(), paramErr);
}

TEST_F(MainRsrc, AboutPictureIsThePng) {
    Handle h = GetResource('GfXX', 128);
    ASSERT_NE(h, nullptr);
    std::vector<UInt8> png = ReadFile(kSources + "about.png");
    // Sizes are compared first so that memcmp stays inside both buffers.
    ASSERT_EQ(GetHandleSize(h), Size(png.size()));
    EXPECT_EQ(std::memcmp(*h, png.data(), png.size()), 0);
}

} // namespace
