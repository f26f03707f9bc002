/*
 * Hands gmk_path to the free LocateProtectionPlugin function; the destructor unloads the bundle
 * held.
 */
#include "app/SettingsPaths.h"

#include "app/Settings.h"
#include "foundation/SiblingToolLocator.h"

ProtectionPlugin::~ProtectionPlugin() {
    bundle_.Unload();
}

bool ProtectionPlugin::LocateProtectionPlugin(Settings& settings) {
    return ::LocateProtectionPlugin(settings.gmk_path);
}
