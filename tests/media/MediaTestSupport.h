// Shared by the media tests: a scratch folder, the test tools run through the shell, and a
// private temporary-items folder for the program's temporary files.
#pragma once

#include "foundation/Paths.h"
#include "foundation/WideString.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace mediatest {

inline int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the command prints on its standard output.
inline std::string ToolOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 512> chunk;
        std::size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
            out.append(chunk.data(), n);
        }
        pclose(pipe);
    }
    return out;
}

inline WideString Wide(const std::string& narrow) {
    return WideString(std::wstring(narrow.begin(), narrow.end()));
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A scratch folder, with XDG_RUNTIME_DIR pointing into it so that the program's temporary files
// ("audrw.aif", "audmp.mp3") land in <folder>/runtime/<app folder>/.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/mediatestXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = old != nullptr;
        oldRuntime_ = old ? old : "";
        const std::string runtime = folder_ + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_TRUE(SetAppTempFolder(L"_corvanellite"));
        tempFolder_ = runtime + "/_corvanellite";
    }
    void TearDown() override {
        if (hadRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        RunTool("rm -rf '" + folder_ + "'");
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string TempFile(const std::string& name) const { return tempFolder_ + "/" + name; }

    std::string folder_;
    std::string tempFolder_;
    bool hadRuntime_ = false;
    std::string oldRuntime_;
};

} // namespace mediatest
