// The window server's private functions: connections, the cursor, on-screen window lists,
// window rectangles and levels. Callers look them up by name (WindowServerFunctionForName) and
// call them through the pointer, so a missing function is a null pointer and not a link error.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/process/Processes.h"
#include "platform/screen/CGDisplay.h"

using CGSConnection = SInt32;
using CGSWindow = SInt32;
using CGSWorkspace = SInt32;

// The function of that name, or null when the window server in use does not provide it. The
// functions are reached only this way; their types are below.
void* WindowServerFunctionForName(const char* name);

using CGSDefaultConnectionProc = CGSConnection (*)();
using CGSNewConnectionProc = CGError (*)(int unused, CGSConnection* outConnection);
using CGSReleaseConnectionProc = CGError (*)(CGSConnection connection);
// Byte size of the current cursor's image (4-byte pixels).
using CGSGetGlobalCursorDataSizeProc = CGError (*)(CGSConnection connection, int* outSize);
// The current cursor: pixels as 32-bit little-endian words (bytes B, G, R, A in memory, alpha not
// premultiplied), the image's own rectangle, its hot spot and format. *ioSize holds the buffer's
// capacity and receives the bytes written; a buffer that is too small fails.
using CGSGetGlobalCursorDataProc = CGError (*)(CGSConnection connection, UInt8* image, int* ioSize,
                                               int* outRowBytes, CGRect* outRect,
                                               CGPoint* outHotSpot, int* outDepth,
                                               int* outComponents, int* outBitsPerComponent);
using CGSGetCurrentCursorLocationProc = CGError (*)(CGSConnection connection, CGPoint* outLocation);
// A number that changes whenever the cursor image changes; never 0.
using CGSCurrentCursorSeedProc = int (*)();
// A process's connection is its process id; kCurrentProcess names the caller.
using CGSGetConnectionIDForPSNProc = CGError (*)(int unused, const ProcessSerialNumber* psn,
                                                 CGSConnection* outConnection);
using CGSGetOnScreenWindowCountProc = CGError (*)(CGSConnection connection, CGSConnection target,
                                                  int* outCount);
using CGSGetOnScreenWindowListProc = CGError (*)(CGSConnection connection, CGSConnection target,
                                                 int capacity, CGSWindow* outIds, int* outCount);
using CGSGetWorkspaceProc = CGError (*)(CGSConnection connection, CGSWorkspace* outWorkspace);
using CGSGetWorkspaceWindowCountProc = CGError (*)(CGSConnection connection, CGSWorkspace workspace,
                                                   int* outCount);
// Window ids of the workspace, front to back.
using CGSGetWorkspaceWindowListProc = CGError (*)(CGSConnection connection, CGSWorkspace workspace,
                                                  int capacity, CGSWindow* outIds, int* outCount);
using CGSGetScreenRectForWindowProc = CGError (*)(CGSConnection connection, CGSWindow window,
                                                  CGRect* outRect);
using CGSGetWindowLevelProc = CGError (*)(CGSConnection connection, CGSWindow window,
                                          CGWindowLevel* outLevel);
