// A snapshot of the windows on screen with a hit test: the windows of the workspace at the normal
// level (and below it), and every process's on-screen windows at whatever level.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/process/Processes.h"
#include "platform/screen/CGDisplay.h"

#include <vector>

struct WindowRecord {
    UInt32 id = 0;    // the window server's number
    SInt32 level = 0; // window level
    CGRect rect = {}; // screen rectangle, origin top left
};

struct ProcessWindows {
    ProcessSerialNumber process = {};
    std::vector<WindowRecord> windows;
};

class WindowList {
public:
    WindowList();
    ~WindowList();
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // Empties both lists.
    void Clear();
    // Rebuilds the snapshot from the window server; true.
    bool Refresh();
    // The window under a point in screen coordinates, or null. The record belongs to the list
    // and stays valid until the next Refresh or Clear.
    const WindowRecord* WindowAtPoint(Point point) const;

    const std::vector<WindowRecord>& Workspace() const { return workspace_; }
    const std::vector<ProcessWindows>& Processes() const { return processes_; }

private:
    std::vector<WindowRecord> workspace_;   // in the window server's order, front to back
    std::vector<ProcessWindows> processes_; // in process order
};
