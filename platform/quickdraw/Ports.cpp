// Ports, offscreen worlds, pixel maps, the main screen device and the current port.

#include "platform/quickdraw/PictureRecorder.h"
#include "platform/quickdraw/QDInternal.h"

#include "platform/resources/MacMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>

namespace qd {

namespace {

// Maps of this size and more are mapped on their own; smaller ones come from the heap.
constexpr std::size_t kMappedPixels = std::size_t(4) << 20;
constexpr std::size_t kPage = 4096;

// Rounds up to a multiple of to: 5000 with 4096 gives 8192, and an exact multiple stays as it is.
std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

// Gives up any earlier memory first, so a failure leaves the object empty. The bytes start as zero
// on both paths.
bool PixelMemory::Allocate(std::size_t bytes) {
    Release();
    if (bytes < kMappedPixels) {
        // Asks for at least one byte, so that a null result means failure and not an empty
        // request.
        data_ = static_cast<UInt8*>(std::calloc(bytes ? bytes : 1, 1));
        return data_ != nullptr;
    }
    // Mapped on its own, so that the memory goes back to the system when the world is
    // disposed; fresh mappings are zero already. Not advised for huge pages: where the system
    // compacts memory for advised mappings at their first touch, a full-screen world's first
    // write waited far longer for that (often 100 ms and more) than for its small pages.
    const std::size_t length = RoundUp(bytes, kPage);
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return false;
    data_ = static_cast<UInt8*>(raw);
    // Also marks where the memory came from: Release unmaps when this is not zero and calls free
    // otherwise.
    mapped_ = length;
    return true;
}

PixelMemory::~PixelMemory() {
    Release();
}

// Resets both fields, so releasing again, as the destructor may, does nothing.
void PixelMemory::Release() {
    if (mapped_)
        munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    mapped_ = 0;
}

namespace {

// Never destroyed: a port held by an object of static storage (a font record of the program's
// settings) is disposed of by that object's destructor at exit, which may run after this set's
// destructor would have.
std::unordered_set<Port*>& LivePorts() {
    static auto* ports = new std::unordered_set<Port*>;
    return *ports;
}

// Not owned. SetGWorld and SetPort store a live port or null here, and DisposeGWorld clears it
// when that port goes.
Port* gCurrent = nullptr;
GDHandle gCurrentDevice = nullptr;
// Held per thread, unlike the current port and device, which the whole process shares.
thread_local OSErr gQDError = noErr;

// The main screen as the screen layer described it.
struct MainScreen {
    bool known = false;
    PixMap pixMap{};
    // Supplies the second level of pointer that a handle needs: &pixMapPtr serves as the
    // PixMapHandle and &devicePtr as the GDHandle. Both point into this struct, so it must stay at
    // one address.
    PixMapPtr pixMapPtr = &pixMap;
    GDevice device{};
    GDPtr devicePtr = &device;
};
MainScreen& Screen() {
    static MainScreen screen;
    return screen;
}

// The starting clip of a new port, wide enough that the visible region and the pixel bounds decide
// what is drawn.
constexpr Rect kWideOpen{-32767, -32767, 32767, 32767};

// Sets the fields that follow from the depth; address, row bytes, bounds and colour table are left
// to the caller. A depth other than 8 or 16 is treated as 32, so callers check it first.
void FillPixMapFormat(PixMap& pm, short depth) {
    pm.pmVersion = 4;
    pm.packType = 0;
    pm.packSize = 0;
    // 72 dots per inch in 16.16 fixed point.
    pm.hRes = 72 << 16;
    pm.vRes = 72 << 16;
    pm.pixelSize = depth;
    if (depth == 8) {
        pm.pixelType = 0;
        pm.cmpCount = 1;
        pm.cmpSize = 8;
        pm.pixelFormat = k8IndexedPixelFormat;
    } else {
        pm.pixelType = 16;
        pm.cmpCount = 3;
        // Bits per colour component: five at 16 bits per pixel, eight at 32.
        pm.cmpSize = depth == 16 ? 5 : 8;
        pm.pixelFormat = depth == 16 ? k16BE555PixelFormat : k32ARGBPixelFormat;
    }
    pm.pmExt = 0;
}

} // namespace

// Looks the address up without reading through it, so a port that was disposed of gives null
// instead of touching freed memory. The public calls that take a port go through here.
Port* PortOf(CGrafPtr port) {
    auto* p = reinterpret_cast<Port*>(port);
    if (!p || !LivePorts().count(p))
        return nullptr;
    return p;
}

Port* CurrentPort() {
    return gCurrent;
}

// Compares addresses, so a copy of a known map does not count as known.
bool IsKnownPixMap(const BitMap* bits) {
    if (!bits)
        return false;
    if (Screen().known && bits == &Screen().pixMap)
        return true;
    for (Port* p : LivePorts())
        if (bits == &p->pixMap)
            return true;
    return false;
}

// Includes the pixel bounds because callers can set the clip and visible regions to any area, and
// drawing must still stay within the memory.
Region DrawableRegion(const Port& port) {
    return Intersect(Intersect(port.clipRgn, port.visRgn), RectRegion(port.pixMap.bounds));
}

void SetQDError(OSErr err) {
    gQDError = err;
}

} // namespace qd

using qd::Port;

QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle, GWorldFlags) {
    // Cleared first, so the caller sees null after any failure.
    if (offscreenGWorld)
        *offscreenGWorld = nullptr;
    if (!offscreenGWorld || !boundsRect || qd::IsEmpty(*boundsRect)) {
        qd::SetQDError(paramErr);
        return paramErr;
    }
    // Depth 0 asks for the main screen's depth, or 32 when no screen has been set.
    if (pixelDepth == 0) {
        GDHandle main = GetMainDevice();
        pixelDepth = main ? (*(*main)->gdPMap)->pixelSize : 32;
        if (pixelDepth != 8 && pixelDepth != 16)
            pixelDepth = 32;
    }
    if (pixelDepth != 8 && pixelDepth != 16 && pixelDepth != 32) {
        qd::SetQDError(cDepthErr);
        return cDepthErr;
    }
    long width = long(boundsRect->right) - boundsRect->left;
    long height = long(boundsRect->bottom) - boundsRect->top;
    // Rows padded to 16 bytes, as vector code likes them.
    long rowBytes = (width * (pixelDepth / 8) + 15) & ~15L;
    // A row of 101 pixels at 16 bits needs 202 bytes and is padded to 208. Code that steps between
    // rows must therefore use rowBytes and not the width.
    std::size_t total = std::size_t(rowBytes) * std::size_t(height);

    auto* port = new (std::nothrow) Port;
    if (!port) {
        qd::SetQDError(memFullErr);
        return memFullErr;
    }
    if (!port->pixels.Allocate(total)) {
        delete port;
        qd::SetQDError(memFullErr);
        return memFullErr;
    }
    PixMap& pm = port->pixMap;
    pm.baseAddr = reinterpret_cast<Ptr>(port->pixels.get());
    pm.rowBytes = rowBytes;
    pm.bounds = *boundsRect;
    qd::FillPixMapFormat(pm, pixelDepth);
    pm.pmTable = nullptr;
    if (pixelDepth == 8) {
        pm.pmTable = reinterpret_cast<CTabHandle>(NewHandle(sizeof(ColorTable)));
        if (!pm.pmTable) {
            // Deleting the port also frees its pixels, through PixelMemory's destructor.
            delete port;
            qd::SetQDError(memFullErr);
            return memFullErr;
        }
        // The table is copied, so the caller keeps its own and later changes to it have no effect
        // here. Without one the default table is used.
        const ColorTable& source = cTable && *cTable ? **cTable : qd::DefaultColorTable();
        std::memcpy(*pm.pmTable, &source, sizeof(ColorTable));
    }
    // These handles point into the port itself, so a port must not be moved or copied once it is
    // set up.
    port->pixMapPtr = &port->pixMap;
    port->device.gdType = pixelDepth == 8 ? 0 : 2;
    port->device.gdPMap = &port->pixMapPtr;
    port->device.gdRect = *boundsRect;
    port->devicePtr = &port->device;
    port->visRgn = qd::RectRegion(*boundsRect);
    port->clipRgn = qd::RectRegion(qd::kWideOpen);
    // Registered after the last step that can fail, so the error paths above have nothing to take
    // out of the set.
    qd::LivePorts().insert(port);
    *offscreenGWorld = reinterpret_cast<GWorldPtr>(port);
    qd::SetQDError(noErr);
    return noErr;
}

