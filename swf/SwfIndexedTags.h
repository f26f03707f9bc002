// Tags that the movie index and the dependency collectors inspect but that the library does not
// otherwise build: each carries its tag code and the ids, depths and records the analysis reads,
// so that a tag list can hold them. They are not written or read.
#pragma once

#include "swf/SwfTagCodes.h"

#include <vector>

// A definition whose tag code is given at construction, for the kinds that share one class.
class CodedCharacterTag : public CharacterTag {
public:
    CodedCharacterTag(UI32 code, UI16 id) : CharacterTag(id), code_(code) {}
    UI32 GetTagCode() const override { return code_; }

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

private:
    UI32 code_;
};

class RemoveObjectTag : public SwfTag {
public:
    RemoveObjectTag(UI16 id, UI16 d) : characterId(id), depth(d) {}
    UI32 GetTagCode() const override { return kSwfTagRemoveObject; }
    UI16 characterId;
    UI16 depth;
};

class RemoveObject2Tag : public SwfTag {
public:
    explicit RemoveObject2Tag(UI16 d) : depth(d) {}
    UI32 GetTagCode() const override { return kSwfTagRemoveObject2; }
    UI16 depth;
};

class DoInitActionTag : public SwfTag {
public:
    explicit DoInitActionTag(UI16 id) : spriteId(id) {}
    UI32 GetTagCode() const override { return kSwfTagDoInitAction; }
    UI16 spriteId;
};

// DefineFontInfo (13) or DefineFontInfo2 (62).
class DefineFontInfoTag : public SwfTag {
public:
    DefineFontInfoTag(UI32 code, UI16 id) : fontId(id), code_(code) {}
    UI32 GetTagCode() const override { return code_; }
    UI16 fontId;

private:
    UI32 code_;
};

class StartSoundTag : public SwfTag {
public:
    explicit StartSoundTag(UI16 id) : soundId(id) {}
    UI32 GetTagCode() const override { return kSwfTagStartSound; }
    void Relocate(SI32 idDelta, SI32, SI32) override { soundId = UI16(soundId + UI32(idDelta)); }
    UI16 soundId;
};

class VideoFrameTag : public SwfTag {
public:
    explicit VideoFrameTag(UI16 id) : streamId(id) {}
    UI32 GetTagCode() const override { return kSwfTagVideoFrame; }
    void Relocate(SI32 idDelta, SI32, SI32) override { streamId = UI16(streamId + UI32(idDelta)); }
    UI16 streamId;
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
    UI16 fontId;
};
