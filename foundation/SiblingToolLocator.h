// Finds the plug-in bundle of the separate SWF protection tool: the tool records the path of its
// application under "app_path" in its own preferences domain, and the plug-in "gml.bundle" lies
// in the same folder. The program never loads the plug-in; it keeps, shows and stores its path.
#pragma once

#include "foundation/WideString.h"

// The tool's preferences domain and the plug-in's name.
constexpr const wchar_t* kProtectionToolDomain = L"Gromlet";
constexpr const wchar_t* kProtectionToolPathKey = L"app_path";
constexpr const wchar_t* kProtectionPluginName = L"gml.bundle";

// The tool's recorded application path; false (out unchanged) when its domain cannot be opened
// or holds no such string.
bool ReadProtectionToolPath(WideString& out);

// The plug-in path beside a folder: the folder (made absolute) and the plug-in's name joined by
// exactly one '/'.
WideString ProtectionPluginInFolder(const WideString& folder);

// Sets pluginPath from the tool's record (the plug-in beside the recorded application) and
// returns whether the plug-in exists there; without a record pluginPath is left as it was.
bool LocateProtectionPlugin(WideString& pluginPath);
