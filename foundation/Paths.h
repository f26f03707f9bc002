// Wide strings as file-system paths: their syntax, their file references, the special folders
// (the application bundle, its resources, the desktop, temporary items with the program's own
// private subfolder), folder creation and a list of paths sortable by file name.
//
// Paths are '/'-separated; a path ending in '/' names a folder. A relative path is always taken
// against the application bundle's folder, never the working directory. Paths reach the
// operating system as UTF-8.
#pragma once

#include "foundation/WideString.h"
#include "platform/cf/CFURL.h"
#include "platform/files/Files.h"

#include <memory>
#include <string>
#include <vector>

// 1 (HFS style, ':'-separated) for a non-empty path holding ':' but neither "://" nor '/';
// otherwise 0 (POSIX style).
int GetPathStyle(const WideString& path);
// Not empty and not starting with '/' or '\'.
bool IsRelativePath(const WideString& path);
// An empty path stays empty; otherwise trailing '/' and '\' are removed and one '/' appended.
void EnsureTrailingSlash(WideString& path);

// A relative path becomes the bundle folder followed by the path; an empty path stays empty.
// Without a main bundle a relative path is returned unchanged (and then names nothing). A style
// other than 0 converts the result into that path style.
WideString MakeAbsolutePath(const WideString& path, int style = 0);
void AssignAbsolutePath(WideString& out, const WideString& path);

// The folder that holds the path (not made absolute), with a trailing '/' when asked for.
WideString GetParentPath(const WideString& path, bool trailingSlash);
// The last component; the on-disk name when the item exists. withoutExtension drops the
// extension first.
WideString GetFileName(const WideString& path, bool withoutExtension);
// The text after the last '.' of the file name ("" without a dot), with the dot when asked for.
WideString GetFileExtension(const WideString& path, bool withDot);
// Removes the extension and appends newEnding as it is (so a new extension carries its dot).
void ReplacePathExtension(WideString& path, const WideString& newEnding);
// The name in place of the last component; a path ending in '/' keeps it as the folder.
void ReplaceFileName(WideString& path, const WideString& name);
// out = folder with one trailing '/' + name. Always true.
bool JoinPath(WideString& out, const WideString& name, const WideString& folder);
bool JoinAbsolutePath(WideString& out, const WideString& name, const WideString& folder);
// Orders paths by file name without regard to case; folders are ignored.
bool FileNameLess(const WideString& a, const WideString& b);

// The path as it reaches the operating system: absolute, UTF-8. Empty when the path is empty,
// relative without a bundle, or holds an invalid code point.
std::string PathToNative(const WideString& path);

// A new URL of the path as given (its style, not a folder); null for an empty path.
CFURLRef PathToCFURL(const WideString& path);
// out = the URL's POSIX path, with a trailing '/' for a folder URL; nothing for a null URL.
void AssignPathFromURL(WideString& out, CFURLRef url);
// The path of a reference ("" for a bad one); a folder's path ends in '/'. Aliases stay.
WideString PathFromFSRef(const FSRef& ref);
void FSRefToPath(WideString& out, const FSRef& ref);
// The target of an alias (chains followed); otherwise, or when it cannot be resolved, ref.
FSRef ResolveAliasRef(const FSRef& ref);

// Whether the item exists (relative paths against the bundle).
bool PathExists(const WideString& path);
// The reference of an existing item; false, with ref cleared, when it does not exist.
bool PathToFSRef(const WideString& path, FSRef* ref);
bool GetParentFolderRef(const WideString& path, FSRef* ref);
// The FSSpec of the path, which need not exist as long as its folder does; all zero
// for an empty path or a missing folder.
FSSpec PathToFSSpec(const WideString& path);
// Whether the path names an existing folder.
bool IsFolderPath(const WideString& path);
// Creates one folder level (the parent must exist). True at once when a folder of that name
// exists; false when a file has that name. On success path becomes the folder's path with '/'.
bool CreateFolderAtPath(WideString& path);

// The main bundle; false when there is none.
bool GetMainBundleRef(FSRef* ref);
// The application bundle's folder, ending in '/'; empty without a main bundle.
WideString GetAppBundlePath();
// The application: from the main bundle, or from the process information.
bool GetApplicationFSRef(FSRef* ref, bool fromBundle);
// out = the folder that holds the application bundle + name.
bool GetPathBesideApplication(WideString& out, const WideString& name, bool useProcessInfo);
// out = the path of the bundle resource name; false when there is no such resource.
bool GetBundleResourcePath(WideString& out, const WideString& name);
// Ending in '/'; empty when there is none.
WideString GetDesktopFolderPath();
// The home folder with a trailing '/'; empty when there is none or its path is not text.
WideString GetHomeFolderPath();
// The user's pictures folder (XDG_PICTURES_DIR, else ~/Pictures); empty when it does not exist.
WideString GetPicturesFolderPath();
WideString GetTempItemsFolderPath();

// Remembers name (one path component) as the program's temporary subfolder and creates it in
// the temporary-items folder, private to the user (0700). An existing folder of that name is
// used when it is a real folder of the user's own (it is made private); a link or someone
// else's folder is refused.
// A refused name is not used: the subfolder stays what it was (none at first).
bool SetAppTempFolder(const WideString& name);
// A new private subfolder named base + "-" + six random characters, made with mkdtemp, becomes
// the program's subfolder: the fall-back when the usual name is refused. False when none can
// be made.
bool UseFreshAppTempFolder(const WideString& base);
// out = temporary-items folder [+ the program's subfolder, once one passed its checks] + name.
// False when there is no temporary-items folder.
bool GetTempFilePath(WideString& out, const WideString& name, bool inAppFolder);

// An owning list of absolute paths.
class PathList {
public:
    void Add(const WideString& path);
    void SortByFileName();
    std::size_t GetCount() const { return paths_.size(); }
    const WideString& Get(std::size_t index) const { return *paths_[index]; }

private:
    std::vector<std::unique_ptr<WideString>> paths_;
};
