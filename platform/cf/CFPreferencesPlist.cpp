/*
 * Converts settings between CoreFoundation objects, libplist nodes and XML text. On the way in,
 * ParseDomain screens the raw bytes with its own text scans, hands them to libplist only if they
 * pass, and ToCF then builds CF objects from the nodes. On the way out, FromCF builds nodes from
 * CF objects and FormatDomain turns a dictionary node into XML. Both conversions recurse through
 * arrays and dictionaries and are all or nothing: one element that cannot be converted discards
 * the container around it, up to the outermost. No state is kept between calls, so what matters is
 * who frees each node, buffer and CF reference.
 */
#include "platform/cf/CFPreferencesPlist.h"

#include "platform/cf/CFArray.h"
#include "platform/cf/CFBoolean.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFStringImpl.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace cf::plist {

namespace {

// Characters that an XML 1.0 document cannot carry, even escaped.
bool XmlCanHold(char16_t unit) {
    // Below 0x20 only tab, line feed and carriage return are legal in XML 1.0.
    if (unit < 0x20) {
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    }
    // Surrogate units pass, because the test sees one UTF-16 unit at a time; StringNode relies on
    // the UTF-8 conversion to refuse unpaired ones.
    return unit != 0xFFFE && unit != 0xFFFF;
}

Node StringNode(CFTypeRef string) {
    const cf::String* s = cf::AsString(static_cast<CFStringRef>(string));
    std::string text;
    if (!s || !StringToUTF8(string, &text)) {
        return nullptr;
    }
    // This check also keeps the text whole: plist_new_string takes a C string, so a zero unit
    // inside it would cut off the rest without any error.
    for (char16_t unit : s->Units()) {
        if (!XmlCanHold(unit)) {
            return nullptr;
        }
    }
    return plist_new_string(text.c_str());
}

// Every numeric character reference (&#N; or &#xN;) names a character from 1 to 0x10FFFF.
bool ReferencesAreCharacters(const std::string& text) {
    // The scan works on plain text and knows nothing of markup, so a reference inside a comment or
    // CDATA section is judged as well.
    for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
        size_t i = at + 2;
        bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        unsigned long value = 0;
        size_t digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            char c = text[i];
            int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
            if (digit < 0) {
                break;
            }
            // The value is tested after each digit, so a long run of digits returns before it can
            // overflow. For "&#x110000;" the sixth digit brings the value to 0x110000, one past
            // the last character, and the document is refused.
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            if (value > 0x10FFFF) {
                return false;
            }
        }
        // "&#0;" and "&#x000;" are both refused here, whatever the number of zeros. A reference
        // with no digits, such as "&#;", is not judged and is left to the parser.
        if (digits > 0 && value == 0) {
            return false;
        }
    }
    return true;
}

Node NumberNode(CFNumberRef number) {
    // Floating-point and integer numbers become different node kinds, so that ToCF can give back a
    // number of the same kind.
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

// Skips from `from` past `end`; npos when the document ends first.
size_t Past(const std::string& text, size_t from, const char* end) {
    size_t at = text.find(end, from);
    return at == std::string::npos ? at : at + std::strlen(end);
}

} // namespace

// Finds the depth with a flat scan from one '<' to the next, without recursion, so that deep
// nesting costs no stack here. For "<dict><array></array></dict>" depth goes 1, 2, 1, 0 and the
// result is 2.
size_t ContainerDepth(const std::string& text, size_t limit) {
    size_t depth = 0, deepest = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        // Comments and CDATA must be recognised before the general "<!" case: they may contain '>'
        // and even text like "<dict>", so skipping only to the next '>' would resume inside them
        // and count false containers.
        if (text.compare(at, 4, "<!--") == 0) {
            at = Past(text, at + 4, "-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = Past(text, at + 9, "]]>");
        } else if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) {
            at = Past(text, at + 2, ">");
        } else {
            const size_t close = text.find('>', at);
            if (close == std::string::npos) {
                break;
            }
            // Reading one character past '<' stays in range because a '>' was found after it.
            const bool ending = text[at + 1] == '/';
            const size_t nameStart = at + (ending ? 2 : 1);
            // The slash is among the delimiters so that "<dict/>" also yields the name "dict"; a
            // closing tag has its own slash stepped over first.
            const size_t nameEnd = text.find_first_of(" \t\r\n/>", nameStart);
            const std::string name = text.substr(nameStart, nameEnd - nameStart);
            if (name == "dict" || name == "array") {
                if (ending) {
                    // depth is unsigned, so a stray closing tag must leave it at zero rather than
                    // wrap it round to a huge value.
                    depth -= depth > 0 ? 1 : 0;
                } else if (text[close - 1] != '/') {
                    deepest = std::max(deepest, ++depth);
                    // Stops as soon as the answer is known to exceed the limit: with a limit of
                    // 256 the 257th open container returns 257, and the rest of the text is not
                    // read.
                    if (deepest > limit) {
                        return deepest;
                    }
                }
            }
            at = close + 1;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    return deepest;
}

