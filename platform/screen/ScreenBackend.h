// The screen the platform reads: its size, its pixels, the windows on it, the cursor and the
// mouse. Two implementations stand behind it: the X server (the default) and MemoryScreen, an
// in-memory screen with known contents for tests.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/screen/CGDisplay.h"

#include <vector>

// One on-screen window: the window server's id, the process that owns it (0 when unknown), its
// level and its rectangle in screen coordinates (origin top left), frame included.
struct ScreenWindow {
    UInt32 id = 0;
    UInt32 processId = 0;
    CGWindowLevel level = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The current cursor. Pixels are width x height 32-bit words 0xAARRGGBB, alpha not premultiplied.
struct ScreenCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    int x = 0;
    int y = 0;
    UInt32 serial = 0;
    std::vector<UInt32> pixels;
};

// What TrackMouseLocation reports.
enum ScreenMouseResult : int {
    kScreenMouseDown = 1,
    kScreenMouseUp = 2,
    kScreenMouseDragged = 6,
    kScreenMouseMoved = 5,
};

class ScreenBackend {
public:
    virtual ~ScreenBackend();

    // Size in pixels and bits per pixel of the main screen; false when there is no screen.
    virtual bool Size(int* width, int* height, int* bitsPerPixel) = 0;
    // The whole screen (or its top-left width x height part) as 32-bit pixels, bytes A, R, G, B
    // in memory, alpha 255. A size larger than the screen is an error (paramErr).
    virtual OSStatus Grab(UInt8* argb, long rowBytes, int width, int height) = 0;
    // The on-screen windows, front to back.
    virtual bool Windows(std::vector<ScreenWindow>* frontToBack) = 0;
    // The cursor with its position and serial; the pixels only when withImage is set.
    virtual bool Cursor(ScreenCursor* cursor, bool withImage) = 0;
    // Mouse position in screen coordinates and whether the primary button is down.
    virtual bool Mouse(int* x, int* y, bool* buttonDown) = 0;
    // Whether the mouse is the desktop's own, whose events reach the program through its windows
    // (so the position of the last event handled is where the program saw the mouse), rather
    // than one the backend itself scripts.
    virtual bool MouseComesThroughWindows() const;
    // Waits for the next mouse event while tracking; false when no event can come.
    virtual bool TrackMouse(int* x, int* y, ScreenMouseResult* result);
    // Whether the window-server function of that name is provided.
    virtual bool HasFunction(const char* name);
    // An alert sound.
    virtual void Beep(short duration);
    // Whether ShowPixels can put pixels on the program's windows (the X server's windows, with
    // shared memory and a 32-bit screen); otherwise windows are drawn through the toolkit.
    virtual bool CanShowPixels();
    // Puts width x height 32-bit pixels (bytes A, R, G, B in memory, rows rowBytes apart; 0
    // repeats the first row) on the window with the window server's id `window`, their top-left
    // corner at (x, y) of the window, and returns once the server has drawn them. False, with
    // nothing drawn, when that cannot be done.
    virtual bool ShowPixels(UInt32 window, const UInt8* argb, long rowBytes, int x, int y,
                            int width, int height);
};

// The backend in use: the X server unless a test installed another one.
ScreenBackend& CurrentScreen();
// Installs a backend (not owned; it must outlive its use). Null restores the X server.
void SetScreenBackend(ScreenBackend* backend);
