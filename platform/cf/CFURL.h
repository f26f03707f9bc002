// CFURL for file-system paths: made from a path in POSIX, HFS or Windows style, taken apart by
// components and extensions, and turned into File Manager references.
#pragma once

#include "platform/cf/CFBase.h"
#include "platform/cf/CFString.h"

struct FSRef;

struct __CFURL;
using CFURLRef = const __CFURL*;

enum CFURLPathStyle : CFIndex {
    kCFURLPOSIXPathStyle = 0,
    // "Volume:Folder:File"; the volume is the first folder below "/" (":a:b" is relative).
    kCFURLHFSPathStyle = 1,
    // Backslashes separate components.
    kCFURLWindowsPathStyle = 2,
};

CFTypeID CFURLGetTypeID();

// A path that is not absolute stays relative: it is resolved against the working directory when
// the item is looked up. Repeated separators are folded; a trailing separator marks a folder as
// isDirectory does. Null for a null or empty path or one holding a lone surrogate.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// From a UTF-8 path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);
// The path in the style, without a trailing separator (except "/" itself).
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
// The UTF-8 path, terminated; resolveAgainstBase makes a relative path absolute against the
// working directory. False when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
Boolean CFURLHasDirectoryPath(CFURLRef url);

// The last component ("/" for the root); the folder that holds the item (a folder URL: the
// root's parent is the root, a relative single name's is "./"); the path without its extension
// (a name that starts with its only dot has none); the extension without the dot (null when
// there is none); the URL with one component appended.
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef alloc, CFURLRef url);
CFStringRef CFURLCopyPathExtension(CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory);

// The reference of the item the URL names; false when it does not exist.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
// The URL of a reference; a folder's URL is a directory URL. Null for a bad reference.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const FSRef* fsRef);
