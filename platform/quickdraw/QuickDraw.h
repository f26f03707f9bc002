// QuickDraw: graphics ports and offscreen worlds over pixel memory, pixel maps and colour tables,
// CopyBits and CopyDeepMask, pens and rectangles, regions, pictures and text.
//
// Everything here is plain raster code on memory; a window's port is an offscreen world that the
// window layer shows (see SetPortFlushProc).
//
// Pixel formats (rows are GetPixRowBytes apart, padded to a multiple of 16 bytes):
//   32 bits: bytes alpha, red, green, blue in memory.
//   16 bits: one big-endian word per pixel, x RRRRR GGGGG BBBBB (5-5-5, top bit unused).
//    8 bits: an index into the pixel map's colour table.
//
// Colour conversion:
//   8-bit channel from a 16-bit RGBColor component c:  c >> 8.
//   RGBColor component from an 8-bit channel v:        v * 257.
//   5-bit channel from an 8-bit one:                   v >> 3.
//   8-bit channel from a 5-bit one (bit replication):  (v << 3) | (v >> 2).
//   Index for a colour: the table entry nearest in squared RGB distance of the 8-bit channels,
//   the lowest index on a tie; no dithering.
//   Pixels converted or painted into a 32-bit map get alpha 255, except that srcCopy between two
//   32-bit maps copies the alpha byte too.
//
// Transfer modes of CopyBits and CopyDeepMask (after converting the source pixel to the
// destination's depth; 8-bit maps work on the colours of their tables):
//   srcCopy, ditherCopy: destination = source (no dithering is done).
//   srcXor:    direct pixels: destination RGB ^= ~source RGB (a black source inverts);
//              indexed: destination index ^= ~source index (within 8 bits).
//   notSrcXor: direct pixels: destination RGB ^= source RGB (a white source inverts, black leaves
//              the destination as it is); indexed: destination index ^= source index.
//              The destination's alpha byte is kept by both XOR modes.
//   blend:     per channel, with w the op colour's 16-bit component of that channel:
//              destination = (source * w + destination * (65535 - w)) / 65535, truncated.
//   The arithmetic works on 8-bit channels: a 16-bit map's channels are expanded first and the
//   result reduced again (v >> 3); an 8-bit map's result is matched back into its table.
//   Other modes are refused: QDError() reports paramErr and nothing is drawn.
//
// CopyDeepMask weights: the mask pixel's colour (8-bit channels m) gives, per channel, the weight
// w = 255 - m of the source: black copies the source, white keeps the destination, and
//   destination = (source * w + destination * (255 - w)) / 255, truncated.
// The grey table 40 maps index i to grey 255 - i, so an 8-bit mask made of alpha bytes in that
// table weights the source by its alpha.
//
// Pens: patCopy paints with the foreground colour; patXor inverts the destination's colour bits
// (RGB ^ 0xFFFFFF in 32 bits, ^ 0x7FFF in 16 bits, index ^ 0xFF in 8 bits) whatever the colour,
// so drawing the same shape twice restores it. A shape is inverted once per call, even where a
// wide pen overlaps itself; each LineTo is its own call.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"

// ---- Basic types --------------------------------------------------------------------------

struct RGBColor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
};

struct ColorSpec {
    short value;
    RGBColor rgb;
};

struct ColorTable {
    SInt32 ctSeed;
    short ctFlags;
    short ctSize; // number of entries minus one
    ColorSpec ctTable[256];
};
using CTabPtr = ColorTable*;
using CTabHandle = CTabPtr*;

// The part of a pixel map that CopyBits needs; a PixMap starts with it.
struct BitMap {
    Ptr baseAddr;
    long rowBytes; // the plain stride in bytes, no flag bits
    Rect bounds;
};
using BitMapPtr = BitMap*;

