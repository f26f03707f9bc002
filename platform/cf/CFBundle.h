// CFBundle for the program's own bundle: CorvanelLite.app/Contents/ with Info.plist, bin/ for the
// program and Resources/ for everything it loads, localized strings in Resources/en.lproj/.
#pragma once

#include "platform/cf/CFBase.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

struct __CFBundle;
using CFBundleRef = __CFBundle*;

CFTypeID CFBundleGetTypeID();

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
