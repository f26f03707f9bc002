// Access permissions for opening files, forks and resource files.
#pragma once

#include "platform/base/MacTypes.h"

enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
};
