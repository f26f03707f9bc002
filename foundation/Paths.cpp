/*
 * Converts between the program's wide-string paths and the forms the system takes: CFURL, FSRef,
 * FSSpec and UTF-8. Path text is taken apart through CFURL in the style GetPathStyle detects,
 * while disk access goes through PathToNative, which first makes a path absolute against the
 * application bundle. On these rest the lookups of bundle resources, the application and the
 * user's folders. The temporary subfolder is shared state: SetAppTempFolder or
 * UseFreshAppTempFolder has to succeed before GetTempFilePath can place files in it.
 */
#include "foundation/Paths.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"
#include "platform/cf/CFBundle.h"
#include "platform/process/Gestalt.h"
#include "platform/process/Processes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's temporary subfolder, empty until SetAppTempFolder runs.
WideString& AppTempFolderName() {
    // Allocated once and not deleted, so the name can still be read while other static objects are
    // destroyed at exit.
    static WideString* name = new WideString;
    return *name;
}

struct CachedSpec {
    bool filled = false;
    FSSpec spec{};
};

CachedSpec& BundleSpecCache() {
    static CachedSpec cache;
    return cache;
}

CFURLPathStyle StyleOf(const WideString& path) {
    return static_cast<CFURLPathStyle>(GetPathStyle(path));
}

// The caller owns the returned URL. isFolder decides whether Core Foundation treats the path as a
// directory, which later shows in CFURLHasDirectoryPath.
CFURLRef MakeURL(const WideString& path, CFURLPathStyle style, bool isFolder) {
    if (path.empty()) {
        return nullptr;
    }
    CFStringHolder text(path);
    if (text.IsEmpty()) {
        return nullptr;
    }
    return CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text.Get(), style, isFolder);
}

// The URL's path in a style; empty for null.
WideString URLPath(CFURLRef url, CFURLPathStyle style) {
    if (!url) {
        return WideString();
    }
    // Core Foundation gives a folder's path without a slash at the end, so callers that append to
    // the result add one themselves.
    CFStringHolder text(CFURLCopyFileSystemPath(url, style));
    return text.ToWide();
}

void ClearRef(FSRef* ref) {
    if (ref) {
        std::memset(ref, 0, sizeof *ref);
    }
}

bool IsPrivateFolderOfOurs(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link to a folder fails the directory test. The
    // mask 077 covers the group and other bits: mode 0700 passes, while 0755 leaves 055 and fails.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

int GetPathStyle(const WideString& path) {
    if (path.empty() || path.find(L':') == WideString::npos ||
        path.find(L"://") != WideString::npos || path.find(L'/') != WideString::npos) {
        return kCFURLPOSIXPathStyle;
    }
    return kCFURLHFSPathStyle;
}

bool IsRelativePath(const WideString& path) {
    return !path.empty() && path[0] != L'/' && path[0] != L'\\';
}

void EnsureTrailingSlash(WideString& path) {
    if (path.empty()) {
        return;
    }
    // Strips the whole run of slashes before adding one, so "a//" becomes "a/" and "/" is emptied
    // and comes back as "/". An empty path stays empty, so that it does not turn into the root.
    while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) {
        path.pop_back();
    }
    path.push_back(L'/');
}

// Relative paths are resolved against the bundle, not the working directory. When the bundle
// cannot be found the path comes back still relative, and PathToNative tests for that.
WideString MakeAbsolutePath(const WideString& path, int style) {
    if (path.empty()) {
        return path;
    }
    WideString result = path;
    if (IsRelativePath(path)) {
        WideString bundle = GetAppBundlePath();
        if (bundle.empty()) {
            return path;
        }
        EnsureTrailingSlash(bundle);
        result = bundle + path;
    }
    if (style != kCFURLPOSIXPathStyle) {
        // The slash at the end marks a folder for the URL. If no URL can be made, the POSIX form
        // is returned.
        const CFOwner<CFURLRef> url(MakeURL(result, kCFURLPOSIXPathStyle, result.back() == L'/'));
        if (url) {
            result = URLPath(url.get(), static_cast<CFURLPathStyle>(style));
        }
    }
    return result;
}

