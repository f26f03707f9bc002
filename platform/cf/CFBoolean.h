// CoreFoundation booleans: the two shared objects kCFBooleanTrue and kCFBooleanFalse.
#pragma once

#include "platform/cf/CFBase.h"

struct __CFBoolean;
using CFBooleanRef = const __CFBoolean*;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

CFTypeID CFBooleanGetTypeID();
// False for a null reference.
Boolean CFBooleanGetValue(CFBooleanRef boolean);
