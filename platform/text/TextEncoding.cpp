/*
 * Converts text between bytes in a given encoding and UTF-16, and supplies the code point helpers
 * this rests on. LayoutOf turns an encoding number into a form and byte order, and
 * IsSupportedEncoding, DecodeText and EncodeText all switch on that result. DecodeText appends to
 * UTF-16 through the form's reader, while EncodeText takes one code point at a time and emits its
 * bytes whole or not at all. The only shared state is the case-mapping locale, created on the
 * first non-ASCII FoldCase call.
 */
#include "platform/text/TextEncoding.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace text {

namespace {

// Apple's MacRoman mapping for the bytes 0x80 to 0xFF; 0x00 to 0x7F are ASCII.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // 0xF8
};

// Accepts the whole block 0x100 to 0x1FF, so Unicode version bases such as 0x103 count too, while
// ISO Latin 1 at 0x201 does not.
bool IsUnicodeBase(TextEncodingBase base) {
    return base >= kTextEncodingUnicodeDefault && base <= 0x1FF;
}

// The value 1 has a zero first byte in memory only when the high byte is stored first.
bool IsBigEndianHost() {
    const UInt16 probe = 1;
    return *reinterpret_cast<const UInt8*>(&probe) == 0;
}

enum class Form { MacRoman, Ascii, Latin1, Utf8, Utf16, Utf32, Unsupported };

// explicitOrder is true when the encoding fixes the byte order or has none to choose. Only UTF-16
// and UTF-32 without a named order have it false, and DecodeText and EncodeText rely on that when
// they handle a byte-order mark for 2 or 4 byte units.
struct Layout {
    Form form;
    bool bigEndian;
    bool explicitOrder;
};

// Maps an encoding number to its form. For example 0x08000100 has base 0x100, variant 0 and format
// 2, which gives UTF-8.
Layout LayoutOf(TextEncoding encoding, bool externalRepresentation) {
    const TextEncodingBase base = GetTextEncodingBase(encoding);
    const TextEncodingFormat format = GetTextEncodingFormat(encoding);
    const bool host = IsBigEndianHost();
    // Without a named order, external text defaults to big-endian and internal text to the
    // machine's order.
    const bool implicitBig = externalRepresentation ? true : host;
    // The upper 16 bits hold variant and format. The 8-bit encodings are recognised only when both
    // are zero; otherwise they fall through and end as Unsupported.
    if ((encoding >> 16) == 0) {
        switch (base) {
        case kTextEncodingMacRoman:
            return {Form::MacRoman, false, true};
        case kTextEncodingUS_ASCII:
            return {Form::Ascii, false, true};
        case kTextEncodingISOLatin1:
            return {Form::Latin1, false, true};
        default:
            break;
        }
    }
    // The mask 0x3FF selects the variant, so a Unicode encoding with a non-zero variant is refused
    // whatever its format.
    if (!IsUnicodeBase(base) || ((encoding >> 16) & 0x3FF) != 0) {
        return {Form::Unsupported, false, true};
    }
    switch (format) {
    case kUnicode16BitFormat:
        return {Form::Utf16, implicitBig, false};
    case kUnicodeUTF8Format:
        return {Form::Utf8, false, true};
    case kUnicodeUTF32Format:
        return {Form::Utf32, implicitBig, false};
    case kUnicodeUTF16BEFormat:
        return {Form::Utf16, true, true};
    case kUnicodeUTF16LEFormat:
        return {Form::Utf16, false, true};
    case kUnicodeUTF32BEFormat:
        return {Form::Utf32, true, true};
    case kUnicodeUTF32LEFormat:
        return {Form::Utf32, false, true};
    default:
        return {Form::Unsupported, false, true};
    }
}

// Assembles size bytes into one value. The bytes FE FF give 0xFEFF when read big-endian and 0xFFFE
// when read little-endian, which is how DecodeText tells the marks apart. The caller must make
// sure that size bytes are there.
UInt32 ReadUnit(const UInt8* p, int size, bool bigEndian) {
    UInt32 value = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        value |= UInt32(p[i]) << shift;
    }
    return value;
}

