/*
 * Checks the path helpers in layers: first rules that work on text alone, driven by tables of
 * input and expected output, then lookups that depend on the main bundle, then real files, folders
 * and environment variables. The later tests build their surroundings from scoped objects, which
 * are declared first so that paths, references and specs made in the test never outlive the disk
 * items they name. The main bundle, the environment and the working directory belong to the whole
 * process, so a test that changes one has to put it back before the next runs.
 */
#include "foundation/Paths.h"

#include "foundation/CFStringUtils.h"
#include "tests/foundation/TestBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder for the test, removed afterwards. Its path ends without '/'.
class TempFolder {
public:
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable local
    // array and not a pointer to a literal. If it fails, path_ stays empty.
    TempFolder() {
        char pattern[] = "/tmp/corvanel-paths-XXXXXX";
        if (mkdtemp(pattern)) {
            path_ = pattern;
        }
    }
    // Write permission is given back first, because rm cannot remove entries from a folder that
    // its owner may not write to. The result is dropped since a destructor has no way to report
    // it.
    ~TempFolder() {
        const int ignored =
            std::system(("chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'").c_str());
        (void)ignored;
    }
    const std::string& Native() const { return path_; }
    WideString Wide() const { return Utf8ToWide(path_); }

private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Copies the old value before calling setenv, which may invalidate the pointer that getenv
    // returned. The name is kept as a bare pointer, so it must outlive the object; the string
    // literals used here do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was unset has to be removed again: setting it to an empty string would
        // leave getenv returning a non-null pointer.
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// The stream is a temporary, so it is closed and the byte is on disk when the statement ends. A
// file that can't be opened goes unreported here and shows up only in the checks that follow.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

} // namespace

TEST(PathSyntax, EnsureTrailingSlash) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},        {L"/", L"/"},        {L"//", L"/"},
        {L"\\", L"/"},     {L"/a", L"/a/"},     {L"/a//", L"/a/"},
        {L"/a\\", L"/a/"}, {L"/a/\\/", L"/a/"}, {L"rel", L"rel/"},
    };
    // A whole run of trailing slashes and backslashes collapses into one '/', as "/a/\/" becoming
    // "/a/" shows. The empty path stays empty; adding a slash would turn it into the root.
    for (const Case& c : cases) {
        WideString path = c.in;
        EnsureTrailingSlash(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(PathSyntax, StyleAndRelativity) {
    struct Case {
        const wchar_t* path;
        int style;
        bool relative;
    } cases[] = {
        {L"Disk:Folder:File", 1, true},
        {L"/a:b", 0, false},
        {L"file://x:y", 0, true},
        {L"name", 0, true},
        {L"", 0, false},
        {L"/abs/path", 0, false},
        {L"\\win", 0, false},
        {L"a/b:c", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPathStyle(c.path), c.style) << c.path;
        EXPECT_EQ(IsRelativePath(c.path), c.relative) << c.path;
    }
}

TEST(PathSyntax, NamesExtensionsAndParents) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* bareName;
        const wchar_t* extension;
        const wchar_t* dotExtension;
        const wchar_t* parent;
    } cases[] = {
        {L"/a/b.tar.gz", L"b.tar.gz", L"b.tar", L"gz", L".gz", L"/a/"},
        {L"/a/b", L"b", L"b", L"", L"", L"/a/"},
        {L"/a/b/", L"b", L"b", L"", L"", L"/a/"},
        {L"/x/caf\u00E9.\u0444\u043E", L"caf\u00E9.\u0444\u043E", L"caf\u00E9", L"\u0444\u043E",
         L".\u0444\u043E", L"/x/"},
        {L"/x/\U0001F600.png", L"\U0001F600.png", L"\U0001F600", L"png", L".png", L"/x/"},
        {L"Disk:Folder:File.txt", L"File.txt", L"File", L"txt", L".txt", L"Disk:Folder/"},
        {L"", L"", L"", L"", L"", L""},
    };
    // The extension starts at the last dot, so "b.tar.gz" splits into "b.tar" and "gz". A trailing
    // slash doesn't hide the name: "/a/b/" still yields "b" with the parent "/a/". In a colon path
    // the name follows the last colon, and the parent ends in a slash all the same,
    // "Disk:Folder/".
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileName(c.path, false), c.name) << c.path;
        EXPECT_EQ(GetFileName(c.path, true), c.bareName) << c.path;
        EXPECT_EQ(GetFileExtension(c.path, false), c.extension) << c.path;
        EXPECT_EQ(GetFileExtension(c.path, true), c.dotExtension) << c.path;
        EXPECT_EQ(GetParentPath(c.path, true), c.parent) << c.path;
    }
    // With false the parent comes without its closing slash.
    EXPECT_EQ(GetParentPath(L"/a/b", false), L"/a");
}

