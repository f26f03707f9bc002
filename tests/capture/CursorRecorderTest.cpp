#include "capture/CursorRecorder.h"

#include "platform/screen/MemoryScreen.h"

#include <gtest/gtest.h>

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
        screen.cursor.pixels = {0xFF000000, 0x80FF0000, 0, 0, 0x01020304, 0xFFFFFFFF};
        recorder.SetConnection(1);
        recorder.Start();
    }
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
    screen.cursor.serial = 41;
    EXPECT_TRUE(recorder.Sample());
    ASSERT_EQ(recorder.Count(), 3u);

    const CursorSample& first = recorder.At(0);
    ASSERT_TRUE(first.HasImage());
    EXPECT_NE(first.seed, 0u);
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
    EXPECT_FALSE(recorder.Sample());
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_FALSE(recorder.At(0).HasImage());
    EXPECT_EQ(recorder.At(0).imageSize, 0u);
    CursorSample copy;
    copy.location.x = 99;
    EXPECT_EQ(recorder.FindAt(0xFFFFFFFFu, &copy), nullptr);
    EXPECT_EQ(copy.location.x, 99);
    // The next sample tries again, since no image was fetched.
    screen.cursor.pixels.assign(6, 0xFF00FF00);
    EXPECT_TRUE(recorder.Sample());
    EXPECT_TRUE(recorder.At(1).HasImage());
}

TEST_F(CursorRecorderTest, StartMakesTheNextSampleFetchAgainAndSetConnectionDropsSamples) {
    recorder.Sample();
    recorder.Sample();
    EXPECT_FALSE(recorder.At(1).HasImage());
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
        EXPECT_EQ(ip[GetPixRowBytes(ipm) + 4 + i], p11[i]);
    }
    EXPECT_EQ(mp[0], 0xFF);
    EXPECT_EQ(mp[1], 0x80);
    EXPECT_EQ(mp[2], 0x00);
    EXPECT_EQ(mp[GetPixRowBytes(mpm) + 1], 0x01);

    // Offscreens passed in are replaced; a sample without an image gives none.
    ASSERT_TRUE(CursorRecorder::MakeCursorGWorlds(s, &image, &mask, grey));
    CursorSample empty;
    EXPECT_FALSE(CursorRecorder::MakeCursorGWorlds(empty, &image, &mask, grey));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mask, nullptr);
    DisposeCTable(grey);
}

} // namespace
