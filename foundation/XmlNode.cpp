/*
 * Reads an XML value as text or as a number. A node holds either a tree or an attribute value;
 * GetText tests the tree first, and FindAttribute makes its result the second kind by clearing the
 * tree. The numeric readers go through GetText, which passes the string through DecodeEntities, so
 * numbers are parsed from decoded text.
 */
#include "foundation/XmlNode.h"

#include "foundation/CFStringUtils.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

struct NamedReference {
    const wchar_t* text;
    wchar_t character;
};
constexpr NamedReference kNamedReferences[] = {
    {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'},
};

// The longest run of hexadecimal digits a character reference may hold.
constexpr std::size_t kMaxReferenceDigits = 29;

// Zero is refused because it would end the terminated text early.
bool IsCharacterCode(unsigned long code) {
    return code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The character of a hexadecimal reference at text[at] ("&#x" digits ";") and its length; false
// for anything else.
bool ReadHexReference(const std::wstring& text, std::size_t at, wchar_t* character,
                      std::size_t* length) {
    if (text.compare(at, 3, L"&#x") != 0) {
        return false;
    }
    std::size_t end = at + 3;
    // For "&#x41;" the code goes 4, then 4 * 16 + 1 = 65, which is 'A', and the length is 6.
    unsigned long code = 0;
    // The loop stops at a 30th digit, so the semicolon test below then refuses the reference.
    while (end < text.size() && std::iswxdigit(text[end]) && end - (at + 3) < kMaxReferenceDigits) {
        const wchar_t d = text[end];
        const unsigned digit =
            d <= L'9' ? unsigned(d - L'0') : unsigned(std::towlower(d) - L'a' + 10);
        // Past the last code point the value only has to stay out of range.
        code = code > 0x10FFFF ? code : code * 16 + digit;
        ++end;
    }
    if (end == at + 3 || end >= text.size() || text[end] != L';' || !IsCharacterCode(code)) {
        return false;
    }
    *character = wchar_t(code);
    *length = end + 1 - at;
    return true;
}

} // namespace

XmlNode::XmlNode(CFXMLTreeRef element) : tree_(element) {
    name_ = CFStringToWideString(CFXMLNodeGetString(CFXMLTreeGetNode(element)));
}

void XmlNode::DecodeEntities(WideTextBuffer& buffer) {
    const std::wstring text(buffer.Get() ? buffer.Get() : L"");
    std::wstring decoded;
    // Each reference shrinks to one character, so the source's size is always enough.
    decoded.reserve(text.size());
    // One pass, and decoded characters are not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != L'&') {
            decoded += text[i++];
            continue;
        }
        bool matched = false;
        for (const NamedReference& named : kNamedReferences) {
            const std::size_t n = std::wcslen(named.text);
            if (text.compare(i, n, named.text) == 0) {
                decoded += named.character;
                i += n;
                matched = true;
                break;
            }
        }
        wchar_t character = 0;
        std::size_t length = 0;
        if (!matched && ReadHexReference(text, i, &character, &length)) {
            decoded += character;
            i += length;
            matched = true;
        }
        // Only the ampersand is copied and the scan resumes right behind it, so "&&lt;" gives
        // "&<".
        if (!matched) {
            decoded += text[i++];
        }
    }
    buffer.Assign(decoded.c_str());
}

bool XmlNode::GetText(WideTextBuffer& buffer, const wchar_t* defaultText) const {
    if (tree_) {
        CFXMLNodeRef child = CFXMLTreeGetNode(CFTreeGetChildAtIndex(tree_, 0));
        const CFXMLNodeTypeCode code = CFXMLNodeGetTypeCode(child);
        CFStringRef string = CFXMLNodeGetString(child);
        // An element or comment that comes first holds no text of this element.
        if (!string || (code != kCFXMLNodeTypeText && code != kCFXMLNodeTypeCDATASection &&
                        code != kCFXMLNodeTypeWhitespace)) {
            return false;
        }
        // A separate buffer keeps the caller's text intact if the string cannot be taken.
        WideTextBuffer text;
        if (!text.AssignCFString(string)) {
            return false;
        }
        DecodeEntities(text);
        buffer.Assign(text.Get());
        return true;
    }
    if (value_) {
        if (!buffer.AssignCFString(value_)) {
            return false;
        }
        DecodeEntities(buffer);
        std::wstring text(buffer.Get());
        // Line feeds go after decoding, so one written as a reference is removed too: "a&#xA;b"
        // gives "ab".
        std::erase(text, L'\n');
        buffer.Assign(text.c_str());
        return true;
    }
    buffer.Assign(defaultText ? defaultText : L"");
    return false;
}

int XmlNode::GetInt(int defaultValue) const {
    WideTextBuffer text;
    if (!GetText(text, nullptr)) {
        return defaultValue;
    }
    wchar_t* end = nullptr;
    // This parse only tells whether a number begins the text: end stays at the start for "abc" or
    // an empty text, which give the default, while "12px" goes on to ToInt.
    std::wcstol(text.Get(), &end, 10);
    return end == text.Get() ? defaultValue : text.ToInt();
}

double XmlNode::GetDouble(double defaultValue) const {
    WideTextBuffer text;
    if (!GetText(text, nullptr)) {
        return defaultValue;
    }
    wchar_t* end = nullptr;
    // The same test as in GetInt; wcstod also takes exponents, so "1e3" counts as a number, and
    // its decimal point follows the current C locale.
    std::wcstod(text.Get(), &end);
    return end == text.Get() ? defaultValue : text.ToDouble();
}

bool XmlNode::FindAttribute(const char* name, XmlNode* result) const {
    auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(tree_)));
    if (!name || !result || !info || !info->attributes) {
        return false;
    }
    CFStringHolder key(name);
    if (key.IsEmpty()) {
        return false;
    }
    auto value = static_cast<CFStringRef>(CFDictionaryGetValue(info->attributes, key.Get()));
    if (!value) {
        return false;
    }
    // Every failure has returned by now, so result changes completely or not at all. A reused
    // result may still hold a tree, which GetText would prefer to the value.
    result->tree_ = nullptr;
    result->value_ = value;
    result->name_ = name_;
    return true;
}
