/*
 * Wraps toolbox calls so that callers see a plain result and find the global state they had
 * before. The resource loaders open the bundle's resource file, fetch a handle and put the
 * previous resource file back; the matching release functions clear the caller's handle as they
 * let go. Icon registration names the same file by its FSSpec instead of opening it. The rest asks
 * the Process Manager, Gestalt or QuickDraw directly and keeps nothing, apart from the last
 * generated icon creator.
 */
#include "foundation/MacUtilities.h"

#include "foundation/Paths.h"
#include "platform/Owners.h"
#include "platform/hitoolbox/Cursors.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/process/Gestalt.h"
#include "platform/process/Processes.h"
#include "platform/process/Timing.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"
#include "platform/screen/CGDisplay.h"

#include <cmath>
#include <time.h>
#include <utility>

namespace {

// The tick count last used as a generated icon creator.
UInt32 gLastIconCreator = 0;

// Opens "main.rsrc" of the bundle read-only and makes it current; -1 when it cannot be had.
short OpenAppResourceFile() {
    WideString path;
    if (!GetBundleResourcePath(path, L"main.rsrc"))
        return -1;
    FSSpec spec = PathToFSSpec(path);
    return FSpOpenResFile(&spec, fsRdPerm);
}

bool AppResourceSpec(FSSpec* spec) {
    WideString path;
    if (!GetBundleResourcePath(path, L"main.rsrc"))
        return false;
    *spec = PathToFSSpec(path);
    return true;
}

} // namespace

bool RestoreArrowCursor() {
    return SetThemeCursor(kThemeArrowCursor) == noErr;
}

OSStatus SetWatchCursor() {
    return SetThemeCursor(kThemeWatchCursor);
}

OSStatus SetArrowCursor() {
    return SetThemeCursor(kThemeArrowCursor);
}

bool LoadCursorResource(CursHandle* out, short id) {
    if (!out)
        return false;
    // Opening a resource file makes it the current one, so the caller's file is noted here and put
    // back on both ways out.
    short previous = CurResFile();
    if (OpenAppResourceFile() < 0) {
        UseResFile(previous);
        return false;
    }
    *out = GetCursor(id);
    UseResFile(previous);
    return *out != nullptr;
}

bool ReleaseCursorResource(CursHandle* cursor) {
    if (!cursor || !*cursor)
        return false;
    // The caller's handle is cleared before the release, so a repeated call stops at the test
    // above. ResError then reports on the release.
    ResourceHandleOwner(reinterpret_cast<Handle>(std::exchange(*cursor, nullptr))).reset();
    return ResError() == noErr;
}

bool RegisterAppIcon(short resourceId, OSType creator, IconRef* out) {
    ProcessSerialNumber psn{0, kCurrentProcess};
    ProcessInfoRec info{};
    // The Process Manager reads the length field, so it is set before the call. The name and file
    // pointers stay null, which asks for neither.
    info.processInfoLength = 60;
    if (!out || GetProcessInformation(&psn, &info) != noErr)
        return false;
    if (creator == 0) {
        UInt32 now = TickCount();
        // Two icons registered within one tick would otherwise share a creator. If the last one
        // was 5000 and the count is still 5000, this sleeps in steps of a millisecond until it
        // reads 5001.
        while (now == gLastIconCreator) {
            timespec pause{0, 1000000}; // a tick is about 17 ms
            nanosleep(&pause, nullptr);
            now = TickCount();
        }
        gLastIconCreator = now;
        creator = now;
    }
    FSSpec spec;
    if (!AppResourceSpec(&spec))
        return false;
    return RegisterIconRefFromResource(creator, 'TEMP', &spec, resourceId, out) == noErr;
}

bool UnregisterAppIcon(OSType creator, IconRef* icon) {
    if (icon && *icon) {
        ReleaseIconRef(*icon);
        *icon = nullptr;
    }
    // The registration is dropped even when the caller holds no reference, and its status is
    // ignored.
    UnregisterIconRef(creator, 'TEMP');
    return true;
}

