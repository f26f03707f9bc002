// The capture overlay: a borderless full-screen window over the whole given rectangle, shown
// without taking the keyboard focus. It is a managed window in the full-screen state (an
// override-redirect one would stand above the program's own windows under a window manager);
// while it is shown, the program's other windows are made transient for it, which every EWMH
// window manager keeps above it, and without a manager they are raised above it. Its port is a 32-bit offscreen; QuickDraw draws into it
// and QDFlushPortBuffer puts the changed rectangle on the screen. Mouse input over it becomes
// Carbon mouse events of its window target.
#pragma once

#include "platform/events/CarbonEvents.h"
#include "platform/quickdraw/QuickDraw.h"

// The event core's handle kind of overlay windows.
constexpr OSType kOverlayWindowKind = 'ovly';

// memFullErr when the port cannot be allocated, paramErr for an empty rectangle or null output.
// The native window behind an overlay is kept when it is disposed and taken over by the next
// overlay of the same rectangle; so is its port until ReleaseOverlaySpares gives it back. A
// port taken over keeps the pixels it had: the overlay's owner draws all of it before showing it.
OSStatus CreateOverlayWindow(const Rect* bounds, WindowRef* outWindow);
// Gives back the port kept from the last overlay disposed.
void ReleaseOverlaySpares();
// Makes the native window (hidden) for an overlay of the rectangle ahead of time, so that the
// first overlay opened does not wait for it; paramErr for an empty rectangle. No full-screen
// memory is taken: the port and the backing store are made by each overlay and go with it.
OSStatus PrepareOverlayWindow(const Rect* bounds);
// Null for a window that is not a live overlay.
CGrafPtr GetOverlayPort(WindowRef window);
OSStatus ShowOverlayWindow(WindowRef window, bool visible);
bool IsOverlayVisible(WindowRef window);
OSStatus BringOverlayToFront(WindowRef window);
// Hides it at once; the handle is stale afterwards.
OSStatus DisposeOverlayWindow(WindowRef window);
