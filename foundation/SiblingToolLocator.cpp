/*
 * Derives the plug-in's path either from the application path in the tool's preferences or from a
 * given folder, joining folder and name in both cases.
 */
#include "foundation/SiblingToolLocator.h"

#include "foundation/Paths.h"
#include "foundation/PreferencesStore.h"

namespace {
// The record is read into a buffer of this many characters, as the tool writes it.
constexpr std::size_t kRecordCapacity = 256;
} // namespace

bool ReadProtectionToolPath(WideString& out) {
    PreferencesStore store;
    if (!store.Open(kProtectionToolDomain, PreferencesStore::kScopeCurrentUserAnyHost)) {
        return false;
    }
    wchar_t buffer[kRecordCapacity] = {};
    if (!store.ReadString(kProtectionToolPathKey, buffer, kRecordCapacity)) {
        return false;
    }
    out.Assign(buffer);
    return true;
}

WideString ProtectionPluginInFolder(const WideString& folder) {
    WideString path;
    JoinPath(path, kProtectionPluginName, MakeAbsolutePath(folder));
    return path;
}

bool LocateProtectionPlugin(WideString& pluginPath) {
    WideString application;
    // An empty record counts as no record.
    if (!ReadProtectionToolPath(application) || application.empty()) {
        return false;
    }
    // A recorded /Apps/Tool.app gives the folder /Apps, to which JoinPath adds the '/' and the
    // name. The path stays set even when the result is false because nothing exists there.
    JoinPath(pluginPath, kProtectionPluginName, GetParentPath(application, false));
    return PathExists(pluginPath);
}