struct PixMap : BitMap {
    short pmVersion;
    short packType;
    long packSize;
    Fixed hRes;
    Fixed vRes;
    short pixelType; // 0 indexed, 16 direct
    short pixelSize; // 8, 16 or 32
    short cmpCount;
    short cmpSize;
    OSType pixelFormat;
    CTabHandle pmTable; // the colour table of an 8-bit map, null otherwise
    UInt32 pmExt;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMapPtr*;

struct OpaqueGrafPtr;
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = GrafPtr;
using GWorldPtr = CGrafPtr;

struct OpaqueRgnHandle;
using RgnHandle = OpaqueRgnHandle*;

struct GDevice {
    short gdRefNum;
    short gdID;
    short gdType; // 2 direct, 0 indexed
    short gdFlags;
    PixMapHandle gdPMap;
    Rect gdRect;
};
using GDPtr = GDevice*;
using GDHandle = GDPtr*;

struct Picture; // PICT data; see QDGetPictureBounds
using PicPtr = Picture*;
using PicHandle = PicPtr*;

struct Pattern {
    UInt8 pat[8];
};

struct PenState {
    Point pnLoc;
    Point pnSize;
    short pnMode;
    Pattern pnPat;
};

using QDErr = OSErr;
using GWorldFlags = unsigned long;
using Style = unsigned char;

enum : OSStatus {
    cDepthErr = -157,
    noMemForPictPlaybackErr = -145,
    rgnOverflowErr = -147,
    pixMapTooDeepErr = -148,
    insufficientStackErr = -149,
    nsStackErr = -150,
    cMatchErr = -150,
    cTempMemErr = -151,
    cNoMemErr = -152,
    cRangeErr = -153,
    cProtectErr = -154,
    cDevErr = -155,
    cResErr = -156,
};

// Transfer modes.
enum : short {
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    notSrcOr = 5,
    notSrcXor = 6,
    notSrcBic = 7,
    patCopy = 8,
    patOr = 9,
    patXor = 10,
    patBic = 11,
    notPatCopy = 12,
    notPatOr = 13,
    notPatXor = 14,
    notPatBic = 15,
    blend = 32,
    addPin = 33,
    addOver = 34,
    subPin = 35,
    transparent = 36,
    addMax = 37,
    subOver = 38,
    adMin = 39,
    ditherCopy = 64,
};

// Classic colour constants for ForeColor and BackColor.
enum : long {
    whiteColor = 30,
    blackColor = 33,
    yellowColor = 69,
    magentaColor = 137,
    redColor = 205,
    cyanColor = 273,
    greenColor = 341,
    blueColor = 409,
};

// Text faces.
enum : Style {
    normal = 0,
    bold = 1,
    italic = 2,
    underline = 4,
    outline = 8,
    shadow = 0x10,
    condense = 0x20,
    extend = 0x40,
};

enum : short {
    systemFont = 0,
    applFont = 1,
};

// Pixel formats as reported in PixMap::pixelFormat.
enum : OSType {
    k8IndexedPixelFormat = 0x00000008,
    k16BE555PixelFormat = 0x00000010,
    k32ARGBPixelFormat = 0x00000020,
};

// GWorld flags (accepted; pixels never move or get purged here).
enum : GWorldFlags {
    pixPurge = 1u << 0,
    noNewDevice = 1u << 1,
    useTempMem = 1u << 2,
    keepLocal = 1u << 3,
    pixelsLocked = 1u << 7,
};

// ---- Ports and offscreen worlds ------------------------------------------------------------

// Makes an offscreen world over boundsRect (which may have any origin) at depth 8, 16 or 32; a
// depth of 0 takes the main device's depth, or 32 without one. An 8-bit world uses a copy of
// cTable, or the default 256-colour table when cTable is null; other depths ignore it. The
// device argument and the flags are accepted and not used. The pixels start as zero bytes, the
// foreground black, the background white, the pen normal, the clip region wide open.
// Errors: paramErr (null out pointer or bounds, empty bounds), cDepthErr (another depth),
// memFullErr (the pixels cannot be allocated). *offscreenGWorld is null on failure.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
// Frees the world; null is ignored. When it is the current port, there is no current port after.
void DisposeGWorld(GWorldPtr offscreenWorld);
// The current port and device. Drawing calls without a current port do nothing.
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
// Whether port is a live port of this layer.
Boolean IsValidPort(CGrafPtr port);

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
// Copies of the port's regions into an existing region.
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);

