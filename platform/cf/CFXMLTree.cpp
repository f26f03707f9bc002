/*
 * Parses XML bytes with expat and builds a tree of reference-counted objects that the CFTree and
 * CFXMLNode accessors read. CFXMLTreeCreateFromData runs the parser over the whole input in one
 * call, and its callbacks drive a Builder, which keeps a stack of open elements and adds each
 * finished piece to the innermost one. Character data gathers in a buffer that has to be flushed
 * before any other event changes the tree, or order and parentage would be lost. A failure inside
 * a callback stops the parser, and the partial tree is then released. Trees own their nodes and
 * subtrees, so the accessors return borrowed references.
 */
#include "platform/cf/CFXMLNode.h"

#include "platform/cf/CFObject.h"
#include "platform/text/TextEncoding.h"

#include <expat.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes over the caller's reference to string: the constructor does not retain it, yet the
// destructor releases it.
class NodeObject final : public cf::Object {
public:
    NodeObject(CFXMLNodeTypeCode code, CFStringRef string)
        : cf::Object(cf::kTypeIDXMLNode), code(code), string(string) {}
    ~NodeObject() override {
        CFRelease(string);
        CFRelease(info.attributes);
        CFRelease(info.attributeOrder);
    }

    CFXMLNodeTypeCode code;
    CFStringRef string;
    // Starts zeroed and is filled only by StartElement, so the references stay null in every other
    // kind of node.
    CFXMLElementInfo info{};
};

// Owns one reference to its node and one to each child; adding a child hands over the reference it
// was created with.
class TreeObject final : public cf::Object {
public:
    explicit TreeObject(NodeObject* node) : cf::Object(cf::kTypeIDXMLTree), node(node) {}
    ~TreeObject() override {
        CFRelease(node);
        // Subtrees are freed from a work list rather than by recursion, so a deeply nested
        // document cannot exhaust the stack.
        std::vector<TreeObject*> pending = std::move(children);
        while (!pending.empty()) {
            TreeObject* tree = pending.back();
            pending.pop_back();
            // A subtree that someone else still retains only loses this reference and keeps its
            // own children.
            if (!tree->Release()) {
                continue;
            }
            for (TreeObject* child : tree->children) {
                pending.push_back(child);
            }
            // The children are on the work list now. Clearing the vector first means the delete
            // below runs a destructor that finds no subtrees and releases only the node, so the
            // nesting of destructors stays shallow.
            tree->children.clear();
            delete tree;
        }
    }

    NodeObject* node;
    std::vector<TreeObject*> children;
};

const TreeObject* AsTree(CFTreeRef ref) {
    return cf::As<TreeObject>(ref, cf::kTypeIDXMLTree);
}
const NodeObject* AsNode(CFXMLNodeRef ref) {
    return cf::As<NodeObject>(ref, cf::kTypeIDXMLNode);
}
// Goes through the Object base so that the reference holds that base's address.
CFTreeRef Ref(TreeObject* tree) {
    return reinterpret_cast<CFTreeRef>(static_cast<cf::Object*>(tree));
}

CFStringRef MakeString(const char* utf8, std::size_t length) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8),
                                   CFIndex(length), kCFStringEncodingUTF8, false);
}

