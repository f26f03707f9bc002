// Where the sibling SWF protection tool keeps its plug-in, as that tool recorded it.
#pragma once

#include "foundation/WideString.h"

namespace settings_paths {

// Empty when the tool recorded none.
WideString LocateProtectionPluginPath();

} // namespace settings_paths
