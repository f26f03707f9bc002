// One text font (family, size, face) with a private QuickDraw port set to it, exchanged with
// callers as a 28-byte style record.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"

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

    // The system font at 12 points, plain, with a port of its own set to it.
    FontRecord();
    ~FontRecord() { ReleasePort(); }
    FontRecord(const FontRecord&) = delete;
    FontRecord& operator=(const FontRecord&) = delete;

    void ReleasePort();
    // Zero-fills the record, then stores size and face.
    void GetStyle(FontStyleRecord* style) const;
    // Selects the installed family of that name; false, changing nothing, when none has it.
    bool SetFontName(const wchar_t* name);
    // Size and face from the record, then the family of the name (kept when it is unknown).
    bool SetFont(const wchar_t* name, const FontStyleRecord& style);
    const wchar_t* GetName() const { return name_; }
    bool SetSize(SInt32 size);

    SInt32 GetSize() const { return size_; }
    SInt16 GetFamily() const { return static_cast<SInt16>(family_); }
    SInt16 GetFace() const { return face_; }
    CGrafPtr GetPort() const { return port_; }

private:
    // Sets the port's text font, size and face, leaving the current port as it was.
    void ApplyToPort();
    // Copies at most 255 characters of text and a terminator into the name.
    void StoreName(const wchar_t* text);

    CGrafPtr port_ = nullptr;
    UInt32 reserved_ = 0;
    SInt32 size_ = kDefaultSize;
    SInt32 family_ = 0;
    wchar_t name_[kNameCapacity] = {};
    SInt16 face_ = 0;
};
