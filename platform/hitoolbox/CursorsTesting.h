// What the cursor layer last set, for tests (and for the in-memory desktop).
#pragma once

#include "platform/hitoolbox/Cursors.h"

namespace hitoolbox::testing {

struct CursorState {
    bool isTheme = true; // a theme cursor, or else the custom one below
    ThemeCursor theme = kThemeArrowCursor;
    Cursor custom{};        // the last black-and-white cursor set
    int changes = 0;        // how many times a cursor was set
    bool onDisplay = false; // whether the last one also went to a Qt application
};

CursorState CurrentCursor();

} // namespace hitoolbox::testing
