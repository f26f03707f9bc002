// The graphics exporters (component type 'grex'): a pixel map in, a picture file out, at an
// export depth. Subtypes: 'BMPf' BMP, 'PICT' PICT, 'PNGf' PNG, '8BPS' Photoshop, 'TPIC' Targa,
// 'TIFF' TIFF. Depth 8 writes an indexed picture, 16 five bits per channel, 24 or 32 true colour.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/QuickDraw.h"

struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;
using GraphicsExportComponent = ComponentInstance;
using ComponentResult = SInt32;

constexpr OSType GraphicsExporterComponentType = 'grex';
// The movie exporters, both of manufacturer 'soun': subtype 'AIFF' writes a movie's sound as an
// AIFF file (canMovieExportFiles); subtype 'snd ' writes it into a handle as a 'snd ' resource
// (canMovieExportHandles).
constexpr OSType MovieExportType = 'spit';
constexpr OSType SoundMediaManufacturer = 'soun';
using MovieExportComponent = ComponentInstance;

enum : UInt32 {
    canMovieExportHandles = 1 << 3,
    canMovieExportFiles = 1 << 4,
};

// A registered component, and a description to look components up by: zero type, subtype or
// manufacturer match any; the flags must agree with componentFlags in the bits of the mask.
struct ComponentRecord;
using Component = ComponentRecord*;
struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};
// The first component after aComponent (from the first when null) that matches; null when none.
Component FindNextComponent(Component aComponent, ComponentDescription* looking);
// A new instance of the component; paramErr for a null component or out pointer.
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);

enum : OSStatus {
    // No component of that type and subtype.
    invalidComponentID = -3000,
    badComponentInstance = -2147450880,
    // The exporter has no input, or no output file.
    codecNothingToBlitErr = -8961,
};

// Opens the exporter of the type and subtype; invalidComponentID (and a null instance) for any
// other type or subtype.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance ci);

// The pixel map to export: a 32-bit map (bytes alpha, red, green, blue), or a 24-bit one (red,
// green, blue) that the PNG and TIFF exporters write as true colour straight from its rows
// (the others, and other export depths, refuse it at the export with paramErr). It stays the
// caller's and must live until the export is done. paramErr for other pixel sizes.
ComponentResult GraphicsExportSetInputPixmap(GraphicsExportComponent ci, PixMapHandle pixmap);
// 8, 16, 24 or 32 (paramErr otherwise); 32 when never set.
ComponentResult GraphicsExportSetDepth(GraphicsExportComponent ci, long depth);
// The file to write, which must exist (it is replaced by the export).
ComponentResult GraphicsExportSetOutputFile(GraphicsExportComponent ci, const FSSpec* spec);
// Writes the file. codecNothingToBlitErr without input or output; fnfErr when the output cannot
// be opened; paramErr when the picture's size is beyond what the format holds; ioErr (dskFulErr
// for a full disk) when a write fails, in which case the file holds no valid picture.
ComponentResult GraphicsExportDoExport(GraphicsExportComponent ci,
                                       unsigned long* actualSizeWritten);

// The sample description of the sound the movie exporter writes (mediaType 'soun'); paramErr for
// another media type or a description that is not a SoundDescription.
// The 'snd ' exporter takes 8-bit samples as 'raw ' (offset binary) or 'twos'/'sowt' (signed) and
// 16-bit ones as 'twos' (big-endian) or 'sowt' (little-endian), one or two channels, at a rate of
// 1 to 65535 Hz; another description is paramErr and leaves the one set before.
ComponentResult MovieExportSetSampleDescription(MovieExportComponent ci, Handle desc,
                                                OSType mediaType);

