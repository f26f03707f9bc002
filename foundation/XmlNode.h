// Values of settings stored as XML: the text of an element or the value of an attribute of a
// parsed XML tree, with the document's entity references decoded, as text or as a number.
#pragma once

#include "foundation/WideString.h"
#include "foundation/WideTextBuffer.h"
#include "platform/cf/CFXMLNode.h"

class XmlNode {
public:
    // Neither an element nor an attribute value: every read gives its default.
    XmlNode() = default;
    // The element at the top of the tree. The tree is not retained: it must outlive the node.
    explicit XmlNode(CFXMLTreeRef element);
    ~XmlNode() = default;

    // An element's text is the string of its first child when that child is a text, CDATA or
    // white-space node; an attribute's text is its value with every line feed removed. Entity
    // references are decoded in both. False, with the buffer unchanged, when the element's first
    // child holds no text; false, with the buffer holding the default (empty for null), when the
    // node is neither an element nor an attribute.
    bool GetText(WideTextBuffer& buffer, const wchar_t* defaultText) const;
    // The text read as a base-10 integer (leading white space and a sign allowed, stopping at
    // the first other character, clamped to int); the default when there is no text or it does
    // not begin with a number.
    int GetInt(int defaultValue) const;
    // The same with a decimal number.
    double GetDouble(double defaultValue) const;

    // The attribute of this element with that name: result takes the value (not retained; it
    // lives as long as the tree) and this element's name. False, with result unchanged, when
    // this node is not an element or has no such attribute.
    bool FindAttribute(const char* name, XmlNode* result) const;

    const WideString& GetName() const { return name_; }
    CFXMLTreeRef GetTree() const { return tree_; }
    CFStringRef GetAttributeValue() const { return value_; }

    // Decodes, in place, the five named references (&quot; &apos; &amp; &lt; &gt;) and
    // hexadecimal character references (&#x41;). Every other ampersand stays as it is, among them
    // decimal references, unknown names, a reference without its closing semicolon and one whose
    // code is not a character (zero, a surrogate, beyond U+10FFFF).
    static void DecodeEntities(WideTextBuffer& buffer);

private:
    CFXMLTreeRef tree_ = nullptr;
    CFStringRef value_ = nullptr;
    WideString name_;
};
