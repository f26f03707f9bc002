/*
 * Routes the display calls to one screen backend and supplies the answers a backend inherits when
 * it leaves the optional virtuals alone. CurrentScreen picks the installed backend or else the X
 * server one, and the size queries, the grab and the publishing ask it anew on each call. No size
 * is cached here, so a backend swapped in with SetScreenBackend takes effect at the next call. The
 * window levels are a fixed table that does not depend on the backend.
 */
#include "platform/quickdraw/QuickDraw.h"
#include "platform/screen/CGDisplay.h"
#include "platform/screen/ScreenBackend.h"
#include "platform/screen/ScreenGrab.h"
#include "platform/screen/XcbScreen.h"

ScreenBackend::~ScreenBackend() = default;

bool ScreenBackend::TrackMouse(int*, int*, ScreenMouseResult*) {
    return false;
}

bool ScreenBackend::HasFunction(const char*) {
    return true;
}

bool ScreenBackend::MouseComesThroughWindows() const {
    return true;
}

void ScreenBackend::Beep(short) {}

bool ScreenBackend::CanShowPixels() {
    return false;
}

bool ScreenBackend::ShowPixels(UInt32, const UInt8*, long, int, int, int, int) {
    return false;
}

namespace {

ScreenBackend* installed = nullptr;

constexpr CGDirectDisplayID kMainDisplay = 1;

// Outputs the caller does not want are passed on as null, so every backend's Size has to accept
// null pointers. Any id but the main display's fails without asking the backend.
bool MainSize(CGDirectDisplayID display, int* width, int* height, int* bpp) {
    if (display != kMainDisplay)
        return false;
    return CurrentScreen().Size(width, height, bpp);
}

} // namespace

ScreenBackend& CurrentScreen() {
    // Tested before the static below is reached, so no X server backend is built while another one
    // is installed.
    if (installed)
        return *installed;
    // Made on first use and kept: the connection to the X server lives as long as the program.
    static XcbScreen* x = new XcbScreen;
    return *x;
}

void SetScreenBackend(ScreenBackend* backend) {
    installed = backend;
}

CGDirectDisplayID CGMainDisplayID() {
    int w = 0;
    // Only the success of the query matters; the width is discarded.
    return CurrentScreen().Size(&w, nullptr, nullptr) ? kMainDisplay : kCGNullDirectDisplay;
}

size_t CGDisplayPixelsWide(CGDirectDisplayID display) {
    int w = 0;
    return MainSize(display, &w, nullptr, nullptr) ? size_t(w) : 0;
}

size_t CGDisplayPixelsHigh(CGDirectDisplayID display) {
    int h = 0;
    return MainSize(display, nullptr, &h, nullptr) ? size_t(h) : 0;
}

size_t CGDisplayBitsPerPixel(CGDirectDisplayID display) {
    int bpp = 0;
    return MainSize(display, nullptr, nullptr, &bpp) ? size_t(bpp) : 0;
}

boolean_t CGDisplayUsesOpenGLAcceleration(CGDirectDisplayID) {
    return 0;
}

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key) {
    // Written as a subtraction because 2147483648 does not fit an int.
    constexpr CGWindowLevel kMinimum = -2147483647 - 1;
    constexpr CGWindowLevel kMaximum = 2147483647 - 16;
    switch (key) {
    case kCGBaseWindowLevelKey:
    case kCGMinimumWindowLevelKey:
        return kMinimum;
    case kCGDesktopWindowLevelKey:
        // The desktop levels count up from the minimum, -2147483628 here and -2147483608 for the
        // icons, which keeps the icons above the desktop.
        return kMinimum + 20;
    case kCGDesktopIconWindowLevelKey:
        return kMinimum + 40;
    case kCGBackstopMenuLevelKey:
        return -20;
    case kCGFloatingWindowLevelKey:
    case kCGTornOffMenuWindowLevelKey:
        return 3;
    case kCGModalPanelWindowLevelKey:
        return 8;
    case kCGUtilityWindowLevelKey:
        return 19;
    case kCGDockWindowLevelKey:
        return 20;
    case kCGMainMenuWindowLevelKey:
        return 24;
    case kCGStatusWindowLevelKey:
        return 25;
    case kCGPopUpMenuWindowLevelKey:
        return 101;
    case kCGOverlayWindowLevelKey:
        return 102;
    case kCGHelpWindowLevelKey:
        return 200;
    case kCGDraggingWindowLevelKey:
        return 500;
    case kCGScreenSaverWindowLevelKey:
        return 1000;
    case kCGCursorWindowLevelKey:
        return kMaximum - 1;
    case kCGMaximumWindowLevelKey:
        return kMaximum;
    default:
        // Keys without a case of their own get 0, the level of ordinary windows.
        return 0;
    }
}

OSStatus GrabMainScreen(UInt8* argb, long rowBytes, int width, int height) {
    return CurrentScreen().Grab(argb, rowBytes, width, height);
}

bool PublishMainScreen() {
    int width = 0, height = 0, bpp = 0;
    // Rect holds 16-bit coordinates, so a side above 32767 would not survive the casts below.
    if (!CurrentScreen().Size(&width, &height, &bpp) || width <= 0 || height <= 0 ||
        width > 32767 || height > 32767)
        return false;
    // Rect runs top, left, bottom, right, so the height comes first: 1920 x 1080 gives {0, 0,
    // 1080, 1920}.
    const Rect bounds{0, 0, short(height), short(width)};
    // Any depth other than 8 or 16 is described as 32, a 24-bit screen included.
    QDSetMainScreen(short(bpp == 8 || bpp == 16 ? bpp : 32), &bounds, nullptr, 0);
    return true;
}
