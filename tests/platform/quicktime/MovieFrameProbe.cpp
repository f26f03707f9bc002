// Opens each movie named on the command line and decodes its first and last frames; exits 1 when
// one does not open or decode. Run under valgrind by MovieFrameTest, which sees the libraries'
// writes that the sanitizers cannot.
#include "platform/quicktime/MovieFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        auto movie = qt::MovieFile::Open(argv[i]);
        const qt::MovieVideo* video = movie ? movie->Video() : nullptr;
        const std::vector<UInt8>* first = video ? movie->FrameAt(0.0) : nullptr;
        const bool firstOk = first && first->size() == std::size_t(video->width) * video->height * 4;
        const std::vector<UInt8>* last = firstOk ? movie->FrameAt(movie->Duration()) : nullptr;
        if (!last) {
            std::fprintf(stderr, "%s: not decoded\n", argv[i]);
            failed = 1;
        }
    }
    return failed;
}
