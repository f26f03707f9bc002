// The still output's format writers: the graphics exporters (BMP, PICT, PNG, Photoshop, Targa,
// TIFF), GIF, JPEG, PDF and SWF by format (Write). Apart from the post-processing (Save and the
// thumbnail), so that a program that only writes links none of the filters.
#include <cstdio>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "app/StillOutput.h"
#include "app/StillOutputFiles.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "imaging/GifImage.h"
#include "imaging/JpegImage.h"
#include "platform/Owners.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"
#include "platform/files/Files.h"
#include "platform/pdf/CGPDFContext.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quicktime/ExportComponents.h"

namespace {

// The 24-bit pixels of an image: its own, or a copy without the alpha bytes (the copy's buffer
// is not cleared first: every byte of it is written).
const UInt8* Rgb24(const Image& image, std::unique_ptr<UInt8[]>& storage) {
    // A 24-bit image is borrowed, not copied: storage stays empty and the result points into the
    // image. Otherwise the result points into storage, so the caller must keep both alive for as
    // long as it uses the pixels.
    if (image.GetBitsPerPixel() == 24)
        return image.GetPixels();
    // The width is widened to size_t before multiplying, so the pixel count is not computed in a
    // narrower type.
    const std::size_t count = std::size_t(image.GetWidth()) * image.GetHeight();
    storage = std::make_unique_for_overwrite<UInt8[]>(count * 3);
    const UInt8* p = image.GetPixels();
    for (std::size_t i = 0; i < count; ++i) {
        // Four source bytes become three and the channel order is kept. For pixel 2, bytes 8, 9
        // and 10 go to 6, 7 and 8, and byte 11 is dropped. The loop takes the 32-bit rows as
        // following one another without padding.
        storage[i * 3] = p[i * 4];
        storage[i * 3 + 1] = p[i * 4 + 1];
        storage[i * 3 + 2] = p[i * 4 + 2];
    }
    return storage.get();
}

// The export depth of a colour mode: 256 colours 8, thousands 16, an unchanged picture the
// main screen's depth (32 without a screen), the others 32.
long ExportDepth(SInt32 colorMode) {
    switch (colorMode) {
    case kColorMode256:
        return 8;
    case kColorModeThousands:
        return 16;
    case kColorModeUnchanged: {
        GDHandle device = GetMainDevice();
        // Each level of the handle is tested before it is followed, so a missing device or pixel
        // map ends in the 32 below. A screen depth other than 8, 16 or 32, such as 4, also ends
        // there.
        if (device && *device && (*device)->gdPMap && *(*device)->gdPMap) {
            const short depth = (*(*device)->gdPMap)->pixelSize;
            if (depth == 8 || depth == 16 || depth == 32)
                return depth;
        }
        return 32;
    }
    default:
        return 32;
    }
}

// The check each writer here makes before it creates a file. Other depths must be refused, because
// Rgb24 takes whatever is not 24-bit as four bytes per pixel.
bool HasUsablePixels(const Image& image) {
    return image.HasPixels() && image.GetWidth() > 0 && image.GetHeight() > 0 &&
           (image.GetBitsPerPixel() == 24 || image.GetBitsPerPixel() == 32);
}

} // namespace

bool StillOutput::SaveWithGraphicsExport(const WideString& path, const Image& image,
                                         OSType subtype) {
    // QuickDraw rectangles hold 16-bit signed coordinates. A width of 40000 would turn into -25536
    // in the cast below, so larger pictures are refused first.
    if (!HasUsablePixels(image) || image.GetWidth() > 32767 || image.GetHeight() > 32767)
        return false;
    Rect bounds;
    SetRect(&bounds, 0, 0, short(image.GetWidth()), short(image.GetHeight()));
    const long depth = ExportDepth(options_.colorMode);
    // The PNG and TIFF exporters write a true-colour picture from the image's own rows; the
    // others read a 32-bit offscreen copy of it.
    PixMap rows{};
    // A PixMapHandle is a pointer to a pointer, so this variable stands in for the master pointer
    // of a real handle. It and rows must outlive the export, which is why they are declared
    // outside the branch.
    PixMapPtr rowsPointer = &rows;
    GWorldOwner world;
    PixMapHandle pixels = nullptr;
    // The direct route needs all three conditions. A 32-bit image, or a PNG in a mode of depth 8
    // or 16, goes through the offscreen copy instead.
    if (depth == 32 && image.GetBitsPerPixel() == 24 && (subtype == 'PNGf' || subtype == 'TIFF')) {
        rows.baseAddr = reinterpret_cast<Ptr>(const_cast<UInt8*>(image.GetPixels()));
        // The image's own row length is passed on, so any padding at the end of a row is stepped
        // over.
        rows.rowBytes = long(image.GetRowBytes());
        rows.bounds = bounds;
        rows.pixelType = 16;
        rows.pixelSize = 24;
        rows.cmpCount = 3;
        rows.cmpSize = 8;
        pixels = &rowsPointer;
    } else {
        if (NewGWorld(world.out(), 32, &bounds, nullptr, nullptr, 0) != noErr || !world)
            return false;
        image.DrawToGWorld(world.get(), 0, 0);
        // This handle belongs to world, which therefore stays in the outer scope until the export
        // has run.
        pixels = GetGWorldPixMap(world.get());
    }
    // Without a pixel map the && stops here and no temporary file is made. The lambda runs during
    // this call, so capturing locals by reference is sound.
    const bool ok =
        pixels && WriteThroughTemporaryFile(
                      path,
                      [&](const WideString&, const std::string& utf8) {
                          FSRef ref;
                          FSSpec spec{};
                          // An FSRef can only be made for an existing item. That holds here
                          // because the empty temporary file is created before the lambda is
                          // called; the exporter then needs the FSSpec derived from it.
                          if (FSPathMakeRef(reinterpret_cast<const UInt8*>(utf8.c_str()), &ref,
                                            nullptr) != noErr ||
                              FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec,
                                               nullptr) != noErr)
                              return false;
                          ComponentOwner exporter;
                          if (OpenADefaultComponent(GraphicsExporterComponentType, subtype,
                                                    exporter.out()) != noErr)
                              return false;
                          unsigned long written = 0;
                          LockPixels(pixels);
                          // Input, depth and destination must be set before the export starts. The
                          // first failing step skips the rest, yet control still reaches
                          // UnlockPixels, so the lock is balanced on failure too.
                          const bool exported =
                              GraphicsExportSetInputPixmap(exporter.get(), pixels) == noErr &&
                              GraphicsExportSetDepth(exporter.get(), depth) == noErr &&
                              GraphicsExportSetOutputFile(exporter.get(), &spec) == noErr &&
                              GraphicsExportDoExport(exporter.get(), &written) == noErr;
                          UnlockPixels(pixels);
                          return exported;
                      },
                      replace_);
    return ok;
}

