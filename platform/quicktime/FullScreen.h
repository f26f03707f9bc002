// Full-screen mode of the movie toolbox. On this desktop the capture overlay is itself a window
// covering the whole screen, so full-screen mode makes no window of its own and changes no
// display mode: it holds the keyboard for the program, so that the keys of a capture session
// reach it whatever window has the focus, until the mode ends.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/events/CarbonEvents.h"
#include "platform/quickdraw/QuickDraw.h"

enum : long {
    fullScreenHideCursor = 1L << 0,
    fullScreenAllowEvents = 1L << 1,
    fullScreenDontChangeMenuBar = 1L << 2,
    fullScreenPreflightSize = 1L << 3,
};

// restoreState receives the state EndFullScreen needs; newWindow, when given, receives null (no
// window is made). desiredWidth and desiredHeight, when given and not 0, are set to the main
// screen's present size: the display mode never changes. paramErr without restoreState.
OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, short* desiredWidth,
                      short* desiredHeight, WindowRef* newWindow, RGBColor* eraseColor, long flags);
// Ends the mode begun with that state and releases it; paramErr for a null state.
OSErr EndFullScreen(Ptr fullState, long flags);
