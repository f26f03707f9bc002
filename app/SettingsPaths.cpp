#include "app/SettingsPaths.h"

#include "foundation/SiblingToolLocator.h"

namespace settings_paths {

WideString LocateProtectionPluginPath() {
    // The plug-in beside the sibling tool's recorded application, whether or not it is there
    // now; empty when the tool recorded nothing.
    WideString path;
    LocateProtectionPlugin(path);
    return path;
}

} // namespace settings_paths
