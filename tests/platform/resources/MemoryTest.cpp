/*
 * Exercises the handle calls: allocating, resizing, locking, copying and disposing. A handle
 * points to a pointer to the block, so the tests go through *h again after a resize instead of
 * keeping the block's address. MemError holds the outcome of the latest call, so each check of it
 * comes before another memory call can replace it.
 */
#include "platform/resources/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

TEST(Memory, HandlesHoldTheirSizeAndGrowWithZeros) {
    Handle h = NewHandle(5);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 5);
    std::memcpy(*h, "abcde", 5);
    SetHandleSize(h, 8);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 8);
    EXPECT_EQ(std::memcmp(*h, "abcde\0\0\0", 8), 0);
    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
    DisposeHandle(h);

    Handle empty = NewHandleClear(0);
    ASSERT_NE(empty, nullptr);
    // A zero-sized block still has a non-null pointer behind the handle, so a null *h cannot be
    // mistaken for an empty block.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    DisposeHandle(empty);
}

TEST(Memory, RefusalsAreReported) {
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(NewHandle(std::numeric_limits<Size>::max()), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    Handle h = NewHandle(3);
    std::memcpy(*h, "xyz", 3);
    SetHandleSize(h, -5);
    EXPECT_EQ(MemError(), memFullErr);
    // A refused resize changes neither the size nor the bytes, so the caller keeps its data.
    EXPECT_EQ(GetHandleSize(h), 3);
    EXPECT_EQ(std::memcmp(*h, "xyz", 3), 0);
    DisposeHandle(h);
    // A disposed handle is refused, not read.
    EXPECT_EQ(GetHandleSize(h), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), paramErr);
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), noErr);
}

TEST(Memory, StateAndCopies) {
    Handle h = NewHandleClear(4);
    EXPECT_EQ(HGetState(h) & (1 << kHandleLockedBit), 0);
    HLock(h);
    EXPECT_NE(HGetState(h) & (1 << kHandleLockedBit), 0);
    SInt8 saved = HGetState(h);
    HUnlock(h);
    EXPECT_EQ(HGetState(h) & (1 << kHandleLockedBit), 0);
    HSetState(h, saved);
    EXPECT_NE(HGetState(h) & (1 << kHandleLockedBit), 0);

    Handle copy = nullptr;
    ASSERT_EQ(PtrToHand("hello", &copy, 5), noErr);
    EXPECT_EQ(GetHandleSize(copy), 5);
    // HandToHand replaces the handle in the variable it is given, so second starts as an alias of
    // copy and ends as a separate block. Both need disposing.
    Handle second = copy;
    ASSERT_EQ(HandToHand(&second), noErr);
    EXPECT_NE(second, copy);
    EXPECT_EQ(std::memcmp(*second, "hello", 5), 0);
    (*copy)[0] = 'j';
    EXPECT_EQ((*second)[0], 'h');
    EXPECT_EQ(PtrToHand(nullptr, &copy, 3), paramErr);
    DisposeHandle(h);
    DisposeHandle(copy);
    DisposeHandle(second);
}

} // namespace
