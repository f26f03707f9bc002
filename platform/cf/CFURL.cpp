/*
 * Wraps a file-system path in a reference-counted URL object and derives other paths and URLs from
 * it by string work. Each creation function brings its input to a POSIX path and hands it to
 * MakeURL, which folds it to one normal form, so the readers can search for the last slash or dot
 * without caring about doubled or trailing separators. The functions that derive a URL read the
 * old one through AsURL and build a new one through MakeURL. Only the two FSRef conversions ask
 * about real items; elsewhere a URL may name something that does not exist.
 */
#include "platform/cf/CFURL.h"

#include "platform/cf/CFObject.h"
#include "platform/cf/CFStringImpl.h"
#include "platform/files/Files.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cf {

// A file URL: a POSIX path in UTF-8 (absolute, or relative to the working directory), without
// a trailing slash except for "/", and whether it names a folder.
class URL : public Object {
public:
    URL(std::string path, bool directory)
        : Object(kTypeIDURL), path_(std::move(path)), directory_(directory) {}

    const std::string& Path() const { return path_; }
    bool IsDirectory() const { return directory_; }

    // The folder flag takes part in equality, so "/a" made as a file and "/a" made as a folder are
    // different URLs. The cast requires that other is a URL, which the caller must have
    // established.
    bool Equals(const Object& other) const override {
        const auto& o = static_cast<const URL&>(other);
        return path_ == o.path_ && directory_ == o.directory_;
    }
    // Leaves out the folder flag: equal URLs still hash alike, and two that differ only in the
    // flag share a hash and are told apart by Equals.
    CFHashCode Hash() const override { return std::hash<std::string>{}(path_); }

private:
    // Never empty, because MakeURL refuses an empty path; code that reads the first character
    // relies on this.
    std::string path_;
    bool directory_;
};

} // namespace cf

