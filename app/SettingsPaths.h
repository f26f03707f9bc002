// The file-system questions the settings ask: where the Desktop is, whether a path exists, how
// a name joins a folder, and where the sibling tool's plug-in lies. They go through here so the
// settings do not depend on which module answers them.
#pragma once

#include "foundation/WideString.h"

namespace settings_paths {

// The user's Desktop folder (the default output folder).
WideString DesktopFolderPath();
// The sibling tool's plug-in path as that tool recorded it; empty when it recorded none.
WideString LocateProtectionPluginPath();
// The folder made absolute, then '/' and the name.
WideString JoinAbsolutePath(const WideString& folder, const WideString& name);
// True when something (a file, folder or link) exists at the path.
bool PathExists(const WideString& path);

} // namespace settings_paths