void GetIconSize(SInt32* width, SInt32* height, SInt32* extra1, SInt32* extra2, int index) {
    static const SInt32 kSizes[5] = {8, 16, 24, 32, 64};
    if (index >= 0 && index < 5) {
        if (width)
            *width = kSizes[index];
        if (height)
            *height = kSizes[index];
    }
    if (extra1)
        *extra1 = 0;
    if (extra2)
        *extra2 = 0;
}

bool CreateOffscreen(GWorldPtr* out, short width, short height, short depth) {
    if (!out)
        return false;
    // A Rect is ordered top, left, bottom, right, so height comes before width: 100 wide and 50
    // high gives {0, 0, 50, 100}.
    Rect bounds{0, 0, height, width};
    if (NewGWorld(out, depth, &bounds, nullptr, nullptr, 0) != noErr || !*out)
        return false;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    // The colour calls act on the current port, so the new world has to be current while they run.
    SetGWorld(*out, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    SetGWorld(savedPort, savedDevice);
    return true;
}

bool DisposeOffscreen(GWorldPtr* world) {
    if (world) {
        GWorldOwner(std::exchange(*world, nullptr)).reset();
    }
    return true;
}

OSErr CopyPortBits(CGrafPtr source, const Rect* sourceRect, CGrafPtr destination,
                   const Rect* destinationRect) {
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(destination), sourceRect,
             destinationRect, srcCopy, nullptr);
    // QDError reports on the last QuickDraw call, so nothing may come between it and CopyBits.
    return QDError();
}

double DistanceToLine(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    // Squares too small for a float become 0: points 1e-30 apart count as the same point and take
    // the branch below, which also avoids a division by zero.
    float length = std::sqrt(float(dx * dx + dy * dy));
    if (length == 0.0f)
        return std::hypot(px - ax, py - ay);
    // The sign tells the side of the line. For a = (0, 0) and b = (4, 0), the point (1, 3) gives
    // 12 / 4 = 3 and (1, -3) gives -3.
    return ((ay - by) * px + (bx - ax) * py + (ax * by - ay * bx)) / double(length);
}

bool LoadAppResource(ResType type, short id, Handle* out, long* size) {
    if (!out)
        return false;
    short previous = CurResFile();
    if (OpenAppResourceFile() < 0) {
        UseResFile(previous);
        return false;
    }
    *out = GetResource(type, id);
    UseResFile(previous);
    if (!*out)
        return false;
    if (size)
        *size = long(GetHandleSize(*out));
    return true;
}

bool ReleaseAppResource(Handle* resource) {
    if (resource) {
        ResourceHandleOwner(std::exchange(*resource, nullptr)).reset();
    }
    return true;
}

bool BringAppToFront() {
    ProcessSerialNumber psn{0, kCurrentProcess};
    ProcessInfoRec info{};
    info.processInfoLength = 60;
    if (GetProcessInformation(&psn, &info) != noErr)
        return false;
    // The information record holds the real serial number of the process, in place of the
    // kCurrentProcess constant passed in.
    return SetFrontProcess(&info.processNumber) == noErr;
}

UInt32 GetSystemVersion() {
    SInt32 version = 0;
    if (Gestalt(gestaltSystemVersion, &version) != noErr)
        return 0;
    return UInt32(version);
}

bool IsSystemVersion10OrLater() {
    SInt32 version = 0;
    // The version is binary-coded decimal: 0x0922 is 9.2.2 and 0x1000 is 10.0, so everything above
    // 0x0FFF is 10 or later.
    return Gestalt(gestaltSystemVersion, &version) == noErr && version > 0x0FFF;
}

bool HasQuartzExtreme() {
    // The version is tested first, so the display is not asked on older systems, nor when Gestalt
    // failed and gave 0.
    return GetSystemVersion() >= 0x1020 && CGDisplayUsesOpenGLAcceleration(CGMainDisplayID());
}
