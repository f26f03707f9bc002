/*
 * Writes a project layer as a markup element, its numeric type turned into a name, and returns one
 * success flag for the whole layer.
 */
#include "app/ProjectLayerWriter.h"

#include "foundation/TextWriter.h"

const wchar_t* ProjectLayerTypeName(int type) {
    switch (type) {
    case 1:
        return L"capture";
    case 3:
        return L"callout";
    case 5:
        return L"image";
    case 6:
        return L"audio";
    case 7:
        return L"voice";
    default:
        return L"unknown";
    }
}

bool WriteProjectObject(const ProjectObject&, TextWriter&) {
    return true;
}

bool WriteProjectLayer(const ProjectLayer& layer, TextWriter& writer) {
    writer.WriteWide(L"<layer type=\"")
        .WriteWide(ProjectLayerTypeName(layer.type))
        .WriteWide(L"\" >\n")
        .WriteWide(L"<objects>\n");
    bool written = true;
    for (const ProjectObject* object : layer.objects) {
        // A null entry counts as written. The call stands left of && so that objects after a
        // failed one are still visited.
        written = (!object || WriteProjectObject(*object, writer)) && written;
    }
    writer.WriteWide(L"</objects>\n").WriteWide(L"</layer>\n");
    return written && writer.GetStream().good();
}
