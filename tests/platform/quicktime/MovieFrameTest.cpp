// Movie frames of small and odd sizes decoded without writing past the frame, and paths that are
// no regular file refused at once instead of waiting on them.
#include "platform/quicktime/MovieFile.h"
#include "platform/quicktime/Movies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MovieFrames : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/movieframesXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
    }
    void TearDown() override { RunCommand("rm -rf '" + folder_ + "'"); }

    std::string folder_;
};

bool RunsUnderValgrind() {
#if defined(__SANITIZE_ADDRESS__)
    return false; // a sanitizer build does not run under valgrind
#else
    return RunCommand("valgrind --version >/dev/null 2>&1") == 0;
#endif
}

} // namespace

// Sizes whose rows are not a multiple of the scaler's vector width: it writes whole vectors, so
// a frame buffer without padded rows is overrun (by 8 bytes for 8x6, 1 for 1x1 and 3x300).
TEST_F(MovieFrames, SmallAndOddSizesDecodeWithinTheFrame) {
    std::string files;
    for (const char* size : {"8x6", "1x1", "3x300", "17x5"}) {
        for (const char* codec : {"png", "mpeg4"}) {
            const std::string path = folder_ + "/" + codec + "_" + size + ".mov";
            ASSERT_EQ(RunCommand(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=") + size +
                          ":rate=2:duration=1 -c:v " + codec + " '" + path + "'"),
                      0);
            files += " '" + path + "'";
        }
    }
    EXPECT_EQ(RunCommand(std::string(MOVIE_FRAME_PROBE) + files), 0) << "every movie decodes";
    if (!RunsUnderValgrind()) {
        GTEST_SKIP() << "valgrind does not run here";
    }
    EXPECT_EQ(RunCommand(std::string("valgrind -q --error-exitcode=99 ") + MOVIE_FRAME_PROBE + files), 0)
        << "valgrind saw an invalid access";
}

// A FIFO (or a device) where a movie or picture is expected is refused at once: opening it for
// reading would wait for a writer that never comes. The alarm ends a test that waits.
TEST_F(MovieFrames, AFifoIsRefusedWithoutWaiting) {
    const std::string fifo = folder_ + "/watermark.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(20);
    EXPECT_EQ(qt::MovieFile::Open(fifo.c_str()), nullptr);
    for (const char* path : {fifo.c_str(), "/dev/zero"}) {
        SCOPED_TRACE(path);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path), &spec), noErr);
        short ref = 0;
        ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
        Movie movie = nullptr;
        EXPECT_EQ(NewMovieFromFile(&movie, ref, nullptr, nullptr, newMovieActive, nullptr),
                  noMovieFound);
        EXPECT_EQ(movie, nullptr);
        CloseMovieFile(ref);
    }
    alarm(0);
}
