// What the whole-program save harnesses (JpegSave.cpp, StillSave.cpp) share: their input, a
// binary PPM (P6, maximum 255) mapped read-only into memory, and their output path. The pixels
// are read where the page cache holds them, without a copy into a zero-filled buffer, the way the
// program holds a capture in memory. The pages are mapped as the writer first reads them: the
// kernel maps the cached pages around each fault in one go, which costs less than mapping the
// whole file up front (MAP_POPULATE) for the writer's one pass over it.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

class PpmInput {
public:
    PpmInput() = default;
    ~PpmInput() {
        if (map_ != MAP_FAILED)
            ::munmap(map_, length_);
    }
    PpmInput(const PpmInput&) = delete;
    PpmInput& operator=(const PpmInput&) = delete;

    // Maps the file and reads its header; false when it is not a binary PPM of 8-bit samples
    // holding all its pixels.
    bool Open(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info;
        if (::fstat(fd, &info) != 0 || info.st_size < 8) {
            ::close(fd);
            return false;
        }
        length_ = std::size_t(info.st_size);
        map_ = ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map_ == MAP_FAILED)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(map_);
        if (bytes[0] != 'P' || bytes[1] != '6')
            return false;
        std::size_t at = 2;
        unsigned long fields[3] = {};
        for (unsigned long& field : fields) {
            // Whitespace and comments (from '#' to the end of the line) before each number.
            while (at < length_ && (std::isspace(bytes[at]) || bytes[at] == '#')) {
                if (bytes[at] == '#')
                    while (at < length_ && bytes[at] != '\n')
                        ++at;
                else
                    ++at;
            }
            if (at == length_ || !std::isdigit(bytes[at]))
                return false;
            while (at < length_ && std::isdigit(bytes[at]) && field < 1000000)
                field = field * 10 + unsigned(bytes[at++] - '0');
        }
        // One whitespace byte separates the maximum from the samples.
        if (at == length_ || !std::isspace(bytes[at]) || fields[0] == 0 || fields[1] == 0 ||
            fields[2] != 255)
            return false;
        ++at;
        width_ = unsigned(fields[0]);
        height_ = unsigned(fields[1]);
        pixels_ = bytes + at;
        return length_ - at >= std::size_t(width_) * height_ * 3;
    }

    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }
    // width x height red, green, blue samples, top row first.
    const std::uint8_t* Pixels() const { return pixels_; }
    std::size_t ByteSize() const { return std::size_t(width_) * height_ * 3; }

private:
    void* map_ = MAP_FAILED;
    std::size_t length_ = 0;
    unsigned width_ = 0;
    unsigned height_ = 0;
    const std::uint8_t* pixels_ = nullptr;
};

// The output path as the peer tools take it: a relative one names a file in the current folder
// (the program's own paths are relative to its application folder).
inline std::string OutputPath(const char* path) {
    if (path[0] == '/')
        return path;
    char folder[4096];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : std::string(path);
}
