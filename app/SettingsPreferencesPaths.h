// The path forms the stored preferences use: paths are written absolute, relative ones taken
// from the application bundle's folder, and the plug-in path is stored as its folder.
#pragma once

#include "foundation/WideString.h"

namespace prefs_paths {

// The application bundle's folder, ending in '/': the folder that holds Contents/bin/<program>,
// or the program's own folder when it does not run from a bundle.
WideString AppBundlePath();
// An empty path stays empty; a path not starting with '/' is put after AppBundlePath().
WideString MakeAbsolutePath(const WideString& path);
// The folder that holds the path, without a trailing '/' ("/" for a top-level item); empty for
// an empty path or a bare name.
WideString GetParentPath(const WideString& path);

} // namespace prefs_paths