TEST(PathSyntax, ReplaceFileNameAndExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* result;
    } cases[] = {
        {L"/a/b/", L"c", L"/a/b/c"},
        {L"/a/b", L"c", L"/a/c"},
        {L"", L"c", L"c"},
        {L"/file", L"new", L"/new"},
        {L"/\u0416/old.png", L"\U0001F600.jpg", L"/\u0416/\U0001F600.jpg"},
    };
    // Only the text after the last slash is replaced. "/a/b/" therefore keeps "b" as a folder and
    // gives "/a/b/c", although GetParentPath and GetFileName treat "b" as the name in that same
    // path.
    for (const Case& c : cases) {
        WideString path = c.path;
        ReplaceFileName(path, c.name);
        EXPECT_EQ(path, c.result) << c.path;
    }
    struct Ext {
        const wchar_t* path;
        const wchar_t* ending;
        const wchar_t* result;
    } exts[] = {
        {L"/a/shot.png", L"", L"/a/shot"},
        {L"/a/shot.png", L".jpg", L"/a/shot.jpg"},
        {L"/a.d/shot", L".gif", L"/a.d/shot.gif"},
        {L"/a/.profile", L"", L"/a/.profile"},
    };
    // The ending brings its own dot, and an empty one strips the extension. Dots in folder names
    // don't count, so "/a.d/shot" gains ".gif" at its end, and a dot that opens the name, as in
    // ".profile", starts no extension.
    for (const Ext& e : exts) {
        WideString path = e.path;
        ReplacePathExtension(path, e.ending);
        EXPECT_EQ(path, e.result) << e.path;
    }
}

TEST(PathSyntax, JoinPath) {
    WideString out;
    EXPECT_TRUE(JoinPath(out, L"name.png", L"/folder"));
    EXPECT_EQ(out, L"/folder/name.png");
    EXPECT_TRUE(JoinPath(out, L"x", L"/folder//"));
    EXPECT_EQ(out, L"/folder/x");
    // The output and the folder are the same object here, so JoinPath must not clear or overwrite
    // its output before it has read the folder.
    WideString folder = L"/f";
    JoinPath(folder, L"y", folder);
    EXPECT_EQ(folder, L"/f/y");
}

TEST(PathSyntax, CompareNoCaseFoldsUnicode) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    } cases[] = {
        {L"abc", L"ABC", 0},
        {L"\u00C9t\u00E9", L"\u00E9T\u00C9", 0},
        {L"\u0416\u0443\u043A", L"\u0436\u0423\u041A", 0},
        {L"a", L"B", -1},
        {L"b", L"A", 1},
        {L"ab", L"a", 1},
        {nullptr, L"", 0},
    };
    // The result is exactly -1, 0 or 1. "a" against "B" shows that folding comes before ordering:
    // by raw code 97 is greater than 66, which would give 1 instead of -1. Null compares equal to
    // the empty string, and the message swaps it for readable text.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << (c.a ? c.a : L"(null)") << " " << c.b;
    }
}

