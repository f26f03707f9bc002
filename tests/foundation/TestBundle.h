// A bundle folder of a test's own (Contents/Info.plist, Contents/Resources/en.lproj/
// Localizable.strings with the given entries) made the main bundle for the test's lifetime.
#pragma once

#include "platform/cf/CFBundleTesting.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// The destructor passes null as the main bundle path whatever was set before, so two overlapping
// instances do not nest: the end of one also takes away the other's path.
class TestBundle {
public:
    explicit TestBundle(const std::vector<std::pair<std::string, std::string>>& strings) {
        // mkdtemp replaces the X's in place, which needs a writable array rather than a pointer to
        // a literal.
        char pattern[] = "/tmp/corvanel-testbundle-XXXXXX";
        if (!mkdtemp(pattern)) {
            // On failure both strings stay empty and the main bundle is left alone.
            return;
        }
        root_ = pattern;
        folder_ = root_ + "/Fixture.app";
        // Parents come before children because mkdir makes one level at a time; the empty entry
        // makes Fixture.app itself.
        for (const char* dir :
             {"", "/Contents", "/Contents/Resources", "/Contents/Resources/en.lproj"}) {
            mkdir((folder_ + dir).c_str(), 0755);
        }
        std::ofstream(folder_ + "/Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example.fixture</string></dict></plist>";
        std::ofstream table(folder_ + "/Contents/Resources/en.lproj/Localizable.strings");
        table << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        for (const auto& [key, value] : strings) {
            // Entries are written as given, so the caller passes text already escaped for XML.
            table << "<key>" << key << "</key><string>" << value << "</string>";
        }
        table << "</dict></plist>";
        // Closing flushes the entries to disk before the bundle can be read.
        table.close();
        CFBundleSetMainBundlePath(folder_.c_str());
    }
    ~TestBundle() {
        CFBundleSetMainBundlePath(nullptr);
        if (!root_.empty()) {
            const int ignored = std::system(("rm -rf '" + root_ + "'").c_str());
            (void)ignored;
        }
    }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    // The bundle folder, without a trailing slash.
    const std::string& Folder() const { return folder_; }

private:
    std::string root_;
    std::string folder_;
};