void AssignAbsolutePath(WideString& out, const WideString& path) {
    // Style 0 is kCFURLPOSIXPathStyle.
    out = MakeAbsolutePath(path, 0);
}

// "/a/b.txt" gives "/a", or "/a/" with trailingSlash. When no URL can be made the result is empty,
// and stays so with the flag, since EnsureTrailingSlash leaves an empty string alone.
WideString GetParentPath(const WideString& path, bool trailingSlash) {
    if (path.empty()) {
        return WideString();
    }
    const CFURLPathStyle style = StyleOf(path);
    WideString result;
    if (const CFOwner<CFURLRef> url(MakeURL(path, style, false)); url) {
        if (const CFOwner<CFURLRef> parent(
                CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url.get()));
            parent) {
            result = URLPath(parent.get(), style);
        }
    }
    if (trailingSlash) {
        EnsureTrailingSlash(result);
    }
    return result;
}

WideString GetFileName(const WideString& path, bool withoutExtension) {
    if (path.empty()) {
        return WideString();
    }
    if (withoutExtension) {
        // The extension is cut from the path first and the shorter path is looked up again, so the
        // name comes from the disk only if an item without the extension exists there.
        WideString copy = path;
        ReplacePathExtension(copy, WideString());
        return GetFileName(copy, false);
    }
    FSRef ref;
    // For an existing item the catalog supplies the name as it is stored, which on a volume that
    // ignores case may differ from the spelling in the path. Other paths fall through to the last
    // component of the URL.
    if (PathToFSRef(path, &ref)) {
        HFSUniStr255 name;
        if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) == noErr &&
            name.length > 0) {
            CFStringHolder text(
                CFStringCreateWithCharacters(kCFAllocatorDefault, name.unicode, name.length));
            return text.ToWide();
        }
    }
    WideString result;
    if (const CFOwner<CFURLRef> url(MakeURL(path, StyleOf(path), false)); url) {
        CFStringHolder last(CFURLCopyLastPathComponent(url.get()));
        result = last.ToWide();
    }
    return result;
}

WideString GetFileExtension(const WideString& path, bool withDot) {
    const WideString name = GetFileName(path, false);
    const std::size_t dot = name.rfind(L'.');
    if (dot == WideString::npos) {
        return WideString();
    }
    // The last dot counts: "a.tar.gz" gives "gz", or ".gz" with the dot. A name ending in a dot
    // gives an empty string, or "." with the dot.
    return WideString(name.substr(withDot ? dot : dot + 1));
}

void ReplacePathExtension(WideString& path, const WideString& newEnding) {
    if (path.empty()) {
        path = newEnding;
        return;
    }
    const CFURLPathStyle style = StyleOf(path);
    WideString stripped = path;
    if (const CFOwner<CFURLRef> url(MakeURL(path, style, false)); url) {
        if (const CFOwner<CFURLRef> bare(
                CFURLCreateCopyDeletingPathExtension(kCFAllocatorDefault, url.get()));
            bare) {
            stripped = URLPath(bare.get(), style);
        }
    }
    // The ending is appended as given, so it has to bring its own dot: "/a/b.txt" with ".png"
    // becomes "/a/b.png", with "png" it becomes "/a/bpng". An empty ending just removes the
    // extension.
    path = stripped + newEnding;
}

void ReplaceFileName(WideString& path, const WideString& name) {
    if (path.empty()) {
        path = name;
        return;
    }
    const CFURLPathStyle style = StyleOf(path);
    // A slash at the end makes the path itself the folder: with the name "c", "/a/b/" becomes
    // "/a/b/c", while "/a/b" becomes "/a/c".
    const bool isFolder = path.back() == L'/';
    WideString folder = path;
    if (const CFOwner<CFURLRef> url(MakeURL(path, style, isFolder)); url) {
        if (CFURLHasDirectoryPath(url.get())) {
            folder = URLPath(url.get(), style);
        } else if (const CFOwner<CFURLRef> parent(
                       CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url.get()));
                   parent) {
            folder = URLPath(parent.get(), style);
        }
    }
    EnsureTrailingSlash(folder);
    path = folder + name;
}

