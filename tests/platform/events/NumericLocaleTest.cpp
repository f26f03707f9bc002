// Starting the application under a language whose decimal separator is a comma must not change
// how the C library formats and reads numbers.
#include "platform/events/EventCore.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Compiles a German locale into a private folder (LOCPATH) so the test does not depend on the
// locales installed on the machine.
std::string CompileGermanLocale() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvanel-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -c -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8"))
        return {};
    return dir.string();
}

TEST(NumericLocale, StaysCWhenTheApplicationStartsUnderAnotherLanguage) {
    const std::string dir = CompileGermanLocale();
    ASSERT_FALSE(dir.empty()) << "localedef could not make de_DE.UTF-8";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child of its own, so that the application is created there for the first time.
    EXPECT_EXIT(
        {
            setenv("LOCPATH", dir.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            events::EnsureQtApplication();
            // The environment's language did reach the process ...
            const char* time = std::setlocale(LC_TIME, nullptr);
            if (!time || std::strcmp(time, "de_DE.UTF-8") != 0)
                std::_Exit(2);
            // ... but numbers keep the decimal point.
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", 2.5);
            const double read = std::wcstod(L"2.5", nullptr);
            std::_Exit(std::strcmp(text, "2.5") == 0 && read == 2.5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(dir);
}

} // namespace
