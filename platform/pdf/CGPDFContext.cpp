#include "platform/pdf/CGPDFContext.h"

#include <fcntl.h>
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/FailureReason.h"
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
void RecordError(HPDF_STATUS error, HPDF_STATUS detail, void* userData) {
    static_cast<CGContext*>(userData)->failed = true;
    char text[64];
    std::snprintf(text, sizeof text, "libharu error 0x%04X, detail %u", unsigned(error),
                  unsigned(detail));
    SetFailureReasonIfNone("making the PDF", text);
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

namespace {

// libdeflate's level 1: on screen pictures with a photograph in them a stream as small as
// tiff2pdf -z writes (zlib's default level), in a fraction of the time; its higher levels take
// longer for no smaller a stream.
constexpr int kImageDeflateLevel = 1;

// libharu writes a stream's /Filter from the filters it applies itself and drops any other; the
// image's stream is deflated already, so its filter is written with the dictionary's entries.
HPDF_STATUS WriteFlateFilter(HPDF_Dict, HPDF_Stream stream) {
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// An image XObject of width x height RGB pixels whose stream holds them deflated by libdeflate
// (libharu's own image loader deflates through zlib, byte by byte into its stream); null when
// memory runs out.
HPDF_Image DeflatedRgbImage(HPDF_Doc doc, const UInt8* rgb, UInt32 width, UInt32 height) {
    const std::size_t bytes = std::size_t(width) * height * 3;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kImageDeflateLevel);
    if (!compressor)
        return nullptr;
    // Room for the worst case, left untouched (so not resident) beyond what the stream fills.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, bytes);
    std::unique_ptr<UInt8[]> deflated(new (std::nothrow) UInt8[bound]);
    const std::size_t length =
        deflated ? libdeflate_zlib_compress(compressor, rgb, bytes, deflated.get(), bound) : 0;
    libdeflate_free_compressor(compressor);
    if (length == 0 || length > 0xFFFFFFFFu)
        return nullptr;
    HPDF_Dict image = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (!image)
        return nullptr;
    image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    image->filter = HPDF_STREAM_FILTER_NONE; // written as it is: already deflated
    image->write_fn = WriteFlateFilter;
    const bool ok = HPDF_Dict_AddName(image, "Type", "XObject") == HPDF_OK &&
                    HPDF_Dict_AddName(image, "Subtype", "Image") == HPDF_OK &&
                    HPDF_Dict_AddNumber(image, "Width", HPDF_INT32(width)) == HPDF_OK &&
                    HPDF_Dict_AddNumber(image, "Height", HPDF_INT32(height)) == HPDF_OK &&
                    HPDF_Dict_AddName(image, "ColorSpace", "DeviceRGB") == HPDF_OK &&
                    HPDF_Dict_AddNumber(image, "BitsPerComponent", 8) == HPDF_OK &&
                    HPDF_Stream_Write(image->stream, deflated.get(), HPDF_UINT(length)) ==
                        HPDF_OK;
    return ok ? image : nullptr;
}

} // namespace

void CGContextDrawRGBPixels(CGContextRef c, CGRect rect, UInt32 width, UInt32 height,
                            const UInt8* rgb) {
    if (!c)
        return;
    if (!c->page || !rgb || width == 0 || height == 0) {
        c->failed = true;
        return;
    }
    HPDF_Image image = DeflatedRgbImage(c->doc, rgb, width, height);
    if (!image || HPDF_Page_DrawImage(c->page, image, rect.origin.x, rect.origin.y, rect.size.width,
                                      rect.size.height) != HPDF_OK)
        c->failed = true;
}

namespace {

// The whole document from libharu's memory stream.
bool DocumentBytes(HPDF_Doc doc, std::vector<HPDF_BYTE>& bytes) {
    if (HPDF_SaveToStream(doc) != HPDF_OK)
        return false;
    const HPDF_UINT32 size = HPDF_GetStreamSize(doc);
    bytes.resize(size);
    HPDF_UINT32 done = 0;
    if (HPDF_ResetStream(doc) != HPDF_OK)
        return false;
    while (done < size) {
        HPDF_UINT32 chunk = size - done;
        const HPDF_STATUS status = HPDF_ReadFromStream(doc, bytes.data() + done, &chunk);
        done += chunk;
        if (status == HPDF_STREAM_EOF || chunk == 0)
            break;
        if (status != HPDF_OK)
            return false;
    }
    return done == size;
}

// Writes the bytes as the file's whole content; every write and the close are checked, so a
// full disk or a file-size limit is a failure with its cause recorded.
bool WriteWholeFile(const std::string& path, const std::vector<HPDF_BYTE>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetFailureReasonErrno("opening " + path, errno);
        return false;
    }
    const HPDF_BYTE* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetFailureReasonErrno("writing the PDF", n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    if (::close(fd) != 0) {
        SetFailureReasonErrno("writing the PDF", errno);
        return false;
    }
    return true;
}

} // namespace

void CGContextFlush(CGContextRef c) {
    if (!c)
        return;
    c->flushed = true;
    // The document is made in memory first: libharu's own file output loses the failure of its
    // last write.
    std::vector<HPDF_BYTE> bytes;
    if (c->failed || !DocumentBytes(c->doc, bytes)) {
        SetFailureReasonIfNone("making the PDF", "libharu could not build the document");
        c->failed = true;
        return;
    }
    if (!WriteWholeFile(c->path, bytes))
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
