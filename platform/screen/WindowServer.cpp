// The window-server functions answered from the screen backend. Connections are plain numbers: a
// process's connection is its process id; connections made with CGSNewConnection count up from
// a base far above any process id.
#include "platform/screen/WindowServer.h"

#include "platform/screen/ScreenBackend.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Also the upper bound for process ids in CGSGetConnectionIDForPSN, so the two ranges of
// connection numbers cannot overlap.
constexpr CGSConnection kFirstNewConnection = 0x40000000;

// One record serves the whole process. The connection a caller passes does not select a state, so
// every connection sees the same window list and the same pending cursor.
struct ServerState {
    std::set<CGSConnection> open;
    CGSConnection next = kFirstNewConnection;
    // The window list of the last workspace count, so that the count, the id list and the
    // per-window queries of one refresh see the same windows.
    std::vector<ScreenWindow> windows;
    // Tells a list that was read and is empty from one that was not read, so an empty screen is
    // not read again on each query.
    bool haveWindows = false;
    // The cursor of the last size query, handed out by the data query that follows it.
    ScreenCursor cursor;
    // True only from a successful size query until the next data query uses the cursor up.
    bool haveCursor = false;
};

ServerState& Server() {
    static ServerState state;
    return state;
}

// Replaces the shared list. After a failure the list is emptied, so stale windows are not served,
// and the flag stays false, so the next call of Windows tries again.
void TakeWindows() {
    ServerState& s = Server();
    s.haveWindows = CurrentScreen().Windows(&s.windows);
    if (!s.haveWindows)
        s.windows.clear();
}

// Reads the screen only when no list is held; otherwise the answer may be older than the screen.
// The reference is to the shared list, whose contents change at the next TakeWindows.
const std::vector<ScreenWindow>& Windows() {
    if (!Server().haveWindows)
        TakeWindows();
    return Server().windows;
}

// The pointer leads into the shared list and is good only until the next TakeWindows. A window
// closed since the list was taken is still found.
const ScreenWindow* FindWindow(CGSWindow id) {
    for (const ScreenWindow& w : Windows()) {
        if (CGSWindow(w.id) == id)
            return &w;
    }
    return nullptr;
}

// Copies as many ids as fit and succeeds even when some are left out: 5 ids with a capacity of 3
// store the first 3 and report 3, not 5. A null buffer is accepted only with capacity 0.
CGError FillIds(const std::vector<CGSWindow>& ids, int capacity, CGSWindow* outIds, int* outCount) {
    if (capacity < 0 || (capacity > 0 && !outIds))
        return kCGErrorIllegalArgument;
    int n = std::min<int>(capacity, int(ids.size()));
    std::copy(ids.begin(), ids.begin() + n, outIds);
    if (outCount)
        *outCount = n;
    return kCGErrorSuccess;
}

// Keeps the front-to-back order of the list. Windows whose owner is unknown carry process id 0, so
// they match no real process.
std::vector<CGSWindow> IdsOf(CGSConnection target) {
    std::vector<CGSWindow> ids;
    for (const ScreenWindow& w : Windows()) {
        if (CGSConnection(w.processId) == target)
            ids.push_back(CGSWindow(w.id));
    }
    return ids;
}

} // namespace

