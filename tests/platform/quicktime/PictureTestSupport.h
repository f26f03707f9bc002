// What the picture reader tests share: running the tools that make their files, whole-file
// reads and writes, and big-endian fields for the files they build byte by byte.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/MacTypes.h"

namespace picturetest {

using Bytes = std::vector<UInt8>;

// Runs a command line made only of fixed text and paths inside the test's own folder.
inline int RunTool(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(UInt8(v >> 8));
    b.push_back(UInt8(v));
}

inline void Put32(Bytes& b, UInt32 v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

} // namespace picturetest
