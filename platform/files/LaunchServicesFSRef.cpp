// Opening a file by FSRef: the file layer gives the path.

#include "platform/files/Files.h"
#include "platform/process/LaunchServices.h"

#include <limits.h>

OSStatus LSOpenFSRef(const FSRef* inRef, FSRef*) {
    if (!inRef)
        return paramErr;
    UInt8 path[PATH_MAX + 1];
    OSStatus err = FSRefMakePath(inRef, path, sizeof path);
    if (err != noErr)
        return err;
    return LSOpenPath(reinterpret_cast<const char*>(path));
}
