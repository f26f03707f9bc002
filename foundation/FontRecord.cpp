#include "foundation/FontRecord.h"

#include "foundation/CFStringUtils.h"
#include "platform/fonts/Fonts.h"

#include <cstring>
#include <cwchar>

namespace {

// Family names are UTF-8 in the Font Manager's Pascal strings.
bool NameToPascal(const wchar_t* name, Str255 out) {
    std::string utf8 = WideToUtf8(WideString(name));
    if (utf8.empty() || utf8.size() > 255) {
        return false;
    }
    out[0] = static_cast<unsigned char>(utf8.size());
    std::memcpy(out + 1, utf8.data(), utf8.size());
    return true;
}

WideString PascalToName(ConstStr255Param pascal) {
    return Utf8ToWide(std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]));
}

} // namespace

FontRecord::FontRecord() {
    family_ = GetSysFont();
    Str255 name = {0};
    if (FMGetFontFamilyName(static_cast<FMFontFamily>(family_), name) != noErr) {
        GetFontName(static_cast<SInt16>(family_), name);
    }
    // Family names are Unicode here, so they need no transliteration to reach the wide name.
    StoreName(PascalToName(name).c_str());
    size_ = kDefaultSize;
    face_ = 0;
    ApplyToPort();
}

void FontRecord::ReleasePort() {
    // No QuickDraw port is made on this platform yet: there is nothing to dispose.
    port_ = nullptr;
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
    Str255 pascal;
    if (!name || !NameToPascal(name, pascal)) {
        return false;
    }
    SInt16 family = 0;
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
