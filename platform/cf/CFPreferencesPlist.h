// Conversion between CF property-list objects and libplist nodes, for the preferences store.
// Internal to platform/cf.
#pragma once

#include "platform/cf/CFBase.h"

#include <cstddef>
#include <string>

namespace cf::plist {

using Node = void*; // a libplist plist_t

// A new node for a CF value, or null when the value (or a part of it) has no property-list
// form: unsupported types, dictionary keys that are not strings, text that XML cannot hold.
Node FromCF(CFTypeRef value);
// A new CF object for a node, or null for kinds not modelled here (dates, UIDs) and for
// text that is not UTF-8.
CFTypeRef ToCF(Node node);

// The dictionary of a domain file's bytes, or null when they are not a whole XML property list
// whose root is a dictionary. Binary property lists are not taken: libplist aborts on some of
// their texts, and our files are XML.
// With problem, what was wrong is said there ("is nested more deeply than ...").
Node ParseDomain(const std::string& bytes, std::string* problem = nullptr);
// The deepest nesting of dict and array elements in an XML text, counted up to just beyond
// limit (comments, CDATA sections and declarations are skipped).
constexpr size_t kMaxContainerDepth = 256;
size_t ContainerDepth(const std::string& text, size_t limit);
void FreeNode(Node node);
// The XML form of a domain; false when libplist cannot format it.
bool FormatDomain(Node dictionary, std::string* xml);

// UTF-8 form of a CFString; false when it holds unpaired surrogates.
bool StringToUTF8(CFTypeRef string, std::string* out);
// A new CFString from UTF-8; null when the bytes are not UTF-8.
CFTypeRef StringFromUTF8(const std::string& text);

} // namespace cf::plist