namespace {

const cf::URL* AsURL(CFURLRef ref) {
    return cf::As<cf::URL>(ref, cf::kTypeIDURL);
}

// Folds repeated slashes and removes trailing ones; a trailing slash marks a folder.
CFURLRef MakeURL(std::string path, bool directory) {
    if (path.empty()) {
        return nullptr;
    }
    std::string folded;
    folded.reserve(path.size());
    // Only the first slash of a run is kept: "a//b///" becomes "a/b/" here and loses its last
    // slash below.
    for (char c : path) {
        if (c == '/' && !folded.empty() && folded.back() == '/') {
            continue;
        }
        folded.push_back(c);
    }
    // The size test keeps "/" whole. Runs are already folded, so one removal is enough, and the
    // slash overrides a false directory argument.
    if (folded.size() > 1 && folded.back() == '/') {
        folded.pop_back();
        directory = true;
    }
    if (folded == "/") {
        directory = true;
    }
    const cf::Object* object = new cf::URL(std::move(folded), directory);
    return static_cast<CFURLRef>(static_cast<const void*>(object));
}

// "Volume:Folder:File" is "/Volume/Folder/File"; ":Folder:File" is relative. A '/' inside an
// HFS name is a ':' in POSIX and the other way round.
std::string HFSToPOSIX(const std::string& hfs, bool& directory) {
    std::string s = hfs;
    bool relative = false;
    // The leading colon only says that the path is relative, so it is dropped: ":Folder:File"
    // gives "Folder/File".
    if (!s.empty() && s[0] == ':') {
        relative = true;
        s.erase(0, 1);
    }
    // Tested after the leading colon is gone, so ":" alone is not taken as a trailing separator;
    // it ends as "." below. The flag is only ever raised, so a caller's true survives.
    if (!s.empty() && s.back() == ':') {
        directory = true;
        s.pop_back();
    }
    std::string result;
    if (!relative) {
        result.push_back('/');
    }
    // Both characters are swapped in one pass; replacing one kind after the other would merge
    // them. "Vol:a/b" gives "/Vol/a:b".
    for (char c : s) {
        result.push_back(c == ':' ? '/' : c == '/' ? ':' : c);
    }
    if (relative && result.empty()) {
        result.push_back('.');
    }
    return result;
}

// The reverse of HFSToPOSIX: an absolute path loses its first slash because the volume name comes
// first, and a relative one gains a colon. "/Vol/a:b" gives "Vol:a/b", and "a/b" gives ":a:b".
std::string POSIXToHFS(const std::string& posix) {
    std::string result;
    std::size_t start = 0;
    if (!posix.empty() && posix[0] == '/') {
        start = 1;
    } else {
        result.push_back(':');
    }
    for (std::size_t i = start; i < posix.size(); ++i) {
        const char c = posix[i];
        result.push_back(c == '/' ? ':' : c == ':' ? '/' : c);
    }
    return result;
}

// Relies on the path having no trailing slash. The root is answered apart, since the text after
// its slash would be empty.
std::string LastComponent(const std::string& path) {
    if (path == "/") {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The position of the extension's dot in the last component, or npos.
std::size_t ExtensionDot(const std::string& path) {
    if (path == "/") {
        return std::string::npos;
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // Refuses a dot in an earlier folder ("a.b/c"), a dot that starts the name (".profile") and a
    // dot with nothing after it ("name.").
    if (dot == std::string::npos || dot <= nameStart || dot + 1 == path.size()) {
        return std::string::npos;
    }
    return dot;
}

} // namespace

CFTypeID CFURLGetTypeID() {
    return cf::kTypeIDURL;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory) {
    std::string path;
    // Emptiness must be checked before the style conversion, because HFSToPOSIX would turn an
    // empty text into "/".
    if (!cf::StringToUtf8(filePath, path) || path.empty()) {
        return nullptr;
    }
    bool directory = isDirectory != 0;
    switch (pathStyle) {
    case kCFURLPOSIXPathStyle:
        break;
    case kCFURLHFSPathStyle:
        path = HFSToPOSIX(path, directory);
        break;
    case kCFURLWindowsPathStyle:
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        break;
    default:
        return nullptr;
    }
    return MakeURL(std::move(path), directory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) {
    if (!buffer || bufLen <= 0) {
        return nullptr;
    }
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(bufLen));
    // Cuts at the first zero byte, so a length that counts the terminator gives the same path as
    // one that does not. A buffer that starts with zero leaves an empty path, which MakeURL turns
    // into null.
    const std::size_t zero = path.find('\0');
    if (zero != std::string::npos) {
        path.resize(zero);
    }
    return MakeURL(std::move(path), isDirectory != 0);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
    const cf::URL* u = AsURL(url);
    if (!u) {
        return nullptr;
    }
    // Works on a copy, since the separators are rewritten in place and the URL must keep its POSIX
    // form.
    std::string path = u->Path();
    switch (pathStyle) {
    case kCFURLPOSIXPathStyle:
        break;
    case kCFURLHFSPathStyle:
        path = POSIXToHFS(path);
        break;
    case kCFURLWindowsPathStyle:
        for (char& c : path) {
            if (c == '/') {
                c = '\\';
            }
        }
        break;
    default:
        return nullptr;
    }
    return cf::MakeStringFromUtf8(path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
    const cf::URL* u = AsURL(url);
    if (!u || !buffer || maxBufLen <= 0) {
        return false;
    }
    std::string path = u->Path();
    if (resolveAgainstBase && path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            return false;
        }
        // A working directory of "/" already ends in a slash, so none is added: "a" becomes "/a"
        // there and "/home/a" under "/home".
        path = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + path;
    }
    // The terminator counts too: "/a/b" needs a maxBufLen of at least 5. Nothing is written when
    // the path does not fit.
    if (path.size() + 1 > static_cast<std::size_t>(maxBufLen)) {
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// Reports the flag recorded when the URL was made, without asking the file system.
Boolean CFURLHasDirectoryPath(CFURLRef url) {
    const cf::URL* u = AsURL(url);
    return u && u->IsDirectory();
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    const cf::URL* u = AsURL(url);
    return u ? cf::MakeStringFromUtf8(LastComponent(u->Path())) : nullptr;
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    const cf::URL* u = AsURL(url);
    if (!u) {
        return nullptr;
    }
    const std::string& path = u->Path();
    const std::string last = LastComponent(path);
    if (path == "/") {
        return MakeURL("/", true);
    }
    // Cutting off "." or ".." would not lead to the parent, so a step up is added instead: "."
    // gives "..", and ".." gives "../..".
    if (last == "." || last == "..") {
        return MakeURL(path == "." ? ".." : path + "/..", true);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return MakeURL(".", true);
    }
    // For "/a" the only slash is the root itself, and cutting before it would leave an empty path.
    return MakeURL(slash == 0 ? "/" : path.substr(0, slash), true);
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef url) {
    const cf::URL* u = AsURL(url);
    if (!u) {
        return nullptr;
    }
    const std::size_t dot = ExtensionDot(u->Path());
    // Only the last extension goes: "/a/b.tar.gz" gives "/a/b.tar". The folder flag carries over,
    // as the path no longer has a slash to show it.
    return MakeURL(dot == std::string::npos ? u->Path() : u->Path().substr(0, dot),
                   u->IsDirectory());
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
    const cf::URL* u = AsURL(url);
    if (!u) {
        return nullptr;
    }
    const std::size_t dot = ExtensionDot(u->Path());
    return dot == std::string::npos ? nullptr : cf::MakeStringFromUtf8(u->Path().substr(dot + 1));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory) {
    const cf::URL* u = AsURL(url);
    std::string component;
    if (!u || !cf::StringToUtf8(pathComponent, component)) {
        return nullptr;
    }
    // MakeURL folds the doubled slash when the base is "/" or the component begins with one. An
    // empty component leaves a trailing slash, so the result is the same path marked as a folder.
    return MakeURL(u->Path() + "/" + component, isDirectory != 0);
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
    const cf::URL* u = AsURL(url);
    if (!u || !fsRef) {
        return false;
    }
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(u->Path().c_str()), fsRef, nullptr) ==
           noErr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
    UInt8 path[PATH_MAX + 1];
    if (!fsRef || FSRefMakePath(fsRef, path, sizeof path) != noErr) {
        return nullptr;
    }
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder gives a URL that is not marked
    // as a folder; a failed lstat does the same.
    const bool directory =
        lstat(reinterpret_cast<const char*>(path), &st) == 0 && S_ISDIR(st.st_mode);
    return MakeURL(reinterpret_cast<const char*>(path), directory);
}
