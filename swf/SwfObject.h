// The object model of SWF data: every record, shape part, tag and action is an SwfObject that
// writes itself into an SwfBitWriter and reads itself back from an SwfTagReader.
#pragma once

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"

#include <memory>
#include <vector>

using UI8 = UInt8;
using UI16 = UInt16;
using UI32 = UInt32;
using SI16 = SInt16;
using SI32 = SInt32;
using SI64 = SInt64;

// A byte array of serialised SWF data.
using SwfBytes = std::vector<UI8>;

// For the setters that take an object over through a plain pointer and adapt to their owning
// form: the owner of the object handed over. Handing over the object that the member holds
// already moves it out of the member, so that setting it again keeps it.
template <class T, class U> std::unique_ptr<T> TakeOver(std::unique_ptr<T>& member, U* object) {
    return std::unique_ptr<T>(object == member.get() ? member.release() : object);
}

class SwfBitWriter;

// The source that every Read operation takes. Bit fields are read most significant bit first,
// integers little-endian.
class SwfTagReader {
public:
    virtual ~SwfTagReader() = default;
    // Moves to an absolute byte position.
    virtual void Seek(UI32 position) = 0;
    // Drops the rest of a partly read byte.
    virtual void Align() = 0;
    // Reads an n-bit field; a signed field is sign-extended.
    virtual UI32 ReadBits(UI32 n, bool isSigned) = 0;
    // The next byte without consuming it, 0 when no data is left.
    virtual UI8 PeekUI8() = 0;
    virtual UI8 ReadUI8() = 0;
    virtual UI16 ReadUI16() = 0;
    virtual UI32 ReadUI32() = 0;
    // Reads a text; maxBytes 0 reads up to and including the terminator.
    virtual void ReadString(WideString& out, UI32 maxBytes, bool flag) = 0;
    // The current byte position.
    virtual UI32 GetPosition() const = 0;
    // The SWF version of the data.
    virtual UI8 GetVersion() const = 0;
    // The body length of the tag being read.
    virtual UI32 GetTagLength() const = 0;
};

class SwfObject {
public:
    virtual ~SwfObject() = default;
    // Reads the object; returns the number of bytes consumed.
    virtual UI32 Read(SwfTagReader& in);
    // Serialises the object; returns the number of bytes it added to the writer.
    virtual UI32 Write(SwfBitWriter& out);
};

class SwfTag : public SwfObject {
public:
    // Restores the tag's defaults.
    virtual void Reset() {}
    virtual UI32 GetTagCode() const = 0;
    // Shifts the character ids, depths and frame numbers that the tag holds.
    virtual void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta);
    // Whether Write serialises the tag. Tags that only carry what the movie index reads answer
    // false; the file writer and sprites refuse them rather than leave them out.
    virtual bool IsWritable() const { return true; }
};

// A definition tag: a tag that gives a character a 16-bit id.
class CharacterTag : public SwfTag {
public:
    explicit CharacterTag(UI16 id = 0) : characterId_(id) {}
    virtual UI16 GetCharacterId() const { return characterId_; }
    virtual void SetCharacterId(UI16 id) { characterId_ = id; }

protected:
    UI16 characterId_;
};

// Tag codes of the tags this library writes or recognises.
enum : UI32 {
    kSwfTagEnd = 0,
    kSwfTagShowFrame = 1,
    kSwfTagDefineShape = 2,
    kSwfTagPlaceObject = 4,
    kSwfTagSetBackgroundColor = 9,
    kSwfTagDoAction = 12,
    kSwfTagDefineSound = 14,
    kSwfTagStartSound = 15,
    kSwfTagDefineButtonSound = 17,
    kSwfTagSoundStreamHead = 18,
    kSwfTagSoundStreamBlock = 19,
    kSwfTagDefineBitsLossless = 20,
    kSwfTagDefineBitsJPEG2 = 21,
    kSwfTagPlaceObject2 = 26,
    kSwfTagRemoveObject2 = 28,
    kSwfTagDefineShape3 = 32,
    kSwfTagFrameLabel = 43,
};

// Writes the RECORDHEADER of a tag with a body of `length` bytes: the short form up to 62 bytes
// unless forceLong is set, the long form otherwise.
void WriteTagHeader(const SwfTag& tag, SwfBitWriter& out, UI32 length, bool forceLong);
// The same bytes as an array.
SwfBytes EncodeTagHeader(const SwfTag& tag, UI32 length, bool forceLong);
// Reads what is left of the current tag's body, whose first byte is at `start`, into out.
void ReadTagRest(SwfTagReader& in, UI32 start, SwfBytes& out);
// The width of a bit field for value: its significant bits, plus a sign bit when signed.
UI32 CountBits(UI32 value, bool isSigned);
// The width of a signed bit field that holds every value of a group whose largest absolute value
// is given (at most 32).
UI32 CountSignedBits(SI32 a, SI32 b = 0, SI32 c = 0, SI32 d = 0);
// Whether a value fits a signed field of that many bits (1 to 32).
bool FitsSignedField(SI32 value, UI32 bits);
// The widest field a UB[5] bit count can announce.
constexpr UI32 kMaxUB5FieldBits = 31;
// CountSignedBits for a group whose width is written as a UB[5] count (RECT, MATRIX, MoveTo).
// A group with a value outside the 31-bit signed range cannot be written: the writer is refused.
UI32 CountUB5FieldBits(SwfBitWriter& out, SI32 a, SI32 b = 0, SI32 c = 0, SI32 d = 0);
