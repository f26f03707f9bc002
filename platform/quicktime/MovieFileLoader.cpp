// Opening movie files: the file is checked here, and the movie module that reads it through
// FFmpeg is loaded the first time a movie is opened (never at start-up).
#include "platform/quicktime/MovieFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qt {

namespace {

constexpr const char* kModuleName = "libcorvanel_movies.so";

// The module beside the program in its bundle (Contents/lib next to Contents/bin), else the one
// the build laid out (for the tests and tools that run outside the bundle).
CorvanelOpenMovieFileProc LoadModule() {
    std::string candidates[2];
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, std::size_t(n));
        dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
        candidates[0] = dir + "/../lib/" + kModuleName;
    }
#ifdef CORVANEL_MOVIES_MODULE
    candidates[1] = CORVANEL_MOVIES_MODULE;
#endif
    for (const std::string& path : candidates) {
        if (path.empty()) {
            continue;
        }
        // Kept for the life of the process: the movies it makes live as long as their owners.
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void* entry = dlsym(module, "CorvanelOpenMovieFile")) {
                return reinterpret_cast<CorvanelOpenMovieFileProc>(entry);
            }
            dlclose(module);
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<MovieFile> MovieFile::Open(const char* path) {
    if (!path) {
        return nullptr;
    }
    // Without waiting: a FIFO or a device at the path is refused, not waited on.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    auto file = Open(fd);
    ::close(fd);
    return file;
}

std::unique_ptr<MovieFile> MovieFile::Open(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return nullptr;
    }
    static std::once_flag once;
    static CorvanelOpenMovieFileProc open = nullptr;
    std::call_once(once, [] { open = LoadModule(); });
    return std::unique_ptr<MovieFile>(open ? open(fd) : nullptr);
}

} // namespace qt
