#include "platform/cf/CFPreferencesPlist.h"

#include "platform/cf/CFArray.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"

#include <plist/plist.h>

#include <vector>

namespace cf::plist {

namespace {

// Decodes one UTF-8 sequence at text[i]; -1 for a malformed, overlong or surrogate sequence.
long DecodeUTF8(const std::string& text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    long code;
    long minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    if (i + extra >= text.size()) {
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            return -1;
        }
        code = (code << 6) | (c & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return -1;
    }
    i += extra + 1;
    return code;
}

// Characters that an XML 1.0 document cannot carry, even escaped.
bool XmlCanHold(unsigned long code) {
    if (code < 0x20) {
        return code == 0x09 || code == 0x0A || code == 0x0D;
    }
    return code != 0xFFFE && code != 0xFFFF;
}

void AppendUTF8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Node StringNode(CFTypeRef string) {
    std::string text;
    if (!StringToUTF8(string, &text)) {
        return nullptr;
    }
    size_t i = 0;
    while (i < text.size()) {
        if (!XmlCanHold(static_cast<unsigned long>(DecodeUTF8(text, i)))) {
            return nullptr;
        }
    }
    return plist_new_string(text.c_str());
}

Node NumberNode(CFNumberRef number) {
    if (CFNumberIsFloatType(number)) {
        double value = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &value);
        return plist_new_real(value);
    }
    SInt64 value = 0;
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &value)) {
        return nullptr;
    }
    // libplist keeps integers as 64-bit patterns and writes them signed.
    return plist_new_uint(static_cast<uint64_t>(value));
}

} // namespace

bool StringToUTF8(CFTypeRef string, std::string* out) {
    auto ref = static_cast<CFStringRef>(string);
    CFIndex length = CFStringGetLength(ref);
    std::vector<UniChar> units(static_cast<size_t>(length));
    if (length > 0) {
        CFStringGetCharacters(ref, CFRangeMake(0, length), units.data());
    }
    out->clear();
    for (size_t i = 0; i < units.size(); ++i) {
        unsigned long code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            return false;
        }
        AppendUTF8(*out, code);
    }
    return true;
}

CFTypeRef StringFromUTF8(const std::string& text) {
    std::vector<UniChar> units;
    units.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        long code = DecodeUTF8(text, i);
        if (code < 0) {
            return nullptr;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<UniChar>(0xD800 + (code >> 10)));
            units.push_back(static_cast<UniChar>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<UniChar>(code));
        }
    }
    return CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(),
                                        static_cast<CFIndex>(units.size()));
}

Node FromCF(CFTypeRef value) {
    if (!value) {
        return nullptr;
    }
    CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        return StringNode(value);
    }
    if (type == CFNumberGetTypeID()) {
        return NumberNode(static_cast<CFNumberRef>(value));
    }
    if (type == CFBooleanGetTypeID()) {
        return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? 1 : 0);
    }
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(value);
        auto bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
        return plist_new_data(bytes ? bytes : "", static_cast<uint64_t>(CFDataGetLength(data)));
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(value);
        Node node = plist_new_array();
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            Node item = FromCF(CFArrayGetValueAtIndex(array, i));
            if (!item) {
                plist_free(node);
                return nullptr;
            }
            plist_array_append_item(node, item);
        }
        return node;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dictionary = static_cast<CFDictionaryRef>(value);
        CFIndex count = CFDictionaryGetCount(dictionary);
        std::vector<const void*> keys(static_cast<size_t>(count));
        std::vector<const void*> values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        Node node = plist_new_dict();
        for (CFIndex i = 0; i < count; ++i) {
            std::string key;
            Node item = nullptr;
            if (CFGetTypeID(keys[i]) == CFStringGetTypeID() && StringToUTF8(keys[i], &key)) {
                item = FromCF(values[i]);
            }
            if (!item) {
                plist_free(node);
                return nullptr;
            }
            plist_dict_set_item(node, key.c_str(), item);
        }
        return node;
    }
    return nullptr;
}

CFTypeRef ToCF(Node node) {
    if (!node) {
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string copy = text ? text : "";
        free(text);
        return StringFromUTF8(copy);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        SInt64 value = static_cast<SInt64>(bits);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        CFTypeRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                      bytes ? static_cast<CFIndex>(length) : 0);
        free(bytes);
        return data;
    }
    case PLIST_ARRAY: {
        CFMutableArrayRef array =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            CFTypeRef item = ToCF(plist_array_get_item(node, i));
            if (!item) {
                CFRelease(array);
                return nullptr;
            }
            CFArrayAppendValue(array, item);
            CFRelease(item);
        }
        return array;
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dictionary =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            CFTypeRef cfKey = StringFromUTF8(key ? key : "");
            CFTypeRef cfValue = ToCF(item);
            free(key);
            ok = cfKey && cfValue;
            if (ok) {
                CFDictionarySetValue(dictionary, cfKey, cfValue);
            }
            CFRelease(cfKey);
            CFRelease(cfValue);
        }
        free(it);
        if (!ok) {
            CFRelease(dictionary);
            return nullptr;
        }
        return dictionary;
    }
    default:
        return nullptr;
    }
}

} // namespace cf::plist
