/*
 * Converts text between wide strings, 8-bit strings, Pascal strings and CFStrings, and turns
 * numbers and times into wide text. CFStringHolder owns one CFString; NarrowToWide and
 * WideToNarrow go through a temporary holder, while UTF-8 and Pascal text is converted directly,
 * character by character. A failed conversion to or from UTF-8, or from a CFString to 8-bit text,
 * gives an empty result and not a partial one. Localized texts are looked up by number, with
 * FormatInt making the key.
 */
#include "foundation/CFStringUtils.h"

#include "platform/cf/CFBundle.h"
#include "platform/text/TextEncoding.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

namespace {

// Wide text reaches CFStrings as UTF-32 little-endian, 4 bytes per character.
constexpr CFStringEncoding kWideEncoding =
    CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF32LEFormat);
static_assert(kWideEncoding == kCFStringEncodingUTF32LE);

} // namespace

CFStringRef CreateCFStringFromWide(const wchar_t* text) {
    if (!text) {
        return nullptr;
    }
    // The same result as CFStringCreateWithBytes of the UTF-32LE bytes (kWideEncoding), without
    // building those bytes first.
    std::u16string units;
    // The cast relies on wchar_t being 4 bytes wide. A character above 0xFFFF becomes two units,
    // U+1F600 for instance D83D DE00, so the CFString can be longer than the text.
    if (!text::Utf32ToUtf16(reinterpret_cast<const char32_t*>(text), std::wcslen(text), units)) {
        return nullptr;
    }
    return CFStringCreateWithCharacters(kCFAllocatorDefault,
                                        reinterpret_cast<const UniChar*>(units.data()),
                                        static_cast<CFIndex>(units.size()));
}

CFStringRef CreateCFStringFromNarrow(const char* narrow) {
    if (!narrow) {
        return nullptr;
    }
    return CFStringCreateWithCString(kCFAllocatorDefault, narrow, kCFStringEncodingMacRoman);
}

CFStringHolder::CFStringHolder(const wchar_t* text) : string_(CreateCFStringFromWide(text)) {}

CFStringHolder::CFStringHolder(const char* narrow) : string_(CreateCFStringFromNarrow(narrow)) {}

CFIndex CFStringHolder::GetLength() const {
    return string_ ? CFStringGetLength(string_.get()) : 0;
}

bool CFStringHolder::GetPascalString(Str255 out) const {
    if (!string_ || !out) {
        return false;
    }
    const CFIndex length = CFStringGetLength(string_.get());
    CFIndex used = 0;
    const CFIndex converted = CFStringGetBytes(
        string_.get(), CFRangeMake(0, length), kCFStringEncodingMacRoman, 0, false, out + 1, 255, &used);
    // Conversion stops at a character Mac Roman lacks or when 255 bytes are full. A 300-character
    // text therefore yields an empty Pascal string and false, not a cut one.
    if (converted != length) {
        out[0] = 0;
        return false;
    }
    out[0] = static_cast<unsigned char>(used);
    return true;
}

std::string CFStringHolder::ToNarrow(CFStringEncoding encoding) const {
    if (!string_) {
        return std::string();
    }
    const CFIndex length = CFStringGetLength(string_.get());
    CFIndex needed = 0;
    // The first pass has no buffer and only measures. With a loss byte of 0 it stops at a
    // character the encoding lacks, and then the whole result is empty.
    if (CFStringGetBytes(string_.get(), CFRangeMake(0, length), encoding, 0, false, nullptr, 0,
                         &needed) != length) {
        return std::string();
    }
    std::string result(static_cast<std::size_t>(needed), '\0');
    CFStringGetBytes(string_.get(), CFRangeMake(0, length), encoding, 0, false,
                     reinterpret_cast<UInt8*>(result.data()), needed, nullptr);
    const std::size_t zero = result.find('\0');
    if (zero != std::string::npos) {
        result.resize(zero);
    }
    return result;
}

WideString CFStringHolder::ToWide() const {
    return CFStringToWideString(string_.get());
}

std::unique_ptr<UniChar[]> CFStringHolder::CopyCharacters() const {
    if (!string_) {
        return nullptr;
    }
    const CFIndex length = CFStringGetLength(string_.get());
    // One unit more than the text, for the closing zero.
    std::unique_ptr<UniChar[]> units(new UniChar[length + 1]);
    CFStringGetCharacters(string_.get(), CFRangeMake(0, length), units.get());
    units[length] = 0;
    return units;
}

bool CFStringHolder::Assign(const wchar_t* text) {
    string_.reset(CreateCFStringFromWide(text));
    return bool(string_);
}

void CFStringHolder::Release() {
    string_.reset();
}

bool CFStringHolder::LoadLocalized(int number) {
    Release();
    CFOwner<CFStringRef> text(CopyLocalizedStringForNumber(number));
    if (!text) {
        return false;
    }
    // The table had no entry when the bundle handed back the key.
    CFStringHolder key(FormatInt(number));
    // An entry whose text is just its own number counts as missing too. The holder then stays
    // empty, since Release ran first.
    if (CFStringCompare(text.get(), key.Get(), kCFCompareNumerically) == kCFCompareEqualTo) {
        return false;
    }
    string_ = std::move(text);
    return true;
}