// Documents declared in MacRoman, the program's 8-bit text, besides the encodings expat knows.
int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    // Encoding names are matched without regard to ASCII case, so "Macintosh" and "MACINTOSH" are
    // both accepted.
    std::string lower(name);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (lower != "macintosh" && lower != "x-mac-roman" && lower != "macroman") {
        return XML_STATUS_ERROR;
    }
    // Each byte stands for one whole character, so the map gives its code point directly and no
    // convert function is needed for multi-byte sequences.
    for (int byte = 0; byte < 256; ++byte) {
        info->map[byte] = int(text::MacRomanToUnicode(UInt8(byte)));
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Builds the tree from expat's callbacks. Character data reaches only the default handler
// (no character data handler is set), which gives it as written, references included; the start
// tag of each element is taken the same way, so its attribute values keep their references too.
class Builder {
public:
    explicit Builder(XML_Parser parser) : parser_(parser) {
        // The document tree sits at the bottom of the stack for the builder's whole life, so
        // front() and back() are valid in every callback.
        open_.push_back(new TreeObject(new NodeObject(kCFXMLNodeTypeDocument, nullptr)));
    }
    // Releases only the document; the other entries of open_ are borrowed from their parents and
    // go with it.
    ~Builder() { CFRelease(Ref(open_.front())); }

    // The document, handed to the caller; null when the build failed.
    CFXMLTreeRef Finish() {
        // A size other than 1 means that an element is still open, or that the document entry is
        // not the only one left.
        if (failed_ || open_.size() != 1) {
            return nullptr;
        }
        TreeObject* document = open_.front();
        // A fresh empty document takes the old one's place, so the destructor still has something
        // to release and does not touch the tree handed out.
        open_.front() = new TreeObject(new NodeObject(kCFXMLNodeTypeDocument, nullptr));
        return Ref(document);
    }

    // The text comes with a length and no terminator, and one run may arrive in several calls,
    // hence the appending.
    static void XMLCALL OnDefault(void* data, const XML_Char* s, int length) {
        auto* self = static_cast<Builder*>(data);
        if (self->capturingTag_) {
            self->tag_.append(s, std::size_t(length));
        } else if (self->open_.size() > 1) {
            // Outside the root element only the prolog's markup and white space arrive here.
            self->text_.append(s, std::size_t(length));
        }
    }

    // The attribute array from expat is left unused because its values have their references
    // replaced. Reading the tag itself also means that defaults declared in a DTD do not appear
    // among the attributes.
    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
        auto* self = static_cast<Builder*>(data);
        self->FlushText();
        self->tag_.clear();
        self->capturingTag_ = true;
        // Makes expat pass the current start tag to OnDefault before this call returns. The flag
        // around it steers those characters into tag_ instead of text_.
        XML_DefaultCurrent(self->parser_);
        self->capturingTag_ = false;
        self->StartElement(name);
    }

    static void XMLCALL OnEnd(void* data, const XML_Char*) {
        auto* self = static_cast<Builder*>(data);
        // Must come before the pop: in "<a>x</a>" the text "x" would otherwise become a sibling of
        // "a" instead of its child.
        self->FlushText();
        // Keeps the document on the stack. After Fail expat may still report the end of an
        // empty-element tag, even when StartElement gave up before pushing anything.
        if (self->open_.size() > 1) {
            self->open_.pop_back();
        }
    }

    static void XMLCALL OnComment(void* data, const XML_Char* text) {
        auto* self = static_cast<Builder*>(data);
        self->FlushText();
        self->AddLeaf(kCFXMLNodeTypeComment, text, std::char_traits<char>::length(text));
    }

    // Only the target is kept as the node's string; the instruction's data is dropped.
    static void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char*) {
        auto* self = static_cast<Builder*>(data);
        self->FlushText();
        self->AddLeaf(kCFXMLNodeTypeProcessingInstruction, target,
                      std::char_traits<char>::length(target));
    }

    static void XMLCALL OnCdataStart(void* data) {
        auto* self = static_cast<Builder*>(data);
        // Text before the section becomes its own leaf, so text_ holds nothing but the section's
        // content when OnCdataEnd reads it.
        self->FlushText();
        self->inCdata_ = true;
    }

    static void XMLCALL OnCdataEnd(void* data) {
        auto* self = static_cast<Builder*>(data);
        self->inCdata_ = false;
        // Calls AddLeaf directly, so an empty section is added too and one of white space alone
        // keeps the CDATA type.
        self->AddLeaf(kCFXMLNodeTypeCDATASection, self->text_.data(), self->text_.size());
        self->text_.clear();
    }