TEST(PathList, SortsByFileNameIgnoringFoldersAndCase) {
    TestBundle bundle({});
    PathList list;
    list.Add(L"/a/C.png");
    list.Add(L"/x/b.png");
    list.Add(L"/m/\u00E9cran.png");
    list.Add(L"/z/A.png");
    list.Add(L"rel.png");
    // The expected order is A, b, C, rel, écran. Names are ordered by folded character code and
    // not by a language's alphabet, so U+00E9 comes after every ASCII letter. The relative entry
    // comes back from the list as an absolute path in the bundle folder.
    list.SortByFileName();
    ASSERT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(list.Get(0), L"/z/A.png");
    EXPECT_EQ(list.Get(1), L"/x/b.png");
    EXPECT_EQ(list.Get(2), L"/a/C.png");
    EXPECT_EQ(list.Get(3), Utf8ToWide(bundle.Folder()) + L"/rel.png");
    EXPECT_EQ(list.Get(4), L"/m/\u00E9cran.png");
    // The same pair is tried both ways round, since sorting needs a strict order in which two
    // names can't each come before the other.
    EXPECT_TRUE(FileNameLess(L"/x/b.png", L"/a/C.png"));
    EXPECT_FALSE(FileNameLess(L"/a/C.png", L"/x/b.png"));
}

TEST(PathsAndBundle, RelativePathsAreTakenAgainstTheBundle) {
    TestBundle bundle({});
    const WideString folder = Utf8ToWide(bundle.Folder()) + L"/";
    EXPECT_EQ(GetAppBundlePath(), folder);
    EXPECT_EQ(MakeAbsolutePath(L"notes.txt"), folder + L"notes.txt");
    EXPECT_EQ(MakeAbsolutePath(L"/abs"), L"/abs");
    EXPECT_EQ(MakeAbsolutePath(L""), L"");
    // Style 1 turns the result into a colon path: the leading slash goes and the remaining one
    // becomes ':'.
    EXPECT_EQ(MakeAbsolutePath(L"/a/b", 1), L"a:b");

    // A file in the working directory is not what a relative path names.
    TempFolder work;
    Touch(work.Native() + "/only-here.txt");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // Moving into the folder that holds the file makes the checks below meaningful: a helper that
    // passed the relative path straight to the system would find it.
    ASSERT_EQ(chdir(work.Native().c_str()), 0);
    EXPECT_FALSE(PathExists(L"only-here.txt"));
    FSRef ref;
    EXPECT_FALSE(PathToFSRef(L"only-here.txt", &ref));
    // Once the same name exists in the bundle folder the lookup succeeds, while the working
    // directory is still the other one.
    Touch(bundle.Folder() + "/only-here.txt");
    EXPECT_TRUE(PathExists(L"only-here.txt"));
    ASSERT_TRUE(PathToFSRef(L"only-here.txt", &ref));
    EXPECT_EQ(PathFromFSRef(ref), folder + L"only-here.txt");
    // Later tests share the process, and the current folder is about to be deleted with work.
    ASSERT_EQ(chdir(old), 0);
}

TEST(PathsAndBundle, WithoutABundleRelativePathsNameNothing) {
    CFBundleSetMainBundlePath("/nonexistent/None.app");
    EXPECT_EQ(GetAppBundlePath(), L"");
    EXPECT_EQ(MakeAbsolutePath(L"x"), L"x");
    // "." exists in any working directory, so a false result shows that there is no silent
    // fallback to it. MakeAbsolutePath hands the relative text back unchanged in this state, so
    // callers can't take its result to be absolute.
    EXPECT_FALSE(PathExists(L"."));
    EXPECT_EQ(PathToNative(L"x"), "");
    CFBundleSetMainBundlePath(nullptr);
}

