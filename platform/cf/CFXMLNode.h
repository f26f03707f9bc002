// CoreFoundation XML trees: a document parsed into a tree whose every level carries one XML node
// (document, element, text, ...). Texts and attribute values are kept as the document writes
// them: entity and character references are not replaced, so readers decode them themselves.
#pragma once

#include "platform/cf/CFArray.h"
#include "platform/cf/CFBase.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

struct __CFTree;
using CFTreeRef = __CFTree*;
using CFXMLTreeRef = CFTreeRef;

struct __CFXMLNode;
using CFXMLNodeRef = const __CFXMLNode*;

enum CFXMLNodeTypeCode : CFIndex {
    kCFXMLNodeTypeDocument = 1,
    kCFXMLNodeTypeElement = 2,
    kCFXMLNodeTypeProcessingInstruction = 4,
    kCFXMLNodeTypeComment = 5,
    kCFXMLNodeTypeText = 6,
    kCFXMLNodeTypeCDATASection = 7,
    kCFXMLNodeTypeWhitespace = 14,
};

// The information of an element node: its attributes (name to value, both CFStrings), their
// names in document order, and whether the element was written as an empty-element tag.
struct CFXMLElementInfo {
    CFDictionaryRef attributes;
    CFArrayRef attributeOrder;
    Boolean isEmpty;
    char _reserved[3];
};

enum : CFOptionFlags {
    kCFXMLParserNoOptions = 0,
};
constexpr CFIndex kCFXMLNodeCurrentVersion = 1;

CFTypeID CFTreeGetTypeID();
CFTypeID CFXMLNodeGetTypeID();

// Parses a whole document. The root tree's node is the document node; elements, texts (runs of
// white space alone as whitespace nodes), CDATA sections, comments and processing instructions
// follow as children in document order. The XML declaration and the document type declaration
// are not kept. No external entity is ever loaded. Null when the data is not a well-formed
// document. The caller releases the tree, which releases every subtree and node with it.
CFXMLTreeRef CFXMLTreeCreateFromData(CFAllocatorRef allocator, CFDataRef xmlData,
                                     CFURLRef dataSource, CFOptionFlags parseOptions,
                                     CFIndex versionOfNodes);

// 0 for null.
CFIndex CFTreeGetChildCount(CFTreeRef tree);
// Not retained for the caller; null for an index outside the children.
CFTreeRef CFTreeGetChildAtIndex(CFTreeRef tree, CFIndex index);
// Not retained for the caller; null for null.
CFXMLNodeRef CFXMLTreeGetNode(CFXMLTreeRef tree);

CFXMLNodeTypeCode CFXMLNodeGetTypeCode(CFXMLNodeRef node);
// The element's name, the text itself, the comment's text, the instruction's target; null for
// the document node. Not retained for the caller.
CFStringRef CFXMLNodeGetString(CFXMLNodeRef node);
// A CFXMLElementInfo for an element node, null for every other node.
const void* CFXMLNodeGetInfoPtr(CFXMLNodeRef node);
