// Small wrappers over the toolbox that the program shares: cursors, icons registered from
// "main.rsrc", offscreen graphics worlds, resources of "main.rsrc", bringing the program to the
// front, the system version and the accelerated-display test, a port-to-port copy and the
// distance of a point from a line. Each reports failure through its result only.
//
// The reference to the application's nib (NibHandle, GetMainNibRef) lives with the window
// toolkit in ui/NibHandle.h.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/Cursor.h"

// An icon registered with the toolbox (platform/hitoolbox/Controls.h); the toolbox itself stays
// out of this header, so that what includes it does not take in the window toolkit.
struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;

// Cursors.
bool RestoreArrowCursor(); // the arrow theme cursor; true on success
OSStatus SetWatchCursor(); // the watch, while the program saves
OSStatus SetArrowCursor();
// Cursor id of "main.rsrc" into *out; the current resource file is left as it was found.
// False when the file or the cursor cannot be had.
bool LoadCursorResource(CursHandle* out, short id);
// Releases a cursor loaded above and clears the handle; false for a null handle.
bool ReleaseCursorResource(CursHandle* cursor);

// Icons of "main.rsrc" registered under a creator (type 'TEMP'). A creator of 0 is replaced by
// a fresh one: the tick count, once it differs from the last one used so.
bool RegisterAppIcon(short resourceId, OSType creator, IconRef* out);
// Releases and unregisters the icon; the reference is cleared. Always true.
bool UnregisterAppIcon(OSType creator, IconRef* icon);
// For index 0 to 4 the icon sizes 8, 16, 24, 32 and 64 into width and height; other indexes
// leave them as they were. extra1 and extra2 are set to 0 for every index.
void GetIconSize(SInt32* width, SInt32* height, SInt32* extra1, SInt32* extra2, int index);

// A world of (0, 0, width, height) at the depth, black on white; the current port stays.
bool CreateOffscreen(GWorldPtr* out, short width, short height, short depth);
// Disposes the world and clears the pointer. True.
bool DisposeOffscreen(GWorldPtr* world);
// CopyBits between the two ports' pixels in srcCopy without a mask; the CopyBits status.
OSErr CopyPortBits(CGrafPtr source, const Rect* sourceRect, CGrafPtr destination,
                   const Rect* destinationRect);

// The signed distance of p from the line through a and b:
//   ((ay - by) px + (bx - ax) py + (ax by - ay bx)) / sqrt((bx - ax)^2 + (by - ay)^2)
// with the square root taken in single precision. When a and b are the same point there is no
// line: the result is then the (unsigned) distance of p from that point.
double DistanceToLine(double px, double py, double ax, double ay, double bx, double by);

// The resource of "main.rsrc" into *out, its size into *size when given; the current resource
// file is left as it was found. False when it cannot be had.
bool LoadAppResource(ResType type, short id, Handle* out, long* size);
// Releases a resource loaded above (when not null) and clears the handle. True.
bool ReleaseAppResource(Handle* resource);

// SetFrontProcess of the current process; false when its information cannot be had.
bool BringAppToFront();
// Gestalt 'sysv', 0 on error; start-up needs more than 0x100F.
UInt32 GetSystemVersion();
// Gestalt 'sysv' answers above 0x0FFF.
bool IsSystemVersion10OrLater();
// System 0x1020 or later and a main display drawn through OpenGL.
bool HasQuartzExtreme();
