// CoreFoundation's base: reference-counted objects behind opaque references.
#pragma once

#include "platform/base/MacTypes.h"

using CFIndex = long;
using CFTypeID = unsigned long;
using CFOptionFlags = unsigned long;
using CFHashCode = unsigned long;
using CFTypeRef = const void*;

struct __CFAllocator;
using CFAllocatorRef = const __CFAllocator*;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    return CFRange{location, length};
}

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

constexpr CFIndex kCFNotFound = -1;

// Returns its argument; a null reference is refused (returns null) rather than crashing.
CFTypeRef CFRetain(CFTypeRef object);
// Releases one reference; the object is destroyed with its last one. Null is ignored.
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
// Value equality for objects of the same type; false for null or different types.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);