bool StillOutput::SavePdf(const WideString& path, const Image& image) {
    if (!HasUsablePixels(image))
        return false;
    std::unique_ptr<UInt8[]> storage;
    const UInt8* rgb = Rgb24(image, storage);
    // The document's title is the file name the user sees, with its extension.
    const std::string title = WideToUtf8(GetFileName(path, false));
    return WriteThroughTemporaryFile(
        path,
        [&](const WideString&, const std::string& utf8) {
            const CFOwner<CFMutableDictionaryRef> info(CFDictionaryCreateMutable(
                nullptr, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
            if (!info)
                return false;
            const CFOwner<CFStringRef> titleString(
                CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8));
            if (titleString) {
                CFDictionarySetValue(info.get(), CFSTR("Title"), titleString.get());
            }
            CFDictionarySetValue(info.get(), CFSTR("Producer"), CFSTR("Brannock"));
            const CFOwner<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
                nullptr, reinterpret_cast<const UInt8*>(utf8.c_str()), CFIndex(utf8.size()),
                false));
            // One page unit per pixel: a 640 by 480 picture gives a page of 640 by 480 units,
            // filled to its edges.
            const CGRect mediaBox =
                CGRectMake(0, 0, CGFloat(image.GetWidth()), CGFloat(image.GetHeight()));
            // A URL that could not be made leaves the context null, so drawn stays false and the
            // temporary file is removed.
            CGContextRef context =
                url ? CGPDFContextCreateWithURL(url.get(), &mediaBox, info.get()) : nullptr;
            bool drawn = false;
            if (context) {
                CGContextBeginPage(context, &mediaBox);
                CGContextDrawRGBPixels(context, mediaBox, image.GetWidth(), image.GetHeight(), rgb);
                CGContextEndPage(context);
                CGContextFlush(context);
                // The outcome is asked for after the page is closed and flushed, so that it covers
                // the writing, and before the release, after which the context may no longer be
                // used.
                drawn = CGPDFContextSucceeded(context);
                CGContextRelease(context);
            }
            // A title string that could not be made does not stop the drawing, but it does make
            // the save fail, so no untitled document takes the target's name.
            return drawn && titleString;
        },
        replace_);
}

bool StillOutput::SaveGif(const WideString& path, const Image& image) {
    if (!HasUsablePixels(image))
        return false;
    std::unique_ptr<UInt8[]> storage;
    const UInt8* rgb = Rgb24(image, storage);
    return WriteThroughTemporaryFile(
        path,
        [&](const WideString& temporary, const std::string&) {
            // The picture goes to the temporary path, not to path. Writing to path directly would
            // bypass the replace rule and could leave a partial file there.
            return WriteGifFile(image.GetWidth(), image.GetHeight(), rgb, temporary);
        },
        replace_);
}

bool StillOutput::SaveJpeg(const WideString& path, const Image& image) {
    if (!HasUsablePixels(image))
        return false;
    JpegImage quality;
    quality.SetQuality(options_.jpegQuality);
    // The encoder reads 24- and 32-bit pixels as they are: no copy of the picture.
    return WriteThroughTemporaryFile(
        path,
        [&](const WideString& temporary, const std::string&) {
            return WriteJpegFile(image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(),
                                 image.GetPixels(), temporary);
        },
        replace_);
}

// The type code is set before a writer runs because the default case passes it on as the
// exporter's subtype. It therefore describes the chosen format even when the write then fails.
bool StillOutput::Write(const WideString& path, const Image& image) {
    // The file's type, which is also the graphics exporter's subtype for the formats it writes.
    typeCode_ = OutputFileType(options_.format);
    switch (options_.format) {
    case kImageFormatGif:
        return SaveGif(path, image);
    case kImageFormatJpeg:
        return SaveJpeg(path, image);
    case kImageFormatPdf:
        return SavePdf(path, image);
    // Both SWF formats share one writer and differ only in the flag, which is true for the
    // lossless one.
    case kImageFormatSwfJpeg:
    case kImageFormatSwfLossless:
        return SaveSwf(path, image, options_.format == kImageFormatSwfLossless);
    // A format without a case of its own lands here, so a new format with its own writer needs a
    // case above. If no exporter opens for the subtype, the save fails.
    default:
        return SaveWithGraphicsExport(path, image, typeCode_);
    }
}
