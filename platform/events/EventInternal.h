// Shared state of the event core's own sources (events, dispatch, loops, hot keys, Qt input).
#pragma once

#include "platform/events/EventCore.h"

#include <cstdint>

namespace events::internal {

// The target an event is routed to by the dispatcher target (its post target or the
// application), or null.
EventTargetRef RouteOf(EventRef event);

// The loops: called by the dispatch code when the outermost dispatch returns, and by posting.
void WakeLoopsForQueue();
// Called when a window handle is disposed (modal loops keep its handle value).
void ForgetWindowInLoops(WindowRef window);
// The serial number of a window: windows made later have larger ones.
std::uint64_t WindowSerial(WindowRef window);
// The serial the next window will get.
std::uint64_t NextWindowSerial();
// The window of the innermost modal loop and the serial at which that loop started.
bool InnermostModal(WindowRef* window, std::uint64_t* startSerial);

// The modifiers held on the keyboard now (outside the dispatch of an event that carries them).
UInt32 KeyboardModifiersNow();

// The number of ReceiveNextEvent calls waiting now: Qt input is queued while one waits.
int WaitingReceivers();

// Sends an event to a target now (as SendEventToEventTarget) and returns the status.
OSStatus Dispatch(EventRef event, EventTargetRef target);

// True for a live target.
bool IsValidTarget(EventTargetRef target);

// Where a key goes: the focused control, else the focused window, else the application.
EventTargetRef KeyFocusTarget();

// Posts a raw key event (kind 1, 2 or 3) with its parameters to the target (the application
// when null).
void PostRawKey(UInt32 kind, UInt32 keyCode, UInt8 charCode, UInt32 modifiers,
                EventTargetRef target);

} // namespace events::internal
