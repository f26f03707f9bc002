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
