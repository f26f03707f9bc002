// The movie file reader of the movie toolbox: any input either opens as a movie whose frames
// decode to their stated size, or fails; it never reads or writes outside its buffers.
// fuzz-deps: platform_quicktime
#include "platform/quicktime/MovieFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader opens files by path: the input lives in a memory file for the call.
    const int fd = memfd_create("movie", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        written += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (auto movie = qt::MovieFile::Open(path.c_str())) {
        if (const qt::MovieVideo* video = movie->Video()) {
            if (video->width == 0 || video->height == 0 || video->frameTimes.empty()) {
                std::abort();
            }
            const size_t expected = size_t(video->width) * video->height * 4;
            for (double at : {0.0, movie->Duration() / 2, movie->Duration() + 1.0}) {
                const std::vector<UInt8>* frame = movie->FrameAt(at);
                if (frame && frame->size() != expected) {
                    std::abort();
                }
            }
        }
        if (!movie->Video() && !movie->Sound()) {
            std::abort();
        }
    }
    close(fd);
    return 0;
}
