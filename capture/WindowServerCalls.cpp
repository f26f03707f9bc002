/*
 * Forwards calls to window server functions through pointers found at run time, so an absent
 * function shows up as a fallback value from the call. Each wrapper holds its own static pointer,
 * filled on its first call by RESOLVE through ResolveCarbonFunction. On the fallback path no
 * output is written, so callers read back whatever they put in their variables beforehand. The
 * cast in RESOLVE is unchecked: the Proc type named in a wrapper has to match the real signature.
 */
#include "capture/WindowServerCalls.h"

void* ResolveCarbonFunction(const char* name) {
    return WindowServerFunctionForName(name);
}

// The pointer of one function, resolved on first use and kept for the run, null included; the
// static's initialisation is guarded, so it happens once even when two callers race.
#define RESOLVE(type, name)                                                                        \
    static const type proc = reinterpret_cast<type>(ResolveCarbonFunction(name))

CGSConnection _CGSDefaultConnection() {
    RESOLVE(CGSDefaultConnectionProc, "_CGSDefaultConnection");
    return proc ? proc() : 0;
}

CGError CGSNewConnection(int unused, CGSConnection* outConnection) {
    RESOLVE(CGSNewConnectionProc, "CGSNewConnection");
    return proc ? proc(unused, outConnection) : kWindowServerMissing;
}

CGError CGSReleaseConnection(CGSConnection connection) {
    RESOLVE(CGSReleaseConnectionProc, "CGSReleaseConnection");
    return proc ? proc(connection) : kWindowServerMissing;
}

// CursorRecorder::Sample gives up on a nonzero result, so without this function its samples carry
// no image.
CGError CGSGetGlobalCursorDataSize(CGSConnection connection, int* outSize) {
    RESOLVE(CGSGetGlobalCursorDataSizeProc, "CGSGetGlobalCursorDataSize");
    return proc ? proc(connection, outSize) : kWindowServerMissing;
}

CGError CGSGetGlobalCursorData(CGSConnection connection, UInt8* image, int* ioSize,
                               int* outRowBytes, CGRect* outRect, CGPoint* outHotSpot,
                               int* outDepth, int* outComponents, int* outBitsPerComponent) {
    RESOLVE(CGSGetGlobalCursorDataProc, "CGSGetGlobalCursorData");
    return proc ? proc(connection, image, ioSize, outRowBytes, outRect, outHotSpot, outDepth,
                       outComponents, outBitsPerComponent)
                : kWindowServerMissing;
}

CGError CGSGetCurrentCursorLocation(CGSConnection connection, CGPoint* outLocation) {
    RESOLVE(CGSGetCurrentCursorLocationProc, "CGSGetCurrentCursorLocation");
    return proc ? proc(connection, outLocation) : kWindowServerMissing;
}

// The fallback 0 equals the last seed that CursorRecorder::Start sets, so without this function
// the cursor reads as unchanged and no image is fetched.
int CGSCurrentCursorSeed() {
    RESOLVE(CGSCurrentCursorSeedProc, "CGSCurrentCursorSeed");
    return proc ? proc() : 0;
}

// WindowList::Refresh passes over a process when this returns nonzero, so without the function its
// process list stays empty.
CGError CGSGetConnectionIDForPSN(int unused, const ProcessSerialNumber* psn,
                                 CGSConnection* outConnection) {
    RESOLVE(CGSGetConnectionIDForPSNProc, "CGSGetConnectionIDForPSN");
    return proc ? proc(unused, psn, outConnection) : kWindowServerMissing;
}

CGError CGSGetOnScreenWindowCount(CGSConnection connection, CGSConnection target, int* outCount) {
    RESOLVE(CGSGetOnScreenWindowCountProc, "CGSGetOnScreenWindowCount");
    return proc ? proc(connection, target, outCount) : kWindowServerMissing;
}

// WindowList::Refresh hands in outCount holding the capacity and clamps it to that afterwards, so
// a larger count never leads it past the end of the ids.
CGError CGSGetOnScreenWindowList(CGSConnection connection, CGSConnection target, int capacity,
                                 CGSWindow* outIds, int* outCount) {
    RESOLVE(CGSGetOnScreenWindowListProc, "CGSGetOnScreenWindowList");
    return proc ? proc(connection, target, capacity, outIds, outCount) : kWindowServerMissing;
}

CGError CGSGetWorkspace(CGSConnection connection, CGSWorkspace* outWorkspace) {
    RESOLVE(CGSGetWorkspaceProc, "CGSGetWorkspace");
    return proc ? proc(connection, outWorkspace) : kWindowServerMissing;
}

// WindowList::Refresh ignores the result and goes by the count: it presets -1, which survives the
// fallback, and so skips the workspace windows.
CGError CGSGetWorkspaceWindowCount(CGSConnection connection, CGSWorkspace workspace,
                                   int* outCount) {
    RESOLVE(CGSGetWorkspaceWindowCountProc, "CGSGetWorkspaceWindowCount");
    return proc ? proc(connection, workspace, outCount) : kWindowServerMissing;
}

CGError CGSGetWorkspaceWindowList(CGSConnection connection, CGSWorkspace workspace, int capacity,
                                  CGSWindow* outIds, int* outCount) {
    RESOLVE(CGSGetWorkspaceWindowListProc, "CGSGetWorkspaceWindowList");
    return proc ? proc(connection, workspace, capacity, outIds, outCount) : kWindowServerMissing;
}

// A nonzero result makes QueryWindow fail, and WindowList::Refresh then leaves that window out of
// the snapshot.
CGError CGSGetScreenRectForWindow(CGSConnection connection, CGSWindow window, CGRect* outRect) {
    RESOLVE(CGSGetScreenRectForWindowProc, "CGSGetScreenRectForWindow");
    return proc ? proc(connection, window, outRect) : kWindowServerMissing;
}

CGError CGSGetWindowLevel(CGSConnection connection, CGSWindow window, CGWindowLevel* outLevel) {
    RESOLVE(CGSGetWindowLevelProc, "CGSGetWindowLevel");
    return proc ? proc(connection, window, outLevel) : kWindowServerMissing;
}
