/*
 * Starts and ends a mode whose one lasting effect is a hold on the keyboard. BeginFullScreen notes
 * in a heap-allocated state whether the hold was granted and hands that state out as an opaque
 * pointer. EndFullScreen reads it to release the hold, then frees it, so a state must be ended
 * exactly once.
 */
#include "platform/quicktime/FullScreen.h"

#include "platform/events/EventCore.h"

namespace {

// What EndFullScreen undoes.
struct FullScreenState {
    bool keyboardHeld = false;
};

} // namespace

OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, short* desiredWidth,
                      short* desiredHeight, WindowRef* newWindow, RGBColor*, long) {
    if (!restoreState) {
        return paramErr;
    }
    *restoreState = nullptr;
    if (newWindow) {
        *newWindow = nullptr;
    }
    // A size asked for is answered with the screen's own: the display mode stays.
    GDHandle device = whichGD ? whichGD : GetMainDevice();
    if (device && *device) {
        const Rect& bounds = (*device)->gdRect;
        if (desiredWidth && *desiredWidth) {
            *desiredWidth = short(bounds.right - bounds.left);
        }
        if (desiredHeight && *desiredHeight) {
            *desiredHeight = short(bounds.bottom - bounds.top);
        }
    }
    auto* state = new FullScreenState;
    // A refused hold is recorded, not reported: the call still returns noErr, and EndFullScreen
    // then leaves the keyboard alone.
    state->keyboardHeld = events::HoldKeyboard(true) == noErr;
    *restoreState = reinterpret_cast<Ptr>(state);
    return noErr;
}

OSErr EndFullScreen(Ptr fullState, long) {
    auto* state = reinterpret_cast<FullScreenState*>(fullState);
    if (!state) {
        return paramErr;
    }
    if (state->keyboardHeld) {
        events::HoldKeyboard(false);
    }
    delete state;
    return noErr;
}
