/*
 * Opens exporter instances, stores their settings and runs the graphics export. An instance comes
 * either from OpenADefaultComponent or from a FindNextComponent search followed by OpenAComponent,
 * and CloseComponent deletes it. The type and subtype stamped on it at opening steer the later
 * calls: the input and sound setters test the type, and GraphicsExportDoExport picks the format
 * writer by subtype. The setters only record values, so input and output may be set in either
 * order, but both must be there before the export.
 */
#include "platform/quicktime/ExportComponents.h"

#include <cerrno>
#include <cstdio>

#include "platform/base/FailureReason.h"
#include "platform/quicktime/ExportFormats.h"
#include "platform/quicktime/MovieExportInternal.h"
#include "platform/resources/MacMemory.h"

#include <cstring>

// Clears the out pointer before testing the type, so a refused request leaves null there. The
// component table is not consulted: 'snd ' is refused here and is opened through FindNextComponent
// and OpenAComponent.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
    if (!ci)
        return paramErr;
    *ci = nullptr;
    if (componentType == MovieExportType) {
        if (componentSubType != 'AIFF')
            return invalidComponentID;
        *ci = new ComponentInstanceRecord;
        (*ci)->type = componentType;
        (*ci)->subtype = componentSubType;
        return noErr;
    }
    if (componentType != GraphicsExporterComponentType)
        return invalidComponentID;
    switch (componentSubType) {
    case 'BMPf':
    case 'PICT':
    case 'PNGf':
    case '8BPS':
    case 'TPIC':
    case 'TIFF':
        break;
    default:
        return invalidComponentID;
    }
    *ci = new ComponentInstanceRecord;
    (*ci)->type = componentType;
    (*ci)->subtype = componentSubType;
    return noErr;
}

// A Component is a pointer into the table below, so its position there doubles as the place a
// search resumes from.
struct ComponentRecord {
    ComponentDescription description;
};

namespace {

// The components there are, in the order FindNextComponent visits them.
ComponentRecord gComponents[] = {
    {{MovieExportType, 'AIFF', SoundMediaManufacturer, canMovieExportFiles, 0}},
    {{MovieExportType, 'snd ', SoundMediaManufacturer, canMovieExportHandles, 0}},
};

// The exclusive-or leaves the differing flag bits and the mask keeps those the caller cares about.
// Wanting flag 16 with mask 16 against a component with flag 8 gives 24 & 16 = 16, no match; a
// zero mask ignores the flags.
bool Matches(const ComponentDescription& have, const ComponentDescription& want) {
    return (!want.componentType || want.componentType == have.componentType) &&
           (!want.componentSubType || want.componentSubType == have.componentSubType) &&
           (!want.componentManufacturer ||
            want.componentManufacturer == have.componentManufacturer) &&
           ((have.componentFlags ^ want.componentFlags) & want.componentFlagsMask) == 0;
}

// What the 'snd ' exporter writes.
bool HandleExportable(const SoundDescription& d) {
    // The rate is 16.16 fixed point: 0xAC440000 gives 44100, and a rate below 1 Hz becomes 0 and
    // is refused.
    const UInt32 rate = d.sampleRate >> 16;
    const bool format =
        d.sampleSize == 16 ? d.dataFormat == 'twos' || d.dataFormat == 'sowt'
                           : d.sampleSize == 8 && (d.dataFormat == 'raw ' || d.dataFormat == 'twos' ||
                                                   d.dataFormat == 'sowt');
    return format && (d.numChannels == 1 || d.numChannels == 2) && rate >= 1;
}

} // namespace

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
    if (!looking)
        return nullptr;
    std::size_t from = 0;
    const std::size_t count = sizeof gComponents / sizeof gComponents[0];
    if (aComponent) {
        if (aComponent < gComponents || aComponent >= gComponents + count)
            return nullptr;
        // Resuming after entry 0 starts at 1; resuming after the last entry starts at count, so
        // the loop is skipped and the result is null.
        from = std::size_t(aComponent - gComponents) + 1;
    }
    for (std::size_t i = from; i < count; ++i) {
        if (Matches(gComponents[i].description, *looking))
            return &gComponents[i];
    }
    return nullptr;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
    if (!ci)
        return paramErr;
    *ci = nullptr;
    if (!aComponent)
        return paramErr;
    *ci = new ComponentInstanceRecord;
    (*ci)->type = aComponent->description.componentType;
    (*ci)->subtype = aComponent->description.componentSubType;
    return noErr;
}

ComponentResult MovieExportSetSampleDescription(MovieExportComponent ci, Handle desc,
                                                OSType mediaType) {
    if (!ci || ci->type != MovieExportType)
        return badComponentInstance;
    if (mediaType != SoundMediaType || !desc || !*desc ||
        GetHandleSize(desc) < long(sizeof(SoundDescription)))
        return paramErr;
    SoundDescription wanted;
    // Works on a local copy, so a description the 'snd ' exporter refuses never overwrites the
    // stored one. The size test above must come first, since this reads a whole SoundDescription
    // from the handle.
    std::memcpy(&wanted, *desc, sizeof wanted);
    if (ci->subtype == 'snd ' && !HandleExportable(wanted))
        return paramErr;
    ci->sound = wanted;
    ci->hasSound = true;
    return noErr;
}

