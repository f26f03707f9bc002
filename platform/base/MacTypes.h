// Basic Mac OS types shared by every platform area and by the code above them.
#pragma once

#include <cstddef>
#include <cstdint>

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;

using Boolean = unsigned char;
using Byte = UInt8;
using SignedByte = SInt8;
using OSErr = SInt16;
using OSStatus = SInt32;
using FourCharCode = UInt32;
using OSType = FourCharCode;
using ResType = FourCharCode;
using UniChar = UInt16;
using UniCharCount = unsigned long;
using ItemCount = unsigned long;
using ByteCount = unsigned long;
using ByteOffset = unsigned long;
using Size = long;
using Fixed = SInt32;
using UnsignedFixed = UInt32;
using Ptr = char*;
using Handle = char**;
using ProcPtr = long (*)();
using UInt32Ptr = UInt32*;

using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;

struct Point {
    short v;
    short h;
};

struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};

using PointPtr = Point*;
using RectPtr = Rect*;

// Four-character codes are written as multi-character literals ('JPEG'), whose value GCC and
// Clang define as the big-endian packing of the four bytes, the same as on Mac OS. This helper
// builds one from a text, for codes that come from data.
constexpr OSType MakeOSType(const char (&code)[5]) {
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) |
           (OSType(UInt8(code[2])) << 8) | OSType(UInt8(code[3]));
}
static_assert('JPEG' == MakeOSType("JPEG"), "multi-character literals must pack big-endian");

constexpr unsigned char true8 = 1;
constexpr unsigned char false8 = 0;