TEST(PathsAndBundle, ResourcesAndTheFolderBesideTheBundle) {
    TestBundle bundle({});
    Touch(bundle.Folder() + "/Contents/Resources/main.rsrc");
    WideString path;
    ASSERT_TRUE(GetBundleResourcePath(path, L"main.rsrc"));
    EXPECT_EQ(path, Utf8ToWide(bundle.Folder()) + L"/Contents/Resources/main.rsrc");
    EXPECT_FALSE(GetBundleResourcePath(path, L"none.png"));
    ASSERT_TRUE(GetPathBesideApplication(path, L"gml.bundle", false));
    // Folder() has no trailing slash, so cutting at the last one leaves the folder that contains
    // the bundle.
    const std::string bundleParent = bundle.Folder().substr(0, bundle.Folder().rfind('/'));
    EXPECT_EQ(path, Utf8ToWide(bundleParent) + L"/gml.bundle");
    FSRef ref;
    ASSERT_TRUE(GetApplicationFSRef(&ref, true));
    // A reference to a folder turns into a path with a trailing slash; the program file further
    // down gets none.
    EXPECT_EQ(PathFromFSRef(ref), Utf8ToWide(bundle.Folder()) + L"/");

    // From the process information: this test program, which lives outside any bundle.
    char exe[4096];
    // readlink doesn't terminate what it writes, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    const std::string program(exe, static_cast<std::size_t>(length));
    ASSERT_TRUE(GetApplicationFSRef(&ref, false));
    EXPECT_EQ(PathFromFSRef(ref), Utf8ToWide(program));
    // With true the neighbour is sought beside the running program, with false, as above, beside
    // the bundle.
    ASSERT_TRUE(GetPathBesideApplication(path, L"tool", true));
    EXPECT_EQ(path, Utf8ToWide(program.substr(0, program.rfind('/'))) + L"/tool");
}

TEST(PathsAndFiles, MissingItemsHaveNoReferenceButASpec) {
    TempFolder dir;
    const WideString missing = dir.Wide() + L"/\u0416\U0001F600.png";
    EXPECT_FALSE(PathExists(missing));
    FSRef ref;
    // Filled with a non-zero pattern so that the all-zero result below can only come from
    // PathToFSRef, which clears the reference when it fails.
    std::memset(&ref, 0x5A, sizeof ref);
    EXPECT_FALSE(PathToFSRef(missing, &ref)) << "no fallback to the parent folder";
    const FSRef cleared = {};
    EXPECT_EQ(std::memcmp(&ref, &cleared, sizeof ref), 0);
    EXPECT_FALSE(IsFolderPath(missing));
    EXPECT_TRUE(IsFolderPath(dir.Wide()));
    EXPECT_TRUE(IsFolderPath(dir.Wide() + L"/"));

    // A spec names a parent folder and an item in it, so it can describe a file that doesn't exist
    // yet. FSpMakeFSRef reports fnfErr until the file is created, then the very same spec
    // resolves.
    FSSpec spec = PathToFSSpec(missing);
    EXPECT_NE(spec.parID, 0);
    FSRef fromSpec;
    EXPECT_EQ(FSpMakeFSRef(&spec, &fromSpec), fnfErr);
    Touch(WideToUtf8(missing));
    ASSERT_EQ(FSpMakeFSRef(&spec, &fromSpec), noErr);
    EXPECT_EQ(PathFromFSRef(fromSpec), missing);
    // Here the parent is missing as well, leaving nothing to anchor the spec; parID 0 is how
    // callers recognise that.
    const FSSpec none = PathToFSSpec(dir.Wide() + L"/no/such/file");
    EXPECT_EQ(none.parID, 0);
    EXPECT_EQ(PathToFSSpec(L"").parID, 0);
}