Node ParseDomain(const std::string& bytes, std::string* problem) {
    // Stores the reason if the caller asked for one and returns a null Node, so that each refusal
    // below is a single return.
    auto refuse = [problem](const char* why) -> Node {
        if (problem) {
            *problem = why;
        }
        return nullptr;
    };
    // A whole XML plist ends with </plist>: libplist accepts a document cut short after a
    // closed element, and a file that was cut off would then lose its tail on the next write.
    size_t end = bytes.find_last_not_of(" \t\r\n");
    // "</plist>" has 8 characters, so its first one sits 7 before the last non-blank character.
    // The test on end keeps that subtraction from wrapping in shorter texts.
    if (end == std::string::npos || end < 7 || bytes.compare(end - 7, 8, "</plist>") != 0) {
        return refuse("is not a property list of keys and values");
    }
    // The parser, the copies and the output of libplist descend into nested containers by
    // recursion: a document nested deeper than any settings file would be is refused before
    // it reaches them.
    if (ContainerDepth(bytes, kMaxContainerDepth) > kMaxContainerDepth) {
        return refuse("is nested more deeply than a settings file can be");
    }
    // XML cannot hold the character 0, and libplist aborts on a text that contains one, so a
    // document with a 0 byte or a reference to character 0 (or beyond Unicode) is refused.
    if (bytes.find('\0') != std::string::npos || !ReferencesAreCharacters(bytes)) {
        return refuse("holds a character that XML cannot");
    }
    // The result code is not looked at: root starts as null, and a root that is still null after
    // the call means failure.
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // A property list may have any kind of value as its root. One that is not a dictionary has to
    // be freed here, since the caller only sees null.
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return root ? root : refuse("is not a property list of keys and values");
}

// Frees the node with everything below it, so it is meant for a root and not for a node that a
// container already owns.
void FreeNode(Node node) {
    plist_free(node);
}

// xml is left untouched on failure. The text comes from libplist as a malloc'd buffer, so it is
// copied and then released with free.
bool FormatDomain(Node dictionary, std::string* xml) {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(dictionary, &text, &length);
    if (!text) {
        return false;
    }
    xml->assign(text, length);
    free(text);
    return true;
}

bool StringToUTF8(CFTypeRef string, std::string* out) {
    return cf::StringToUtf8(static_cast<CFStringRef>(string), *out);
}

CFTypeRef StringFromUTF8(const std::string& text) {
    return cf::MakeStringFromUtf8(text);
}

// Picks the node kind by comparing type IDs. The node returned belongs to the caller until it is
// put into a container, which then owns it.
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
        // Empty data may have no byte pointer, so libplist is given a valid address together with
        // the length 0.
        return plist_new_data(bytes ? bytes : "", static_cast<uint64_t>(CFDataGetLength(data)));
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(value);
        Node node = plist_new_array();
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            Node item = FromCF(CFArrayGetValueAtIndex(array, i));
            if (!item) {
                // Freeing the array also frees the items already appended to it, so nothing built
                // so far leaks.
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
        // Keys and values are fetched as two parallel arrays; both are borrowed from the
        // dictionary and need no release.
        std::vector<const void*> keys(static_cast<size_t>(count));
        std::vector<const void*> values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        Node node = plist_new_dict();
        for (CFIndex i = 0; i < count; ++i) {
            std::string key;
            Node item = nullptr;
            // A key that is not a string, or has no UTF-8 form, leaves item null and so takes the
            // same way out as a value that cannot be converted.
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

// Mirrors FromCF. The caller releases the result, and the node stays owned by its tree.
CFTypeRef ToCF(Node node) {
    if (!node) {
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        // The text is copied into a std::string first because libplist's buffer must be freed
        // whether or not the bytes turn out to be valid UTF-8.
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
        // Undoes the cast in NumberNode: -1 is stored as 64 one bits, and the cast back gives -1
        // again.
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
            // The array's callbacks retain the item on append, so the reference from ToCF has to
            // be given up here or it would leak.
            CFRelease(item);
        }
        return array;
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dictionary =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        // libplist allocates the iterator, and the loop has two ways to end, so it is freed once
        // after the loop rather than at each exit.
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary. The item is borrowed from the node and
            // must not be freed, while the key is a fresh copy that must be.
            if (!item) {
                free(key);
                break;
            }
            CFTypeRef cfKey = StringFromUTF8(key ? key : "");
            CFTypeRef cfValue = ToCF(item);
            free(key);
            // One bad key or value ends the loop and drops the whole dictionary, so a caller does
            // not mistake a partial domain for a complete one.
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
    // Dates, UIDs and other kinds give null, which the containers above pass on as their own
    // failure.
    default:
        return nullptr;
    }
}

} // namespace cf::plist
