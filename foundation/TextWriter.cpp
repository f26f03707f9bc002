/*
 * Turns wide text and numbers into bytes on a stream. WriteEscaped first builds the complete
 * escaped text and passes it to WriteWide, which converts all of it before writing, so a failed
 * conversion leaves no partial text behind. Text failures show only in the stream's failbit, since
 * the methods return the writer for chaining.
 */
#include "foundation/TextWriter.h"

#include "foundation/CFStringUtils.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

// Characters an XML 1.0 document can carry, literally or as a reference.
bool IsXmlCharacter(wchar_t c) {
    const auto u = static_cast<UInt32>(c);
    // The gaps leave out the surrogates D800 to DFFF as well as FFFE and FFFF.
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

const wchar_t* MarkupReference(wchar_t c) {
    switch (c) {
    case L'&':
        return L"&amp;";
    case L'<':
        return L"&lt;";
    case L'>':
        return L"&gt;";
    case L'"':
        return L"&quot;";
    case L'\'':
        return L"&apos;";
    default:
        return nullptr;
    }
}

// The bytes of the string in the encoding; false when some character does not convert.
bool Convert(CFStringRef string, CFStringEncoding encoding, std::vector<UInt8>* out) {
    const CFIndex length = CFStringGetLength(string);
    CFIndex size = 0;
    // The first pass has no buffer and only measures. With a loss byte of 0 the conversion stops
    // at the first character the encoding lacks, so a count below length reveals it.
    if (CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false, nullptr, 0, &size) !=
        length) {
        return false;
    }
    out->assign(std::size_t(size), 0);
    CFIndex used = 0;
    if (CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false, out->data(), size,
                         &used) != length ||
        used != size) {
        return false;
    }
    return true;
}

bool Encodes(wchar_t c, CFStringEncoding encoding) {
    const wchar_t text[2] = {c, 0};
    CFStringHolder string(text);
    std::vector<UInt8> bytes;
    return !string.IsEmpty() && Convert(string.Get(), encoding, &bytes);
}

} // namespace

bool TextWriter::WriteConverted(const wchar_t* text) {
    CFStringHolder string(text);
    std::vector<UInt8> bytes;
    if (string.IsEmpty() || !Convert(string.Get(), encoding_, &bytes)) {
        return false;
    }
    stream_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

TextWriter& TextWriter::WriteWide(const wchar_t* text) {
    // WriteConverted returns false for an empty string; without this test, writing nothing would
    // set the failbit.
    if (!text || !*text) {
        return *this;
    }
    if (!WriteConverted(text)) {
        stream_.setstate(std::ios::failbit);
    }
    return *this;
}

TextWriter& TextWriter::WriteEscaped(const wchar_t* text) {
    if (!text || !*text) {
        return *this;
    }
    std::wstring escaped;
    for (const wchar_t* p = text; *p; ++p) {
        if (!IsXmlCharacter(*p)) {
            stream_.setstate(std::ios::failbit);
            return *this;
        }
        if (const wchar_t* reference = MarkupReference(*p)) {
            // Characters from 0x80 up are tried one by one: in an ASCII writer U+00E9 does not
            // convert and becomes &#xE9;. A tab fails both tests and becomes &#x9;.
            escaped += reference;
        } else if ((*p >= 0x20 && *p < 0x80) || (*p >= 0x80 && Encodes(*p, encoding_))) {
            escaped += *p;
        } else {
            // The longest reference, &#x10FFFF;, has 10 characters and fits with its terminator.
            wchar_t reference[16];
            std::swprintf(reference, 16, L"&#x%X;", unsigned(*p));
            escaped += reference;
        }
    }
    return WriteWide(escaped.c_str());
}

TextWriter& TextWriter::WriteLong(long value) {
    stream_ << value;
    return *this;
}

TextWriter& TextWriter::WriteDouble(double value) {
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room.
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    stream_.write(text, result.ptr - text);
    return *this;
}
