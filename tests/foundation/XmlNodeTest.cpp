// Reading settings values out of parsed XML: entity decoding, element text against attribute
// values, numbers with their defaults, and values that are not numbers.
#include "foundation/XmlNode.h"

#include "tests/foundation/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using xmltest::ParsedXml;

std::wstring Decoded(const wchar_t* text) {
    WideTextBuffer buffer;
    buffer.Assign(text);
    XmlNode::DecodeEntities(buffer);
    return buffer.Get();
}

TEST(XmlNodeDecode, ReferencesThatDecodeAndThoseThatStay) {
    const std::wstring thirtyDigits = L"&#x" + std::wstring(28, L'0') + L"41;";
    const std::wstring twentyNineDigits = L"&#x" + std::wstring(27, L'0') + L"41;";
    struct Case {
        std::wstring text;
        std::wstring decoded;
    } cases[] = {
        {L"&quot;", L"\""},
        {L"&apos;", L"'"},
        {L"&amp;", L"&"},
        {L"&lt;", L"<"},
        {L"&gt;", L">"},
        {L"a&quot;b&apos;c&amp;d&lt;e&gt;f", L"a\"b'c&d<e>f"},
        {L"&#xc4;", L"\u00C4"},
        {L"&#xC4;&#x41;", L"\u00C4A"},
        {L"&#x1F600;", L"\U0001F600"},
        {twentyNineDigits, L"A"},
        // Decoded once only: the ampersand a reference gives starts nothing.
        {L"&amp;lt;", L"&lt;"},
        {L"&&amp;", L"&&"},
        // Left as written.
        {L"&#65;", L"&#65;"},
        {L"&nbsp;", L"&nbsp;"},
        {L"&AMP;", L"&AMP;"},
        {L"&#x;", L"&#x;"},
        {L"&#x41", L"&#x41"},
        {L"&#x", L"&#x"},
        {L"&", L"&"},
        {L"x&#x4g;", L"x&#x4g;"},
        {thirtyDigits, thirtyDigits},
        {L"&#x0;", L"&#x0;"},
        {L"&#xD800;", L"&#xD800;"},
        {L"&#x110000;", L"&#x110000;"},
        {L"&#xFFFFFFFFFFFFFFFFFFFFFFFF;", L"&#xFFFFFFFFFFFFFFFFFFFFFFFF;"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decoded(c.text.c_str()), c.decoded) << std::string(c.text.begin(), c.text.end());
    }
}

// The attribute "v" of the root element, found by name.
XmlNode Attribute(const ParsedXml& xml, const char* name, bool* found) {
    XmlNode element(xml.Root());
    XmlNode attribute;
    *found = element.FindAttribute(name, &attribute);
    return attribute;
}

TEST(XmlNodeRead, IntegersFromAttributesAndElementText) {
    struct Case {
        const char* document;
        bool fromAttribute;
        int expected;
    } cases[] = {
        {"<e v='12'/>", true, 12},
        {"<e v=' -7'/>", true, -7},
        {"<e v='+3x'/>", true, 3},
        // The attribute loses its line feed before the number is read; element text keeps it.
        {"<e v='1\n2'/>", true, 12},
        {"<e>1\n2</e>", false, 1},
        {"<e v='&#x31;&#x32;'/>", true, 12},
        {"<e v='99999999999'/>", true, INT_MAX},
        {"<e v='-99999999999'/>", true, INT_MIN},
        // Not a number: the default.
        {"<e v='abc'/>", true, -99},
        {"<e v=''/>", true, -99},
        {"<e v='&#65;'/>", true, -99},
        {"<e><![CDATA[42]]></e>", false, 42},
        // No text at all: the element is empty or begins with a child element.
        {"<e/>", false, -99},
        {"<e><c>5</c>5</e>", false, -99},
    };
    for (const Case& c : cases) {
        ParsedXml xml(c.document);
        ASSERT_NE(xml.Root(), nullptr) << c.document;
        if (c.fromAttribute) {
            bool found = false;
            XmlNode v = Attribute(xml, "v", &found);
            ASSERT_TRUE(found) << c.document;
            EXPECT_EQ(v.GetInt(-99), c.expected) << c.document;
        } else {
            EXPECT_EQ(XmlNode(xml.Root()).GetInt(-99), c.expected) << c.document;
        }
    }
}

TEST(XmlNodeRead, Doubles) {
    struct Case {
        const char* value;
        double expected;
    } cases[] = {{"2.5", 2.5}, {"-0.125", -0.125}, {"1e3", 1000.0},
                 {"7", 7.0},   {"x1", 4.5},        {"", 4.5}};
    for (const Case& c : cases) {
        ParsedXml xml(std::string("<e r='") + c.value + "'/>");
        bool found = false;
        XmlNode r = Attribute(xml, "r", &found);
        ASSERT_TRUE(found);
        EXPECT_DOUBLE_EQ(r.GetDouble(4.5), c.expected) << c.value;
    }
}

TEST(XmlNodeRead, TextOfElementsAndAttributes) {
    ParsedXml xml("<item name='a &amp; b&#xa;c'>x &lt; y\n z<!--n--></item>");
    XmlNode element(xml.Root());
    EXPECT_EQ(element.GetName(), L"item");
    WideTextBuffer text;
    EXPECT_TRUE(element.GetText(text, L"unused"));
    EXPECT_STREQ(text.Get(), L"x < y\n z");

    XmlNode name;
    ASSERT_TRUE(element.FindAttribute("name", &name));
    EXPECT_EQ(name.GetName(), L"item");
    EXPECT_EQ(name.GetTree(), nullptr);
    EXPECT_TRUE(name.GetText(text, nullptr));
    EXPECT_STREQ(text.Get(), L"a & bc");
}

TEST(XmlNodeRead, NodesWithoutAValue) {
    XmlNode none;
    WideTextBuffer text;
    EXPECT_FALSE(none.GetText(text, L"fallback"));
    EXPECT_STREQ(text.Get(), L"fallback");
    EXPECT_FALSE(none.GetText(text, nullptr));
    EXPECT_STREQ(text.Get(), L"");
    EXPECT_EQ(none.GetInt(17), 17);
    EXPECT_DOUBLE_EQ(none.GetDouble(0.5), 0.5);
    XmlNode result;
    EXPECT_FALSE(none.FindAttribute("v", &result));

    // An element without text leaves the buffer as it was.
    ParsedXml xml("<e v='1'><child/></e>");
    XmlNode element(xml.Root());
    text.Assign(L"kept");
    EXPECT_FALSE(element.GetText(text, L"default"));
    EXPECT_STREQ(text.Get(), L"kept");
    EXPECT_FALSE(element.FindAttribute("w", &result));
    EXPECT_FALSE(element.FindAttribute(nullptr, &result));
    EXPECT_EQ(result.GetAttributeValue(), nullptr);

    // A node that is not an element has no attributes.
    XmlNode child(CFTreeGetChildAtIndex(xml.Root(), 0));
    EXPECT_FALSE(child.FindAttribute("v", &result));
}

} // namespace
