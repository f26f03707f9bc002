// An in-memory screen for tests: known pixels, a window list, a cursor and a scripted mouse.
// Install it with SetScreenBackend before the code under test first touches the screen.
#pragma once

#include "platform/screen/ScreenBackend.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

class MemoryScreen final : public ScreenBackend {
public:
    struct MouseStep {
        int x;
        int y;
        ScreenMouseResult result;
    };

    MemoryScreen(int width, int height, int bitsPerPixel = 32);

    // Pixels are 0xAARRGGBB words, row by row, top row first; they start black.
    UInt32 Pixel(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    void SetPixel(int x, int y, UInt32 argb) { pixels_[size_t(y) * width_ + x] = argb; }
    // Fills a rectangle (clipped to the screen) with one colour.
    void Fill(int left, int top, int right, int bottom, UInt32 argb);
    // Every pixel from a function of its position.
    template <typename F> void Paint(F colourAt) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                SetPixel(x, y, colourAt(x, y));
    }

    // The window list, front to back.
    std::vector<ScreenWindow> windows;
    // The cursor; its position follows the mouse.
    ScreenCursor cursor;
    // Mouse position and button.
    int mouseX = 0;
    int mouseY = 0;
    bool buttonDown = false;
    // The events TrackMouseLocation returns, one per call; each moves the mouse. When the script
    // runs out, TrackMouseLocation reports the button released at the current position.
    std::deque<MouseStep> script;
    // Names of window-server functions to report as missing.
    std::set<std::string> missingFunctions;
    // Set to make the grab fail.
    bool failGrab = false;
    // Beeps heard, by duration.
    std::vector<short> beeps;
    // Number of mouse tracking calls answered.
    int trackCalls = 0;

    bool Size(int* width, int* height, int* bitsPerPixel) override;
    OSStatus Grab(UInt8* argb, long rowBytes, int width, int height) override;
    bool Windows(std::vector<ScreenWindow>* frontToBack) override;
    bool Cursor(ScreenCursor* out, bool withImage) override;
    bool Mouse(int* x, int* y, bool* down) override;
    bool TrackMouse(int* x, int* y, ScreenMouseResult* result) override;
    bool MouseComesThroughWindows() const override { return false; }
    bool HasFunction(const char* name) override;
    void Beep(short duration) override;

private:
    int width_;
    int height_;
    int bitsPerPixel_;
    std::vector<UInt32> pixels_;
};
