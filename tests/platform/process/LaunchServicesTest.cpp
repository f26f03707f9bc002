/*
 * Runs LSOpenPath and LSOpenFSRef against a shell script that takes the place of xdg-open, then
 * checks both the returned status and the arguments the script logged. The fixture builds the
 * script in a fresh temporary directory and steers it through environment variables, which the
 * launched process inherits. A test sets those variables before the call and reads the log after
 * it. The environment belongs to the whole test process, so the fixture puts PATH back and clears
 * the variables after each test.
 */
#include "platform/process/LaunchServices.h"
#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Puts a stand-in xdg-open first on PATH that writes its argument count and arguments, one a
// line, to a log and exits with the status in FAKE_OPEN_STATUS.
class LaunchServicesTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/launch_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ / "bin");
        log_ = dir_ / "log.txt";
        fs::path script = dir_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > \"$FAKE_OPEN_LOG\"\n"
                                 "[ -n \"$FAKE_OPEN_SLEEP\" ] && /bin/sleep \"$FAKE_OPEN_SLEEP\"\n"
                                 "exit \"${FAKE_OPEN_STATUS:-0}\"\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        oldPath_ = path ? path : "";
        // PATH holds this one directory and nothing else, so an installed xdg-open cannot be found
        // by accident. It is also why the script calls sleep by its full path.
        setenv("PATH", (dir_ / "bin").c_str(), 1);
        setenv("FAKE_OPEN_LOG", log_.c_str(), 1);
        unsetenv("FAKE_OPEN_SLEEP");
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("FAKE_OPEN_STATUS");
        unsetenv("FAKE_OPEN_LOG");
        unsetenv("FAKE_OPEN_SLEEP");
        fs::remove_all(dir_);
    }
    // A log that does not exist gives an empty vector, so a launch that never ran fails the
    // callers' size checks.
    std::vector<std::string> LoggedArguments() {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path dir_, log_;
    std::string oldPath_;
};

TEST_F(LaunchServicesTest, PathReachesTheOpenerAsOneArgument) {
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/tmp/capture 001.png", "/tmp/capture 001.png"},
        {"/tmp/a;touch pwned;'\"$(id)`id`.png", "/tmp/a;touch pwned;'\"$(id)`id`.png"},
        {"/tmp/*?.png", "/tmp/*?.png"},
        {"-h", "./-h"}, // cannot be read as an option
        {"--help.png", "./--help.png"},
        {"relative.png", "relative.png"},
    };
    for (const Case& c : cases) {
        // Without this, a case whose launch wrote nothing could pass on the log of the case before
        // it.
        fs::remove(log_);
        ASSERT_EQ(LSOpenPath(c.path.c_str()), noErr) << c.path;
        std::vector<std::string> args = LoggedArguments();
        ASSERT_EQ(args.size(), 2u) << c.path;
        EXPECT_EQ(args[0], "1");
        EXPECT_EQ(args[1], c.expected);
    }
    // If a shell had interpreted the second path, its touch command would have left this file in
    // the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(LaunchServicesTest, ExitStatusBecomesAResult) {
    struct Case {
        const char* status;
        OSStatus result;
    } cases[] = {
        {"0", noErr},         {"1", kLSUnknownErr}, {"2", fnfErr}, {"3", kLSApplicationNotFoundErr},
        {"4", kLSUnknownErr},
    };
    for (const Case& c : cases) {
        setenv("FAKE_OPEN_STATUS", c.status, 1);
        EXPECT_EQ(LSOpenPath("/tmp/x.png"), c.result) << c.status;
    }
}

TEST_F(LaunchServicesTest, MissingOpenerAndBadPaths) {
    // The directory does not exist, so no opener can be found. An empty or null path still gives
    // paramErr and not the missing opener's error.
    setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
    EXPECT_EQ(LSOpenPath("/tmp/x.png"), kLSApplicationNotFoundErr);
    EXPECT_EQ(LSOpenPath(""), paramErr);
    EXPECT_EQ(LSOpenPath(nullptr), paramErr);
}

TEST_F(LaunchServicesTest, FSRefOpensItsPath) {
    fs::path file = dir_ / "shot 1.png";
    std::ofstream(file) << "x";
    FSRef ref;
    Boolean isDir = false8;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, &isDir), noErr);
    ASSERT_EQ(LSOpenFSRef(&ref, nullptr), noErr);
    std::vector<std::string> args = LoggedArguments();
    ASSERT_EQ(args.size(), 2u);
    // The logged path must already be in canonical form: it is compared with the resolved name of
    // the file, which differs from file if a directory above it is a symbolic link.
    EXPECT_EQ(fs::path(args[1]), fs::canonical(file));
    EXPECT_EQ(LSOpenFSRef(nullptr, nullptr), paramErr);
    // Only failure is required for a zeroed FSRef, not a particular code.
    FSRef invalid{};
    EXPECT_NE(LSOpenFSRef(&invalid, nullptr), noErr);
}

TEST_F(LaunchServicesTest, OpenerThatKeepsRunningCountsAsLaunched) {
    // The script would exit with 4, which becomes kLSUnknownErr when it is seen, but only after
    // four seconds. Getting noErr therefore shows that the call stopped waiting before that.
    setenv("FAKE_OPEN_SLEEP", "4", 1);
    setenv("FAKE_OPEN_STATUS", "4", 1); // would be a failure if it were waited for
    EXPECT_EQ(LSOpenPath("/tmp/x.png"), noErr);
}

} // namespace