bool JoinPath(WideString& out, const WideString& name, const WideString& folder) {
    // Built in a local, so out may be the same string as name or folder. With an empty folder the
    // result is the bare name.
    WideString result = folder;
    EnsureTrailingSlash(result);
    result += name;
    out = result;
    return true;
}

bool JoinAbsolutePath(WideString& out, const WideString& name, const WideString& folder) {
    return JoinPath(out, name, MakeAbsolutePath(folder));
}

bool FileNameLess(const WideString& a, const WideString& b) {
    // Folders play no part, so equal names in different folders compare as equal. GetFileName may
    // go to the disk for each comparison.
    return CompareNoCase(GetFileName(a, false).c_str(), GetFileName(b, false).c_str()) < 0;
}

std::string PathToNative(const WideString& path) {
    const WideString absolute = MakeAbsolutePath(path);
    // A path that is still relative is refused, since the system calls would resolve it against
    // the working directory. Callers take the empty string as failure.
    if (absolute.empty() || IsRelativePath(absolute)) {
        return std::string();
    }
    return WideToUtf8(absolute);
}

CFURLRef PathToCFURL(const WideString& path) {
    // The caller has to release the returned URL, which is null for an empty path.
    return MakeURL(path, StyleOf(path), false);
}

void AssignPathFromURL(WideString& out, CFURLRef url) {
    // A null URL leaves out as it was.
    if (!url) {
        return;
    }
    out = URLPath(url, kCFURLPOSIXPathStyle);
    if (CFURLHasDirectoryPath(url)) {
        EnsureTrailingSlash(out);
    }
}

WideString PathFromFSRef(const FSRef& ref) {
    WideString path;
    if (const CFOwner<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref)); url) {
        AssignPathFromURL(path, url.get());
    }
    return path;
}

void FSRefToPath(WideString& out, const FSRef& ref) {
    out = PathFromFSRef(ref);
}

FSRef ResolveAliasRef(const FSRef& ref) {
    Boolean alias = false, folder = false;
    // Plain files skip the resolution. For the rest, the true below follows chains of aliases to
    // the final target, and if that fails the original reference is returned.
    if (FSIsAliasFile(&ref, &alias, &folder) == noErr && (alias || folder)) {
        FSRef copy = ref;
        Boolean targetIsFolder = false, wasAliased = false;
        if (FSResolveAliasFile(&copy, true, &targetIsFolder, &wasAliased) == noErr) {
            return copy;
        }
    }
    return ref;
}

bool PathExists(const WideString& path) {
    FSRef ref;
    // An FSRef can be made for existing items alone, so making one is the test.
    return PathToFSRef(path, &ref);
}

bool PathToFSRef(const WideString& path, FSRef* ref) {
    // The reference is zeroed before the work and again after a failed conversion, so a false
    // result leaves no half-filled value behind.
    ClearRef(ref);
    if (!ref) {
        return false;
    }
    const std::string native = PathToNative(path);
    if (native.empty()) {
        return false;
    }
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(native.c_str()), ref, nullptr) != noErr) {
        ClearRef(ref);
        return false;
    }
    return true;
}

bool GetParentFolderRef(const WideString& path, FSRef* ref) {
    // Made absolute before the last component is removed, so that a bare file name has the bundle
    // as its parent.
    return PathToFSRef(GetParentPath(MakeAbsolutePath(path), false), ref);
}

FSSpec PathToFSSpec(const WideString& path) {
    FSSpec spec{};
    const std::string native = PathToNative(path);
    if (native.empty()) {
        return spec;
    }
    const OSErr status = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(native.c_str()), &spec);
    // fnfErr is accepted because the FSSpec is still filled in when just the last component is
    // missing, as for a file about to be created. After other errors the record is zeroed.
    if (status != noErr && status != fnfErr) {
        std::memset(&spec, 0, sizeof spec);
    }
    return spec;
}