// Pixels never move; these report and keep the state only.
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
void AllowPurgePixels(PixMapHandle pm);
void NoPurgePixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
long GetPixRowBytes(PixMapHandle pm);
short GetPixDepth(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);

// Shows a changed part of a port: calls the port's flush procedure (set by the window layer) with
// the region's bounds, or the whole port for a null region. Nothing for an offscreen without one.
using PortFlushProc = void (*)(CGrafPtr port, const Rect* changed, void* context);
void SetPortFlushProc(CGrafPtr port, PortFlushProc proc, void* context);
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

// The result of the last CopyBits, CopyDeepMask or NewGWorld-type call.
OSErr QDError();

// ---- Main screen ---------------------------------------------------------------------------

// The screen layer describes the main screen here (depth, bounds, and optionally its pixels);
// until it does, GetMainDevice returns null and the screen bits are empty.
void QDSetMainScreen(short depth, const Rect* bounds, Ptr baseAddr, long rowBytes);
GDHandle GetMainDevice();
GDHandle GetGDevice();
void SetGDevice(GDHandle gdh);
BitMap* GetQDGlobalsScreenBits(BitMap* screenBits);

// ---- Colours -------------------------------------------------------------------------------

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
// Classic colours (whiteColor ... blueColor); an unknown value gives black.
void ForeColor(long color);
void BackColor(long color);
void OpColor(const RGBColor* color);

// Tables 8 (the default 256-colour table) and 40 (256 greys, index i = grey 255 - i); also
// 2, 4, 34, 36, 38 are not kept and give null. The caller disposes the result.
CTabHandle GetCTable(short ctID);
void DisposeCTable(CTabHandle cTable);

// ---- Rectangles ----------------------------------------------------------------------------

void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
void InsetRect(Rect* r, short dh, short dv);
// The intersection; an empty result is (0, 0, 0, 0) and returns false.
Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
// The smallest rectangle holding both (empty rectangles count as well, as QuickDraw does).
void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
Boolean PtInRect(Point pt, const Rect* r);
Boolean EqualRect(const Rect* r1, const Rect* r2);
// True when right <= left or bottom <= top.
Boolean EmptyRect(const Rect* r);
void Pt2Rect(Point pt1, Point pt2, Rect* dstRect);
void SetPt(Point* pt, short h, short v);

// ---- Regions: sets of pixels made of disjoint rectangles -----------------------------------

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
void InsetRgn(RgnHandle rgn, short dh, short dv); // rectangular regions only
void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void XorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB);
Boolean IsRegionRectangular(RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);

// ---- Copying pixels ------------------------------------------------------------------------

// Copies srcRect of srcBits to dstRect of dstBits in the given mode. Sizes that differ scale by
// nearest pixel: destination column x takes source column
//   srcRect.left + (x - dstRect.left) * srcWidth / dstWidth   (truncated), rows likewise.
// Both rectangles are clipped to their maps' bounds (the parts of dstRect whose source falls
// outside the source bounds are left alone), the destination to maskRgn (destination
// coordinates) when given, and, when dstBits is the current port's, to that port's clip and
// visible regions. Overlapping copies within one map work. The maps must be those of live ports
// (GetPortBitMapForCopyBits, GetGWorldPixMap) or of the main screen; any other pointer, such as
// a copy made by GetQDGlobalsScreenBits or the map of a disposed world, gives paramErr.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, short mode, RgnHandle maskRgn);
// As CopyBits, with each destination pixel weighted by the mask pixel at the corresponding
// place of maskRect (see the weights above). The mask rectangle must have the source's size.
void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, short mode,
                  RgnHandle maskRgn);

// The current port's clip region (wide open in a new port).
void ClipRect(const Rect* r);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);

