// Command records and script data values in the AMF0 format, written into a ScriptDataWriter.
// Every Write returns the number of bytes it added.
#pragma once

#include "foundation/WideString.h"
#include "swf/SwfObject.h"

#include <memory>
#include <vector>

// A length byte followed by up to 255 bytes.
struct ShortString {
    UI8 length = 0;
    UI8 bytes[255] = {};
};

// A byte and bit stream writer; multi-byte values are big-endian, bit fields most significant
// bit first.
class ScriptDataWriter {
public:
    virtual ~ScriptDataWriter() = default;

    virtual void WriteByte(UI8 value);
    // The low bitCount bits of value, most significant first (bitCount at most 32).
    virtual void WriteField(UI32 value, UI32 bitCount);
    // Eight bytes, the IEEE 754 double big-endian.
    virtual void WriteDouble(double value);
    virtual void WriteUI8(UI8 value);
    virtual void WriteUI16(UI16 value);
    virtual void WriteUI32(UI32 value);

    // The bytes written, plus 1 while bits are pending.
    UI32 GetSize() const;
    // Appends the pending bits as a byte (its unused low bits 0).
    void Flush();
    // The length byte and that many bytes.
    void WriteShortString(const ShortString& text);
    // UI16 byte length, then the text in UTF-8. A text longer than 65535 bytes is cut at the
    // last whole character that fits.
    void WriteAmfString(const WideString& text);
    // UI32 byte length, then the text in UTF-8 (the AMF0 long string body).
    void WriteAmfLongString(const WideString& text);

    // Every byte written; pending bits are flushed first.
    const SwfBytes& GetBuffer();

protected:
    void AppendBytes(const UI8* data, size_t length);

private:
    SwfBytes buffer_;
    UI8 pending_ = 0;
    UI32 pendingBits_ = 0;
};

// The character count as the length (at most 255) and each character's low eight bits.
void SetShortString(ShortString& out, const WideString& text);

class CommandRecord {
public:
    virtual ~CommandRecord() = default;
    virtual UI32 GetType() const { return 0; }
    // The type byte.
    virtual UI32 Write(ScriptDataWriter& out);
};

// An FSCommand preset: 1 and 2 "fullscreen", 3 and 4 "allowscale", 5 and 6 "showmenu", 7 and 8
// "trapallkeys" (odd "true", even "false"), 9 "exec" and 10 "quit" without argument; 0 and any
// other preset leave both empty.
class FsCommandRecord : public CommandRecord {
public:
    explicit FsCommandRecord(int preset);
    UI32 GetType() const override { return 6; }
    // 6, 0, the command, the first extra value, the argument, the second extra value.
    UI32 Write(ScriptDataWriter& out) override;

    UI32 firstExtra = 0;
    UI32 secondExtra = 0;
    ShortString command;
    ShortString argument;
};

struct AmfValue;

// A named value of an object or array.
struct AmfProperty {
    // The name's string body, then the value (undefined when there is none).
    UI32 Write(ScriptDataWriter& out) const;

    WideString name;
    std::unique_ptr<AmfValue> value;
};

// One AMF0 value.
struct AmfValue {
    enum : UI32 {
        kNumber = 0,
        kBoolean = 1,
        kString = 2,
        kObject = 3,
        kMovieClip = 4,
        kNull = 5,
        kUndefined = 6,
        kReference = 7,
        kEcmaArray = 8,
        kObjectEnd = 9,
        kStrictArray = 10,
        kDate = 11,
        kLongString = 12,
        kUnsupported = 13,
        kXmlDocument = 15,
        kTypedObject = 16,
    };

    // The type marker, then the payload of the type:
    //   number: the double; boolean: one byte; string and movie clip: the string body (a string
    //   whose UTF-8 form exceeds 65535 bytes is written as a long string); object: the
    //   properties and the object end; ECMA array: UI32 count, the properties, the object end;
    //   strict array: UI32 count and the properties' values; date: the number (milliseconds)
    //   and a time zone of 0; long string and XML document: the long string body; reference:
    //   the number as a UI16 index; typed object: the text as class name, the properties and
    //   the object end. Null, undefined, object end, unsupported and other markers: nothing.
    UI32 Write(ScriptDataWriter& out) const;

    UI32 type = kUndefined;
    double number = 0;
    UI8 boolean = 0;
    WideString text;
    std::vector<AmfProperty> properties;
};

// The string body alone (an empty one for no text).
UI32 WriteAmfStringValue(const WideString* text, ScriptDataWriter& out);
// The bytes 0x00 0x00 0x09: an empty name and the object end marker.
UI32 WriteAmfObjectEnd(ScriptDataWriter& out);
