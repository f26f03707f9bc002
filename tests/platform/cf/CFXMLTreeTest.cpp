// The XML tree over expat: the shape of the tree, texts and attribute values as written, the
// document encodings expat knows, and documents that must be refused.
#include "platform/cf/CFXMLNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns a tree the caller must release, or null for a refused document. The data object is
// released before the tree is used, so the tree cannot rely on the caller's reference to the
// input. The length is passed explicitly, which lets documents contain zero bytes.
CFXMLTreeRef Parse(const std::string& text) {
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                  CFIndex(text.size()));
    CFXMLTreeRef tree = CFXMLTreeCreateFromData(kCFAllocatorDefault, data, nullptr,
                                                kCFXMLParserNoOptions, kCFXMLNodeCurrentVersion);
    CFRelease(data);
    return tree;
}

// Leaves the reference alone, since the strings passed here are borrowed from nodes and
// dictionaries. The buffer is sized for the longest possible UTF-8 form plus a terminator, then
// cut to the length actually written.
std::string Utf8(CFStringRef string) {
    if (!string) {
        return "<null>";
    }
    std::string out(std::size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string),
                                                                  kCFStringEncodingUTF8)) +
                        1,
                    '\0');
    EXPECT_TRUE(CFStringGetCString(string, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8));
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// "type:string" for each child of the tree, in order.
std::vector<std::string> Children(CFTreeRef tree) {
    std::vector<std::string> out;
    for (CFIndex i = 0; i < CFTreeGetChildCount(tree); ++i) {
        // The child and its node are borrowed from the tree, so neither is released and the tree
        // must stay alive during the loop.
        CFXMLNodeRef node = CFXMLTreeGetNode(CFTreeGetChildAtIndex(tree, i));
        out.push_back(std::to_string(CFXMLNodeGetTypeCode(node)) + ":" +
                      Utf8(CFXMLNodeGetString(node)));
    }
    return out;
}

std::string Attribute(CFTreeRef element, const char* name) {
    // The info of a node without any, such as a text node, is null, which gives "<no info>". An
    // element that merely lacks the attribute gives "<absent>".
    auto* info =
        static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(element)));
    if (!info) {
        return "<no info>";
    }
    // The key is a new string object, so the lookup has to match by content and not by address.
    // The value belongs to the dictionary and stays valid after the key is released.
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    auto value = static_cast<CFStringRef>(CFDictionaryGetValue(info->attributes, key));
    CFRelease(key);
    return value ? Utf8(value) : "<absent>";
}

TEST(CFXMLTree, NodesInDocumentOrder) {
    CFXMLTreeRef doc = Parse("<?xml version=\"1.0\"?>\n<!-- top -->\n"
                             "<root a=\"1\">text<!--c--><?pi data?><![CDATA[<raw> &amp;]]>\n  "
                             "<child/>tail</root>\n");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(CFXMLNodeGetTypeCode(CFXMLTreeGetNode(doc)), kCFXMLNodeTypeDocument);
    EXPECT_EQ(CFXMLNodeGetString(CFXMLTreeGetNode(doc)), nullptr);
    // The XML declaration and the line breaks around the root produce no nodes, which leaves the
    // comment and the root element.
    EXPECT_EQ(Children(doc), (std::vector<std::string>{"5: top ", "2:root"}));
    CFTreeRef root = CFTreeGetChildAtIndex(doc, 1);
    // The numbers are node type codes: 6 is text, 5 a comment, 4 a processing instruction, 7 a
    // CDATA section and 2 an element. The run of white space before the child gets a code of its
    // own, 14, instead of counting as text. The instruction's string is its target "pi" without
    // the data, and the CDATA text keeps "&amp;" as written.
    EXPECT_EQ(Children(root), (std::vector<std::string>{"6:text", "5:c", "4:pi", "7:<raw> &amp;",
                                                        "14:\n  ", "2:child", "6:tail"}));
    // The root has seven children, so index 7 is the first one past the end.
    EXPECT_EQ(CFTreeGetChildAtIndex(root, 7), nullptr);
    EXPECT_EQ(CFTreeGetChildAtIndex(root, -1), nullptr);
    EXPECT_EQ(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(CFTreeGetChildAtIndex(root, 0))), nullptr);
    CFRelease(doc);
}

