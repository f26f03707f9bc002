// Helpers of the codec tests: a fresh folder per test, small pictures, running the outside
// decoders and reading what they print.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/base/MacTypes.h"

namespace codectest {

class TempFolder {
public:
    TempFolder() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() /
                 ("codectest-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The full device, on which every write fails with ENOSPC; tests of write errors use it only
// when it is there (a container may lack it, and opening a missing one would make a file).
inline bool HaveFullDevice() {
    std::error_code error;
    return std::filesystem::is_character_file("/dev/full", error);
}

inline std::vector<UInt8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes width x height red, green, blue pixels as a binary PPM, the input the peer tools read.
inline void WritePpm(const std::string& path, UInt32 width, UInt32 height,
                     const std::vector<UInt8>& rgb) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<UInt8> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    WriteBytes(path, ppm);
}

// Runs a shell command line built by the test from fixed words and temporary paths; returns
// its standard output.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return output;
}

struct Picture {
    UInt32 width = 0, height = 0;
    int channels = 3;
    std::vector<UInt8> pixels;
};

// Parses a binary PPM (P6) or PGM (P5) with maxval 255, as djpeg and convert write them.
inline bool ParsePnm(const std::string& data, Picture& out) {
    std::size_t p = 0;
    auto token = [&]() {
        while (p < data.size() && (isspace(UInt8(data[p])) || data[p] == '#')) {
            if (data[p] == '#')
                while (p < data.size() && data[p] != '\n')
                    ++p;
            else
                ++p;
        }
        std::string t;
        while (p < data.size() && !isspace(UInt8(data[p])))
            t += data[p++];
        return t;
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5")
        return false;
    out.channels = magic == "P6" ? 3 : 1;
    out.width = UInt32(std::stoul(token()));
    out.height = UInt32(std::stoul(token()));
    if (token() != "255")
        return false;
    ++p;
    const std::size_t size = std::size_t(out.width) * out.height * std::size_t(out.channels);
    if (data.size() < p + size)
        return false;
    out.pixels.assign(data.begin() + std::ptrdiff_t(p), data.begin() + std::ptrdiff_t(p + size));
    return true;
}

// A picture with gradients, hard edges (a checker board in blue) and a little noise; smooth
// leaves out the edges and the noise.
inline std::vector<UInt8> TestPattern(UInt32 width, UInt32 height, unsigned seed = 1,
                                      bool smooth = false) {
    std::mt19937 random(seed);
    std::vector<UInt8> rgb(std::size_t(width) * height * 3);
    for (UInt32 y = 0; y < height; ++y)
        for (UInt32 x = 0; x < width; ++x) {
            UInt8* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = UInt8(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = UInt8(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = smooth ? UInt8((x + y) * 255 / (width + height))
                          : UInt8(((x / 8 + y / 8) % 2) ? 200 : 40);
            if (!smooth && (x + y) % 17 == 0)
                p[1] = UInt8(p[1] ^ (random() & 0x0F));
        }
    return rgb;
}

inline std::vector<UInt8> Noise(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<UInt8> v(bytes);
    for (UInt8& b : v)
        b = UInt8(random());
    return v;
}

inline double MeanAbsoluteError(const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

} // namespace codectest
