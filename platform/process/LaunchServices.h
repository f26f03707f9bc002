// Launch Services: opening a file with the desktop's application for it.
//
// The file is handed to `xdg-open`, started with an argument vector (posix_spawnp, never a
// shell), so nothing in the file's name can change what runs. The call waits a short while for
// xdg-open to finish and maps its exit status; an opener still running after that is taken to
// have launched the application and is reaped in the background.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

enum : OSStatus {
    kLSUnknownErr = -10810,
    kLSApplicationNotFoundErr = -10814,
    kLSLaunchInProgressErr = -10818,
};

// Opens the file at a UTF-8 path. Results: noErr; paramErr for a null or empty path;
// fnfErr when the opener reports the file missing (exit status 2); kLSApplicationNotFoundErr
// when xdg-open cannot be started or finds no application (exit status 3); kLSUnknownErr for
// any other failure. A relative path that begins with '-' is passed as "./-..." so the opener
// cannot read it as an option.
OSStatus LSOpenPath(const char* utf8Path);

// LSOpenFSRef, which opens the file an FSRef names through LSOpenPath, is declared with the
// File Manager in platform/files/Files.h, which gives it the path.