namespace server {

CGSConnection DefaultConnection() {
    return CGSConnection(getpid());
}

CGError CGSNewConnection(int, CGSConnection* outConnection) {
    if (!outConnection)
        return kCGErrorIllegalArgument;
    // Asks for no values; the call only finds out whether there is a screen to connect to.
    if (!CurrentScreen().Size(nullptr, nullptr, nullptr))
        return kCGErrorNoneAvailable;
    ServerState& s = Server();
    *outConnection = s.next++;
    s.open.insert(*outConnection);
    return kCGErrorSuccess;
}

// Only numbers handed out by CGSNewConnection are in the set, so releasing the default connection,
// or the same connection twice, is an illegal argument.
CGError CGSReleaseConnection(CGSConnection connection) {
    return Server().open.erase(connection) ? kCGErrorSuccess : kCGErrorIllegalArgument;
}

CGError CGSGetGlobalCursorDataSize(CGSConnection, int* outSize) {
    if (!outSize)
        return kCGErrorIllegalArgument;
    ServerState& s = Server();
    // Fetches the cursor with its image and keeps it, so that the size reported here still fits
    // the pixels copied later, even if the cursor changes in between.
    s.haveCursor = CurrentScreen().Cursor(&s.cursor, true);
    // The pixel count has to agree with the dimensions, since the data query copies by the count
    // but reports row bytes from the width. A 32 x 32 cursor must have 1024 pixels, which makes
    // 4096 bytes.
    if (!s.haveCursor || s.cursor.width <= 0 || s.cursor.height <= 0 ||
        s.cursor.pixels.size() != size_t(s.cursor.width) * size_t(s.cursor.height)) {
        s.haveCursor = false;
        return kCGErrorFailure;
    }
    *outSize = int(s.cursor.pixels.size() * 4);
    return kCGErrorSuccess;
}

CGError CGSGetGlobalCursorData(CGSConnection connection, UInt8* image, int* ioSize,
                               int* outRowBytes, CGRect* outRect, CGPoint* outHotSpot,
                               int* outDepth, int* outComponents, int* outBitsPerComponent) {
    if (!image || !ioSize)
        return kCGErrorIllegalArgument;
    ServerState& s = Server();
    // Without a size query before it, this call fetches the cursor itself.
    if (!s.haveCursor) {
        int size = 0;
        CGError e = CGSGetGlobalCursorDataSize(connection, &size);
        if (e != kCGErrorSuccess)
            return e;
    }
    // The cursor is used up here, before the capacity check, so a retry after a buffer that was
    // too small fetches a new one, whose size may differ.
    s.haveCursor = false;
    const ScreenCursor& c = s.cursor;
    const int bytes = int(c.pixels.size() * 4);
    if (*ioSize < bytes)
        return kCGErrorIllegalArgument;
    // Storing by shifts gives the same byte order on any host: 0x80FF0000 becomes 00 00 FF 80.
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        const UInt32 p = c.pixels[i];
        image[4 * i] = UInt8(p);
        image[4 * i + 1] = UInt8(p >> 8);
        image[4 * i + 2] = UInt8(p >> 16);
        image[4 * i + 3] = UInt8(p >> 24);
    }
    *ioSize = bytes;
    if (outRowBytes)
        *outRowBytes = c.width * 4;
    // The rectangle starts at 0, 0 and not at the cursor's place on the screen, which
    // CGSGetCurrentCursorLocation reports.
    if (outRect)
        *outRect = CGRectMake(0, 0, CGFloat(c.width), CGFloat(c.height));
    if (outHotSpot)
        *outHotSpot = CGPoint{CGFloat(c.hotX), CGFloat(c.hotY)};
    if (outDepth)
        *outDepth = 32;
    if (outComponents)
        *outComponents = 4;
    if (outBitsPerComponent)
        *outBitsPerComponent = 8;
    return kCGErrorSuccess;
}

CGError CGSGetCurrentCursorLocation(CGSConnection, CGPoint* outLocation) {
    if (!outLocation)
        return kCGErrorIllegalArgument;
    int x = 0, y = 0;
    // The button state is not wanted, so Mouse has to accept a null pointer for it.
    if (!CurrentScreen().Mouse(&x, &y, nullptr))
        return kCGErrorFailure;
    *outLocation = CGPoint{CGFloat(x), CGFloat(y)};
    return kCGErrorSuccess;
}

int CGSCurrentCursorSeed() {
    // A local cursor is used so that one waiting between the size and data queries is left
    // untouched. The image is not requested, as the serial is enough.
    ScreenCursor c;
    if (!CurrentScreen().Cursor(&c, false))
        return 1;
    // The serial may be 0; the seed never is, so that a fresh recorder always fetches an image.
    UInt32 seed = c.serial + 1;
    // Serial 0xFFFFFFFF plus 1 wraps to 0, which is turned into 1.
    return int(seed == 0 ? 1 : seed);
}

CGError CGSGetConnectionIDForPSN(int, const ProcessSerialNumber* psn,
                                 CGSConnection* outConnection) {
    if (!psn || !outConnection)
        return kCGErrorIllegalArgument;
    // The current-process constant has to be resolved before the general case, which would take
    // the low word as a process id.
    if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kCurrentProcess) {
        *outConnection = CGSConnection(getpid());
        return kCGErrorSuccess;
    }
    // A process id must fit the low word, be nonzero and stay below the numbers given to new
    // connections.
    if (psn->highLongOfPSN != 0 || psn->lowLongOfPSN == 0 ||
        psn->lowLongOfPSN >= UInt32(kFirstNewConnection))
        return kCGErrorIllegalArgument;
    *outConnection = CGSConnection(psn->lowLongOfPSN);
    return kCGErrorSuccess;
}

// Counts from the list already held, without refreshing it, so the id list that follows agrees
// with this count.
CGError CGSGetOnScreenWindowCount(CGSConnection, CGSConnection target, int* outCount) {
    if (!outCount)
        return kCGErrorIllegalArgument;
    *outCount = int(IdsOf(target).size());
    return kCGErrorSuccess;
}

CGError CGSGetOnScreenWindowList(CGSConnection, CGSConnection target, int capacity,
                                 CGSWindow* outIds, int* outCount) {
    return FillIds(IdsOf(target), capacity, outIds, outCount);
}

