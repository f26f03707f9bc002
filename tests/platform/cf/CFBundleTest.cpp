/*
 * Checks how a main bundle is found, how resources and localized strings are looked up in it, and
 * what comes back when something is missing. The fixture builds a small bundle folder on disk and
 * points the process-wide main bundle at it, so each test reads real files through the public
 * calls. Tests without the fixture set that path themselves and reset it with a null path. The
 * last test copies a separate probe program into the fixture and compares what it prints, which
 * covers finding the bundle from the program's own location.
 */
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFBundleTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Releases the string by default, which suits results of Copy and Create calls. Pass false for
// borrowed strings, such as the bundle identifier or a CFSTR key, or the release would drop a
// reference the test does not own.
std::string Utf8Of(CFStringRef s, bool release = true) {
    if (!s) {
        return "<null>";
    }
    char buffer[4096];
    std::string out = CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8)
                          ? buffer
                          : "<unconvertible>";
    if (release) {
        CFRelease(s);
    }
    return out;
}

// Takes over the caller's reference and releases it, so a URL must not be used after it is passed
// here. Any other check on the same URL has to come first.
std::string PathOf(CFURLRef url) {
    if (!url) {
        return "<null>";
    }
    UInt8 buffer[4096];
    std::string out = CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
                          ? reinterpret_cast<char*>(buffer)
                          : "<too long>";
    CFRelease(url);
    return out;
}

// The standard output of a program run without arguments.
std::string RunProgram(const std::string& program) {
    // The quotes keep the shell from splitting the path. Lines longer than 511 characters arrive
    // in several pieces and are joined again by the appending. If the program cannot be started
    // through the pipe, the result is an empty string.
    std::string out;
    if (FILE* pipe = popen(("'" + program + "'").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            out += line;
        }
        pclose(pipe);
    }
    return out;
}

// A bundle folder of its own with a small strings table.
class FixtureBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/corvanel-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        bundle_ = root_ + "/Test.app";
        // Parents come before children, since mkdir makes one level at a time. The empty entry
        // makes the bundle folder itself.
        for (const char* dir : {"", "/Contents", "/Contents/Resources",
                                "/Contents/Resources/en.lproj", "/Contents/Resources/main.nib"}) {
            ASSERT_EQ(mkdir((bundle_ + dir).c_str(), 0755), 0);
        }
        Write("/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.example.fixture</string></dict></plist>");
        // Key 7 holds an integer on purpose, to test an entry that is not text. Key 200 mixes a
        // two-byte and a four-byte UTF-8 character with a format mark that must come back
        // unexpanded.
        Write("/Contents/Resources/en.lproj/Localizable.strings",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>10000</key><string>Error</string>"
              "<key>-5</key><string>Minus five</string>"
              "<key>200</key><string>Caf\xC3\xA9 \xF0\x9F\x98\x80 %d</string>"
              "<key>7</key><integer>3</integer>"
              "</dict></plist>");
        Write("/Contents/Resources/main.rsrc", "rsrc");
        CFBundleSetMainBundlePath(bundle_.c_str());
    }
    void TearDown() override {
        // The path is shared by the whole process, so it is cleared before the folder goes away.
        // Otherwise a later test would start with a path to a deleted bundle.
        CFBundleSetMainBundlePath(nullptr);
        std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // The folder must exist already, as a stream does not create one. The temporary stream is
    // closed at the end of the statement, so the content can be read as soon as this returns.
    void Write(const std::string& relative, const std::string& content) {
        std::ofstream(bundle_ + relative, std::ios::binary) << content;
    }

    std::string root_;
    std::string bundle_;
};

} // namespace

TEST_F(FixtureBundle, MainBundleIsTheGivenFolder) {
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CFGetTypeID(main), CFBundleGetTypeID());
    // Asking again must give the same object, not an equal one. The reference is borrowed, so the
    // tests never release it.
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    CFURLRef url = CFBundleCopyBundleURL(main);
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    EXPECT_EQ(PathOf(url), bundle_);
    EXPECT_EQ(PathOf(CFBundleCopyResourcesDirectoryURL(main)), bundle_ + "/Contents/Resources");
    EXPECT_EQ(Utf8Of(CFBundleGetIdentifier(main), false), "com.example.fixture");
}

