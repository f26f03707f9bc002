// The reference to the application's nib "main", opened once for the life of the process.
#pragma once

#include "platform/hitoolbox/MacWindows.h"

struct NibHandle {
    IBNibRef nib; // null when the nib could not be opened
    UInt32 reserved;
};

// The nib "main" of the main bundle, opened on the first call; later calls return the same
// object. A nib that cannot be opened leaves the reference null (not reported).
NibHandle* GetMainNibRef();
