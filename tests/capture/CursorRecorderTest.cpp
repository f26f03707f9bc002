/*
 * Drives a CursorRecorder over an in-memory screen and checks the samples it keeps, the lookup
 * over them, the offscreens made from one and the block written to a fork. The fixture installs
 * the screen, describes a 3 x 2 cursor, then calls SetConnection and Start, so a test begins with
 * no samples and an image fetch due. Tests change the mouse position, the serial or the pixels and
 * call Sample. While the serial stays the same after a successful fetch, later samples carry a
 * position but no image.
 */
#include "capture/CursorRecorder.h"

#include "platform/screen/MemoryScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class CursorRecorderTest : public ::testing::Test {
protected:
    MemoryScreen screen{100, 100};
    CursorRecorder recorder;
    void SetUp() override {
        SetScreenBackend(&screen);
        screen.cursor.width = 3;
        screen.cursor.height = 2;
        screen.cursor.hotX = 1;
        screen.cursor.hotY = 1;
        screen.cursor.serial = 40;
        // Six pixels, row by row, as 0xAARRGGBB: index 1 is pixel (1, 0) and index 4, or 1 * 3 +
        // 1, is pixel (1, 1). The four different bytes of 0x01020304 reveal a swapped channel.
        screen.cursor.pixels = {0xFF000000, 0x80FF0000, 0, 0, 0x01020304, 0xFFFFFFFF};
        recorder.SetConnection(1);
        recorder.Start();
    }
    // The backend points at a member of this fixture, so it must be cleared before the fixture is
    // destroyed.
    void TearDown() override { SetScreenBackend(nullptr); }
};