// Does nothing for null or for a port already disposed of, since PortOf finds neither.
void DisposeGWorld(GWorldPtr offscreenWorld) {
    Port* port = qd::PortOf(offscreenWorld);
    if (!port)
        return;
    if (qd::gCurrent == port) {
        qd::gCurrent = nullptr;
        qd::gCurrentDevice = nullptr;
    }
    qd::LivePorts().erase(port);
    if (port->picture) { // a picture still open in the world ends with it
        // Writes the end opcode, so the picture handle, which is not freed here, stays playable.
        port->picture->Finish();
        delete port->picture;
    }
    if (port->pixMap.pmTable)
        DisposeHandle(reinterpret_cast<Handle>(port->pixMap.pmTable));
    port->magic = 0;
    delete port;
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
    if (port)
        *port = reinterpret_cast<CGrafPtr>(qd::gCurrent);
    if (gdh)
        *gdh = qd::gCurrentDevice;
}

// A port that is not live leaves no current port. A null device selects the port's own; an
// explicit one is stored as given.
void SetGWorld(CGrafPtr port, GDHandle gdh) {
    Port* p = qd::PortOf(port);
    qd::gCurrent = p;
    qd::gCurrentDevice = p ? (gdh ? gdh : &p->devicePtr) : gdh;
}

