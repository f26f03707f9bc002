// corvanel_rsrc <manifest> <output>: compiles the manifest's resources into a resource file. The
// output is written to a temporary file beside it and renamed, so a failed run leaves any older
// output as it was.

#include "tools/rsrc/RsrcCompiler.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvanel_rsrc <manifest> <output>\n");
        return 2;
    }
    std::vector<rsrc::Resource> resources;
    std::string error;
    if (!rsrc::CompileManifest(argv[1], resources, error)) {
        std::fprintf(stderr, "corvanel_rsrc: %s\n", error.c_str());
        return 1;
    }
    std::vector<UInt8> bytes = rsrc::WriteResourceFile(resources);
    std::string temp = std::string(argv[2]) + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "corvanel_rsrc: cannot write %s\n", temp.c_str());
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), argv[2]) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "corvanel_rsrc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
