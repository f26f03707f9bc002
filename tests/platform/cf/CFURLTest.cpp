/*
 * Checks URLs made from file paths: the three path styles, taking a path apart and extending it,
 * the bytes handed to the file system, and the way to an FSRef and back. Helpers turn a URL into a
 * short text with its POSIX path and a folder mark, so that one comparison covers both. They also
 * release what they are given, which lets a test pass the result of a Copy or Create call straight
 * in. Most cases work on the path text alone; the FSRef test needs a real folder.
 */
#include "platform/cf/CFURL.h"
#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Releases the string it is given. Null shows as "<null>" and a failed conversion as an empty
// text, so a comparison can tell them apart.
std::string Utf8Of(CFStringRef s) {
    std::string out;
    if (s) {
        char buffer[4096];
        if (CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
            out = buffer;
        }
        CFRelease(s);
    } else {
        out = "<null>";
    }
    return out;
}

// The caller owns the result, which is null when no URL can be made from the path. The temporary
// path string is released at once, so the URL must not depend on the caller keeping it.
CFURLRef Url(const char* path, CFURLPathStyle style = kCFURLPOSIXPathStyle, bool dir = false) {
    CFStringRef s = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, style, dir);
    CFRelease(s);
    return url;
}

// The POSIX path and the folder mark of a URL, and releases it.
std::string Describe(CFURLRef url) {
    if (!url) {
        return "<null>";
    }
    std::string d = Utf8Of(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    if (CFURLHasDirectoryPath(url)) {
        d += " (dir)";
    }
    CFRelease(url);
    return d;
}

} // namespace

TEST(CFURL, PathsInEachStyle) {
    // A trailing separator marks a folder even when dir is false, and repeated slashes collapse.
    // In the HFS style the first part is the volume, unless a leading colon makes the path
    // relative. Slash and colon trade places inside names: ":Folder:a/b" becomes "Folder/a:b".
    struct Case {
        const char* path;
        CFURLPathStyle style;
        bool dir;
        const char* posix;
    } cases[] = {
        {"/a/b/c.png", kCFURLPOSIXPathStyle, false, "/a/b/c.png"},
        {"/a//b///", kCFURLPOSIXPathStyle, false, "/a/b (dir)"},
        {"/", kCFURLPOSIXPathStyle, false, "/ (dir)"},
        {"rel/x", kCFURLPOSIXPathStyle, true, "rel/x (dir)"},
        {"Disk:Folder:File", kCFURLHFSPathStyle, false, "/Disk/Folder/File"},
        {"Disk:Folder:", kCFURLHFSPathStyle, false, "/Disk/Folder (dir)"},
        {":Folder:a/b", kCFURLHFSPathStyle, false, "Folder/a:b"},
        {"C:\\x\\y.txt", kCFURLWindowsPathStyle, false, "C:/x/y.txt"},
        {"/caf\xC3\xA9/\xF0\x9F\x98\x80", kCFURLPOSIXPathStyle, false,
         "/caf\xC3\xA9/\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(Url(c.path, c.style, c.dir)), c.posix) << c.path;
    }
    EXPECT_EQ(Url(""), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false),
              nullptr);
}

TEST(CFURL, HfsStyleRoundTrips) {
    // The last case holds a slash within a name, which has to be swapped on the way in and back
    // again on the way out.
    for (const char* hfs : {"Disk:Folder:File", ":Rel:x", "Disk:a/b"}) {
        CFURLRef url = Url(hfs, kCFURLHFSPathStyle);
        EXPECT_EQ(Utf8Of(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle)), hfs);
        CFRelease(url);
    }
}

TEST(CFURL, Components) {
    // Only the part after the last dot is an extension, so "b.tar.gz" gives "gz". A dot that opens
    // or ends the name does not start one, nor does a dot in a parent folder. The root is its own
    // last component and its own parent, and a bare name has "." as its parent.
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
        const char* withoutExtension;
        const char* extension;
    } cases[] = {
        {"/a/b.tar.gz", "b.tar.gz", "/a (dir)", "/a/b.tar", "gz"},
        {"/a/b/", "b", "/a (dir)", "/a/b (dir)", "<null>"},
        {"/a", "a", "/ (dir)", "/a", "<null>"},
        {"/", "/", "/ (dir)", "/ (dir)", "<null>"},
        {"name.png", "name.png", ". (dir)", "name", "png"},
        {"/x/.hidden", ".hidden", "/x (dir)", "/x/.hidden", "<null>"},
        {"/x/trailing.", "trailing.", "/x (dir)", "/x/trailing.", "<null>"},
        {"/x.d/file", "file", "/x.d (dir)", "/x.d/file", "<null>"},
    };
    for (const Case& c : cases) {
        CFURLRef url = Url(c.path);
        ASSERT_NE(url, nullptr) << c.path;
        EXPECT_EQ(Utf8Of(CFURLCopyLastPathComponent(url)), c.last) << c.path;
        EXPECT_EQ(Describe(CFURLCreateCopyDeletingLastPathComponent(nullptr, url)), c.parent)
            << c.path;
        EXPECT_EQ(Describe(CFURLCreateCopyDeletingPathExtension(nullptr, url)), c.withoutExtension)
            << c.path;
        EXPECT_EQ(Utf8Of(CFURLCopyPathExtension(url)), c.extension) << c.path;
        CFRelease(url);
    }
}

TEST(CFURL, AppendingAndFileSystemRepresentation) {
    CFURLRef folder = Url("/tmp/", kCFURLPOSIXPathStyle, true);
    CFStringRef name = CFSTR("shot 1.png");
    CFURLRef file = CFURLCreateCopyAppendingPathComponent(nullptr, folder, name, false);
    // The path is written as plain bytes: the space stays a space and is not turned into an
    // escape.
    UInt8 buffer[64];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(file, false, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/tmp/shot 1.png");
    // "/tmp/shot 1.png" has 15 characters, so a buffer of 15 has no room for the terminator and
    // the call must refuse.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(file, false, buffer, 15));
    CFRelease(file);
    CFRelease(folder);

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    CFURLRef relative = Url("sub/f");
    UInt8 full[4200];
    // With true the relative path is completed from the current directory; with false, further
    // down, it comes back as it was given.
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(relative, true, full, sizeof full));
    // When the current directory is the root it already ends in a slash, and a second one must not
    // be expected.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full)),
              std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub/f");
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(relative, false, full, sizeof full));
    EXPECT_STREQ(reinterpret_cast<char*>(full), "sub/f");
    CFRelease(relative);
}

TEST(CFURL, FSRefRoundTrip) {
    char pattern[] = "/tmp/corvanel-url-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    CFURLRef url = Url((folder + "/").c_str());
    FSRef ref;
    ASSERT_TRUE(CFURLGetFSRef(url, &ref));
    CFRelease(url);
    CFURLRef back = CFURLCreateFromFSRef(nullptr, &ref);
    // The URL made from the reference carries the folder mark, which must now come from the
    // reference, as the first URL has been released.
    EXPECT_EQ(Describe(back), folder + " (dir)");

    // A reference can be made only for something that exists, unlike a URL, which is created here
    // for a missing file without trouble.
    CFURLRef missing = Url((folder + "/missing").c_str());
    EXPECT_FALSE(CFURLGetFSRef(missing, &ref));
    CFRelease(missing);
    FSRef cleared = {};
    EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &cleared), nullptr);
    // rmdir removes empty folders only, which is enough because nothing was created inside.
    rmdir(folder.c_str());
}