// ---- Pens and shapes in the current port ---------------------------------------------------
//
// Shapes are drawn through the port's clip and visible regions and its bounds. A pattern bit
// is taken at (x - bounds.left) & 7, (y - bounds.top) & 7; the pattern modes work per pixel:
//   patCopy: bit 1 -> foreground colour, bit 0 -> background colour
//   patOr:   bit 1 -> foreground, bit 0 -> unchanged
//   patBic:  bit 1 -> background, bit 0 -> unchanged
//   patXor:  bit 1 -> the colour bits inverted (see above), bit 0 -> unchanged
//   notPatCopy, notPatOr, notPatBic, notPatXor: the same with the bit inverted.
// Lines: the pixels of the line from the pen to the new point, both ends included, are those
// of the usual integer (Bresenham) walk along the major axis; the pen's rectangle (its size,
// hanging below and to the right) is placed at each, and their union is drawn once.

// A size of 0 in either direction draws nothing.
void PenSize(short width, short height);
// One of the eight pattern modes; other values are ignored.
void PenMode(short mode);
void PenNormal(); // size 1 x 1, patCopy, black pattern
void PenPat(const Pattern* pat);
void GetPenState(PenState* pnState);
void SetPenState(const PenState* pnState);
// Drawing is hidden after more HidePen than ShowPen calls (pictures use this while recording).
void HidePen();
void ShowPen();
void GetPen(Point* pt);
void MoveTo(short h, short v);
void Move(short dh, short dv);
void LineTo(short h, short v);
void Line(short dh, short dv);
void PaintRect(const Rect* r); // the rectangle with the pen's pattern and mode
void EraseRect(const Rect* r); // the rectangle in the background colour
void FrameRect(const Rect* r); // the band just inside the rectangle, pen-size thick
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat); // patCopy with that pattern
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);

// ---- Pictures ------------------------------------------------------------------------------

struct OpenCPicParams {
    Rect srcRect;
    Fixed hRes;
    Fixed vRes;
    short version; // -2
    short reserved1;
    long reserved2;
};

// Starts recording the current port's drawing into a new picture (PICT version 2 data, see
// Pictures.cpp for what is recorded); nothing is drawn into the port until ClosePicture.
// Null without a current port, with a picture already open in it, or for an empty frame.
PicHandle OpenCPicture(const OpenCPicParams* newHeader);
void ClosePicture();
void KillPicture(PicHandle myPicture);
// Replays the picture into the current port, its frame mapped onto dstRect.
void DrawPicture(PicHandle myPicture, const Rect* dstRect);
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect);

// ---- Text in the current port ---------------------------------------------------------------
//
// Fonts are the desktop's, found through fontconfig and drawn anti-aliased with FreeType; the
// family numbers come from the Font Manager (Fonts.h). Sizes are pixels (72 dpi). Each glyph's
// coverage a (0..255) mixes the foreground colour into the destination:
//   destination = (foreground * a + destination * (255 - a)) / 255, truncated, per channel.
// Faces: bold and italic choose the family's bold and italic styles (or embolden / slant the
// outline when the family has none); underline draws a line one pixel below the base line.

void TextFont(short font);
void TextFace(short face);
void TextSize(short size); // 0 takes the default of 12
void TextMode(short mode); // kept; glyphs are always drawn over what is there
// The text state of a port (0 for a port that is not one).
short GetPortTextFont(CGrafPtr port);
short GetPortTextFace(CGrafPtr port);
short GetPortTextSize(CGrafPtr port);
// Draws byteCount MacRoman bytes from firstByte at the pen (the pen is on the base line) and
// advances the pen by their width.
void DrawText(const void* textBuf, short firstByte, short byteCount);
void DrawString(ConstStr255Param s);
short TextWidth(const void* textBuf, short firstByte, short byteCount);
short StringWidth(ConstStr255Param s);

struct FontInfo {
    short ascent;
    short descent;
    short widMax;
    short leading;
};
void GetFontInfo(FontInfo* info);
