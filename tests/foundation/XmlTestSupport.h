// Helpers of the tests of XML reading and writing: documents parsed into the platform's XML
// tree, and Python's xml.etree and xmllint as independent readers of what the writers produce.
#pragma once

#include "tests/imaging/CodecTestSupport.h"

#include "platform/cf/CFXMLNode.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace xmltest {

// A parsed document, released with the holder; Document() is null when parsing failed.
class ParsedXml {
public:
    explicit ParsedXml(const std::string& text) {
        CFDataRef data = CFDataCreate(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()));
        doc_ = CFXMLTreeCreateFromData(kCFAllocatorDefault, data, nullptr, kCFXMLParserNoOptions,
                                       kCFXMLNodeCurrentVersion);
        CFRelease(data);
    }
    ~ParsedXml() {
        if (doc_) {
            CFRelease(doc_);
        }
    }
    ParsedXml(const ParsedXml&) = delete;
    ParsedXml& operator=(const ParsedXml&) = delete;

    CFXMLTreeRef Document() const { return doc_; }
    // The first element child of the document (the root element); null when there is none.
    CFXMLTreeRef Root() const {
        for (CFIndex i = 0; i < CFTreeGetChildCount(doc_); ++i) {
            CFTreeRef child = CFTreeGetChildAtIndex(doc_, i);
            if (CFXMLNodeGetTypeCode(CFXMLTreeGetNode(child)) == kCFXMLNodeTypeElement) {
                return child;
            }
        }
        return nullptr;
    }

private:
    CFXMLTreeRef doc_ = nullptr;
};

// One element as Python's xml.etree reads it: its tag, attributes and text (before the first
// child), in UTF-8.
struct OracleElement {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;
};

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Every element of the file in document order, read by xml.etree; false when it refuses the
// file.
inline bool ReadWithPython(const std::string& path, std::vector<OracleElement>* elements) {
    const std::string script = "import sys, xml.etree.ElementTree as ET\n"
                               "h = lambda s: (s or '').encode('utf-8').hex() or '-'\n"
                               "for e in ET.parse(sys.argv[1]).getroot().iter():\n"
                               "    print('E', h(e.tag))\n"
                               "    for k, v in e.attrib.items(): print('A', h(k), h(v))\n"
                               "    print('T', h(e.text))\n";
    const std::string scriptPath = path + ".oracle.py";
    codectest::WriteBytes(scriptPath, std::vector<UInt8>(script.begin(), script.end()));
    int status = 0;
    const std::string out = codectest::RunCommand(
        "/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>/dev/null", &status);
    if (status != 0) {
        return false;
    }
    elements->clear();
    std::istringstream lines(out);
    std::string kind, a, b;
    while (lines >> kind) {
        auto value = [](const std::string& hex) {
            return hex == "-" ? std::string() : FromHex(hex);
        };
        if (kind == "E") {
            lines >> a;
            elements->push_back({value(a), {}, {}});
        } else if (kind == "A" && !elements->empty()) {
            lines >> a >> b;
            elements->back().attributes[value(a)] = value(b);
        } else if (kind == "T" && !elements->empty()) {
            lines >> a;
            elements->back().text = value(a);
        }
    }
    return true;
}

// True when xmllint finds the file a well-formed document.
inline bool WellFormedForXmllint(const std::string& path) {
    int status = 0;
    codectest::RunCommand("xmllint --noout '" + path + "' 2>&1", &status);
    return status == 0;
}

inline void WriteText(const std::string& path, const std::string& bytes) {
    codectest::WriteBytes(path, std::vector<UInt8>(bytes.begin(), bytes.end()));
}

} // namespace xmltest
