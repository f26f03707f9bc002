// Tags that the movie index and the dependency collectors inspect but that the library does not
// otherwise build: each carries its tag code and the ids, depths and records the analysis reads,
// so that a tag list can hold them. They are not written or read (IsWritable is false). The
// control tags the library writes (RemoveObject, RemoveObject2, StartSound, VideoFrame and the
// others) are those of SwfPlacement.h.
#pragma once

#include "swf/SwfPlacement.h"
#include "swf/SwfTagCodes.h"

#include <vector>

// A definition whose tag code is given at construction, for the kinds that share one class.
class CodedCharacterTag : public CharacterTag {
public:
    CodedCharacterTag(UI32 code, UI16 id) : CharacterTag(id), code_(code) {}
    UI32 GetTagCode() const override { return code_; }
    bool IsWritable() const override { return false; }

private:
    UI32 code_;
};

// A definition of a kind not modelled further (DefineBits, DefineFont, DefineFont2,
// DefineMorphShape, DefineBitsJPEG3, DefineBitsLossless2, SoundStreamHead2, DefineVideoStream):
// its code and character id.
class OtherCharacterTag : public CodedCharacterTag {
public:
    using CodedCharacterTag::CodedCharacterTag;
    void Relocate(SI32 idDelta, SI32, SI32) override {
        characterId_ = UI16(characterId_ + UI32(idDelta));
    }
};

// A control tag of a kind without fields the analysis reads (JPEGTables, SetBackgroundColor,
// Protect, FreeCharacter, FrameLabel, DoAction).
class OtherControlTag : public SwfTag {
public:
    explicit OtherControlTag(UI32 code) : code_(code) {}
    UI32 GetTagCode() const override { return code_; }
    bool IsWritable() const override { return false; }

private:
    UI32 code_;
};

class DoInitActionTag : public SwfTag {
public:
    explicit DoInitActionTag(UI16 id) : spriteId(id) {}
    UI32 GetTagCode() const override { return kSwfTagDoInitAction; }
    bool IsWritable() const override { return false; }
    UI16 spriteId;
};

// DefineFontInfo (13) or DefineFontInfo2 (62).
class DefineFontInfoTag : public SwfTag {
public:
    DefineFontInfoTag(UI32 code, UI16 id) : fontId(id), code_(code) {}
    UI32 GetTagCode() const override { return code_; }
    bool IsWritable() const override { return false; }
    UI16 fontId;

private:
    UI32 code_;
};

struct SwfButtonRecord {
    UI16 characterId = 0;
};

// DefineButton (7) or DefineButton2 (34): the characters of its button records.
class DefineButtonTag : public CodedCharacterTag {
public:
    using CodedCharacterTag::CodedCharacterTag;
    std::vector<SwfButtonRecord> records;
};

// A TEXTRECORD's flag byte and font id; the collectors take the font id of a record whose flag
// byte has bit 7 set.
struct SwfTextRecord {
    UI8 flags = 0;
    UI16 fontId = 0;
};

// DefineText (11) or DefineText2 (33).
class DefineTextTag : public CodedCharacterTag {
public:
    using CodedCharacterTag::CodedCharacterTag;
    std::vector<SwfTextRecord> records;
};

class DefineEditTextTag : public CharacterTag {
public:
    DefineEditTextTag(UI16 id, UI16 font) : CharacterTag(id), fontId(font) {}
    UI32 GetTagCode() const override { return kSwfTagDefineEditText; }
    bool IsWritable() const override { return false; }
    UI16 fontId;
};
