// Font Manager: font family numbers for the desktop's font families.
//
// A family gets its number the first time it is named, counting from 1024; the numbers hold for
// the run. The system font (GetSysFont, and systemFont 0 in a port) and the application font
// (applFont 1) are the family fontconfig picks for "sans-serif". Names are MacRoman Pascal
// strings, matched without regard to case.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/text/TextEncoding.h"

using FMFontFamily = SInt16;

enum : FMFontFamily {
    kInvalidFontFamily = -1,
};

enum : OSStatus {
    kFMInvalidFontFamilyErr = -985,
};

// The system font's family number.
short GetSysFont();
short GetAppFont();
// The family number of an installed family, or 0 when no family has that name.
void GetFNum(ConstStr255Param name, short* familyID);
// As GetFNum; 0 when no family has that name.
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);
// The family's name; kFMInvalidFontFamilyErr for an unknown number.
OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name);
// As FMGetFontFamilyName, with an empty name for an unknown number.
void GetFontName(short familyID, Str255 name);
// MacRoman (0) for every family.
OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding);
// Outline fonts are all there is; these are accepted and change nothing.
void SetOutlinePreferred(Boolean outlinePreferred);
void SetPreserveGlyph(Boolean preserveGlyph);

// A port for measuring and drawing text: a 1 x 1 32-bit offscreen world, set to the system font.
CGrafPtr CreateNewPort();
void DisposePort(CGrafPtr port);
