// Cursors: the arrow, the theme cursors and black-and-white cursors from 'CURS' resources.
//
// The cursor is the program's, set for all its windows at once: on the real display it becomes
// the Qt application's override cursor, and the layer also keeps it in memory (see
// CursorsTesting.h), which is all there is when the program has no Qt application.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/resources/Cursor.h"

using ThemeCursor = UInt32;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
    kThemeCountingUpHandCursor = 11,
    kThemeCountingDownHandCursor = 12,
    kThemeCountingUpAndDownHandCursor = 13,
    kThemeSpinningCursor = 14,
    kThemeResizeLeftCursor = 15,
    kThemeResizeRightCursor = 16,
    kThemeResizeLeftRightCursor = 17,
    kThemeNotAllowedCursor = 18,
};

enum : OSStatus {
    themeBadCursorIndexErr = -30565,
};

// The arrow.
void InitCursor();
// A black-and-white cursor (for example the contents of a 'CURS' resource); null is ignored.
void SetCursor(const Cursor* crsr);
// themeBadCursorIndexErr for a number outside the list above (the cursor stays as it was).
OSStatus SetThemeCursor(ThemeCursor inCursor);
