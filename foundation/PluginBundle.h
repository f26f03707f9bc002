// One outside code bundle loaded at run time by path (see platform/cf/CFBundle.h for the layout
// of a plug-in bundle), from which functions are looked up by name.
#pragma once

#include "foundation/WideString.h"
#include "platform/cf/CFOwner.h"
#include "platform/cf/CFBundle.h"

class PluginBundle {
public:
    PluginBundle() = default;
    ~PluginBundle();
    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    // Makes the bundle of the folder at path the one held; false when the path has no URL or no
    // bundle results. A bundle held before is unloaded and released first.
    bool Load(const WideString& path);
    // The exported function of that name (narrow text), loading the executable when needed; null
    // without a bundle or when the executable does not export it.
    void* GetFunction(const char* name);
    // Unloads the executable of the bundle held and releases it; nothing when none is held.
    void Unload();
    bool IsLoaded() const { return bool(bundle_); }

private:
    CFOwner<CFBundleRef> bundle_;
};