TEST(CFXMLTree, TextsAndAttributeValuesKeepTheirReferences) {
    // References must come through unexpanded, in both attribute values and text. The line break
    // within a value would become a space under normal XML attribute handling, and "\r\n" would
    // become "\n", so these inputs show that the tree keeps the source form.
    CFXMLTreeRef doc = Parse("<e plain='v' refs=\"a &amp; &lt;b&gt; &#x41;&#65; &quot;\" "
                             "q1='say \"hi\"' spaced = \"x\ny\" empty=''>"
                             "1 &amp; 2 &#xC4;&#196;\r\n3</e>");
    ASSERT_NE(doc, nullptr);
    CFTreeRef e = CFTreeGetChildAtIndex(doc, 0);
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"plain", "v"},       {"refs", "a &amp; &lt;b&gt; &#x41;&#65; &quot;"},
        {"q1", "say \"hi\""}, {"spaced", "x\ny"},
        {"empty", ""},        {"missing", "<absent>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Attribute(e, c.name), c.value) << c.name;
    }
    auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(e)));
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isEmpty);
    // The dictionary has no order, so the names are also kept in an array in document order. The
    // attributes are plain, refs, q1, spaced and empty, which puts "spaced" at index 3.
    ASSERT_EQ(CFArrayGetCount(info->attributeOrder), 5);
    EXPECT_EQ(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(info->attributeOrder, 3))),
              "spaced");
    // The references do not split the text: it arrives as one node.
    EXPECT_EQ(Children(e), (std::vector<std::string>{"6:1 &amp; 2 &#xC4;&#196;\r\n3"}));
    CFRelease(doc);
}

TEST(CFXMLTree, EmptyElementTagAndAttributesWithoutSpaceBeforeTheEnd) {
    CFXMLTreeRef doc = Parse("<r><a x='1'/><b y=\"2\"></b></r>");
    ASSERT_NE(doc, nullptr);
    CFTreeRef r = CFTreeGetChildAtIndex(doc, 0);
    struct Case {
        CFIndex index;
        const char* name;
        const char* value;
        // Tells how the tag was written, not whether the element has content: <b></b> has no
        // children either, yet it is not marked empty.
        bool empty;
    } cases[] = {{0, "x", "1", true}, {1, "y", "2", false}};
    for (const Case& c : cases) {
        CFTreeRef child = CFTreeGetChildAtIndex(r, c.index);
        EXPECT_EQ(Attribute(child, c.name), c.value);
        auto* info =
            static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(child)));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(bool(info->isEmpty), c.empty) << c.name;
    }
    CFRelease(doc);
}

TEST(CFXMLTree, DeclaredEncodingsReachUnicode) {
    // Whatever encoding the document declares, the tree must give the same Unicode text. In the
    // macintosh case the byte 0xA5 is U+2022 and 0xDB is U+20AC. The UTF-16 document needs its
    // length spelled out because of the zero bytes: a two-byte mark and 14 characters of two bytes
    // make 30.
    struct Case {
        std::string document;
        const char* text;
        const char* attribute;
    } cases[] = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><e a='\xC4'>\xE9t\xE9</e>",
         "\xC3\xA9t\xC3\xA9", "\xC3\x84"},
        {"<?xml version='1.0' encoding='UTF-8'?><e a='\xE4\xB8\xAD'>\xC3\x84</e>", "\xC3\x84",
         "\xE4\xB8\xAD"},
        {"<?xml version='1.0' encoding='macintosh'?><e a='\x80'>\xA5\xDB</e>",
         "\xE2\x80\xA2\xE2\x82\xAC", "\xC3\x84"},
        // UTF-16 little-endian with its byte-order mark: <e a='Z'>Q</e>.
        {std::string("\xFF\xFE<\0e\0 \0a\0=\0'\0Z\0'\0>\0Q\0<\0/\0e\0>\0", 30), "Q", "Z"},
    };
    for (const Case& c : cases) {
        CFXMLTreeRef doc = Parse(c.document);
        ASSERT_NE(doc, nullptr) << c.text;
        CFTreeRef e = CFTreeGetChildAtIndex(doc, 0);
        EXPECT_EQ(Children(e), (std::vector<std::string>{std::string("6:") + c.text}));
        EXPECT_EQ(Attribute(e, "a"), c.attribute);
        CFRelease(doc);
    }
}

