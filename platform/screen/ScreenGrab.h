// The main screen's pixels.
#pragma once

#include "platform/base/MacTypes.h"

// Reads the top-left width x height part of the main screen (the whole screen when they are its
// size) into 32-bit pixels with the bytes A, R, G, B in memory, whatever the screen's own depth.
// paramErr for a size beyond the screen or rows too short; another error when it cannot be read.
OSStatus GrabMainScreen(UInt8* argb, long rowBytes, int width, int height);

// Describes the main screen (its bounds and depth, no directly addressable pixels) to QuickDraw,
// so that GetMainDevice answers for it. False when there is no screen.
bool PublishMainScreen();