TEST(PathsAndFiles, CreateFolderAtPath) {
    TempFolder dir;
    WideString existing = dir.Wide();
    EXPECT_TRUE(CreateFolderAtPath(existing));
    // A folder that already exists leaves the caller's string as it was, while a newly created
    // one, below, gets a trailing slash.
    EXPECT_EQ(existing, dir.Wide());

    WideString fresh = dir.Wide() + L"/\u00C9t\u00E9 \U0001F600";
    ASSERT_TRUE(CreateFolderAtPath(fresh));
    EXPECT_EQ(fresh, dir.Wide() + L"/\u00C9t\u00E9 \U0001F600/");
    struct stat st;
    // The UTF-8 bytes are spelled out so that the check of the name on disk doesn't lean on the
    // conversion functions.
    ASSERT_EQ(stat((dir.Native() + "/\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    Touch(dir.Native() + "/plain");
    WideString file = dir.Wide() + L"/plain";
    EXPECT_FALSE(CreateFolderAtPath(file)) << "a file of that name is not a folder";
    // Only the last component is created; a missing parent makes the call fail.
    WideString deep = dir.Wide() + L"/missing/child";
    EXPECT_FALSE(CreateFolderAtPath(deep));
}

TEST(PathsAndFiles, FileNameOfAnExistingItemIsItsOnDiskName) {
    TempFolder dir;
    Touch(dir.Native() + "/Shot.PNG");
    EXPECT_EQ(GetFileName(dir.Wide() + L"/Shot.PNG", false), L"Shot.PNG");
    // The extra "./" step changes the path's text but not the item it leads to.
    EXPECT_EQ(GetFileName(dir.Wide() + L"/./Shot.PNG", false), L"Shot.PNG");
}

TEST(SpecialFolders, TemporarySubfolderIsPrivate) {
    TempFolder dir;
    const std::string runtime = dir.Native() + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(GetTempItemsFolderPath(), Utf8ToWide(runtime) + L"/");

    ASSERT_TRUE(SetAppTempFolder(L"_corvanellite"));
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link in its place would fail the folder check
    // instead of being judged by its target.
    ASSERT_EQ(lstat((runtime + "/_corvanellite").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    WideString path;
    // True places the file in the folder accepted by SetAppTempFolder, false directly in the
    // temporary folder.
    ASSERT_TRUE(GetTempFilePath(path, L"preview.bmp", true));
    EXPECT_EQ(path, Utf8ToWide(runtime) + L"/_corvanellite/preview.bmp");
    ASSERT_TRUE(GetTempFilePath(path, L"x", false));
    EXPECT_EQ(path, Utf8ToWide(runtime) + L"/x");
    EXPECT_TRUE(SetAppTempFolder(L"_corvanellite")) << "an existing private folder is kept";

    // A folder of ours that others could enter is made private.
    ASSERT_EQ(mkdir((runtime + "/open").c_str(), 0755), 0);
    ASSERT_TRUE(SetAppTempFolder(L"open"));
    ASSERT_EQ(lstat((runtime + "/open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is not followed.
    ASSERT_EQ(mkdir((dir.Native() + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir.Native() + "/elsewhere").c_str(), (runtime + "/planted").c_str()), 0);
    EXPECT_FALSE(SetAppTempFolder(L"planted"));
    // A file in its place is refused too, and so are names that leave the folder.
    Touch(runtime + "/file");
    EXPECT_FALSE(SetAppTempFolder(L"file"));
    EXPECT_FALSE(SetAppTempFolder(L"../up"));
    EXPECT_FALSE(SetAppTempFolder(L".."));
    EXPECT_FALSE(SetAppTempFolder(L""));
    // A refused name is not used: files still go to the last folder that passed its checks.
    ASSERT_TRUE(GetTempFilePath(path, L"preview.bmp", true));
    EXPECT_EQ(path, Utf8ToWide(runtime) + L"/open/preview.bmp");

    // The fall-back when the usual name is refused: a fresh private folder of its own name.
    ASSERT_TRUE(UseFreshAppTempFolder(L"planted"));
    ASSERT_TRUE(GetTempFilePath(path, L"preview.bmp", true));
    const std::string fresh = WideToUtf8(path).substr(0, WideToUtf8(path).rfind('/'));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The length check after it allows exactly six characters behind the dash.
    EXPECT_EQ(fresh.rfind(runtime + "/planted-", 0), 0u) << fresh;
    EXPECT_EQ(fresh.size(), runtime.size() + std::string("/planted-XXXXXX").size());
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Native() + "/elsewhere"))
        << "the link's target is untouched";
}

TEST(SpecialFolders, DesktopFolder) {
    TempFolder dir;
    ScopedEnv home("HOME", dir.Native());
    ScopedEnv config("XDG_CONFIG_HOME", dir.Native() + "/cfg");
    mkdir((dir.Native() + "/cfg").c_str(), 0700);
    std::ofstream(dir.Native() + "/cfg/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    // The "$HOME" inside the file is expanded from the environment. The Schreibtisch folder is
    // never created, so the path is taken from the setting without needing the folder to exist.
    EXPECT_EQ(GetDesktopFolderPath(), dir.Wide() + L"/Schreibtisch/");
}
