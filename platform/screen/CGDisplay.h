// CoreGraphics display queries and the geometry types the window server speaks in.
// The main display is the X screen (the root window); its size and depth come from the screen
// backend in use (the X server, or the in-memory screen of the tests).
#pragma once

#include "platform/base/MacTypes.h"

using CGFloat = float;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};

struct CGSize {
    CGFloat width;
    CGFloat height;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

using CGDirectDisplayID = UInt32;
using CGError = SInt32;
using boolean_t = int;

enum : CGError {
    kCGErrorSuccess = 0,
    kCGErrorFailure = 1000,
    kCGErrorIllegalArgument = 1001,
    kCGErrorNoneAvailable = 1011,
};

// The main display's id; 0 (kCGNullDirectDisplay) when no display can be reached.
constexpr CGDirectDisplayID kCGNullDirectDisplay = 0;
CGDirectDisplayID CGMainDisplayID();

// Size in pixels and depth of the display's pixels (8, 16, 24 or 32); 0 for an unknown display.
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
size_t CGDisplayBitsPerPixel(CGDirectDisplayID display);

// No display here is drawn through OpenGL, so the frame-buffer path is always the one taken.
boolean_t CGDisplayUsesOpenGLAcceleration(CGDirectDisplayID display);

// Window levels. A higher level lies above a lower one; the desktop is far below the normal level.
using CGWindowLevel = SInt32;
using CGWindowLevelKey = SInt32;
enum : CGWindowLevelKey {
    kCGBaseWindowLevelKey = 0,
    kCGMinimumWindowLevelKey = 1,
    kCGDesktopWindowLevelKey = 2,
    kCGBackstopMenuLevelKey = 3,
    kCGNormalWindowLevelKey = 4,
    kCGFloatingWindowLevelKey = 5,
    kCGTornOffMenuWindowLevelKey = 6,
    kCGDockWindowLevelKey = 7,
    kCGMainMenuWindowLevelKey = 8,
    kCGStatusWindowLevelKey = 9,
    kCGModalPanelWindowLevelKey = 10,
    kCGPopUpMenuWindowLevelKey = 11,
    kCGDraggingWindowLevelKey = 12,
    kCGScreenSaverWindowLevelKey = 13,
    kCGMaximumWindowLevelKey = 14,
    kCGOverlayWindowLevelKey = 15,
    kCGHelpWindowLevelKey = 16,
    kCGUtilityWindowLevelKey = 17,
    kCGDesktopIconWindowLevelKey = 18,
    kCGCursorWindowLevelKey = 19,
};
// The level of a key; keys outside the table give the normal level.
CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);
