/*
 * Loads whole files into memory and tells plain files from devices and pipes.
 */
#include "imaging/CodecFile.h"

#include <sys/stat.h>

#include "foundation/Files.h"

bool IsRegularFileStream(std::FILE* stream) {
    struct stat info;
    return stream && ::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadCodecFile(const WideString& path, std::vector<UInt8>& data) {
    std::FILE* file = OpenFileAtPath(path, L"rb");
    if (!file)
        return false;
    data.clear();
    UInt8 chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    // fread gives 0 both at end of file and on error, so ferror decides, before fclose ends the
    // stream.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    return !readError;
}