TEST_F(FixtureBundle, ResourcesAreFoundOnlyWhenPresent) {
    CFBundleRef main = CFBundleGetMainBundle();
    // A resource may be named whole or as name and type: "main" with "rsrc" finds the same file as
    // "main.rsrc".
    EXPECT_EQ(PathOf(CFBundleCopyResourceURL(main, CFSTR("main.rsrc"), nullptr, nullptr)),
              bundle_ + "/Contents/Resources/main.rsrc");
    EXPECT_EQ(PathOf(CFBundleCopyResourceURL(main, CFSTR("main"), CFSTR("rsrc"), nullptr)),
              bundle_ + "/Contents/Resources/main.rsrc");
    CFURLRef nib = CFBundleCopyResourceURL(main, CFSTR("main.nib"), nullptr, nullptr);
    EXPECT_TRUE(CFURLHasDirectoryPath(nib));
    EXPECT_EQ(PathOf(nib), bundle_ + "/Contents/Resources/main.nib");
    // The file lies in en.lproj and not directly in Resources, so the lookup has to go on into the
    // language folder.
    EXPECT_EQ(PathOf(CFBundleCopyResourceURL(main, CFSTR("Localizable.strings"), nullptr, nullptr)),
              bundle_ + "/Contents/Resources/en.lproj/Localizable.strings");
    EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("missing.png"), nullptr, nullptr), nullptr);
    // Contents/Info.plist does exist one level above Resources. A null result therefore shows that
    // the step upwards is refused, both in the name and in the subfolder argument.
    EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("../Info.plist"), nullptr, nullptr), nullptr);
    EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("Info.plist"), nullptr, CFSTR("..")), nullptr);
}

TEST_F(FixtureBundle, LocalizedStringsAndFallbacks) {
    CFBundleRef main = CFBundleGetMainBundle();
    // The order of fallback is the table entry, then the given value, then the key. An empty value
    // counts as none, so 10018 with "" gives "10018". A null table name stands for Localizable,
    // and a table without a file behaves like one without the key.
    struct Case {
        CFStringRef key;
        CFStringRef value;
        CFStringRef table;
        const char* expected;
    } cases[] = {
        {CFSTR("10000"), nullptr, nullptr, "Error"},
        {CFSTR("-5"), CFSTR("-5"), nullptr, "Minus five"},
        {CFSTR("200"), nullptr, CFSTR("Localizable"), "Caf\xC3\xA9 \xF0\x9F\x98\x80 %d"},
        {CFSTR("10018"), CFSTR("10018"), nullptr, "10018"},
        {CFSTR("10018"), CFSTR("fallback"), nullptr, "fallback"},
        {CFSTR("10018"), CFSTR(""), nullptr, "10018"},
        {CFSTR("7"), nullptr, nullptr, "7"}, // not a text entry
        {CFSTR("10000"), nullptr, CFSTR("Other"), "10000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Of(CFBundleCopyLocalizedString(main, c.key, c.value, c.table)), c.expected)
            << Utf8Of(c.key, false);
    }
    EXPECT_EQ(Utf8Of(CFBundleCopyLocalizedString(nullptr, CFSTR("10000"), nullptr, nullptr)),
              "10000");
}

TEST_F(FixtureBundle, BrokenStringsFileGivesKeys) {
    // The XML stops before any value or closing tag, so the table cannot be parsed and the lookup
    // falls back to the key.
    Write("/Contents/Resources/en.lproj/Broken.strings", "<plist><dict><key>1</key>");
    CFBundleRef main = CFBundleGetMainBundle();
    EXPECT_EQ(Utf8Of(CFBundleCopyLocalizedString(main, CFSTR("1"), nullptr, CFSTR("Broken"))), "1");
}

TEST(MainBundle, BuiltBundleHoldsTheProgramStrings) {
    CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Utf8Of(CFBundleGetIdentifier(main), false), "com.brannock.corvanelLite");
    EXPECT_EQ(Utf8Of(CFBundleCopyLocalizedString(main, CFSTR("10018"), nullptr, nullptr)), "OK");
    CFBundleSetMainBundlePath(nullptr);
}

TEST(MainBundle, ATestProgramOutsideABundleHasNone) {
    // With no path set, the bundle is looked for around the running test program, which does not
    // lie in one.
    CFBundleSetMainBundlePath(nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), nullptr);
    CFBundleSetMainBundlePath("/nonexistent/Nothing.app");
    EXPECT_EQ(CFBundleGetMainBundle(), nullptr);
    CFBundleSetMainBundlePath(nullptr);
}

TEST_F(FixtureBundle, AProgramInsideABundleFindsIt) {
    // The bundle layout: <bundle>/Contents/bin/<program>.
    ASSERT_EQ(mkdir((bundle_ + "/Contents/bin").c_str(), 0755), 0);
    const std::string program = bundle_ + "/Contents/bin/probe";
    // The probe macro must be a string literal, because it is joined with its neighbours when
    // compiled.
    ASSERT_EQ(std::system(("cp '" CORVANEL_BUNDLE_PROBE "' '" + program + "'").c_str()), 0);
    EXPECT_EQ(RunProgram(program),
              "bundle=" + bundle_ + "\nidentifier=com.example.fixture\n10000=Error\n");

    // The same program outside a bundle has none.
    const std::string loose = root_ + "/probe";
    // The path set by the fixture is still in force in this process. The probe prints no bundle
    // all the same, so the setting does not reach a child process.
    ASSERT_EQ(std::system(("cp '" CORVANEL_BUNDLE_PROBE "' '" + loose + "'").c_str()), 0);
    EXPECT_EQ(RunProgram(loose), "bundle=<none>\n");
}
