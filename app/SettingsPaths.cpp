#include "app/SettingsPaths.h"

#include "foundation/CFStringUtils.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_paths {

WideString DesktopFolderPath() {
    const char* home = std::getenv("HOME");
    std::string path = home && *home ? home : "/";
    if (path.back() != '/') {
        path += '/';
    }
    return Utf8ToWide(path + "Desktop");
}

WideString LocateProtectionPluginPath() {
    // The sibling tool's preferences are not read yet: it counts as having recorded nothing.
    return WideString();
}

WideString JoinAbsolutePath(const WideString& folder, const WideString& name) {
    WideString path = folder;
    if (path.empty() || path[0] != L'/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            WideString base = Utf8ToWide(cwd);
            if (base.empty() || base.back() != L'/') {
                base += L'/';
            }
            path = base + path;
        }
    }
    while (path.size() > 1 && path.back() == L'/') {
        path.pop_back();
    }
    if (path != L"/") {
        path += L'/';
    }
    path += name;
    return path;
}

bool PathExists(const WideString& path) {
    std::string utf8 = WideToUtf8(path);
    struct stat info {};
    return !utf8.empty() && lstat(utf8.c_str(), &info) == 0;
}

} // namespace settings_paths
