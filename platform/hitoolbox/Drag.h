// The Drag Manager's receiving side over the toolkit's drag and drop: handlers installed on a
// window hear of drags and drops on it, and read a drop's items, their 'hfs ' flavour (the file
// each names) and the mouse point. Only files (local URLs) are offered as items.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/events/CarbonEvents.h"
#include "platform/files/Files.h"

using DragRef = struct OpaqueDragRef*;
using DragItemRef = UInt32;
using FlavorType = OSType;
using DragAttributes = UInt32;
using DragTrackingMessage = SInt16;

enum : OSStatus {
    badDragRefErr = -1850,
    badDragItemErr = -1851,
    badDragFlavorErr = -1852,
    cantGetFlavorErr = -1854,
    dragNotAcceptedErr = -1857,
};

constexpr FlavorType kDragFlavorTypeHFS = 'hfs ';

enum : DragAttributes {
    kDragHasLeftSenderWindow = 1u << 0,
    kDragInsideSenderApplication = 1u << 1,
    kDragInsideSenderWindow = 1u << 2,
};

enum : DragTrackingMessage {
    kDragTrackingEnterHandler = 1,
    kDragTrackingEnterWindow = 2,
    kDragTrackingInWindow = 3,
    kDragTrackingLeaveWindow = 4,
    kDragTrackingLeaveHandler = 5,
};

// The 'hfs ' flavour of a file item.
struct HFSFlavor {
    OSType fileType;
    OSType fileCreator;
    UInt16 fdFlags;
    FSSpec fileSpec;
};

using DragTrackingHandlerProcPtr = OSErr (*)(DragTrackingMessage message, WindowRef window,
                                             void* refCon, DragRef drag);
using DragReceiveHandlerProcPtr = OSErr (*)(WindowRef window, void* refCon, DragRef drag);
using DragTrackingHandlerUPP = DragTrackingHandlerProcPtr;
using DragReceiveHandlerUPP = DragReceiveHandlerProcPtr;

DragTrackingHandlerUPP NewDragTrackingHandlerUPP(DragTrackingHandlerProcPtr proc);
DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr proc);
void DisposeDragTrackingHandlerUPP(DragTrackingHandlerUPP proc);
void DisposeDragReceiveHandlerUPP(DragReceiveHandlerUPP proc);

// A window that has a receive handler takes drops of files; paramErr for no window or handler,
// duplicate installs are refused (paramErr), removing one that is not there is
// dragNotAcceptedErr.
OSErr InstallTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window, void* refCon);
OSErr InstallReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window, void* refCon);
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window);
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window);

// Reading a drag while its handlers run (badDragRefErr for any other drag). Items are numbered
// from 1; each has the one flavour 'hfs '.
OSErr CountDragItems(DragRef drag, UInt16* count);
OSErr GetDragItemReferenceNumber(DragRef drag, UInt16 index, DragItemRef* item);
OSErr CountDragItemFlavors(DragRef drag, DragItemRef item, UInt16* count);
// Copies at most *size bytes of the flavour from offset; *size receives the bytes copied.
OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* data, Size* size,
                    UInt32 offset);
// The mouse in global coordinates; the pinned point is the same.
OSErr GetDragMouse(DragRef drag, Point* mouse, Point* globalPinnedMouse);
OSErr GetDragAttributes(DragRef drag, DragAttributes* attributes);
// The modifiers in the event record's bits (Command 0x100, Shift 0x200, Option 0x800,
// Control 0x1000), the same for all three.
OSErr GetDragModifiers(DragRef drag, SInt16* modifiers, SInt16* mouseDownModifiers,
                       SInt16* mouseUpModifiers);