// There is a single workspace, number 1; the workspace queries below refuse any other number.
CGError CGSGetWorkspace(CGSConnection, CGSWorkspace* outWorkspace) {
    if (!outWorkspace)
        return kCGErrorIllegalArgument;
    *outWorkspace = 1;
    return kCGErrorSuccess;
}

CGError CGSGetWorkspaceWindowCount(CGSConnection, CGSWorkspace workspace, int* outCount) {
    if (!outCount || workspace != 1)
        return kCGErrorIllegalArgument;
    // Reads the screen even when a list is held, which makes this the call that starts a refresh.
    // The id lists, rectangles and levels asked for afterwards come from this list.
    TakeWindows();
    if (!Server().haveWindows)
        return kCGErrorFailure;
    *outCount = int(Server().windows.size());
    return kCGErrorSuccess;
}

CGError CGSGetWorkspaceWindowList(CGSConnection, CGSWorkspace workspace, int capacity,
                                  CGSWindow* outIds, int* outCount) {
    if (workspace != 1)
        return kCGErrorIllegalArgument;
    std::vector<CGSWindow> ids;
    for (const ScreenWindow& w : Windows())
        ids.push_back(CGSWindow(w.id));
    return FillIds(ids, capacity, outIds, outCount);
}

CGError CGSGetScreenRectForWindow(CGSConnection, CGSWindow window, CGRect* outRect) {
    if (!outRect)
        return kCGErrorIllegalArgument;
    // An id that is not in the held list is an illegal argument, so a window opened after the last
    // count is unknown until the next one.
    const ScreenWindow* w = FindWindow(window);
    if (!w)
        return kCGErrorIllegalArgument;
    *outRect = CGRectMake(CGFloat(w->x), CGFloat(w->y), CGFloat(w->width), CGFloat(w->height));
    return kCGErrorSuccess;
}

CGError CGSGetWindowLevel(CGSConnection, CGSWindow window, CGWindowLevel* outLevel) {
    if (!outLevel)
        return kCGErrorIllegalArgument;
    const ScreenWindow* w = FindWindow(window);
    if (!w)
        return kCGErrorIllegalArgument;
    *outLevel = w->level;
    return kCGErrorSuccess;
}

} // namespace server

namespace {

struct NamedFunction {
    const char* name;
    void* function;
};

// The type is lost in the cast to void*, so a caller has to cast back to the matching Proc type
// from the header, and a changed signature has to be changed there too. The strings are the lookup
// keys; the first one differs from its function's own name.
const NamedFunction kFunctions[] = {
    {"_CGSDefaultConnection", reinterpret_cast<void*>(&server::DefaultConnection)},
    {"CGSNewConnection", reinterpret_cast<void*>(&server::CGSNewConnection)},
    {"CGSReleaseConnection", reinterpret_cast<void*>(&server::CGSReleaseConnection)},
    {"CGSGetGlobalCursorDataSize", reinterpret_cast<void*>(&server::CGSGetGlobalCursorDataSize)},
    {"CGSGetGlobalCursorData", reinterpret_cast<void*>(&server::CGSGetGlobalCursorData)},
    {"CGSGetCurrentCursorLocation", reinterpret_cast<void*>(&server::CGSGetCurrentCursorLocation)},
    {"CGSCurrentCursorSeed", reinterpret_cast<void*>(&server::CGSCurrentCursorSeed)},
    {"CGSGetConnectionIDForPSN", reinterpret_cast<void*>(&server::CGSGetConnectionIDForPSN)},
    {"CGSGetOnScreenWindowCount", reinterpret_cast<void*>(&server::CGSGetOnScreenWindowCount)},
    {"CGSGetOnScreenWindowList", reinterpret_cast<void*>(&server::CGSGetOnScreenWindowList)},
    {"CGSGetWorkspace", reinterpret_cast<void*>(&server::CGSGetWorkspace)},
    {"CGSGetWorkspaceWindowCount", reinterpret_cast<void*>(&server::CGSGetWorkspaceWindowCount)},
    {"CGSGetWorkspaceWindowList", reinterpret_cast<void*>(&server::CGSGetWorkspaceWindowList)},
    {"CGSGetScreenRectForWindow", reinterpret_cast<void*>(&server::CGSGetScreenRectForWindow)},
    {"CGSGetWindowLevel", reinterpret_cast<void*>(&server::CGSGetWindowLevel)},
};

} // namespace

// The comparison is exact, including case and the leading underscore.
void* WindowServerFunctionForName(const char* name) {
    if (!name)
        return nullptr;
    for (const NamedFunction& f : kFunctions) {
        // A name in the table is still put to the current backend, which can withhold the
        // function. The check is made at lookup only; a pointer already handed out keeps working
        // after the backend changes.
        if (std::strcmp(f.name, name) == 0)
            return CurrentScreen().HasFunction(name) ? f.function : nullptr;
    }
    return nullptr;
}
