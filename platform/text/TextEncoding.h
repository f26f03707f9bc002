// Text encodings and conversion between them: MacRoman, ASCII, ISO Latin 1 and the Unicode
// forms UTF-8, UTF-16 and UTF-32. Invalid code points (surrogates used as characters, values
// above U+10FFFF) are refused rather than passed on.
#pragma once

#include "platform/base/MacTypes.h"

#include <cstddef>
#include <string>

// A text encoding: base in bits 0-15, variant in bits 16-25, format in bits 26-31. The values
// coincide with the CFString encoding numbers (kCFStringEncodingUTF8 is UTF-8 format of Unicode).
using TextEncoding = UInt32;
using TextEncodingBase = UInt32;
using TextEncodingVariant = UInt32;
using TextEncodingFormat = UInt32;

enum : TextEncodingBase {
    kTextEncodingMacRoman = 0,
    kTextEncodingUnicodeDefault = 0x100,
    kTextEncodingUnicodeV2_0 = 0x103,
    kTextEncodingISOLatin1 = 0x201,
    kTextEncodingUS_ASCII = 0x600,
};

enum : TextEncodingFormat {
    kUnicode16BitFormat = 0,
    kUnicodeUTF8Format = 2,
    kUnicodeUTF32Format = 3,
    kUnicodeUTF16BEFormat = 4,
    kUnicodeUTF16LEFormat = 5,
    kUnicodeUTF32BEFormat = 6,
    kUnicodeUTF32LEFormat = 7,
};

constexpr TextEncoding CreateTextEncoding(TextEncodingBase base, TextEncodingVariant variant,
                                          TextEncodingFormat format) {
    return (base & 0xFFFFu) | ((variant & 0x3FFu) << 16) | ((format & 0x3Fu) << 26);
}
constexpr TextEncodingBase GetTextEncodingBase(TextEncoding encoding) {
    return encoding & 0xFFFFu;
}
constexpr TextEncodingFormat GetTextEncodingFormat(TextEncoding encoding) {
    return (encoding >> 26) & 0x3Fu;
}

namespace text {

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}
constexpr bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// MacRoman, with Apple's mapping for all 256 bytes.
char32_t MacRomanToUnicode(UInt8 byte);
// False when the character has no MacRoman byte.
bool UnicodeToMacRoman(char32_t c, UInt8* out);

// Appends one code point; false (nothing appended) when it is not a scalar value.
bool AppendUtf16(char32_t c, std::u16string& out);
bool AppendUtf8(char32_t c, std::string& out);

// Reads one code point at units[0] (count > 0) and returns the number of units it took. A
// surrogate pair becomes one code point; a lone surrogate is returned as it is with 1, and the
// caller decides (IsScalarValue is false for it).
std::size_t DecodeUtf16(const char16_t* units, std::size_t count, char32_t* out);
// Reads one code point of UTF-8; 0 for a malformed, overlong or out-of-range sequence.
std::size_t DecodeUtf8(const UInt8* bytes, std::size_t count, char32_t* out);

// Joins surrogate pairs; a lone surrogate becomes U+FFFD.
std::u32string Utf16ToUtf32(const char16_t* units, std::size_t count);
// False when a value is not a scalar value.
bool Utf32ToUtf16(const char32_t* chars, std::size_t count, std::u16string& out);

// The simple lower-case mapping of a character for comparisons without regard to case, with the
// full Unicode tables (not only ASCII) whatever the process locale is.
char32_t FoldCase(char32_t c);

// True for the encodings this layer converts.
bool IsSupportedEncoding(TextEncoding encoding);

// Bytes in an encoding to UTF-16. With external representation a byte-order mark is honoured
// and removed for UTF-16 and UTF-32 without an explicit byte order (big-endian without a mark);
// otherwise those forms are in the machine's order. False for malformed input, invalid code
// points or an unsupported encoding.
bool DecodeText(const UInt8* bytes, std::size_t count, TextEncoding encoding,
                bool externalRepresentation, std::u16string& out);

// Encodes the UTF-16 units [0, count) into bytes. Stops at the first character that the
// encoding cannot hold (lossByte 0) or replaces it with lossByte (8-bit encodings only), and
// stops before a character that would pass maxBytes. Returns the number of units converted;
// *bytesUsed receives the byte count. With external representation, UTF-16 and UTF-32 without
// an explicit byte order get a big-endian mark first.
std::size_t EncodeText(const char16_t* units, std::size_t count, TextEncoding encoding,
                       UInt8 lossByte, bool externalRepresentation, std::size_t maxBytes,
                       std::string& out, std::size_t* bytesUsed);

} // namespace text
