/*
 * Answers the screen backend's queries from members that the caller sets directly. Fill writes the
 * pixel store and Grab reads it back as bytes. TrackMouse takes steps off the script and leaves
 * each one in the mouse fields, which Mouse and Cursor report afterwards.
 */
#include "platform/screen/MemoryScreen.h"

#include "platform/base/MacErrors.h"

#include <algorithm>

MemoryScreen::MemoryScreen(int width, int height, int bitsPerPixel)
    : width_(width), height_(height), bitsPerPixel_(bitsPerPixel),
      pixels_(size_t(width) * size_t(height), 0xFF000000u) {}

void MemoryScreen::Fill(int left, int top, int right, int bottom, UInt32 argb) {
    // SetPixel does not check its position, so the clipping keeps the writes inside pixels_; a
    // rectangle wholly off the screen runs no loop.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            SetPixel(x, y, argb);
}

bool MemoryScreen::Size(int* width, int* height, int* bitsPerPixel) {
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    if (bitsPerPixel)
        *bitsPerPixel = bitsPerPixel_;
    return true;
}

OSStatus MemoryScreen::Grab(UInt8* argb, long rowBytes, int width, int height) {
    if (failGrab)
        return kCGErrorFailure;
    // Rows may be longer than 4 bytes per pixel; the extra bytes are left untouched.
    if (!argb || width <= 0 || height <= 0 || width > width_ || height > height_ ||
        rowBytes < 4L * width)
        return paramErr;
    for (int y = 0; y < height; ++y) {
        UInt8* d = argb + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            UInt32 p = Pixel(x, y);
            // Written byte by byte, so the order is A, R, G, B on any machine, with alpha forced
            // opaque: 0x00123456 gives FF 12 34 56.
            d[4 * x] = 0xFF;
            d[4 * x + 1] = UInt8(p >> 16);
            d[4 * x + 2] = UInt8(p >> 8);
            d[4 * x + 3] = UInt8(p);
        }
    }
    return noErr;
}

bool MemoryScreen::Windows(std::vector<ScreenWindow>* frontToBack) {
    *frontToBack = windows;
    return true;
}

bool MemoryScreen::Cursor(ScreenCursor* out, bool withImage) {
    *out = cursor;
    out->x = mouseX;
    out->y = mouseY;
    // Only the copy loses its image; the stored cursor keeps it for later calls.
    if (!withImage)
        out->pixels.clear();
    return true;
}

bool MemoryScreen::Mouse(int* x, int* y, bool* down) {
    if (x)
        *x = mouseX;
    if (y)
        *y = mouseY;
    if (down)
        *down = buttonDown;
    return true;
}

bool MemoryScreen::TrackMouse(int* x, int* y, ScreenMouseResult* result) {
    ++trackCalls;
    MouseStep step{mouseX, mouseY, kScreenMouseUp};
    if (!script.empty()) {
        step = script.front();
        script.pop_front();
    }
    mouseX = step.x;
    mouseY = step.y;
    // A press or a drag leaves the button held for the next Mouse call.
    buttonDown = step.result != kScreenMouseUp && step.result != kScreenMouseMoved;
    *x = step.x;
    *y = step.y;
    *result = step.result;
    return true;
}

bool MemoryScreen::HasFunction(const char* name) {
    return name && missingFunctions.count(name) == 0;
}

void MemoryScreen::Beep(short duration) {
    beeps.push_back(duration);
}
