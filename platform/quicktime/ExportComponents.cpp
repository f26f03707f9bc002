#include "platform/quicktime/ExportComponents.h"

#include <cerrno>
#include <cstdio>

#include "platform/quicktime/ExportFormats.h"
#include "platform/quicktime/MovieExportInternal.h"
#include "platform/resources/MacMemory.h"

#include <cstring>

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

ComponentResult MovieExportSetSampleDescription(MovieExportComponent ci, Handle desc,
                                                OSType mediaType) {
    if (!ci || ci->type != MovieExportType)
        return badComponentInstance;
    if (mediaType != SoundMediaType || !desc || !*desc ||
        GetHandleSize(desc) < long(sizeof(SoundDescription)))
        return paramErr;
    std::memcpy(&ci->sound, *desc, sizeof ci->sound);
    ci->hasSound = true;
    return noErr;
}

OSErr CloseComponent(ComponentInstance ci) {
    if (!ci)
        return OSErr(badComponentInstance);
    delete ci;
    return noErr;
}

ComponentResult GraphicsExportSetInputPixmap(GraphicsExportComponent ci, PixMapHandle pixmap) {
    if (!ci || ci->type != GraphicsExporterComponentType)
        return badComponentInstance;
    if (!pixmap || !*pixmap || (*pixmap)->pixelSize != 32 || !(*pixmap)->baseAddr)
        return paramErr;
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
    ci->output = *spec;
    ci->hasOutput = true;
    return noErr;
}

namespace {

OSStatus WriteError(int error) {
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
    if (map.bounds.right <= map.bounds.left || map.bounds.bottom <= map.bounds.top)
        return paramErr;
    const int depth = int(ci->depth == 24 ? 32 : ci->depth);

    bool ok;
    errno = 0;
    if (ci->subtype == 'TIFF') {
        ok = qtexport::WriteTiff(utf8, source, depth);
        if (!ok)
            return errno == ENOSPC ? OSStatus(dskFulErr) : OSStatus(ioErr);
    } else {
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
        default:
            ok = qtexport::WriteTarga(file, source, depth);
            break;
        }
        const int writeErrno = errno;
        ok = std::fflush(file) == 0 && ok;
        ok = !std::ferror(file) && ok;
        const long size = std::ftell(file);
        ok = std::fclose(file) == 0 && ok;
        if (!ok)
            return WriteError(writeErrno ? writeErrno : errno);
        if (actualSizeWritten && size > 0)
            *actualSizeWritten = (unsigned long)size;
    }
    return noErr;
}
