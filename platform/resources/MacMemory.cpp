/*
 * Hands out heap blocks through handles, where a handle is really the address of a HandleBlock
 * whose first field points at the bytes. Allocate enters each new block in a process-wide set; the
 * calls that take a handle look it up there through BlockOf before reading it, and FreeHandle
 * takes it out again. A block may carry an owner, the resource file that loaded it, which
 * DisposeHandle tells before freeing and HGetState reports as a state bit. Results go to a
 * per-thread code, so MemError must be read before a later call replaces it.
 */
#include "platform/resources/MacMemory.h"

#include "platform/resources/HandleBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

namespace {

thread_local OSErr gMemError = noErr;

// Block sizes are 32-bit on the system these calls come from; nothing here needs more.
constexpr Size kMaxHandleSize = 0x7FFFFFFF;

// Every live block, so that a stale or foreign pointer is refused without being read.
std::unordered_set<const void*>& LiveBlocks() {
    // Never destroyed, so handles can still be used while other statics are being torn down.
    static auto* blocks = new std::unordered_set<const void*>;
    return *blocks;
}

OSErr Set(OSErr err) {
    gMemError = err;
    return err;
}

Handle Allocate(Size byteCount, bool clear) {
    if (byteCount < 0 || byteCount > kMaxHandleSize) {
        Set(memFullErr);
        return nullptr;
    }
    auto* block = new (std::nothrow) mem::HandleBlock;
    if (!block) {
        Set(memFullErr);
        return nullptr;
    }
    // malloc(0) may return null, which the check below would take for a full heap, so an empty
    // handle gets 1 byte. The block's size still records the 0 asked for.
    std::size_t bytes = std::size_t(byteCount) ? std::size_t(byteCount) : 1;
    block->master = static_cast<char*>(clear ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!block->master) {
        delete block;
        Set(memFullErr);
        return nullptr;
    }
    block->size = byteCount;
    LiveBlocks().insert(block);
    Set(noErr);
    // The first member has the same address as the block, so this value is also the key just put
    // in LiveBlocks.
    return &block->master;
}

} // namespace

namespace mem {

HandleBlock* BlockOf(Handle h) {
    if (!h || !LiveBlocks().count(h))
        return nullptr;
    auto* block = reinterpret_cast<HandleBlock*>(h);
    return block->magic == HandleBlock::kMagic ? block : nullptr;
}

void SetResourceOwner(Handle h, ResourceOwner* owner) {
    if (HandleBlock* block = BlockOf(h))
        block->owner = owner;
}

ResourceOwner* GetResourceOwner(Handle h) {
    HandleBlock* block = BlockOf(h);
    return block ? block->owner : nullptr;
}

// Leaves MemError alone. A caller must clear the owner's record of h itself, as ReleaseResource
// and ReleaseAll do.
void FreeHandle(Handle h) {
    HandleBlock* block = BlockOf(h);
    if (!block)
        return;
    LiveBlocks().erase(block);
    std::free(block->master);
    block->master = nullptr;
    block->magic = 0;
    delete block;
}

} // namespace mem

OSErr MemError() {
    return gMemError;
}

Handle NewHandle(Size byteCount) {
    return Allocate(byteCount, false);
}

Handle NewHandleClear(Size byteCount) {
    return Allocate(byteCount, true);
}

void DisposeHandle(Handle h) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(h ? paramErr : noErr);
        return;
    }
    // Must come before the free: otherwise the file's entry would keep the dead handle and return
    // it on the next GetResource. After Detach, that call loads a fresh copy.
    if (block->owner)
        block->owner->Detach(h);
    mem::FreeHandle(h);
    Set(noErr);
}

Size GetHandleSize(Handle h) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(nilHandleErr);
        return 0;
    }
    Set(noErr);
    return block->size;
}

void SetHandleSize(Handle h, Size newSize) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(nilHandleErr);
        return;
    }
    if (newSize < 0 || newSize > kMaxHandleSize) {
        Set(memFullErr);
        return;
    }
    std::size_t bytes = std::size_t(newSize) ? std::size_t(newSize) : 1;
    // realloc may move the bytes, so a pointer taken from *h earlier can be dead afterwards, even
    // if the handle is locked. The handle itself stays valid.
    char* grown = static_cast<char*>(std::realloc(block->master, bytes));
    if (!grown) {
        Set(memFullErr);
        return;
    }
    // Growing from 10 to 16 clears bytes 10 to 15, so this needs the old size and must run before
    // it is updated.
    if (newSize > block->size)
        std::memset(grown + block->size, 0, std::size_t(newSize - block->size));
    block->master = grown;
    block->size = newSize;
    Set(noErr);
}

namespace {

void SetFlag(Handle h, int bit, bool on) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(nilHandleErr);
        return;
    }
    if (on)
        block->state |= UInt8(1u << bit);
    else
        block->state &= UInt8(~(1u << bit));
    Set(noErr);
}

} // namespace

void HLock(Handle h) {
    SetFlag(h, kHandleLockedBit, true);
}
void HUnlock(Handle h) {
    SetFlag(h, kHandleLockedBit, false);
}
void HPurge(Handle h) {
    SetFlag(h, kHandlePurgeableBit, true);
}
void HNoPurge(Handle h) {
    SetFlag(h, kHandlePurgeableBit, false);
}

SInt8 HGetState(Handle h) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(nilHandleErr);
        return 0;
    }
    Set(noErr);
    // The resource bit is worked out from the owner, not stored. A locked resource gives 0x80 |
    // 0x20 = 0xA0, which is -96 as SInt8, so test bits rather than the sign or value.
    UInt8 state = block->state;
    if (block->owner)
        state |= UInt8(1u << kHandleIsResourceBit);
    return SInt8(state);
}

void HSetState(Handle h, SInt8 flags) {
    mem::HandleBlock* block = mem::BlockOf(h);
    if (!block) {
        Set(nilHandleErr);
        return;
    }
    // Keeps bits 6 and 7 only. A value from HGetState can be passed back as it is: its resource
    // bit is dropped and the owner does not change.
    block->state = UInt8(flags) & UInt8((1u << kHandleLockedBit) | (1u << kHandlePurgeableBit));
    Set(noErr);
}

OSErr PtrToHand(const void* source, Handle* destination, long size) {
    if (!destination || size < 0 || (!source && size > 0))
        return Set(paramErr);
    Handle h = NewHandle(size);
    if (!h)
        return Set(memFullErr);
    if (size > 0)
        std::memcpy(*h, source, std::size_t(size));
    *destination = h;
    return Set(noErr);
}

// The original is not freed, so the caller must keep its handle elsewhere to dispose of it. The
// copy has no owner and state 0, even when the original is a locked resource.
OSErr HandToHand(Handle* h) {
    if (!h || !mem::BlockOf(*h))
        return Set(nilHandleErr);
    Handle copy = nullptr;
    OSErr err = PtrToHand(**h, &copy, GetHandleSize(*h));
    if (err == noErr)
        *h = copy;
    return err;
}

void BlockMoveData(const void* source, void* destination, Size byteCount) {
    // memmove, so the two ranges may overlap.
    if (byteCount > 0 && source && destination)
        std::memmove(destination, source, std::size_t(byteCount));
}
