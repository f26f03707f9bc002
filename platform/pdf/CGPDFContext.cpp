#include "platform/pdf/CGPDFContext.h"

#include <hpdf.h>

#include <string>
#include <vector>

#include "platform/cf/CFString.h"

struct CGContext {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    std::string path;
    CGRect mediaBox{};
    bool failed = false;
    bool flushed = false;
};

namespace {

// libharu calls this for every error and goes on; the context remembers that one happened.
void RecordError(HPDF_STATUS, HPDF_STATUS, void* userData) {
    static_cast<CGContext*>(userData)->failed = true;
}

// PDF text strings without a byte-order mark are in PDFDocEncoding, which agrees with Latin-1
// for the printable characters; others become '?'.
std::string ToPdfDocText(CFStringRef text) {
    std::string out;
    const CFIndex length = CFStringGetLength(text);
    for (CFIndex i = 0; i < length; ++i) {
        const UniChar c = CFStringGetCharacterAtIndex(text, i);
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF))
            out += char(c);
        else
            out += '?';
    }
    return out;
}

void CopyInfo(CGContext* c, CFDictionaryRef info, const char* key, HPDF_InfoType type) {
    if (!info)
        return;
    CFStringRef keyString = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    const void* value = CFDictionaryGetValue(info, keyString);
    CFRelease(keyString);
    if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
        const std::string text = ToPdfDocText(static_cast<CFStringRef>(value));
        if (HPDF_SetInfoAttr(c->doc, type, text.c_str()) != HPDF_OK)
            c->failed = true;
    }
}

} // namespace

CGContextRef CGPDFContextCreateWithURL(CFURLRef url, const CGRect* mediaBox,
                                       CFDictionaryRef auxiliaryInfo) {
    if (!url)
        return nullptr;
    std::vector<UInt8> path(4096);
    if (!CFURLGetFileSystemRepresentation(url, true, path.data(), CFIndex(path.size())))
        return nullptr;
    auto* c = new CGContext;
    c->path = reinterpret_cast<const char*>(path.data());
    c->mediaBox = mediaBox ? *mediaBox : CGRectMake(0, 0, 612, 792);
    c->doc = HPDF_New(RecordError, c);
    if (!c->doc) {
        delete c;
        return nullptr;
    }
    HPDF_SetCompressionMode(c->doc, HPDF_COMP_ALL);
    CopyInfo(c, auxiliaryInfo, "Title", HPDF_INFO_TITLE);
    CopyInfo(c, auxiliaryInfo, "Producer", HPDF_INFO_PRODUCER);
    CopyInfo(c, auxiliaryInfo, "Author", HPDF_INFO_AUTHOR);
    CopyInfo(c, auxiliaryInfo, "Subject", HPDF_INFO_SUBJECT);
    CopyInfo(c, auxiliaryInfo, "Creator", HPDF_INFO_CREATOR);
    CopyInfo(c, auxiliaryInfo, "Keywords", HPDF_INFO_KEYWORDS);
    return c;
}

void CGContextBeginPage(CGContextRef c, const CGRect* mediaBox) {
    if (!c)
        return;
    const CGRect box = mediaBox ? *mediaBox : c->mediaBox;
    c->page = HPDF_AddPage(c->doc);
    if (!c->page) {
        c->failed = true;
        return;
    }
    if (HPDF_Page_SetWidth(c->page, box.size.width) != HPDF_OK ||
        HPDF_Page_SetHeight(c->page, box.size.height) != HPDF_OK)
        c->failed = true;
}

void CGContextEndPage(CGContextRef c) {
    if (c)
        c->page = nullptr;
}

void CGContextDrawRGBPixels(CGContextRef c, CGRect rect, UInt32 width, UInt32 height,
                            const UInt8* rgb) {
    if (!c)
        return;
    if (!c->page || !rgb || width == 0 || height == 0) {
        c->failed = true;
        return;
    }
    HPDF_Image image = HPDF_LoadRawImageFromMem(c->doc, rgb, width, height, HPDF_CS_DEVICE_RGB, 8);
    if (!image || HPDF_Page_DrawImage(c->page, image, rect.origin.x, rect.origin.y, rect.size.width,
                                      rect.size.height) != HPDF_OK)
        c->failed = true;
}

void CGContextFlush(CGContextRef c) {
    if (!c)
        return;
    c->flushed = true;
    if (HPDF_SaveToFile(c->doc, c->path.c_str()) != HPDF_OK)
        c->failed = true;
}

bool CGPDFContextSucceeded(CGContextRef c) {
    return c && !c->failed;
}

void CGContextRelease(CGContextRef c) {
    if (!c)
        return;
    if (!c->flushed)
        CGContextFlush(c);
    HPDF_Free(c->doc);
    delete c;
}