// The inverse of ReadUnit: the same shifts pick the bytes out in the order they are appended.
void WriteUnit(UInt32 value, int size, bool bigEndian, std::string& out) {
    for (int i = 0; i < size; ++i) {
        const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The locale is created once, on first use, and kept for the life of the process. newlocale
// returns null where C.UTF-8 is not installed, and FoldCase then falls back to the process locale.
locale_t UnicodeCaseLocale() {
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return locale;
}

} // namespace

char32_t MacRomanToUnicode(UInt8 byte) {
    return byte < 0x80 ? char32_t(byte) : char32_t(kMacRomanHigh[byte - 0x80]);
}

// Leaves *out untouched when it returns false.
bool UnicodeToMacRoman(char32_t c, UInt8* out) {
    if (c < 0x80) {
        *out = static_cast<UInt8>(c);
        return true;
    }
    // The position in the table gives the byte: U+00E9 is at index 14, so it becomes 0x8E.
    for (int i = 0; i < 128; ++i) {
        if (kMacRomanHigh[i] == c) {
            *out = static_cast<UInt8>(0x80 + i);
            return true;
        }
    }
    return false;
}

bool AppendUtf16(char32_t c, std::u16string& out) {
    if (!IsScalarValue(c)) {
        return false;
    }
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The offset above 0x10000 has 20 bits, ten for each surrogate. U+1F600 gives v = 0xF600,
        // hence 0xD83D and 0xDE00.
        const char32_t v = c - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
    return true;
}

// The lead byte's high bits tell the sequence length, and each following byte carries six bits.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
bool AppendUtf8(char32_t c, std::string& out) {
    if (!IsScalarValue(c)) {
        return false;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return true;
}

std::size_t DecodeUtf16(const char16_t* units, std::size_t count, char32_t* out) {
    if (count == 0) {
        return 0;
    }
    const char16_t u = units[0];
    // The count is tested before units[1] is read, so a high surrogate at the very end is returned
    // alone.
    if (IsHighSurrogate(u) && count > 1 && IsLowSurrogate(units[1])) {
        *out = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
        return 2;
    }
    *out = u;
    return 1;
}

std::size_t DecodeUtf8(const UInt8* bytes, std::size_t count, char32_t* out) {
    if (count == 0) {
        return 0;
    }
    const UInt8 lead = bytes[0];
    if (lead < 0x80) {
        *out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    // The smallest code point that needs this sequence length; a smaller value means an overlong
    // form.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the input is malformed, and the loop below must not read
    // past count.
    if (count < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80. ED A0 80 gives the surrogate 0xD800 and F4 90 80
    // 80 gives 0x110000. All three are refused.
    if (value < minimum || !IsScalarValue(value)) {
        return 0;
    }
    *out = value;
    return length;
}

std::u32string Utf16ToUtf32(const char16_t* units, std::size_t count) {
    std::u32string result;
    result.reserve(count);
    std::size_t i = 0;
    while (i < count) {
        char32_t c;
        // count - i is at least 1 here, so c is set and i advances by 1 or 2; the loop therefore
        // ends exactly at count.
        i += DecodeUtf16(units + i, count - i, &c);
        result.push_back(IsScalarValue(c) ? c : char32_t(0xFFFD));
    }
    return result;
}

bool Utf32ToUtf16(const char32_t* chars, std::size_t count, std::u16string& out) {
    // The text is built aside and swapped in at the end, so out keeps its old content on failure.
    std::u16string result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!AppendUtf16(chars[i], result)) {
            return false;
        }
    }
    out.swap(result);
    return true;
}

char32_t FoldCase(char32_t c) {
    // ASCII is folded directly, without a locale lookup and independent of the process locale.
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }
    if (locale_t locale = UnicodeCaseLocale()) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    }
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

bool IsSupportedEncoding(TextEncoding encoding) {
    return LayoutOf(encoding, false).form != Form::Unsupported;
}

// Dispatches on the form LayoutOf gives and collects the units in result. out is replaced only on
// success, so after a false return it still holds what it held before.
bool DecodeText(const UInt8* bytes, std::size_t count, TextEncoding encoding,
                bool externalRepresentation, std::u16string& out) {
    Layout layout = LayoutOf(encoding, externalRepresentation);
    std::u16string result;
    // One unit per input byte is enough for each form: even four UTF-8 bytes yield at most two
    // units.
    result.reserve(count);
    switch (layout.form) {
    case Form::Unsupported:
        return false;
    case Form::MacRoman:
        // Every MacRoman character lies in the basic plane: one unit per byte.
        result.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const UInt8 b = bytes[i];
            result[i] = b < 0x80 ? char16_t(b) : kMacRomanHigh[b - 0x80];
        }
        break;
    case Form::Ascii:
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] >= 0x80) {
                return false;
            }
            result.push_back(bytes[i]);
        }
        break;
    case Form::Latin1:
        for (std::size_t i = 0; i < count; ++i) {
            // Latin 1 byte values equal the first 256 code points, so no table is needed.
            result.push_back(bytes[i]);
        }
        break;
    case Form::Utf8: {
        std::size_t i = 0;
        // The UTF-8 signature EF BB BF is skipped in external text only; in internal text it
        // decodes to U+FEFF and stays.
        if (externalRepresentation && count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
            bytes[2] == 0xBF) {
            i = 3;
        }
        while (i < count) {
            // Shortcut for ASCII, which needs no sequence decoding.
            if (bytes[i] < 0x80) {
                result.push_back(bytes[i++]);
                continue;
            }
            char32_t c;
            const std::size_t used = DecodeUtf8(bytes + i, count - i, &c);
            if (used == 0) {
                return false;
            }
            // The result needs no check, because DecodeUtf8 accepts scalar values only.
            AppendUtf16(c, result);
            i += used;
        }
        break;
    }
    case Form::Utf16:
    case Form::Utf32: {
        const int size = layout.form == Form::Utf16 ? 2 : 4;
        // A partial unit at the end makes the whole text malformed. The loops below step by whole
        // units and depend on this.
        if (count % size != 0) {
            return false;
        }
        std::size_t i = 0;
        // The mark is tried in both orders and overrides the default. FF FE read as little-endian
        // gives 0xFEFF, so the rest is read that way. With no mark, i stays 0 and the big-endian
        // default holds.
        if (!layout.explicitOrder && externalRepresentation && count >= std::size_t(size)) {
            if (ReadUnit(bytes, size, true) == 0xFEFF) {
                layout.bigEndian = true;
                i = size;
            } else if (ReadUnit(bytes, size, false) == 0xFEFF) {
                layout.bigEndian = false;
                i = size;
            }
        }
        if (size == 4) {
            for (; i < count; i += 4) {
                // A surrogate or a value above U+10FFFF refuses the whole text.
                if (!AppendUtf16(ReadUnit(bytes + i, 4, layout.bigEndian), result)) {
                    return false;
                }
            }
        } else {
            // UTF-16 units are taken as they are: a string may hold a lone surrogate.
            for (; i < count; i += 2) {
                result.push_back(static_cast<char16_t>(ReadUnit(bytes + i, 2, layout.bigEndian)));
            }
        }
        break;
    }
    }
    out.swap(result);
    return true;
}