private:
    // Turns the gathered run into one leaf of the innermost open element. Callbacks that add a
    // child or close an element call it first. Inside a CDATA section it does nothing, leaving the
    // text for OnCdataEnd.
    void FlushText() {
        if (text_.empty() || inCdata_) {
            return;
        }
        // Judged on the text as written: a line break with indentation is white space, but "&#32;"
        // counts as text because its characters are not blanks.
        bool blank = true;
        for (char c : text_) {
            blank = blank && IsSpace(c);
        }
        AddLeaf(blank ? kCFXMLNodeTypeWhitespace : kCFXMLNodeTypeText, text_.data(), text_.size());
        text_.clear();
    }

    void AddLeaf(CFXMLNodeTypeCode code, const char* text, std::size_t length) {
        CFStringRef string = MakeString(text, length);
        if (!string) {
            Fail();
            return;
        }
        // The new node takes over the string's reference, and the parent takes over the new
        // tree's.
        open_.back()->children.push_back(new TreeObject(new NodeObject(code, string)));
    }

    void StartElement(const char* name) {
        CFStringRef string = MakeString(name, std::char_traits<char>::length(name));
        if (!string) {
            Fail();
            return;
        }
        auto* node = new NodeObject(kCFXMLNodeTypeElement, string);
        CFMutableDictionaryRef attributes =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        CFMutableArrayRef order =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        // The node now owns both collections and releases them in its destructor. ReadAttributes
        // fills them through the mutable references.
        node->info.attributes = attributes;
        node->info.attributeOrder = order;
        auto* tree = new TreeObject(node);
        // Linked to its parent before the attributes are read, so a failure there needs no cleanup
        // here: the element is freed with the document.
        open_.back()->children.push_back(tree);
        open_.push_back(tree);
        if (!ReadAttributes(attributes, order, &node->info.isEmpty)) {
            Fail();
        }
    }

    // Takes the attributes out of the start tag as written: <name (S name S? = S? quoted)* S? /?>.
    // Expat has checked the tag's syntax already; anything unexpected fails the parse.
    bool ReadAttributes(CFMutableDictionaryRef attributes, CFMutableArrayRef order,
                        Boolean* isEmpty) {
        // For <a x="1" y='2'/> the scan passes "a", stores x as 1 and y as 2, then meets the slash
        // and sets isEmpty; <a></a> ends at ">" and leaves it false.
        const std::string& t = tag_;
        std::size_t i = 1;
        if (t.size() < 2 || t[0] != '<') {
            return false;
        }
        while (i < t.size() && !IsSpace(t[i]) && t[i] != '/' && t[i] != '>') {
            ++i;
        }
        for (;;) {
            while (i < t.size() && IsSpace(t[i])) {
                ++i;
            }
            if (i >= t.size()) {
                return false;
            }
            if (t[i] == '>' || t[i] == '/') {
                *isEmpty = t[i] == '/';
                return true;
            }
            const std::size_t nameStart = i;
            while (i < t.size() && !IsSpace(t[i]) && t[i] != '=') {
                ++i;
            }
            const std::size_t nameEnd = i;
            while (i < t.size() && IsSpace(t[i])) {
                ++i;
            }
            if (i >= t.size() || t[i] != '=') {
                return false;
            }
            ++i;
            while (i < t.size() && IsSpace(t[i])) {
                ++i;
            }
            if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) {
                return false;
            }
            // The value runs to the same kind of quote that opened it, so it may hold the other
            // kind, as well as "/" and ">".
            const char quote = t[i++];
            const std::size_t valueStart = i;
            while (i < t.size() && t[i] != quote) {
                ++i;
            }
            if (i >= t.size() || nameEnd == nameStart) {
                return false;
            }
            CFStringRef name = MakeString(t.data() + nameStart, nameEnd - nameStart);
            CFStringRef value = MakeString(t.data() + valueStart, i - valueStart);
            ++i;
            const bool made = name && value;
            if (made) {
                CFDictionarySetValue(attributes, name, value);
                // Expat rejects a repeated attribute name, so the order array and the dictionary
                // list the same names.
                CFArrayAppendValue(order, name);
            }
            // The collections hold their own references through the CFType callbacks, so the ones
            // created here are given up whether or not the pair was stored.
            CFRelease(name);
            CFRelease(value);
            if (!made) {
                return false;
            }
        }
    }

    // Records the failure and stops the parser for good (XML_FALSE means it cannot be resumed),
    // which makes XML_Parse report an error. The flag keeps later failures from stopping it again.
    void Fail() {
        if (!failed_) {
            failed_ = true;
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    XML_Parser parser_;
    // The path from the document to the innermost open element; back() receives new children.
    std::vector<TreeObject*> open_;
    // Character data not yet turned into a node, as written in the document but converted to
    // UTF-8.
    std::string text_;
    // The latest start tag from "<" to ">", valid from OnStart until the next element begins.
    std::string tag_;
    bool capturingTag_ = false;
    bool inCdata_ = false;
    bool failed_ = false;
};

} // namespace

