// The window server's private functions: connections, the cursor, on-screen window lists,
// window rectangles and levels. Callers look them up by name (WindowServerFunctionForName) and
// call them through the pointer, so a missing function is a null pointer and not a link error.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/screen/CGDisplay.h"

using CGSConnection = SInt32;
using CGSWindow = SInt32;
using CGSWorkspace = SInt32;

// A process serial number as the window server takes it: the low half is the process id.
struct CGSProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};

// The function of that name, or null when the window server in use does not provide it.
void* WindowServerFunctionForName(const char* name);

extern "C" {
CGSConnection _CGSDefaultConnection();
CGError CGSNewConnection(int unused, CGSConnection* outConnection);
CGError CGSReleaseConnection(CGSConnection connection);
// Byte size of the current cursor's image (4-byte pixels).
CGError CGSGetGlobalCursorDataSize(CGSConnection connection, int* outSize);
// The current cursor: pixels as 32-bit little-endian words (bytes B, G, R, A in memory, alpha not
// premultiplied), the image's own rectangle, its hot spot and format. *ioSize holds the buffer's
// capacity and receives the bytes written; a buffer that is too small fails.
CGError CGSGetGlobalCursorData(CGSConnection connection, UInt8* image, int* ioSize,
                               int* outRowBytes, CGRect* outRect, CGPoint* outHotSpot,
                               int* outDepth, int* outComponents, int* outBitsPerComponent);
CGError CGSGetCurrentCursorLocation(CGSConnection connection, CGPoint* outLocation);
// A number that changes whenever the cursor image changes; never 0.
int CGSCurrentCursorSeed();
CGError CGSGetConnectionIDForPSN(int unused, const CGSProcessSerialNumber* psn,
                                 CGSConnection* outConnection);
CGError CGSGetOnScreenWindowCount(CGSConnection connection, CGSConnection target, int* outCount);
CGError CGSGetOnScreenWindowList(CGSConnection connection, CGSConnection target, int capacity,
                                 CGSWindow* outIds, int* outCount);
CGError CGSGetWorkspace(CGSConnection connection, CGSWorkspace* outWorkspace);
CGError CGSGetWorkspaceWindowCount(CGSConnection connection, CGSWorkspace workspace, int* outCount);
// Window ids of the workspace, front to back.
CGError CGSGetWorkspaceWindowList(CGSConnection connection, CGSWorkspace workspace, int capacity,
                                  CGSWindow* outIds, int* outCount);
CGError CGSGetScreenRectForWindow(CGSConnection connection, CGSWindow window, CGRect* outRect);
CGError CGSGetWindowLevel(CGSConnection connection, CGSWindow window, CGWindowLevel* outLevel);
}
