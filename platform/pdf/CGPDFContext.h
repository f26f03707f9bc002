// The CoreGraphics PDF context: a PDF file of pages with a media box each, drawn into, and its
// document information (the auxiliary dictionary's "Title", "Producer", "Author", "Subject",
// "Creator" and "Keywords" texts).
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFURL.h"
#include "platform/screen/CGDisplay.h"

struct CGContext;
using CGContextRef = CGContext*;

// A context that writes the PDF file at url when it is flushed or released. Null when the URL
// has no file path or memory runs out. The rectangle is the default media box, in points.
CGContextRef CGPDFContextCreateWithURL(CFURLRef url, const CGRect* mediaBox,
                                       CFDictionaryRef auxiliaryInfo);
// Starts a page of the media box (the context's default when null).
void CGContextBeginPage(CGContextRef context, const CGRect* mediaBox);
void CGContextEndPage(CGContextRef context);
// Draws width x height pixels of red, green, blue (rows width x 3 bytes apart, top first) into
// the rectangle of the current page (PDF coordinates: origin at the bottom left).
void CGContextDrawRGBPixels(CGContextRef context, CGRect rect, UInt32 width, UInt32 height,
                            const UInt8* rgb);
// Writes the file with the pages ended so far.
void CGContextFlush(CGContextRef context);
// False once any step has failed: a page or image could not be made, or the file could not be
// written (a missing folder, a full disk). The context's own addition, so that callers can
// report a PDF that was not written.
bool CGPDFContextSucceeded(CGContextRef context);
void CGContextRelease(CGContextRef context);
