// CoreFoundation data: an immutable or mutable run of bytes.
#pragma once

#include "platform/cf/CFBase.h"

struct __CFData;
using CFDataRef = const __CFData*;
using CFMutableDataRef = __CFData*;

CFTypeID CFDataGetTypeID();
// Copies length bytes; null for a negative length or a null pointer with a non-zero length.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
CFIndex CFDataGetLength(CFDataRef data);
// Null for empty data.
const UInt8* CFDataGetBytePtr(CFDataRef data);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
// Copies the bytes of range into buffer; a range outside the data copies nothing.
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
void CFDataSetLength(CFMutableDataRef data, CFIndex length);
