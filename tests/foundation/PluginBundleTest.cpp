/*
 * Loads plug-in bundles from disk and calls functions found in them by name, first through
 * PluginBundle and then through the CFBundle calls directly. A prebuilt fixture bundle supplies
 * real code, and ScratchBundle writes small bundles whose Info.plist names an executable that is
 * missing, misplaced or not a shared object. Loading and lookup are judged separately: a bundle
 * can load although its code can't be found, and the failure then appears as a null function
 * pointer.
 */
#include "foundation/PluginBundle.h"

#include "foundation/CFStringUtils.h"
#include "platform/cf/CFBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The empty wide literal joins the macro's narrow literal next to it and makes the whole path
// wide.
const WideString kFixture = WideString(L"" PLUGIN_FIXTURE_BUNDLE);

using AnswerProc = int (*)();
using TwiceProc = int (*)(int);

// A bundle folder of the test's own with the Info.plist given, removed afterwards.
class ScratchBundle {
public:
    // mkdir creates one level at a time, so the folders are made from the outside in. The
    // executable's name goes into the XML unescaped and must not contain markup characters. No
    // executable is created; a test that wants one puts it there itself.
    explicit ScratchBundle(const std::string& executable) {
        char pattern[] = "/tmp/corvanel-plugin-XXXXXX";
        root_ = mkdtemp(pattern) ? pattern : "";
        folder_ = root_ + "/Scratch.bundle";
        mkdir(folder_.c_str(), 0755);
        mkdir((folder_ + "/Contents").c_str(), 0755);
        mkdir((folder_ + "/Contents/bin").c_str(), 0755);
        std::ofstream(folder_ + "/Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>"
            << executable << "</string></dict></plist>";
    }
    ~ScratchBundle() {
        const int ignored = std::system(("rm -rf '" + root_ + "'").c_str());
        (void)ignored;
    }
    std::string Folder() const { return folder_; }
    std::string Root() const { return root_; }

private:
    std::string root_;
    std::string folder_;
};

// Widens byte by byte, which is right only for ASCII paths such as the scratch folders'.
WideString Wide(const std::string& narrow) {
    return WideString(std::wstring(narrow.begin(), narrow.end()));
}

} // namespace

TEST(PluginBundle, LoadsAndCallsExportedFunctions) {
    PluginBundle bundle;
    ASSERT_TRUE(bundle.Load(kFixture));
    auto answer = reinterpret_cast<AnswerProc>(bundle.GetFunction("FixtureAnswer"));
    // GetFunction knows nothing of signatures, so the cast has to match the fixture's definition.
    // The names are found as written because the fixture declares its functions extern "C".
    auto twice = reinterpret_cast<TwiceProc>(bundle.GetFunction("FixtureTwice"));
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(twice(21), 42);
}

TEST(PluginBundle, MissingNameIsNullAndTheBundleStaysLoaded) {
    PluginBundle bundle;
    ASSERT_TRUE(bundle.Load(kFixture));
    ASSERT_NE(bundle.GetFunction("FixtureAnswer"), nullptr);
    // The fixture does define this function but doesn't mark it with default visibility, so the
    // null result relies on the fixture being built with hidden visibility.
    EXPECT_EQ(bundle.GetFunction("FixtureHidden"), nullptr) << "not exported";
    EXPECT_EQ(bundle.GetFunction("NoSuchFunction"), nullptr);
    EXPECT_EQ(bundle.GetFunction(""), nullptr);
    EXPECT_EQ(bundle.GetFunction(nullptr), nullptr);
    auto answer = reinterpret_cast<AnswerProc>(bundle.GetFunction("FixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(PluginBundle, LoadFailures) {
    PluginBundle bundle;
    EXPECT_FALSE(bundle.Load(L"")) << "no URL";
    EXPECT_FALSE(bundle.Load(L"/nonexistent/Nothing.bundle")) << "no folder";
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_EQ(bundle.GetFunction("FixtureAnswer"), nullptr) << "nothing held";
}

TEST(PluginBundle, UnloadWithoutBundleDoesNothingAndAfterLoadReleasesIt) {
    PluginBundle bundle;
    bundle.Unload();
    EXPECT_FALSE(bundle.IsLoaded());
    ASSERT_TRUE(bundle.Load(kFixture));
    ASSERT_NE(bundle.GetFunction("FixtureAnswer"), nullptr);
    bundle.Unload();
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_EQ(bundle.GetFunction("FixtureAnswer"), nullptr);
    // A second Unload with nothing held must be harmless and must not prevent the next Load.
    bundle.Unload();
    // Loading again after an unload finds the code again.
    ASSERT_TRUE(bundle.Load(kFixture));
    auto answer = reinterpret_cast<AnswerProc>(bundle.GetFunction("FixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(PluginBundle, LoadOverAHeldBundleReplacesIt) {
    PluginBundle bundle;
    ScratchBundle empty("missing.so");
    ASSERT_TRUE(bundle.Load(kFixture));
    // Load succeeds although the executable named in the plist doesn't exist. A null lookup
    // afterwards also proves that the fixture is no longer consulted, since it does export this
    // name.
    ASSERT_TRUE(bundle.Load(Wide(empty.Folder())));
    EXPECT_EQ(bundle.GetFunction("FixtureAnswer"), nullptr) << "the new bundle has no code";
}

// The executable is one shared object in Contents/bin/, named by CFBundleExecutable.
TEST(CFBundleCreate, ExecutableNamesThatLeaveBinAreRefused) {
    // A real shared object one level above bin/: reachable only through "../".
    ScratchBundle outside("../fixture.so");
    const std::string copy = "cp '" PLUGIN_FIXTURE_BUNDLE "/Contents/bin/fixture.so' '" +
                             outside.Folder() + "/Contents/fixture.so'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ScratchBundle absolute(std::string(PLUGIN_FIXTURE_BUNDLE) + "/Contents/bin/fixture.so");
    ScratchBundle notObject("Info.plist");
    std::ofstream(notObject.Folder() + "/Contents/bin/Info.plist") << "not a shared object";
    ScratchBundle noKey("");
    // Covers a name that climbs out of bin/, an absolute path, a file that isn't a shared object,
    // and an empty name. The first two lead to real code, so null there means the name was refused
    // and not that the file was missing.
    for (const ScratchBundle* b : {&outside, &absolute, &notObject, &noKey}) {
        PluginBundle bundle;
        ASSERT_TRUE(bundle.Load(Wide(b->Folder())));
        EXPECT_EQ(bundle.GetFunction("FixtureAnswer"), nullptr) << b->Folder();
    }
}

TEST(CFBundleCreate, CreatedBundleLooksUpUnloadsAndIsReleased) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(PLUGIN_FIXTURE_BUNDLE),
        CFIndex(std::string(PLUGIN_FIXTURE_BUNDLE).size()), true);
    ASSERT_NE(url, nullptr);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    // The caller's reference is given up at once; everything below has to work without it.
    CFRelease(url);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
    // A Create function hands its caller one reference, which the single CFRelease at the end
    // balances.
    EXPECT_EQ(CFGetRetainCount(bundle), 1);
    CFStringHolder name("FixtureTwice");
    auto twice = reinterpret_cast<TwiceProc>(CFBundleGetFunctionPointerForName(bundle, name.Get()));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(4), 8);
    // Unloading twice checks that the repeat is harmless, and that unloading leaves the caller's
    // reference to the bundle intact.
    CFBundleUnloadExecutable(bundle);
    CFBundleUnloadExecutable(bundle);
    CFRelease(bundle);
    EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);
}