CFTypeID CFTreeGetTypeID() {
    return cf::kTypeIDXMLTree;
}

CFTypeID CFXMLNodeGetTypeID() {
    return cf::kTypeIDXMLNode;
}

CFXMLTreeRef CFXMLTreeCreateFromData(CFAllocatorRef, CFDataRef xmlData, CFURLRef, CFOptionFlags,
                                     CFIndex) {
    const CFIndex length = CFDataGetLength(xmlData);
    // XML_Parse takes its length as an int, so longer data is refused rather than cut by the
    // conversion below.
    if (length <= 0 || length > INT_MAX) {
        return nullptr;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return nullptr;
    }
    CFXMLTreeRef result = nullptr;
    {
        // The inner scope ends the builder, and with it a tree that was not handed out, before the
        // parser it points to is freed.
        Builder builder(parser);
        XML_SetUserData(parser, &builder);
        // This form of the default handler also stops expat from expanding internal entities; the
        // Expand variant would deliver their replacement text and lose the references.
        XML_SetDefaultHandler(parser, &Builder::OnDefault);
        XML_SetElementHandler(parser, &Builder::OnStart, &Builder::OnEnd);
        XML_SetCommentHandler(parser, &Builder::OnComment);
        XML_SetProcessingInstructionHandler(parser, &Builder::OnInstruction);
        XML_SetCdataSectionHandler(parser, &Builder::OnCdataStart, &Builder::OnCdataEnd);
        // Parameter entities and the external subset are never read.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUnknownEncodingHandler(parser, &OnUnknownEncoding, nullptr);
        const char* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(xmlData));
        // XML_TRUE marks the input as complete, so an element left open at the end is an error and
        // not a wait for more data.
        if (XML_Parse(parser, bytes, int(length), XML_TRUE) == XML_STATUS_OK) {
            result = builder.Finish();
        }
    }
    XML_ParserFree(parser);
    return result;
}

CFIndex CFTreeGetChildCount(CFTreeRef tree) {
    const TreeObject* object = AsTree(tree);
    return object ? CFIndex(object->children.size()) : 0;
}

CFTreeRef CFTreeGetChildAtIndex(CFTreeRef tree, CFIndex index) {
    const TreeObject* object = AsTree(tree);
    // The sign is tested first, because a negative index would turn into a huge value in the cast.
    if (!object || index < 0 || std::size_t(index) >= object->children.size()) {
        return nullptr;
    }
    return Ref(object->children[std::size_t(index)]);
}

CFXMLNodeRef CFXMLTreeGetNode(CFXMLTreeRef tree) {
    const TreeObject* object = AsTree(tree);
    return object ? reinterpret_cast<CFXMLNodeRef>(static_cast<const cf::Object*>(object->node))
                  : nullptr;
}

CFXMLNodeTypeCode CFXMLNodeGetTypeCode(CFXMLNodeRef node) {
    const NodeObject* object = AsNode(node);
    // 0 is none of the type codes, so callers can tell a bad reference from a real node.
    return object ? object->code : CFXMLNodeTypeCode(0);
}

CFStringRef CFXMLNodeGetString(CFXMLNodeRef node) {
    const NodeObject* object = AsNode(node);
    return object ? object->string : nullptr;
}

const void* CFXMLNodeGetInfoPtr(CFXMLNodeRef node) {
    const NodeObject* object = AsNode(node);
    if (!object || object->code != kCFXMLNodeTypeElement) {
        return nullptr;
    }
    // Points into the node itself, so it is valid only while the node lives.
    return &object->info;
}
