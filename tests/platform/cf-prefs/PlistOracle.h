// Test helpers for the preferences: a private XDG_CONFIG_HOME per test and Python's plistlib
// as an independent reader and writer of the domain files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace plist_oracle {

// Points XDG_CONFIG_HOME at a fresh folder for the life of the object.
class ConfigHome {
public:
    ConfigHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prefs-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~ConfigHome() {
        if (hadOld_) {
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }
    std::string Folder() const { return root_ + "/cfprefs"; }
    std::string File(const std::string& domain) const { return Folder() + "/" + domain + ".plist"; }

private:
    std::string root_;
    std::string old_;
    bool hadOld_ = false;
};

struct Entry {
    std::string type;
    std::string value;
    bool operator==(const Entry& o) const { return type == o.type && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.type << ":" << e.value;
}

inline std::string Script() {
    return std::string(CORVANEL_SOURCE_DIR) + "/tests/platform/cf-prefs/plist_dump.py";
}

// Runs a command and returns its standard output; *status gets its exit status.
inline std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    *status = pclose(pipe);
    return out;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The file's entries as Python's plistlib reads them; fails the test when it cannot.
inline std::map<std::string, Entry> Read(const std::string& file) {
    int status = 0;
    std::string out = Run("/usr/bin/python3 " + Quote(Script()) + " " + Quote(file), &status);
    EXPECT_EQ(status, 0) << "plistlib could not read " << file;
    std::map<std::string, Entry> entries;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t a = line.find('\t');
        size_t b = line.find('\t', a + 1);
        entries[line.substr(0, a)] = Entry{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
    return entries;
}

// Adds entries "key=type:value" to the file as another program would (plistlib rewrites it).
inline void Write(const std::string& file, const std::vector<std::string>& items) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::string command = "/usr/bin/python3 " + Quote(Script()) + " " + Quote(file) + " --write";
    for (const auto& item : items) {
        command += " " + Quote(item);
    }
    int status = 0;
    Run(command, &status);
    ASSERT_EQ(status, 0) << command;
}

inline std::string Slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spill(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace plist_oracle