bool IsFolderPath(const WideString& path) {
    FSRef ref;
    if (path.empty() || !PathToFSRef(path, &ref)) {
        return false;
    }
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) {
        return false;
    }
    return (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

bool CreateFolderAtPath(WideString& path) {
    // An existing item is not touched: the result tells whether it is a folder, and path keeps its
    // text.
    if (PathExists(path)) {
        return IsFolderPath(path);
    }
    FSRef parent;
    // The parent has to exist already, so one level is created per call.
    if (!GetParentFolderRef(path, &parent)) {
        return false;
    }
    CFStringHolder name(GetFileName(path, false));
    const auto units = name.CopyCharacters();
    if (!units || name.GetLength() == 0) {
        return false;
    }
    FSRef created;
    if (FSCreateDirectoryUnicode(&parent, static_cast<UniCharCount>(name.GetLength()), units.get(),
                                 kFSCatInfoNone, nullptr, &created, nullptr, nullptr) != noErr) {
        return false;
    }
    // Read back from the new folder, so path becomes absolute.
    FSRefToPath(path, created);
    return true;
}

bool GetMainBundleRef(FSRef* ref) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle || !ref) {
        return false;
    }
    // The URL comes from a Copy call and is released here; the bundle comes from a Get call and is
    // not ours to release.
    const CFOwner<CFURLRef> url(CFBundleCopyBundleURL(bundle));
    return url && CFURLGetFSRef(url.get(), ref);
}

WideString GetAppBundlePath() {
    FSRef ref;
    if (!GetMainBundleRef(&ref)) {
        return WideString();
    }
    // An alias is resolved first, so relative paths are joined to the real location of the bundle.
    return PathFromFSRef(ResolveAliasRef(ref));
}

bool GetApplicationFSRef(FSRef* ref, bool fromBundle) {
    if (!ref) {
        return false;
    }
    if (fromBundle) {
        CachedSpec& cache = BundleSpecCache();
        if (!cache.filled) {
            FSRef bundle;
            FSSpec spec;
            if (!GetMainBundleRef(&bundle) || FSGetCatalogInfo(&bundle, kFSCatInfoNone, nullptr,
                                                               nullptr, &spec, nullptr) != noErr) {
                return false;
            }
            // Stored after both calls have succeeded, so a failed look-up is tried again next
            // time.
            cache.spec = spec;
            cache.filled = true;
        }
        return FSpMakeFSRef(&cache.spec, ref) == noErr;
    }
    FSRef any;
    FSPathMakeRef(reinterpret_cast<const UInt8*>("/"), &any, nullptr); // the file layer is ready
    FSSpec spec{};
    ProcessInfoRec info{};
    info.processInfoLength = 60;
    // The Process Manager writes the application's location through this pointer, so it has to be
    // set before the call.
    info.processAppSpec = &spec;
    const ProcessSerialNumber current{0, kCurrentProcess};
    if (GetProcessInformation(&current, &info) != noErr) {
        return false;
    }
    return FSpMakeFSRef(&spec, ref) == noErr;
}

bool GetPathBesideApplication(WideString& out, const WideString& name, bool useProcessInfo) {
    FSRef ref;
    // The flag is inverted here: useProcessInfo true means fromBundle false.
    if (!GetApplicationFSRef(&ref, !useProcessInfo)) {
        return false;
    }
    out = GetParentPath(PathFromFSRef(ref), true) + name;
    return true;
}

bool GetBundleResourcePath(WideString& out, const WideString& name) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFStringHolder resource(name);
    if (!bundle || resource.IsEmpty()) {
        return false;
    }
    // With a null type the name is matched whole, so it carries its extension, as in "main.rsrc".
    const CFOwner<CFURLRef> url(CFBundleCopyResourceURL(bundle, resource.Get(), nullptr, nullptr));
    if (!url) {
        return false;
    }
    AssignPathFromURL(out, url.get());
    return true;
}

namespace {

WideString SpecialFolderPath(OSType type, bool create) {
    FSRef ref;
    // create lets the system make a missing folder; the desktop is asked for that way, the home
    // and pictures folders are not.
    if (FSFindFolder(kUserDomain, type, create, &ref) != noErr) {
        return WideString();
    }
    return PathFromFSRef(ref);
}

} // namespace

WideString GetDesktopFolderPath() {
    return SpecialFolderPath(kDesktopFolderType, true);
}

WideString GetHomeFolderPath() {
    return SpecialFolderPath(kCurrentUserFolderType, false);
}

WideString GetPicturesFolderPath() {
    return SpecialFolderPath(kPictureDocumentsFolderType, false);
}