void GetPort(GrafPtr* port) {
    if (port)
        *port = reinterpret_cast<GrafPtr>(qd::gCurrent);
}

void SetPort(GrafPtr port) {
    Port* p = qd::PortOf(port);
    qd::gCurrent = p;
    qd::gCurrentDevice = p ? &p->devicePtr : nullptr;
}

Boolean IsValidPort(CGrafPtr port) {
    return qd::PortOf(port) ? true8 : false8;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
    return GetPortPixMap(offscreenGWorld);
}

// The handle points into the port: it is good until the port is disposed of, and the caller must
// not dispose of it.
PixMapHandle GetPortPixMap(CGrafPtr port) {
    Port* p = qd::PortOf(port);
    return p ? &p->pixMapPtr : nullptr;
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) {
    Port* p = qd::PortOf(offscreenGWorld);
    return p ? &p->devicePtr : nullptr;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
    Port* p = qd::PortOf(port);
    return p ? &p->pixMap : nullptr;
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    Port* p = qd::PortOf(port);
    if (!rect)
        return nullptr;
    *rect = p ? p->pixMap.bounds : Rect{0, 0, 0, 0};
    return rect;
}

// Copies into the caller's region, so changing that region later does not affect the port. A port
// that is not live gives an empty region.
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
    Port* p = qd::PortOf(port);
    if (qd::Region* r = qd::RegionOf(visRgn))
        *r = p ? p->visRgn : qd::Region{};
    return visRgn;
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
    Port* p = qd::PortOf(port);
    if (qd::Region* r = qd::RegionOf(clipRgn))
        *r = p ? p->clipRgn : qd::Region{};
    return clipRgn;
}

void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
    Port* p = qd::PortOf(port);
    qd::Region* r = qd::RegionOf(visRgn);
    if (p && r)
        p->visRgn = *r;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
    Port* p = qd::PortOf(port);
    qd::Region* r = qd::RegionOf(clipRgn);
    if (p && r)
        p->clipRgn = *r;
}

// Replaces the clip and does not narrow it.
void ClipRect(const Rect* r) {
    if (Port* p = qd::CurrentPort(); p && r)
        p->clipRgn = qd::RectRegion(*r);
}

void GetClip(RgnHandle rgn) {
    if (qd::Region* r = qd::RegionOf(rgn))
        *r = qd::CurrentPort() ? qd::CurrentPort()->clipRgn : qd::Region{};
}

void SetClip(RgnHandle rgn) {
    Port* p = qd::CurrentPort();
    qd::Region* r = qd::RegionOf(rgn);
    if (p && r)
        p->clipRgn = *r;
}

namespace {

// The port whose pixel map this is, when it is one of ours.
Port* PortOfPixMap(PixMapHandle pm) {
    if (!pm)
        return nullptr;
    for (Port* p : qd::LivePorts())
        if (&p->pixMapPtr == pm)
            return p;
    return nullptr;
}

bool IsPixMap(PixMapHandle pm) {
    return pm && *pm;
}

} // namespace

