// The screen of the X server named by $DISPLAY, read through xcb: MIT-SHM for the pixels (plain
// GetImage when shared memory cannot be used), the EWMH window list when a window manager runs
// and the window tree when none does, and XFixes for the cursor.
#pragma once

#include "platform/screen/ScreenBackend.h"

#include <memory>

class XcbScreen final : public ScreenBackend {
public:
    XcbScreen();
    ~XcbScreen() override;
    XcbScreen(const XcbScreen&) = delete;
    XcbScreen& operator=(const XcbScreen&) = delete;

    // False when no X server can be reached.
    bool Connected();

    bool Size(int* width, int* height, int* bitsPerPixel) override;
    OSStatus Grab(UInt8* argb, long rowBytes, int width, int height) override;
    bool Windows(std::vector<ScreenWindow>* frontToBack) override;
    bool Cursor(ScreenCursor* cursor, bool withImage) override;
    bool Mouse(int* x, int* y, bool* buttonDown) override;
    bool HasFunction(const char* name) override;
    void Beep(short duration) override;
    bool CanShowPixels() override;
    bool ShowPixels(UInt32 window, const UInt8* argb, long rowBytes, int x, int y, int width,
                    int height) override;

    // The raw grab alone, into the server's layout, without conversion; for measurements.
    // Returns the bytes received, 0 on failure.
    long GrabRaw();
    // Whether the last grab went through shared memory.
    bool UsedSharedMemory() const;
    // Turns shared memory off for the next grabs (to exercise the GetImage path).
    void SetSharedMemoryAllowed(bool allowed);

private:
    struct State;
    std::unique_ptr<State> state_;
};