WideString GetTempItemsFolderPath() {
    SInt32 version = 0;
    FSRef ref;
    OSErr status;
    // If Gestalt fails, the system is taken to be 10.0 (0x1000) or later. Before that the
    // preferences folder serves instead, with the system preferences folder as the second choice.
    if (Gestalt('sysv', &version) != noErr || version >= 0x1000) {
        status = FSFindFolder(kUserDomain, kTemporaryFolderType, true, &ref);
    } else {
        status = FSFindFolder(kOnSystemDisk, kPreferencesFolderType, true, &ref);
        if (status != noErr) {
            status = FSFindFolder(kOnSystemDisk, kSystemPreferencesFolderType, true, &ref);
        }
    }
    if (status != noErr) {
        return WideString();
    }
    WideString path = PathFromFSRef(ref);
    EnsureTrailingSlash(path);
    return path;
}

bool SetAppTempFolder(const WideString& name) {
    // The name has to be a single component: "." would be the temporary folder itself, ".." its
    // parent, and a slash would reach into another folder.
    if (name.empty() || name.find(L'/') != WideString::npos || name == L"." || name == L"..") {
        return false;
    }
    WideString folder;
    // inAppFolder is false, because the new folder belongs beside an earlier subfolder and not
    // inside it.
    if (!GetTempFilePath(folder, name, false)) {
        return false;
    }
    const std::string native = PathToNative(folder);
    if (native.empty()) {
        return false;
    }
    // mkdir both creates and tests in one step, so there is no gap between finding the name free
    // and taking it.
    if (mkdir(native.c_str(), 0700) != 0) {
        if (errno != EEXIST) {
            return false;
        }
        struct stat st;
        // A folder that was there before is accepted if it is a real directory, not a link, and
        // belongs to this user. Wider permissions are then cut to 0700: 0755 has group and other
        // bits set and is changed.
        if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
            return false;
        }
        if ((st.st_mode & 077) != 0 && chmod(native.c_str(), 0700) != 0) {
            return false;
        }
    }
    // Looks at the folder again after the creation or chmod, so both routes meet the same test.
    if (!IsPrivateFolderOfOurs(native)) {
        return false;
    }
    // Only a folder that passed every check is used from now on.
    AppTempFolderName() = name;
    return true;
}

bool UseFreshAppTempFolder(const WideString& base) {
    if (base.empty() || base.find(L'/') != WideString::npos) {
        return false;
    }
    WideString folder;
    // mkdtemp replaces the six X characters with a unique ending and creates the folder with mode
    // 0700. It needs them at the very end of the path, so no slash may follow.
    if (!GetTempFilePath(folder, base + L"-XXXXXX", false)) {
        return false;
    }
    std::string native = PathToNative(folder);
    if (native.empty() || !mkdtemp(native.data()) || !IsPrivateFolderOfOurs(native)) {
        return false;
    }
    // mkdtemp has written the final name into native, and the part after the last slash is that
    // name.
    AppTempFolderName() = Utf8ToWide(native.substr(native.rfind('/') + 1));
    return true;
}

bool GetTempFilePath(WideString& out, const WideString& name, bool inAppFolder) {
    WideString path = MakeAbsolutePath(GetTempItemsFolderPath());
    if (path.empty()) {
        return false;
    }
    EnsureTrailingSlash(path);
    if (inAppFolder) {
        // While no subfolder is set the name is empty and the slash already there is kept, so
        // files land directly in the temporary folder. With "work" set, "/T/" becomes "/T/work/".
        path += AppTempFolderName();
        EnsureTrailingSlash(path);
    }
    out = path + name;
    return true;
}

void PathList::Add(const WideString& path) {
    auto entry = std::make_unique<WideString>();
    // Made absolute on entry, so the stored paths no longer depend on how the caller wrote them.
    AssignAbsolutePath(*entry, path);
    paths_.push_back(std::move(entry));
}

void PathList::SortByFileName() {
    // Sorting moves the pointers, not the strings. std::sort is not stable, so entries with equal
    // file names may end up in either order.
    std::sort(paths_.begin(), paths_.end(),
              [](const std::unique_ptr<WideString>& a, const std::unique_ptr<WideString>& b) {
                  return FileNameLess(*a, *b);
              });
}