CFStringRef CopyLocalizedStringForNumber(int number) {
    CFStringHolder key(FormatInt(number));
    if (key.IsEmpty()) {
        return nullptr;
    }
    // The key doubles as the default value, so a missing entry for 42 comes back as "42";
    // LoadLocalized relies on this. The caller releases the string.
    return CFBundleCopyLocalizedString(CFBundleGetMainBundle(), key.Get(), key.Get(), nullptr);
}

WideString CFStringToWideString(CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    if (length == 0) {
        return WideString();
    }
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
    WideString result;
    result.reserve(units.size());
    std::size_t i = 0;
    while (i < units.size()) {
        char32_t c;
        i += text::DecodeUtf16(units.data() + i, units.size() - i, &c);
        if (c == 0) {
            break; // wide texts end at their first zero
        }
        // A surrogate pair arrives here as one character, so the result can be shorter than the
        // CFString. An unpaired surrogate is no scalar value and becomes U+FFFD.
        result.push_back(static_cast<wchar_t>(text::IsScalarValue(c) ? c : char32_t(0xFFFD)));
    }
    return result;
}

bool CFStringToWide(CFStringRef string, wchar_t* out, int max) {
    if (!string || CFGetTypeID(string) != CFStringGetTypeID() || !out || max < 0) {
        return false;
    }
    const WideString wide = CFStringToWideString(string);
    // The limit leaves out the closing zero, so out needs room for max + 1 characters: with max 3,
    // "hello" is stored as "hel" plus a zero at out[3], and the result is still true.
    const std::size_t count = std::min<std::size_t>(wide.size(), static_cast<std::size_t>(max));
    std::wmemcpy(out, wide.data(), count);
    out[count] = L'\0';
    return true;
}

WideString NarrowToWide(const std::string& narrow) {
    CFStringHolder holder(narrow.c_str());
    return holder.ToWide();
}

std::string WideToNarrow(const WideString& wide) {
    CFStringHolder holder(wide.c_str());
    return holder.ToNarrow(kCFStringEncodingMacRoman);
}

std::string WideToUtf8(const WideString& wide) {
    std::string result;
    result.reserve(wide.size());
    for (wchar_t c : wide) {
        if (!text::AppendUtf8(static_cast<char32_t>(c), result)) {
            return std::string();
        }
    }
    return result;
}

WideString Utf8ToWide(const std::string& utf8) {
    WideString result;
    const auto* bytes = reinterpret_cast<const UInt8*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c;
        const std::size_t used = text::DecodeUtf8(bytes + i, utf8.size() - i, &c);
        // Malformed input discards what was decoded so far; the test also keeps the loop from
        // standing still.
        if (used == 0) {
            return WideString();
        }
        if (c == 0) {
            break;
        }
        result.push_back(static_cast<wchar_t>(c));
        i += used;
    }
    return result;
}

WideString PascalToWide(ConstStr255Param pascal) {
    WideString result;
    if (!pascal) {
        return result;
    }
    for (int i = 1; i <= pascal[0]; ++i) {
        if (pascal[i] == 0) {
            break;
        }
        // The byte is taken as the character's code, not as Mac Roman: 0x8E becomes U+008E here
        // but é in NarrowToWide.
        result.push_back(static_cast<wchar_t>(pascal[i]));
    }
    return result;
}

void WideToPascal(const wchar_t* text, Str255 out) {
    if (!out) {
        return;
    }
    out[0] = 0;
    if (!text) {
        return;
    }
    std::size_t length = 0;
    while (length < 255 && text[length] != L'\0') {
        // Only the low byte is kept, so U+20AC is stored as 0xAC. Text past 255 characters is
        // dropped.
        out[length + 1] = static_cast<unsigned char>(static_cast<UInt32>(text[length]) & 0xFF);
        ++length;
    }
    out[0] = static_cast<unsigned char>(length);
}

int ParseInt(const wchar_t* text, int* out) {
    long value = 0;
    if (text) {
        errno = 0;
        value = std::wcstol(text, nullptr, 10);
    }
    // Where long is wider than int, 3000000000 becomes INT_MAX. Null and text that does not start
    // with a number give 0, the same as "0".
    const int result = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
    if (out) {
        *out = result;
    }
    return result;
}

WideString FormatInt(int value) {
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%d", value);
    return WideString(buffer);
}

WideString FormatMilliseconds(UInt32 ms) {
    wchar_t buffer[64];
    // Hundredths are cut, not rounded: 75430 ms gives 01:15.43 and 999 ms gives 00:00.99. Minutes
    // are not carried into hours, so 3600000 ms gives 60:00.00.
    const unsigned hundredths = (ms % 1000) / 10;
    if (ms < 1000) {
        std::swprintf(buffer, 64, L"00:00.%02u", hundredths);
    } else if (ms < 60000) {
        std::swprintf(buffer, 64, L"00:%02u.%02u", unsigned(ms / 1000), hundredths);
    } else {
        std::swprintf(buffer, 64, L"%02u:%02u.%02u", unsigned(ms / 60000),
                      unsigned((ms / 1000) % 60), hundredths);
    }
    return WideString(buffer);
}
