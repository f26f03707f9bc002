// CFString: immutable and mutable Unicode strings held as UTF-16 code units.
#pragma once

#include "platform/cf/CFBase.h"

struct __CFString;
using CFStringRef = const __CFString*;
using CFMutableStringRef = __CFString*;

using CFStringEncoding = UInt32;

// The numbers equal the text encodings of platform/text (base | format << 26).
enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
    kCFStringEncodingUTF32 = 0x0c000100,
    kCFStringEncodingUTF32BE = 0x18000100,
    kCFStringEncodingUTF32LE = 0x1c000100,
    kCFStringEncodingInvalidId = 0xffffffffU,
};

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
    kCFCompareNonliteral = 16,
    kCFCompareLocalized = 32,
    // Runs of decimal digits compare by their value: "file9" < "file10".
    kCFCompareNumerically = 64,
};

CFTypeID CFStringGetTypeID();

// Null when the bytes are malformed in the encoding, hold an invalid code point, or the encoding
// is not supported. With isExternalRepresentation a byte-order mark is honoured.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range);

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                             CFStringRef theString);
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars);
// Appends text in the encoding; nothing is appended when it does not convert.
void CFStringAppendCString(CFMutableStringRef theString, const char* cStr,
                           CFStringEncoding encoding);

// Length in UTF-16 units; 0 for null.
CFIndex CFStringGetLength(CFStringRef theString);
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
// Copies the units of range; a range outside the string copies nothing.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
// Never gives direct access to its storage here: always null.
const UniChar* CFStringGetCharactersPtr(CFStringRef theString);
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);

// The whole text and a terminator into buffer; false (buffer holding an empty text when it has
// room for one) when the text does not convert or does not fit.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// Converts the units of range until one does not convert (lossByte 0; else it is replaced by
// lossByte) or the next would pass maxBufLen. Returns the number of units converted; a null
// buffer only measures.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Code-point order (surrogate pairs joined); kCFCompareCaseInsensitive folds case with the full
// Unicode tables, kCFCompareNumerically compares digit runs by value. A null string sorts first.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix);

// A constant string that lives for the whole process: CFSTR("text"). The text is UTF-8; equal
// texts give the same object. Retain and release have no effect on it.
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")
