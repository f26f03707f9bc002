// The desktop of a test binary's run: made from the environment before the first test.
#include "tests/e2e/ProgramRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>

namespace {

// Name of the running test in a form fit for a file name: characters other than letters, digits
// and the dot become underscores, so "Sizes/Shot.Works/0" gives "Sizes_Shot.Works_0". Outside a
// test, as in the environment's own SetUp, there is no test info and "desktop" stands in.
std::string TestFullName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) {
        return "desktop";
    }
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' ? ch : '_';
    }
    return name;
}

// The desktop of the environment, made before the first test of the binary.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        DesktopOptions options;
        std::string error;
        if (!TestDesktop::OptionsFromEnvironment(&options, &error)) {
            FAIL() << error;
        }
        // Stored before the check, so that a desktop that failed to start can still give its name
        // and error, and TearDown cleans it up.
        desktop_ = std::make_unique<TestDesktop>(options);
        if (!desktop_->Ready()) {
            FAIL() << "no test desktop " << desktop_->Name() << ": " << desktop_->Error();
        }
    }
    void TearDown() override { desktop_.reset(); }

private:
    std::unique_ptr<TestDesktop> desktop_;
};

// Registered while statics are initialised, ahead of main. GoogleTest takes ownership of the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

} // namespace

void TestDesktop::Screenshot(const std::string& name) const {
    std::filesystem::path folder = std::filesystem::path(CORVANEL_BINARY_DIR) / "test-artifacts" /
                                   "e2e";
    // A failure here or in the tool below is dropped: a missing picture must not change a test's
    // result.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string file =
        (folder / (TestFullName() + "-" + name + "-" + Name() + ".png")).string();
    ProgramRunner::RunTool({"import", "-display", display_, "-window", "root", file});
}