TEST_F(CursorRecorderTest, FetchesTheImageOnlyWhenTheCursorChanged) {
    screen.mouseX = 12;
    screen.mouseY = 34;
    int x = 0, y = 0;
    EXPECT_TRUE(recorder.Sample(&x, &y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    screen.mouseX = 13;
    EXPECT_TRUE(recorder.Sample());
    // The pixels stay the same here: a new serial alone is enough to make the recorder fetch
    // again.
    screen.cursor.serial = 41;
    EXPECT_TRUE(recorder.Sample());
    ASSERT_EQ(recorder.Count(), 3u);

    const CursorSample& first = recorder.At(0);
    ASSERT_TRUE(first.HasImage());
    EXPECT_NE(first.seed, 0u);
    // Rows are stored without padding: 3 pixels * 4 bytes give 12 row bytes, and 2 rows give 24.
    EXPECT_EQ(first.imageSize, 24u);
    EXPECT_EQ(first.rowBytes, 12u);
    EXPECT_EQ(first.depth, 32u);
    EXPECT_EQ(first.cursorRect.size.width, 3);
    EXPECT_EQ(first.hotSpot.x, 1);
    EXPECT_EQ(first.location.x, 12);
    // The second pixel 0x80FF0000 as bytes B, G, R, A.
    EXPECT_EQ(first.image[4], 0x00);
    EXPECT_EQ(first.image[6], 0xFF);
    EXPECT_EQ(first.image[7], 0x80);

    const CursorSample& second = recorder.At(1);
    EXPECT_EQ(second.seed, 0u);
    EXPECT_EQ(second.imageSize, 0u);
    EXPECT_EQ(second.image, nullptr);
    EXPECT_EQ(second.location.x, 13);

    EXPECT_TRUE(recorder.At(2).HasImage());
    EXPECT_NE(recorder.At(2).seed, first.seed);
}

TEST_F(CursorRecorderTest, FindAtReturnsTheFirstSampleOrTheLatestImage) {
    recorder.Sample();
    screen.mouseX = 50;
    recorder.Sample();
    EXPECT_EQ(recorder.FindAt(0), &recorder.At(0));

    CursorSample copy;
    // The returned pointer and the copy differ on purpose: the pointer is sample 0, while the copy
    // joins that sample's image to the location and seed of sample 1.
    const CursorSample* found = recorder.FindAt(0xFFFFFFFFu, &copy);
    EXPECT_EQ(found, &recorder.At(0)); // the latest sample with an image
    ASSERT_TRUE(copy.HasImage());
    EXPECT_EQ(copy.location.x, 50); // where the last sample saw the mouse
    EXPECT_EQ(copy.seed, 0u);       // and its seed
    // The copy owns its own bytes: changing or dropping it leaves the recorder's image alone.
    EXPECT_NE(copy.image.get(), recorder.At(0).image.get());
    copy.image[0] = 0x5A;
    EXPECT_EQ(recorder.At(0).image[0], 0x00);
    copy = CursorSample();
    EXPECT_TRUE(recorder.At(0).HasImage());
}

TEST_F(CursorRecorderTest, FindAtWithoutAnyImageGivesNullAndCopiesNothing) {
    screen.cursor.pixels.clear(); // the cursor cannot be read
    // A failed fetch returns false but still adds a sample, so callers cannot take Count as the
    // number of successes.
    EXPECT_FALSE(recorder.Sample());
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_FALSE(recorder.At(0).HasImage());
    EXPECT_EQ(recorder.At(0).imageSize, 0u);
    CursorSample copy;
    // A marker value, to show that a lookup without a result leaves the caller's copy untouched.
    copy.location.x = 99;
    EXPECT_EQ(recorder.FindAt(0xFFFFFFFFu, &copy), nullptr);
    EXPECT_EQ(copy.location.x, 99);
    // The next sample tries again, since no image was fetched.
    screen.cursor.pixels.assign(6, 0xFF00FF00);
    // The serial is still 40, so this fetch happens because the earlier one failed, not because
    // the cursor changed.
    EXPECT_TRUE(recorder.Sample());
    EXPECT_TRUE(recorder.At(1).HasImage());
}

TEST_F(CursorRecorderTest, StartMakesTheNextSampleFetchAgainAndSetConnectionDropsSamples) {
    recorder.Sample();
    recorder.Sample();
    EXPECT_FALSE(recorder.At(1).HasImage());
    // Start forgets which cursor was last fetched but keeps the samples, so the next one lands at
    // index 2.
    recorder.Start();
    recorder.Sample();
    EXPECT_TRUE(recorder.At(2).HasImage());
    recorder.SetConnection(2);
    EXPECT_EQ(recorder.Count(), 0u);
}

} // namespace

namespace {

TEST_F(CursorRecorderTest, MakeCursorGWorldsGivesTheImageInOffscreenOrderAndAnAlphaMask) {
    ASSERT_TRUE(recorder.Sample());
    const CursorSample& s = recorder.At(0);
    CTabHandle grey = GetCTable(40);
    ASSERT_NE(grey, nullptr);
    GWorldPtr image = nullptr, mask = nullptr;
    ASSERT_TRUE(CursorRecorder::MakeCursorGWorlds(s, &image, &mask, grey));
    Rect b;
    GetPortBounds(image, &b);
    EXPECT_EQ(b.right - b.left, 3);
    EXPECT_EQ(b.bottom - b.top, 2);
    PixMapHandle ipm = GetGWorldPixMap(image), mpm = GetGWorldPixMap(mask);
    EXPECT_EQ(GetPixDepth(mpm), 8);
    const UInt8* ip = reinterpret_cast<const UInt8*>(GetPixBaseAddr(ipm));
    const UInt8* mp = reinterpret_cast<const UInt8*>(GetPixBaseAddr(mpm));
    // Pixel (1, 0) is 0x80FF0000 and pixel (1, 1) 0x01020304: bytes A, R, G, B; mask = alpha.
    const UInt8 p10[4] = {0x80, 0xFF, 0x00, 0x00};
    const UInt8 p11[4] = {0x01, 0x02, 0x03, 0x04};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ip[4 + i], p10[i]);
        // Rows may be padded, so the second row is reached through the pixmap's own row bytes;
        // column 1 then starts 4 bytes in. The sample holds B, G, R, A, so each pixel's bytes come
        // out reversed.
        EXPECT_EQ(ip[GetPixRowBytes(ipm) + 4 + i], p11[i]);
    }
    EXPECT_EQ(mp[0], 0xFF);
    EXPECT_EQ(mp[1], 0x80);
    EXPECT_EQ(mp[2], 0x00);
    // The mask has one byte per pixel, so pixel (1, 1) is at one row plus 1.
    EXPECT_EQ(mp[GetPixRowBytes(mpm) + 1], 0x01);

    // Offscreens passed in are replaced; a sample without an image gives none.
    ASSERT_TRUE(CursorRecorder::MakeCursorGWorlds(s, &image, &mask, grey));
    CursorSample empty;
    // Both pointers still hold the previous call's offscreens here. Failure resets them to null,
    // so old images cannot be mistaken for this sample's.
    EXPECT_FALSE(CursorRecorder::MakeCursorGWorlds(empty, &image, &mask, grey));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mask, nullptr);
    DisposeCTable(grey);
}

} // namespace

