// XML settings documents from outside: any bytes are either refused or give a tree in which
// every element's text and every attribute's value can be read as text and numbers; decoding
// references never makes a text longer, and text written escaped reads back the same.
// fuzz-deps: foundation platform_cf

#include "foundation/TextWriter.h"
#include "foundation/XmlNode.h"
#include "platform/cf/CFXMLNode.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

namespace {

void CheckText(const XmlNode& node) {
    WideTextBuffer text;
    if (!node.GetText(text, L"")) {
        return;
    }
    node.GetInt(0);
    node.GetDouble(0.0);
    // What we read, written escaped into a document of our own, reads back unchanged.
    std::ostringstream out;
    TextWriter writer(out, kCFStringEncodingUTF8);
    writer.WriteWide(L"<t>").WriteEscaped(text.Get()).WriteWide(L"</t>");
    if (!out.good()) {
        return; // a character no document can carry, decoded from a reference
    }
    const std::string bytes = out.str();
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
    CFXMLTreeRef again = CFXMLTreeCreateFromData(nullptr, data, nullptr, 0, 1);
    CFRelease(data);
    if (!again) {
        std::abort();
    }
    WideTextBuffer reread;
    const bool hasText = XmlNode(CFTreeGetChildAtIndex(again, 0)).GetText(reread, L"");
    if (text.GetLength() > 0 && (!hasText || std::wcscmp(reread.Get(), text.Get()) != 0)) {
        std::abort();
    }
    CFRelease(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    CFDataRef bytes = CFDataCreate(nullptr, data, CFIndex(size));
    CFXMLTreeRef doc = CFXMLTreeCreateFromData(nullptr, bytes, nullptr, 0, 1);
    CFRelease(bytes);
    if (!doc) {
        return 0;
    }
    std::vector<CFTreeRef> pending{doc};
    while (!pending.empty()) {
        CFTreeRef tree = pending.back();
        pending.pop_back();
        CFXMLNodeRef node = CFXMLTreeGetNode(tree);
        if (CFXMLNodeGetTypeCode(node) == kCFXMLNodeTypeElement) {
            XmlNode element(tree);
            CheckText(element);
            auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(node));
            for (CFIndex i = 0; i < CFArrayGetCount(info->attributeOrder); ++i) {
                auto name =
                    static_cast<CFStringRef>(CFArrayGetValueAtIndex(info->attributeOrder, i));
                std::string narrow(std::size_t(CFStringGetLength(name)) * 3 + 1, '\0');
                if (!CFStringGetCString(name, narrow.data(), CFIndex(narrow.size()),
                                        kCFStringEncodingMacRoman)) {
                    continue;
                }
                XmlNode attribute;
                if (!element.FindAttribute(narrow.c_str(), &attribute)) {
                    std::abort();
                }
                CheckText(attribute);
            }
        } else if (CFStringRef string = CFXMLNodeGetString(node)) {
            WideTextBuffer text;
            text.AssignCFString(string);
            const int before = text.GetLength();
            XmlNode::DecodeEntities(text);
            if (text.GetLength() > before) {
                std::abort();
            }
        }
        for (CFIndex i = 0; i < CFTreeGetChildCount(tree); ++i) {
            pending.push_back(CFTreeGetChildAtIndex(tree, i));
        }
    }
    CFRelease(doc);
    return 0;
}
