// The window server's private functions, looked up by name on first use. Each wrapper calls the
// function of its name with its arguments unchanged; when the function cannot be found it returns
// its fallback instead (0 for the default connection and the cursor seed, 1000 for the others).
#pragma once

#include "platform/screen/WindowServer.h"

// The function of that name, or null.
void* ResolveCarbonFunction(const char* name);

constexpr CGError kWindowServerMissing = 1000;

CGSConnection _CGSDefaultConnection();
CGError CGSNewConnection(int unused, CGSConnection* outConnection);
CGError CGSReleaseConnection(CGSConnection connection);
CGError CGSGetGlobalCursorDataSize(CGSConnection connection, int* outSize);
CGError CGSGetGlobalCursorData(CGSConnection connection, UInt8* image, int* ioSize,
                               int* outRowBytes, CGRect* outRect, CGPoint* outHotSpot,
                               int* outDepth, int* outComponents, int* outBitsPerComponent);
CGError CGSGetCurrentCursorLocation(CGSConnection connection, CGPoint* outLocation);
int CGSCurrentCursorSeed();
CGError CGSGetConnectionIDForPSN(int unused, const ProcessSerialNumber* psn,
                                 CGSConnection* outConnection);
CGError CGSGetOnScreenWindowCount(CGSConnection connection, CGSConnection target, int* outCount);
CGError CGSGetOnScreenWindowList(CGSConnection connection, CGSConnection target, int capacity,
                                 CGSWindow* outIds, int* outCount);
CGError CGSGetWorkspace(CGSConnection connection, CGSWorkspace* outWorkspace);
CGError CGSGetWorkspaceWindowCount(CGSConnection connection, CGSWorkspace workspace, int* outCount);
CGError CGSGetWorkspaceWindowList(CGSConnection connection, CGSWorkspace workspace, int capacity,
                                  CGSWindow* outIds, int* outCount);
CGError CGSGetScreenRectForWindow(CGSConnection connection, CGSWindow window, CGRect* outRect);
CGError CGSGetWindowLevel(CGSConnection connection, CGSWindow window, CGWindowLevel* outLevel);