namespace {

// Copies the bytes out because records need not be aligned: the second one below starts at 1107.
// The caller must keep offset plus the size of T within the vector.
template <typename T> T At(const std::vector<UInt8>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(CursorRecorderTest, WriteTrackLaysOutTheBlockAfterWhatTheForkHolds) {
    // Two samples, the first with a 16 x 16 image (1024 bytes), the second without.
    screen.cursor.width = 16;
    screen.cursor.height = 16;
    screen.cursor.pixels.assign(256, 0xFF336699);
    screen.mouseX = 7;
    screen.mouseY = 9;
    ASSERT_TRUE(recorder.Sample());
    screen.mouseX = 8;
    ASSERT_TRUE(recorder.Sample());

    char folder[] = "/tmp/cursor-track-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/track.dat";
    std::ofstream(path, std::ios::binary) << "HEAD"; // the block goes after what is there
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), noErr);
    // Moves the mark past the four bytes of "HEAD", so the block starts at offset 4.
    ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, 0), noErr);
    ASSERT_TRUE(recorder.WriteTrack(fork));
    SInt64 position = 0;
    FSGetForkPosition(fork, &position);
    FSCloseFork(fork);

    std::ifstream in(path, std::ios::binary);
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // Tag 4 and length 8, then a 67-byte record, its 1024 image bytes and a second record: 1170 in
    // all. The stored length leaves out the tag but counts itself, giving 1166.
    const size_t block = 12 + 67 + 1024 + 67;
    ASSERT_EQ(bytes.size(), 4 + block);
    // The mark is left at the block's end, 1174, where a following write can continue.
    EXPECT_EQ(position, SInt64(4 + block));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HEAD");
    EXPECT_EQ(At<UInt32>(bytes, 4), 2u);
    EXPECT_EQ(At<UInt64>(bytes, 8), UInt64(block - 4));
    // First record: seed set, image size 1024, row bytes 64, depth 32, rectangle 16 x 16,
    // location (7, 9); then its image; then the second record without an image.
    const size_t r1 = 16;
    EXPECT_NE(At<UInt32>(bytes, r1 + 8), 0u);
    EXPECT_EQ(At<UInt32>(bytes, r1 + 12), 1024u);
    EXPECT_EQ(At<UInt32>(bytes, r1 + 16), 64u);
    EXPECT_EQ(At<UInt32>(bytes, r1 + 20), 32u);
    // The rectangle's four floats start at 32, so its width is at 40; the hot spot is at 48 and
    // the location at 56.
    EXPECT_EQ(At<float>(bytes, r1 + 40), 16.0f);
    EXPECT_EQ(At<float>(bytes, r1 + 56), 7.0f);
    EXPECT_EQ(At<float>(bytes, r1 + 60), 9.0f);
    EXPECT_EQ(bytes[r1 + 67], 0x99); // the first image byte: blue of 0xFF336699
    EXPECT_EQ(bytes[r1 + 67 + 3], 0xFF);
    const size_t r2 = r1 + 67 + 1024;
    EXPECT_EQ(At<UInt32>(bytes, r2 + 8), 0u);
    EXPECT_EQ(At<UInt32>(bytes, r2 + 12), 0u);
    EXPECT_EQ(At<float>(bytes, r2 + 56), 8.0f);
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(CursorRecorderTest, WriteTrackReportsAForkItCannotWrite) {
    // Gives the track a record to write, so the failure is not tested on an empty recorder.
    recorder.Sample();
    EXPECT_FALSE(recorder.WriteTrack(FSIORefNum(-1)));
}

} // namespace