// Converts one character per pass and stops early without an error code: a return value below
// count tells the caller where conversion ended, and out holds the bytes made so far.
std::size_t EncodeText(const char16_t* units, std::size_t count, TextEncoding encoding,
                       UInt8 lossByte, bool externalRepresentation, std::size_t maxBytes,
                       std::string& out, std::size_t* bytesUsed) {
    const Layout layout = LayoutOf(encoding, externalRepresentation);
    std::string result;
    std::size_t converted = 0;
    if (layout.form == Form::Unsupported) {
        // Here out is emptied, unlike in DecodeText, which leaves it alone for an unsupported
        // encoding.
        out.clear();
        if (bytesUsed) {
            *bytesUsed = 0;
        }
        return 0;
    }
    // LayoutOf has chosen big-endian for this case, so the mark agrees with the units that follow.
    // It counts towards maxBytes and *bytesUsed.
    if (!layout.explicitOrder && externalRepresentation) {
        const int size = layout.form == Form::Utf16 ? 2 : 4;
        if (std::size_t(size) <= maxBytes) {
            WriteUnit(0xFEFF, size, true, result);
        } else {
            // When not even the mark fits, nothing may follow it: the loop is skipped and the
            // result is 0 units and 0 bytes.
            count = 0;
        }
    }
    // Holds the bytes of one character, so that it can be measured before it is added.
    std::string piece;
    while (converted < count) {
        char32_t c;
        // used is 2 for a surrogate pair, so a pair the encoding cannot hold is replaced by a
        // single lossByte.
        const std::size_t used = DecodeUtf16(units + converted, count - converted, &c);
        piece.clear();
        bool ok = true;
        switch (layout.form) {
        case Form::MacRoman: {
            UInt8 b;
            ok = UnicodeToMacRoman(c, &b);
            if (ok) {
                piece.push_back(static_cast<char>(b));
            }
            break;
        }
        case Form::Ascii:
            ok = c < 0x80;
            if (ok) {
                piece.push_back(static_cast<char>(c));
            }
            break;
        case Form::Latin1:
            ok = c < 0x100;
            if (ok) {
                piece.push_back(static_cast<char>(c));
            }
            break;
        case Form::Utf8:
            ok = AppendUtf8(c, piece);
            break;
        case Form::Utf16:
            // Units are copied as they are, lone surrogates too, so nothing is lost.
            for (std::size_t k = 0; k < used; ++k) {
                WriteUnit(units[converted + k], 2, layout.bigEndian, piece);
            }
            break;
        case Form::Utf32:
            ok = IsScalarValue(c);
            if (ok) {
                WriteUnit(c, 4, layout.bigEndian, piece);
            }
            break;
        case Form::Unsupported:
            ok = false;
            break;
        }
        if (!ok) {
            const bool eightBit = layout.form == Form::MacRoman || layout.form == Form::Ascii ||
                                  layout.form == Form::Latin1;
            // In UTF-8 and UTF-32 only a lone surrogate fails, and conversion stops there whatever
            // lossByte is.
            if (lossByte == 0 || !eightBit) {
                break;
            }
            piece.assign(1, static_cast<char>(lossByte));
        }
        // Characters are never split. With maxBytes 1, U+00E9 in UTF-8 needs 2 bytes, so nothing
        // is added and converted does not advance.
        if (result.size() + piece.size() > maxBytes) {
            break;
        }
        result += piece;
        converted += used;
    }
    // The size must be taken before the swap, after which result holds the caller's old string.
    if (bytesUsed) {
        *bytesUsed = result.size();
    }
    out.swap(result);
    return converted;
}

} // namespace text
