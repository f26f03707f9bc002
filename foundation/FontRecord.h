// One text font (family, size, face) with a private QuickDraw port set to it, exchanged with
// callers as a 28-byte style record.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"

#include <string>

// Seven 32-bit words in host byte order: word 0 the size in points, word 4 the face (QuickDraw
// style bits, zero-extended); the other words are zero.
struct FontStyleRecord {
    SInt32 words[7];
};
static_assert(sizeof(FontStyleRecord) == 28, "the stored style record is 28 bytes");

class FontRecord {
public:
    static constexpr int kNameCapacity = 256; // characters, with the terminator
    static constexpr SInt32 kDefaultSize = 12;

    // The system font at 12 points, plain, with a port of its own set to it. The family, its name
    // and the port are looked up when first asked for (the font list is read then, not when the
    // settings holding the record are made).
    FontRecord();
    ~FontRecord() { ReleasePort(); }
    FontRecord(const FontRecord&) = delete;
    FontRecord& operator=(const FontRecord&) = delete;

    void ReleasePort();
    // Zero-fills the record, then stores size and face.
    void GetStyle(FontStyleRecord* style) const;
    // Selects the installed family of that name; false, changing nothing, when none has it.
    bool SetFontName(const wchar_t* name);
    // As SetFontName, done when the family is first asked for; for names whose lookup result
    // nobody waits for (the stored preferences).
    void SetFontNameLater(const wchar_t* name);
    // Size and face from the record, then the family of the name (kept when it is unknown).
    bool SetFont(const wchar_t* name, const FontStyleRecord& style);
    // Size and face from the record; the family stays.
    void SetStyle(const FontStyleRecord& style);
    const wchar_t* GetName() const { return LookedUp().name_; }
    bool SetSize(SInt32 size);

    SInt32 GetSize() const { return size_; }
    SInt16 GetFamily() const { return static_cast<SInt16>(LookedUp().family_); }
    SInt16 GetFace() const { return face_; }
    CGrafPtr GetPort() const { return LookedUp().port_; }

private:
    // The record with its family, name and port looked up (once).
    const FontRecord& LookedUp() const {
        if (!lookedUp_) {
            LookUp();
        }
        return *this;
    }
    void LookUp() const;
    bool SelectFamily(const wchar_t* name) const;
    // Sets the port's text font, size and face, leaving the current port as it was.
    void ApplyToPort() const;
    // Copies at most 255 characters of text and a terminator into the name.
    void StoreName(const wchar_t* text) const;

    // The looked-up part is filled in by the const getters, hence mutable.
    mutable CGrafPtr port_ = nullptr;
    UInt32 reserved_ = 0;
    SInt32 size_ = kDefaultSize;
    mutable SInt32 family_ = 0;
    mutable wchar_t name_[kNameCapacity] = {};
    SInt16 face_ = 0;
    mutable bool lookedUp_ = false;
    // A name given to SetFontNameLater, selected by the look-up.
    mutable std::wstring laterName_;
};
