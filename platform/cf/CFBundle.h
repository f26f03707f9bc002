// CFBundle for the program's own bundle: CorvanelLite.app/Contents/ with Info.plist, bin/ for the
// program and Resources/ for everything it loads, localized strings in Resources/en.lproj/.
//
// A plug-in bundle has the same shape: <name>.bundle/Contents/ with Info.plist, whose
// CFBundleExecutable names the shared object in Contents/bin/ that holds its code, and
// Contents/Resources/ for anything else it brings. The shared object is loaded with dlopen when a
// function is first looked up, and its functions are found by their exported (C) names.
#pragma once

#include "platform/cf/CFBase.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

struct __CFBundle;
using CFBundleRef = __CFBundle*;

CFTypeID CFBundleGetTypeID();

// A new bundle for the folder the URL names; null when it is no folder. The caller releases it;
// the last release unloads its executable.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The address of the exported function, loading the bundle's executable first when it is not
// loaded; null when the executable cannot be loaded (no CFBundleExecutable, a name that is not a
// single file name in Contents/bin/, not a shared object) or does not export the name. A failed
// look-up leaves a loaded executable loaded.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
// Unloads the executable; function addresses taken from it become invalid. Nothing when it is not
// loaded. The main bundle's executable is the program and is never unloaded.
void CFBundleUnloadExecutable(CFBundleRef bundle);

// The bundle that holds the running program, found from /proc/self/exe (the program lives in
// <bundle>/Contents/bin/). Null when the program is not inside a bundle. The bundle lives for the
// whole process: the caller does not release it.
CFBundleRef CFBundleGetMainBundle();

// The bundle folder (a directory URL); Contents/Resources/.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// CFBundleIdentifier of Info.plist; null when there is none. Not retained for the caller.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);

// The URL of an existing resource "name[.type]" in Resources/[subDirName/] or its en.lproj
// counterpart; null when there is none.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName);

// The text for key in the strings table tableName (null: "Localizable"), an XML property list
// Resources/en.lproj/<table>.strings. Without an entry: value when it is neither null nor empty,
// else the key itself. The caller releases the result.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName);
