#include "foundation/FontRecord.h"

#include "foundation/CFStringUtils.h"
#include "platform/quickdraw/Fonts.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Family names are MacRoman Pascal strings in the Font Manager.
WideString PascalToName(ConstStr255Param pascal) {
    return NarrowToWide(std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]));
}

} // namespace

FontRecord::FontRecord() {
    family_ = GetSysFont();
    Str255 name = {0};
    if (FMGetFontFamilyName(static_cast<FMFontFamily>(family_), name) != noErr) {
        GetFontName(static_cast<short>(family_), name);
    }
    // The names are MacRoman, which widens to Unicode without loss: no transliteration is
    // needed to reach the wide name.
    StoreName(PascalToName(name).c_str());
    size_ = kDefaultSize;
    face_ = 0;

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    port_ = CreateNewPort();
    SetOutlinePreferred(true);
    SetPreserveGlyph(true);
    ApplyToPort();
    SetGWorld(savedPort, savedDevice);
}

void FontRecord::ReleasePort() {
    if (port_) {
        DisposePort(port_);
        port_ = nullptr;
    }
}

void FontRecord::GetStyle(FontStyleRecord* style) const {
    if (!style) {
        return;
    }
    std::memset(style, 0, sizeof *style);
    style->words[0] = size_;
    style->words[4] = static_cast<SInt32>(static_cast<UInt16>(face_));
}

bool FontRecord::SetFontName(const wchar_t* name) {
    Str255 pascal = {0};
    if (!name || !*name || !CFStringHolder(name).GetPascalString(pascal)) {
        return false;
    }
    short family = 0;
    GetFNum(pascal, &family);
    if (family == 0) {
        family = FMGetFontFamilyFromName(pascal);
    }
    if (family == 0) {
        return false;
    }
    if (name != name_) {
        StoreName(name);
    }
    family_ = family;
    ApplyToPort();
    return true;
}

bool FontRecord::SetFont(const wchar_t* name, const FontStyleRecord& style) {
    size_ = style.words[0];
    face_ = static_cast<SInt16>(style.words[4] & 0xFFFF);
    ApplyToPort();
    SetFontName(name);
    return true;
}

bool FontRecord::SetSize(SInt32 size) {
    size_ = size;
    ApplyToPort();
    return true;
}

void FontRecord::ApplyToPort() {
    if (!port_) {
        return;
    }
    GrafPtr saved = nullptr;
    ::GetPort(&saved);
    ::SetPort(port_);
    TextFont(static_cast<short>(family_));
    TextSize(static_cast<short>(size_));
    TextFace(face_);
    ::SetPort(saved);
}

void FontRecord::StoreName(const wchar_t* text) {
    size_t length = text ? std::wcslen(text) : 0;
    if (length > kNameCapacity - 1) {
        length = kNameCapacity - 1;
    }
    // The text may be a part of the name itself.
    std::wmemmove(name_, text ? text : L"", length);
    name_[length] = L'\0';
}
