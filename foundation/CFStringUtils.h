// Conversions between the program's wide text (UTF-32), CFStrings (UTF-16), Pascal strings and
// 8-bit text, the lookup of localized strings by number, and small formatting helpers.
#pragma once

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"
#include "platform/cf/CFOwner.h"
#include "platform/cf/CFString.h"

#include <memory>
#include <string>

// Owns one CFString made from wide or narrow text; releases it with the holder.
class CFStringHolder {
public:
    CFStringHolder() = default;
    // UTF-32 text; a null text holds nothing, and so does text with an invalid code point.
    explicit CFStringHolder(const wchar_t* text);
    explicit CFStringHolder(const WideString& text) : CFStringHolder(text.c_str()) {}
    // 8-bit MacRoman text; a null text holds nothing.
    explicit CFStringHolder(const char* narrow);
    // Adopts a string the caller owned (no extra retain).
    explicit CFStringHolder(CFStringRef adopted) : string_(adopted) {}
    CFStringHolder(const CFStringHolder&) = delete;
    CFStringHolder& operator=(const CFStringHolder&) = delete;

    CFStringRef Get() const { return string_.get(); }
    bool IsEmpty() const { return !string_; }

    // Length in UTF-16 units; 0 when nothing is held.
    CFIndex GetLength() const;
    // MacRoman Pascal string; false when nothing is held, or the text does not convert or fit.
    bool GetPascalString(Str255 out) const;
    // The text in the encoding; empty when nothing is held or it cannot be converted.
    std::string ToNarrow(CFStringEncoding encoding = kCFStringEncodingMacRoman) const;
    // Surrogate pairs become one character each.
    WideString ToWide() const;
    // A terminated copy of the UTF-16 units; null when nothing is held.
    std::unique_ptr<UniChar[]> CopyCharacters() const;
    // Holds a new string of the text; true when it could be made.
    bool Assign(const wchar_t* text);
    void Release();
    // The localized string with that number from the main bundle's strings table. Fails, and
    // holds nothing, when the table has no entry for the number.
    bool LoadLocalized(int number);

private:
    CFOwner<CFStringRef> string_;
};

// New strings the caller releases; null for a null text or one that cannot be converted.
CFStringRef CreateCFStringFromWide(const wchar_t* text);
CFStringRef CreateCFStringFromNarrow(const char* narrow);

// At most max characters (surrogate pairs joined) and a terminator into out, which holds
// max + 1 characters. False for a null string or buffer or a negative max.
bool CFStringToWide(CFStringRef string, wchar_t* out, int max);
// The characters of a CFString, surrogate pairs joined; empty for null.
WideString CFStringToWideString(CFStringRef string);

// 8-bit MacRoman text to wide and back. WideToNarrow gives an empty result for text that
// MacRoman cannot hold. Paths never go through these: see WideToUtf8.
WideString NarrowToWide(const std::string& narrow);
std::string WideToNarrow(const WideString& wide);

// The encoding in which paths reach the operating system. WideToUtf8 gives an empty result for
// text holding an invalid code point; Utf8ToWide gives an empty result for malformed UTF-8.
std::string WideToUtf8(const WideString& wide);
WideString Utf8ToWide(const std::string& utf8);

// Pascal strings are widened and narrowed byte by byte, without a code page: byte 0x8A becomes
// the character 0x8A. WideToPascal keeps the low 8 bits of each of the first 255 characters.
WideString PascalToWide(ConstStr255Param pascal);
void WideToPascal(const wchar_t* text, Str255 out);

// The text read as a base-10 integer with wcstol's rules, clamped to int; also stored in *out
// when out is not null. A null text reads as 0.
int ParseInt(const wchar_t* text, int* out);
WideString FormatInt(int value);
// Minutes, seconds and hundredths: "mm:ss.hh", minutes growing beyond two digits.
WideString FormatMilliseconds(UInt32 ms);

// The main bundle's localized string for the number ("%d" as the key); the key itself when the
// table has no entry. Null only when no string can be made at all. The caller releases it.
CFStringRef CopyLocalizedStringForNumber(int number);

// Moves the pen of the current QuickDraw port to (x, y) and draws the first count characters of
// the text (fewer when it is shorter) in the port's font, size and face. The port draws MacRoman:
// characters it cannot hold are drawn as '?'.
void DrawTextAt(short x, short y, const wchar_t* text, int count);
