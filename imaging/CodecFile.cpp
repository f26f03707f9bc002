#include "imaging/CodecFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/CFStringUtils.h"

std::FILE* OpenCodecFile(const WideString& path, const char* mode) {
    const std::string utf8 = WideToUtf8(path);
    if (utf8.empty())
        return nullptr;
    return std::fopen(utf8.c_str(), mode);
}

void RemoveCodecFile(const WideString& path) {
    const std::string utf8 = WideToUtf8(path);
    if (!utf8.empty())
        ::unlink(utf8.c_str());
}

bool IsRegularFileStream(std::FILE* stream) {
    struct stat info;
    return stream && ::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}
