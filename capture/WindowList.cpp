#include "capture/WindowList.h"

#include "capture/WindowServerCalls.h"

#include <algorithm>

namespace {

// The processes whose windows are listed, one per call from {0, kNoProcess}; false after the
// last. A process whose serial number reads as kCurrentProcess ({0, 2}) is passed over: the window
// server would take it for this program, which the walk reaches under its own number.
bool NextProcess(ProcessSerialNumber* psn) {
    do {
        if (GetNextProcess(psn) != noErr)
            return false;
    } while (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kCurrentProcess);
    return true;
}

// A record for one window id, queried through the connection; false when the window server
// no longer knows the window (it closed since the list was taken).
bool QueryWindow(CGSConnection connection, CGSWindow id, WindowRecord* record) {
    record->id = UInt32(id);
    record->rect = CGRect{};
    record->level = 0;
    if (CGSGetScreenRectForWindow(connection, id, &record->rect) != 0)
        return false;
    return CGSGetWindowLevel(connection, id, &record->level) == 0;
}

bool Contains(const CGRect& r, float x, float y) {
    return x >= r.origin.x && x <= r.origin.x + r.size.width && y >= r.origin.y &&
           y <= r.origin.y + r.size.height;
}

} // namespace

WindowList::WindowList() = default;

WindowList::~WindowList() {
    Clear();
}

void WindowList::Clear() {
    workspace_.clear();
    processes_.clear();
}

bool WindowList::Refresh() {
    Clear();
    const CGSConnection c = _CGSDefaultConnection();
    CGSWorkspace workspace = -1;
    CGSGetWorkspace(c, &workspace);
    int n = -1;
    CGSGetWorkspaceWindowCount(c, workspace, &n);
    if (n > 0) {
        std::vector<CGSWindow> ids(size_t(n), 0);
        int delivered = n;
        CGSGetWorkspaceWindowList(c, workspace, n, ids.data(), &delivered);
        // Never more ids than the array holds, whatever the count says.
        delivered = std::clamp(delivered, 0, n);
        const CGWindowLevel normal = CGWindowLevelForKey(kCGNormalWindowLevelKey);
        for (int i = 0; i < delivered; ++i) {
            WindowRecord record;
            if (!QueryWindow(c, ids[size_t(i)], &record))
                continue;
            if (record.level == normal || record.level < 0)
                workspace_.push_back(record);
        }
    }

    ProcessSerialNumber current{};
    GetCurrentProcess(&current);
    CGSConnection me = 0;
    CGSGetConnectionIDForPSN(0, &current, &me);

    ProcessSerialNumber psn{0, kNoProcess};
    while (NextProcess(&psn)) {
        CGSConnection p = 0;
        if (CGSGetConnectionIDForPSN(0, &psn, &p) != 0)
            continue;
        int k = 0;
        if (CGSGetOnScreenWindowCount(me, p, &k) != 0 || k <= 0)
            continue;
        std::vector<CGSWindow> ids(size_t(k), 0);
        int delivered = k;
        if (CGSGetOnScreenWindowList(me, p, k, ids.data(), &delivered) != 0)
            continue;
        delivered = std::clamp(delivered, 0, k);
        ProcessWindows entry;
        entry.process = psn;
        for (int i = 0; i < delivered; ++i) {
            WindowRecord record;
            if (QueryWindow(me, ids[size_t(i)], &record))
                entry.windows.push_back(record);
        }
        processes_.push_back(std::move(entry));
    }
    return true;
}

const WindowRecord* WindowList::WindowAtPoint(Point point) const {
    const float x = float(point.h);
    const float y = float(point.v);
    for (const WindowRecord& r : workspace_) {
        if (Contains(r.rect, x, y))
            return &r;
    }
    const WindowRecord* best = nullptr;
    for (const ProcessWindows& p : processes_) {
        for (const WindowRecord& r : p.windows) {
            // ">=" so that among equal levels the one met last wins.
            if (Contains(r.rect, x, y) && (!best || r.level >= best->level))
                best = &r;
        }
    }
    return best;
}
