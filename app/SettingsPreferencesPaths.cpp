/*
 * Finds the bundle folder from the running program's link in /proc, makes relative paths absolute
 * against it, and cuts a path to its parent by text alone, without looking at the disk.
 */
#include "app/SettingsPreferencesPaths.h"

#include "foundation/CFStringUtils.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace prefs_paths {

WideString AppBundlePath() {
    char exe[PATH_MAX + 1] = {};
    // readlink adds no NUL, so the text is cut to n bytes; a failed read gives "/".
    ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("/");
    std::string folder = path.substr(0, path.rfind('/') + 1); // ends in '/'
    const std::string marker = "/Contents/bin/";
    if (folder.size() > marker.size() &&
        folder.compare(folder.size() - marker.size(), marker.size(), marker) == 0) {
        // The extra 1 keeps the slash before Contents: "/opt/A/Contents/bin/" becomes "/opt/A/".
        folder.resize(folder.size() - marker.size() + 1);
    }
    return Utf8ToWide(folder);
}

WideString MakeAbsolutePath(const WideString& path) {
    if (path.empty() || path[0] == L'/') {
        return path;
    }
    return AppBundlePath() + path;
}

WideString GetParentPath(const WideString& path) {
    WideString trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == L'/') {
        trimmed.pop_back();
    }
    size_t slash = trimmed.rfind(L'/');
    if (slash == WideString::npos) {
        return WideString();
    }
    WideString parent = trimmed.substr(0, slash);
    while (parent.size() > 1 && parent.back() == L'/') {
        parent.pop_back();
    }
    // "/a" leaves an empty parent here, which stands for the root.
    return parent.empty() ? WideString(L"/") : parent;
}

} // namespace prefs_paths
