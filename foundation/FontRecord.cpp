/*
 * Holds one font choice and mirrors it into a QuickDraw port of its own. The getters for name,
 * family and port pass through LookUp, which runs once, takes the system font, makes the port and
 * then selects a name left by SetFontNameLater. Size and face may be set before that; they wait in
 * the fields until a port exists. Changes end in ApplyToPort, which carries the fields into the
 * port.
 */
#include "foundation/FontRecord.h"

#include "foundation/CFStringUtils.h"
#include "platform/Owners.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/Script.h"
#include "platform/resources/MacMemory.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

namespace {

// Family names are MacRoman Pascal strings in the Font Manager.
WideString PascalToName(ConstStr255Param pascal) {
    return NarrowToWide(std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]));
}

// The name in plain ASCII, through the Script Manager with the family's script; a result of 1
// to 254 bytes replaces it, anything else leaves it as it was.
void TransliterateToAscii(SInt32 family, Str255 name) {
    TextEncoding encoding = 0;
    if (FMGetFontFamilyTextEncoding(static_cast<FMFontFamily>(family), &encoding) != noErr) {
        encoding = 0;
    }
    const HandleOwner source(NewHandle(name[0]));
    const HandleOwner result(NewHandle(0));
    if (source && result) {
        std::memcpy(*source.get(), name + 1, name[0]);
        if (TransliterateText(source.get(), result.get(), smTransAscii, smMaskAll,
                              static_cast<ScriptCode>(encoding & 0xFFFF)) == noErr) {
            // The result handle starts empty and is resized by the call, so its size is the length
            // of the text, which must fit the one-byte length prefix.
            const Size length = GetHandleSize(result.get());
            if (length >= 1 && length <= 254) {
                name[0] = UInt8(length);
                std::memcpy(name + 1, *result.get(), std::size_t(length));
            }
        }
    }
}

} // namespace

FontRecord::FontRecord() = default;

void FontRecord::LookUp() const {
    lookedUp_ = true;
    family_ = GetSysFont();
    Str255 name = {0};
    if (FMGetFontFamilyName(static_cast<FMFontFamily>(family_), name) != noErr) {
        GetFontName(static_cast<short>(family_), name);
    }
    TransliterateToAscii(family_, name);
    StoreName(PascalToName(name).c_str());

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    port_ = CreateNewPort();
    SetOutlinePreferred(true);
    SetPreserveGlyph(true);
    ApplyToPort();
    SetGWorld(savedPort, savedDevice);
    // The postponed name comes last, because the steps above would overwrite its family and name
    // with those of the system font.
    if (!laterName_.empty()) {
        SelectFamily(std::exchange(laterName_, std::wstring()).c_str());
    }
}

void FontRecord::ReleasePort() {
    // The field is emptied first, so a second call, such as the destructor's, finds nothing to
    // dispose. lookedUp_ stays true, so no new port is made afterwards.
    PortOwner(std::exchange(port_, nullptr)).reset();
}

void FontRecord::GetStyle(FontStyleRecord* style) const {
    if (!style) {
        return;
    }
    std::memset(style, 0, sizeof *style);
    style->words[0] = size_;
    // Through UInt16, so that a face of -1 is stored as 65535 and not sign-extended.
    style->words[4] = static_cast<SInt32>(static_cast<UInt16>(face_));
}

bool FontRecord::SetFontName(const wchar_t* name) {
    // The look-up must come first: run later, it would put the system font over the family chosen
    // here.
    LookedUp();
    return SelectFamily(name);
}

void FontRecord::SetFontNameLater(const wchar_t* name) {
    if (lookedUp_) {
        SelectFamily(name);
    } else {
        laterName_ = name ? name : L"";
    }
}

bool FontRecord::SelectFamily(const wchar_t* name) const {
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
    // name may be the pointer handed out by GetName; the text is then already in place.
    if (name != name_) {
        StoreName(name);
    }
    family_ = family;
    ApplyToPort();
    return true;
}

bool FontRecord::SetFont(const wchar_t* name, const FontStyleRecord& style) {
    SetStyle(style);
    SetFontName(name);
    return true;
}

void FontRecord::SetStyle(const FontStyleRecord& style) {
    size_ = style.words[0];
    face_ = static_cast<SInt16>(style.words[4] & 0xFFFF);
    ApplyToPort();
}

bool FontRecord::SetSize(SInt32 size) {
    size_ = size;
    ApplyToPort();
    return true;
}

void FontRecord::ApplyToPort() const {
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

void FontRecord::StoreName(const wchar_t* text) const {
    size_t length = text ? std::wcslen(text) : 0;
    // One place is kept for the terminator: 300 characters are cut to 255, and index 255 gets the
    // zero.
    if (length > kNameCapacity - 1) {
        length = kNameCapacity - 1;
    }
    // The text may be a part of the name itself.
    std::wmemmove(name_, text ? text : L"", length);
    name_[length] = L'\0';
}
