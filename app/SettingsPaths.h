// Where the sibling SWF protection tool keeps its plug-in, as that tool recorded it.
#pragma once

#include "foundation/PluginBundle.h"
#include "foundation/WideString.h"

class Settings;

// The sibling tool's plug-in: its path and its bundle, which the program never loads. The
// settings' defaults hold one while they locate the plug-in; it unloads the bundle when it goes.
class ProtectionPlugin {
public:
    ProtectionPlugin() = default;
    ~ProtectionPlugin();
    ProtectionPlugin(const ProtectionPlugin&) = delete;
    ProtectionPlugin& operator=(const ProtectionPlugin&) = delete;

    // Sets the settings' gmk_path from the tool's record (the plug-in beside the recorded
    // application) and returns whether the plug-in exists there; without a record gmk_path keeps
    // its value. Only the settings passed in are used.
    bool LocateProtectionPlugin(Settings& settings);

private:
    WideString path_;
    PluginBundle bundle_;
};