// Records the flag without moving or pinning memory. The result tells whether there is a map at
// all, so it is true for the screen's map as well, which has no flags to set.
Boolean LockPixels(PixMapHandle pm) {
    if (Port* p = PortOfPixMap(pm))
        p->pixState |= pixelsLocked;
    return IsPixMap(pm) ? true8 : false8;
}

void UnlockPixels(PixMapHandle pm) {
    if (Port* p = PortOfPixMap(pm))
        p->pixState &= ~GWorldFlags(pixelsLocked);
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
    Port* p = PortOfPixMap(pm);
    return p ? p->pixState : 0;
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
    // Keeps the two bits this layer tracks and drops the rest.
    if (Port* p = PortOfPixMap(pm))
        p->pixState = state & (pixelsLocked | pixPurge);
}

void AllowPurgePixels(PixMapHandle pm) {
    if (Port* p = PortOfPixMap(pm))
        p->pixState |= pixPurge;
}

void NoPurgePixels(PixMapHandle pm) {
    if (Port* p = PortOfPixMap(pm))
        p->pixState &= ~GWorldFlags(pixPurge);
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
    return IsPixMap(pm) ? (*pm)->baseAddr : nullptr;
}

long GetPixRowBytes(PixMapHandle pm) {
    return IsPixMap(pm) ? (*pm)->rowBytes : 0;
}

short GetPixDepth(PixMapHandle pm) {
    return IsPixMap(pm) ? (*pm)->pixelSize : 0;
}

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
    if (!bounds)
        return nullptr;
    *bounds = IsPixMap(pm) ? (*pm)->bounds : Rect{0, 0, 0, 0};
    return bounds;
}

// The context is handed back unchanged at each flush. A null proc turns flushing off.
void SetPortFlushProc(CGrafPtr port, PortFlushProc proc, void* context) {
    if (Port* p = qd::PortOf(port)) {
        p->flush = proc;
        p->flushContext = context;
    }
}

// Without a region the whole port is reported. Otherwise the region is reduced to its bounding
// rectangle and cut to the pixel map, and nothing is called if that leaves it empty.
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
    Port* p = qd::PortOf(port);
    if (!p || !p->flush)
        return;
    Rect changed = p->pixMap.bounds;
    if (qd::Region* r = qd::RegionOf(region))
        changed = qd::Intersect(qd::RegionBounds(*r), p->pixMap.bounds);
    if (!qd::IsEmpty(changed))
        p->flush(port, &changed, p->flushContext);
}

// Reading the error does not clear it; it stays until the next SetQDError on this thread.
OSErr QDError() {
    return qd::gQDError;
}

// Null bounds or a depth other than 8, 16 or 32 forget the screen, after which GetMainDevice gives
// null. The pixels at baseAddr stay the caller's.
void QDSetMainScreen(short depth, const Rect* bounds, Ptr baseAddr, long rowBytes) {
    qd::MainScreen& s = qd::Screen();
    if (!bounds || (depth != 8 && depth != 16 && depth != 32)) {
        s.known = false;
        return;
    }
    s.known = true;
    // Overwritten in place, so a device handle given out earlier shows the new screen.
    s.pixMap = PixMap{};
    s.pixMap.baseAddr = baseAddr;
    s.pixMap.rowBytes = rowBytes;
    s.pixMap.bounds = *bounds;
    qd::FillPixMapFormat(s.pixMap, depth);
    s.device = GDevice{};
    s.device.gdType = depth == 8 ? 0 : 2;
    s.device.gdPMap = &s.pixMapPtr;
    s.device.gdRect = *bounds;
}

GDHandle GetMainDevice() {
    qd::MainScreen& s = qd::Screen();
    return s.known ? &s.devicePtr : nullptr;
}

// Falls back to the main screen when no device is set, and so can still be null before
// QDSetMainScreen.
GDHandle GetGDevice() {
    return qd::gCurrentDevice ? qd::gCurrentDevice : GetMainDevice();
}

void SetGDevice(GDHandle gdh) {
    qd::gCurrentDevice = gdh;
}

// Copies the BitMap part of the screen's map, or an empty one when no screen is known.
BitMap* GetQDGlobalsScreenBits(BitMap* screenBits) {
    if (!screenBits)
        return nullptr;
    qd::MainScreen& s = qd::Screen();
    if (s.known)
        *screenBits = s.pixMap;
    else
        *screenBits = BitMap{nullptr, 0, {0, 0, 0, 0}};
    return screenBits;
}
