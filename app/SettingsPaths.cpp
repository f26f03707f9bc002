#include "app/SettingsPaths.h"

namespace settings_paths {

WideString LocateProtectionPluginPath() {
    // The sibling tool's preferences are not read yet: it counts as having recorded nothing.
    return WideString();
}

} // namespace settings_paths
