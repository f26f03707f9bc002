// Font Manager: font families by number and name, over the fonts fontconfig knows.
//
// Family numbers are handed out per process, in the order of the sorted family names, starting
// at 1; 0 is never a family. Names are UTF-8 bytes in the Pascal strings (a family whose name
// is longer than 255 bytes cannot be named). No display is needed.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

using FMFontFamily = SInt16;
using TextEncoding = UInt32;

enum : OSStatus { kFMInvalidFontFamilyErr = -985 };

// The family of the desktop's default sans-serif font; 0 when the system has no font at all.
SInt16 GetSysFont();
// The family with that name (compared without regard to ASCII case), 0 when none has it.
void GetFNum(ConstStr255Param name, SInt16* familyID);
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);
// The family's name; an empty name for an unknown family.
void GetFontName(SInt16 familyID, Str255 name);
// noErr and the name, or kFMInvalidFontFamilyErr with name emptied.
OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name);
// Family names are Unicode here: the encoding is always UTF-8's.
OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding);