OSErr CloseComponent(ComponentInstance ci) {
    if (!ci)
        return OSErr(badComponentInstance);
    // The instance pointer is invalid from here on.
    delete ci;
    return noErr;
}

ComponentResult GraphicsExportSetInputPixmap(GraphicsExportComponent ci, PixMapHandle pixmap) {
    if (!ci || ci->type != GraphicsExporterComponentType)
        return badComponentInstance;
    if (!pixmap || !*pixmap || ((*pixmap)->pixelSize != 32 && (*pixmap)->pixelSize != 24) ||
        !(*pixmap)->baseAddr)
        return paramErr;
    // Keeps the handle, not the pixels: the export reads whatever the map holds at that time.
    ci->input = pixmap;
    return noErr;
}

ComponentResult GraphicsExportSetDepth(GraphicsExportComponent ci, long depth) {
    if (!ci)
        return badComponentInstance;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return paramErr;
    ci->depth = depth;
    return noErr;
}

ComponentResult GraphicsExportSetOutputFile(GraphicsExportComponent ci, const FSSpec* spec) {
    if (!ci)
        return badComponentInstance;
    if (!spec)
        return paramErr;
    // Copies the spec, so the caller's need not outlive this call.
    ci->output = *spec;
    ci->hasOutput = true;
    return noErr;
}

namespace {

// Records the failure reason and maps the error to a result code. A zero error, from a writer that
// failed without setting errno, is recorded as EIO and returns ioErr.
OSStatus WriteError(int error) {
    SetFailureReasonErrno("exporting the picture", error ? error : EIO);
    return error == ENOSPC ? OSStatus(dskFulErr) : OSStatus(ioErr);
}

} // namespace

ComponentResult GraphicsExportDoExport(GraphicsExportComponent ci,
                                       unsigned long* actualSizeWritten) {
    if (actualSizeWritten)
        *actualSizeWritten = 0;
    if (!ci)
        return badComponentInstance;
    if (!ci->input || !ci->hasOutput)
        return codecNothingToBlitErr;
    FSRef ref;
    UInt8 path[4096];
    if (FSpMakeFSRef(&ci->output, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return fnfErr;
    const char* utf8 = reinterpret_cast<const char*>(path);

    const PixMap& map = **ci->input;
    qtexport::SourcePixels source;
    source.width = UInt32(map.bounds.right - map.bounds.left);
    source.height = UInt32(map.bounds.bottom - map.bounds.top);
    source.base = reinterpret_cast<const UInt8*>(map.baseAddr);
    source.rowBytes = map.rowBytes;
    source.pixelBytes = map.pixelSize / 8;
    // Reversed or empty bounds are caught before the sizes are used: left 10 and right 4 would
    // have made the width 4294967290.
    if (map.bounds.right <= map.bounds.left || map.bounds.bottom <= map.bounds.top)
        return paramErr;
    // Folds 24 into 32, so the test below has a single true colour depth to compare with.
    const int depth = int(ci->depth == 24 ? 32 : ci->depth);
    // 24-bit input is written as true colour by the PNG and TIFF exporters only.
    if (source.pixelBytes == 3 &&
        (depth != 32 || (ci->subtype != 'PNGf' && ci->subtype != 'TIFF')))
        return paramErr;

    bool ok;
    // Cleared so that a value left by an earlier call is not reported as this export's error.
    errno = 0;
    if (ci->subtype == 'TIFF') {
        ok = qtexport::WriteTiff(utf8, source, depth);
        if (!ok)
            return WriteError(errno);
    } else {
        // Opening with "wb" empties the file at once, so a later failure does not bring back its
        // old contents.
        std::FILE* file = std::fopen(utf8, "wb");
        if (!file)
            return fnfErr;
        switch (ci->subtype) {
        case 'BMPf':
            ok = qtexport::WriteBmp(file, source, depth);
            break;
        case 'PICT':
            ok = qtexport::WritePict(file, source, depth);
            break;
        case 'PNGf':
            ok = qtexport::WritePng(file, source, depth);
            break;
        case '8BPS':
            ok = qtexport::WritePhotoshop(file, source, depth);
            break;
        // Of the subtypes OpenADefaultComponent accepts for graphics, only 'TPIC' is left here.
        default:
            ok = qtexport::WriteTarga(file, source, depth);
            break;
        }
        // Saved before the flush and close below can change errno; if the writer left it zero,
        // their own error is used instead.
        const int writeErrno = errno;
        ok = std::fflush(file) == 0 && ok;
        ok = !std::ferror(file) && ok;
        const long size = std::ftell(file);
        // The call stands left of && so that the stream is closed even after a failed write. The
        // size is taken before this, while the stream still exists.
        ok = std::fclose(file) == 0 && ok;
        if (!ok)
            return WriteError(writeErrno ? writeErrno : errno);
        // ftell gives -1 on failure, in which case the reported size stays 0.
        if (actualSizeWritten && size > 0)
            *actualSizeWritten = (unsigned long)size;
    }
    return noErr;
}
