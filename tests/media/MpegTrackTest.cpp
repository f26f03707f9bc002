// MPEG-1 and MPEG-2 video in an MPEG program stream open as an MPEG track: a synthetic video
// description named "MPEG" with the movie box's size, and the frame rate the stream states.
// The same video in another container stays a video track with its own description.
#include "media/MediaSource.h"
#include "media/QuickTimeMovie.h"

#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mediatest;

namespace {

// Checks how the container decides what an MPEG video opens as. Each test encodes a one-second
// pattern with ffmpeg into the scratch folder, opens it as a QuickTimeMovie and reads the first
// track's type and video description through the helpers below. The program stream test then opens
// the same file through QuickTimeSource, to see the same facts arrive in VideoInfo.
class MpegTracks : public ScratchFolder {};

ImageDescription VideoDescription(const QuickTimeMovie& movie) {
    // Zeroed first, so a failed call yields an empty description and not stray bytes. The bytes
    // are copied into the struct, which avoids reading it through a cast pointer.
    UInt8 bytes[86] = {};
    EXPECT_TRUE(movie.GetVideoDescription(bytes));
    ImageDescription d;
    std::memcpy(&d, bytes, sizeof d);
    return d;
}

OSType FirstTrackType(const QuickTimeMovie& movie) {
    OSType type = 0;
    // Tracks are indexed from 1. The null arguments are outputs of the call that are not wanted
    // here.
    GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(movie.GetMovie(), 1)), &type,
                               nullptr, nullptr);
    return type;
}

std::string Name(const ImageDescription& d) {
    // The name is a Pascal string: its first byte is the length and the text follows without a
    // terminator. A length byte of 4 takes just the four letters of "MPEG".
    return std::string(reinterpret_cast<const char*>(d.name) + 1, d.name[0]);
}

} // namespace

TEST_F(MpegTracks, ProgramStreamsOpenAsMpegTracks) {
    const struct {
        const char* codec;
        const char* rate;
        double frameRate;
    } cases[] = {{"mpeg1video", "25", 25.0}, {"mpeg2video", "30", 30.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string mpg = Path(std::string(c.codec) + ".mpg");
        // -f mpeg names the program stream container outright, so the result does not hang on the
        // file's extension.
        ASSERT_EQ(RunTool(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=") +
                          c.rate + ":duration=1 -c:v " + c.codec + " -f mpeg '" + mpg + "'"),
                  0);
        QuickTimeMovie movie;
        ASSERT_TRUE(movie.OpenFile(Wide(mpg)));
        EXPECT_TRUE(movie.HasVideo());
        ASSERT_EQ(GetMovieTrackCount(movie.GetMovie()), 1);
        EXPECT_EQ(FirstTrackType(movie), OSType('MPEG'));
        const ImageDescription d = VideoDescription(movie);
        EXPECT_EQ(Name(d), "MPEG");
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, 48);
        // A description taken from a real video track states its own size, 86, as the other test
        // shows; the synthetic one leaves even that at zero.
        EXPECT_EQ(d.idSize, 0) << "all else zero";
        EXPECT_EQ(d.cType, 0u);
        EXPECT_EQ(d.depth, 0);
        EXPECT_DOUBLE_EQ(movie.GetFrameRate(), c.frameRate);
        Image frame;
        EXPECT_TRUE(movie.GrabFrame(0, frame, nullptr, 24)) << "its pictures still draw";

        QuickTimeSource source;
        ASSERT_TRUE(source.Open(Wide(mpg)));
        VideoInfo info;
        ASSERT_TRUE(source.GetVideoInfo(info));
        EXPECT_EQ(info.width, 64u);
        EXPECT_EQ(info.height, 48u);
        EXPECT_DOUBLE_EQ(info.frameRate, c.frameRate);
        EXPECT_EQ(WideString(info.codecName), WideString(L"MPEG"));
    }
}

TEST_F(MpegTracks, MpegVideoInOtherContainersIsVideo) {
    const std::string mov = Path("clip.mov");
    // Same codec and pattern as above, but the .mov extension makes ffmpeg write a QuickTime file,
    // so the container is what differs.
    ASSERT_EQ(RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v "
                      "mpeg1video '" +
                      mov + "'"),
              0);
    QuickTimeMovie movie;
    ASSERT_TRUE(movie.OpenFile(Wide(mov)));
    EXPECT_EQ(FirstTrackType(movie), OSType('vide'));
    const ImageDescription d = VideoDescription(movie);
    EXPECT_NE(Name(d), "MPEG");
    EXPECT_EQ(d.idSize, 86);
    // Compared within 0.01, where the program streams above must match to double precision.
    EXPECT_NEAR(movie.GetFrameRate(), 25.0, 0.01);
}
