// The mouse as the Event Manager reports it, and the alert sound.
#pragma once

#include "platform/base/MacTypes.h"

struct OpaqueGrafPtr;
using GrafPtr = OpaqueGrafPtr*;

using MouseTrackingResult = UInt16;
enum : MouseTrackingResult {
    kMouseTrackingMouseDown = 1,
    kMouseTrackingMouseUp = 2,
    kMouseTrackingMouseExited = 3,
    kMouseTrackingMouseEntered = 4,
    kMouseTrackingMouseDragged = 5,
    kMouseTrackingKeyModifiersChanged = 6,
    kMouseTrackingUserCancelled = 7,
    kMouseTrackingTimedOut = 8,
    kMouseTrackingMouseMoved = 9,
};

// The mouse position where the program last saw it (its last mouse event; the desktop's pointer
// when it has seen none). Every window that asks for it (the capture overlay) lies at the
// screen's origin, so window and screen coordinates are the same.
void GetMouse(Point* mouseLoc);

// Waits for the next movement or release of the mouse and reports it (the mouse events it takes
// are not dispatched to any handler). paramErr for a null output.
OSStatus TrackMouseLocation(GrafPtr inPort, Point* outPt, MouseTrackingResult* outResult);

// Sounds the alert.
void SysBeep(short duration);
