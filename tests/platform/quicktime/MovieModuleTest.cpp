// FFmpeg's libraries are loaded when the first movie is opened, not before: a program that only
// reads pictures never maps them. Its own program, so that no other test has opened a movie.
#include "platform/quicktime/MovieFile.h"
#include "platform/quicktime/PictureDecoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Scans this process's own memory map, whose lines end with the path of the mapped file. Any
// substring match counts, so "libavcodec" also finds a name with a version suffix; if the map
// cannot be opened, the answer is false.
bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Returns the command's exit code, or -1 when the shell did not exit normally, so a caller
// comparing with 0 catches both.
int RunCommand(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(MovieModule, FfmpegIsLoadedWithTheFirstMovieOnly) {
    char folder[] = "/tmp/moviemoduleXXXXXX";
    // mkdtemp writes the unique name over the X's, hence a writable array rather than a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string png = std::string(folder) + "/p.png";
    const std::string mov = std::string(folder) + "/m.mov";
    ASSERT_EQ(RunCommand("convert -size 4x3 xc:red '" + png + "'"), 0);
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=16x12:rate=2:duration=1 "
                         "-c:v png '" + mov + "'"),
              0);
    // The baseline for the checks below. The ffmpeg command above ran in a child process, so its
    // libraries do not show in this one's map.
    EXPECT_FALSE(Mapped("libavcodec"));
    qt::Picture picture;
    EXPECT_TRUE(qt::ReadPictureFile(png.c_str(), picture));
    EXPECT_EQ(qt::MovieFile::Open((png + ".missing").c_str()), nullptr) << "no such file";
    EXPECT_FALSE(Mapped("libavcodec")) << "pictures and missing files need no FFmpeg";
    auto movie = qt::MovieFile::Open(mov.c_str());
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->Video());
    EXPECT_TRUE(Mapped("libcorvanel_movies"));
    EXPECT_TRUE(Mapped("libavcodec"));
    RunCommand(std::string("rm -rf '") + folder + "'");
}
