#include "imaging/CodecFile.h"

#include <sys/stat.h>

bool IsRegularFileStream(std::FILE* stream) {
    struct stat info;
    return stream && ::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}
