// Memory Manager: relocatable blocks behind handles.
//
// A Handle points at a master pointer that points at the block's bytes. Blocks never move here,
// so locking only records the state. A handle of size 0 still has a non-null master pointer.
// Every call records its result for MemError().
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

// Handle states reported by HGetState.
enum : SInt8 {
    kHandleIsResourceBit = 5,
    kHandlePurgeableBit = 6,
    kHandleLockedBit = 7,
};

OSErr MemError();

// memFullErr for a negative size, one above 0x7FFFFFFF, or one that cannot be had.
Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
// Ignores null. A resource handle given here is detached from its file first.
void DisposeHandle(Handle h);
// 0 with nilHandleErr for null.
Size GetHandleSize(Handle h);
// Grows or shrinks the block; new bytes are zero. memFullErr leaves it as it was.
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HPurge(Handle h);
void HNoPurge(Handle h);
// A new handle holding a copy of size bytes at source.
OSErr PtrToHand(const void* source, Handle* destination, long size);
// Replaces *h with a new handle holding a copy of its bytes.
OSErr HandToHand(Handle* h);
void BlockMoveData(const void* source, void* destination, Size byteCount);