TEST(CFXMLTree, MalformedDocumentsAreRefused) {
    // Covers documents with no element, tags left open or mismatched, a repeated or unquoted
    // attribute, an undefined entity, a second root, bytes that are not UTF-8, and character zero
    // both as a reference and as a raw byte. The last one gives its length, 3 + 1 + 4 = 8, or the
    // string would end at the zero.
    const std::string cases[] = {
        "",
        "just text",
        "<a>",
        "<a></b>",
        "<a x='1' x='2'/>",
        "<a x=1/>",
        "<a>&undefined;</a>",
        "<a/><b/>",
        "<a>\xFF\xFE</a>",
        "<a>&#0;</a>",
        std::string("<a>\0</a>", 8),
    };
    for (const std::string& c : cases) {
        CFXMLTreeRef doc = Parse(c);
        EXPECT_EQ(doc, nullptr) << c;
        // Reached only when the check above has failed; it keeps a tree returned by mistake from
        // leaking.
        if (doc) {
            CFRelease(doc);
        }
    }
    EXPECT_EQ(CFXMLTreeCreateFromData(kCFAllocatorDefault, nullptr, nullptr, 0, 1), nullptr);
}

TEST(CFXMLTree, ExternalEntitiesAreNeverRead) {
    // Both outcomes pass: a refused document, or a tree in which the reference remains as text.
    // The entity is declared in the document itself, so it is not refused merely as undefined.
    CFXMLTreeRef doc = Parse("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
                             "<a v='1'>&e;</a>");
    if (doc) {
        // The reference stays as written; nothing of the file reaches the tree.
        EXPECT_EQ(Children(CFTreeGetChildAtIndex(doc, 0)), (std::vector<std::string>{"6:&e;"}));
        CFRelease(doc);
    }
}

TEST(CFXMLTree, DeepNestingIsBuiltAndFreedWithoutRecursion) {
    // Deep enough that one stack frame for each level could exhaust the stack, during building or
    // during release. The test walks down in a loop for the same reason.
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<n>";
    }
    text += "x";
    for (int i = 0; i < depth; ++i) {
        text += "</n>";
    }
    CFXMLTreeRef doc = Parse(text);
    ASSERT_NE(doc, nullptr);
    CFTreeRef tree = doc;
    for (int i = 0; i < depth; ++i) {
        // Stops at the first wrong level, because going on would step into a child that does not
        // exist.
        ASSERT_EQ(CFTreeGetChildCount(tree), 1);
        tree = CFTreeGetChildAtIndex(tree, 0);
    }
    EXPECT_EQ(Children(tree), (std::vector<std::string>{"6:x"}));
    CFRelease(doc);
}

TEST(CFXMLTree, ASubtreeKeptByTheCallerOutlivesTheDocument) {
    CFXMLTreeRef doc = Parse("<r><k a='1'>t</k></r>");
    ASSERT_NE(doc, nullptr);
    CFTreeRef kept = CFTreeGetChildAtIndex(CFTreeGetChildAtIndex(doc, 0), 0);
    // Without this reference the release of the document would free the element along with its
    // parents. With it, the element must keep its own attributes and children after everything
    // above it is gone.
    CFRetain(kept);
    CFRelease(doc);
    EXPECT_EQ(Attribute(kept, "a"), "1");
    EXPECT_EQ(Children(kept), (std::vector<std::string>{"6:t"}));
    CFRelease(kept);
}

} // namespace
