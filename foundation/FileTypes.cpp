/*
 * Answers questions about a Mac file type from one constant table. Each public function finds the
 * row with Find, then hands one of its texts to Copy, which tells a missing text from a present
 * one. Nothing is modified after compilation, so the lookups share no mutable state and need no
 * set-up call.
 */
#include "foundation/FileTypes.h"

namespace {

struct FileTypeEntry {
    OSType type;
    const wchar_t* extension;  // null: none
    const wchar_t* extensions; // null: none
    const wchar_t* description;
};

// A null in both extension columns marks a type that has only a description, such as 'FLC '. The
// primary extension need not come first in the list: 'TIFF' has "tiff" but lists "tif;tiff", so
// neither column can be derived from the other.
constexpr FileTypeEntry kFileTypes[] = {
    {'8BPS', L"psd", L"psd", L"Photoshop"},
    {'AIFC', L"aiff", L"aiff;aif", L"AIFF"},
    {'APPL', L"prj", L"prj", L"Flash Projector"},
    {'ASF_', L"wmv", L"wmv", L"Windows Media Video"},
    {'BMPf', L"bmp", L"bmp", L"Bitmap"},
    {'FLC ', nullptr, nullptr, L"FLC"},
    {'FLV2', L"flv", L"flv", L"FLV"},
    {'GIFf', L"gif", L"gif", L"GIF"},
    {'ICNS', L"icns", L"icns", L"Icon"},
    {'ICO ', L"ico", L"ico", L"Windows Icon"},
    {'JPEG', L"jpg", L"jpg;jpeg", L"JPEG"},
    {'MPG ', L"mpg", L"mpg;mpeg;mpe", L"MPEG"},
    {'Midi', nullptr, nullptr, L"Midi"},
    {'MooV', L"mov", L"mov", L"MOV"},
    {'Mp3 ', L"mp3", L"mp3", L"MP3"},
    {'PDF ', L"pdf", L"pdf", L"PDF"},
    {'PICT', L"pct", L"pct;pict", L"PICT"},
    {'PNGf', L"png", L"png", L"PNG"},
    {'SPA ', L"fla", L"fla", L"Flash Movie"},
    {'SWFL', L"swf", L"swf", L"Flash Animation"},
    {'TEXT', L"txt", L"txt", L"Text"},
    {'TIFF', L"tiff", L"tif;tiff", L"TIFF"},
    {'TPIC', L"tga", L"tga;targa", L"Targa"},
    {'VfW ', L"avi", L"avi", L"AVI"},
    {'WAVE', L"wav", L"wav", L"Wave"},
    {'WDBN', L"doc", L"doc", L"Microsoft Word Document"},
    {'bina', L"bin", L"bin", L"Binary"},
    {'dvc!', nullptr, nullptr, L"DVC"},
    {'mCvn', L"cvm", L"cvm", L"Corvanel Movie"},
    {'mpg4', L"mp4", L"mp4", L"MPEG-4"},
    {'osas', L"script", L"script", L"Apple Script"},
    {'pBsw', L"bswo", L"bswo", L"Bastow Project"},
    {'pCvn', L"cvo", L"cvo", L"Corvanel Project"},
    {'pDvl', L"dvl", L"dvl", L"Dravel Project"},
    {'pFrl', L"frnl", L"frnl", L"Ferrant Lib"},
    {'pFrt', L"frnt", L"frnt", L"Ferrant"},
    {'pGmk', L"gmk", L"gmk", L"Gromlet Project"},
    {'pKpA', L"kapa", L"kapa", L"Audio Kappelo Project"},
    {'pKpV', L"kapv", L"kapv", L"Video Kappelo Project"},
    {'pMnk', L"mnk", L"mnk", L"Munsk Project"},
    {'pMrb', L"mrb", L"mrb", L"Mirabund Project"},
    {'pPlq', L"plq", L"plq", L"Pelquin Project"},
    {'pQrl', L"qrl", L"qrl", L"Quorrel Project"},
    {'pQrp', L"qrlp", L"qrlp", L"Quorrel Pro Project"},
    {'pTlv', L"tlv", L"tlv", L"Tolvern Project"},
    {'svg ', L"svg", L"svg", L"Scalable Vector Graphics"},
    {'svgz', L"svgz", L"svgz", L"Compressed Scalable Vector Graphics"},
};

// Scans from the top, so the row order is free, but a second row with the same type would never be
// reached. The pointer stays valid because the table is static.
const FileTypeEntry* Find(OSType type) {
    for (const FileTypeEntry& entry : kFileTypes) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// The null test must come before the assignment, which needs a terminated text.
bool Copy(const wchar_t* text, WideString& out) {
    if (!text) {
        return false;
    }
    out = text;
    return true;
}

} // namespace

// The && keeps a null entry from being dereferenced. For 'FLC ' the row is found, but its null
// extension still makes the result false.
bool GetFileTypeExtension(OSType type, WideString& out) {
    const FileTypeEntry* entry = Find(type);
    return entry && Copy(entry->extension, out);
}

// The list is handed over unsplit: 'JPEG' gives "jpg;jpeg".
bool GetFileTypeExtensions(OSType type, WideString& out) {
    const FileTypeEntry* entry = Find(type);
    return entry && Copy(entry->extensions, out);
}

// Every row has a description, so this fails only for an unlisted type; 'Midi' succeeds here
// though it has no extension.
bool GetFileTypeDescription(OSType type, WideString& out) {
    const FileTypeEntry* entry = Find(type);
    return entry && Copy(entry->description, out);
}
