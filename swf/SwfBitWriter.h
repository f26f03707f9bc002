// The serialisation target of the SWF library: a growable byte buffer into which bit fields are
// packed most significant bit first and integers are appended little-endian.
#pragma once

#include "swf/SwfObject.h"

#include <string>

class SwfBitWriter {
public:
    explicit SwfBitWriter(UI8 version);
    ~SwfBitWriter();
    SwfBitWriter(const SwfBitWriter&) = delete;
    SwfBitWriter& operator=(const SwfBitWriter&) = delete;

    UI8 GetVersion() const { return version_; }
    void SetNoSound(bool noSound) { noSound_ = noSound; }
    bool GetNoSound() const { return noSound_; }

    // Empties the buffer (its capacity stays) and forgets pending bits and the byte count.
    void Reset();
    // Makes the capacity at least n bytes.
    void Reserve(UI32 n);
    UI32 GetCapacity() const;

    // Appends the low n bits of value, most significant first (n at most 32).
    void WriteBits(UI32 value, UI32 n);
    // Pushes a partly or completely filled pending byte; its unused low bits are 0.
    void Flush();

    void WriteUI8(UI8 value);
    void WriteUI16(UI16 value);
    void WriteSI16(SI16 value);
    void WriteUI32(UI32 value);
    UI32 WriteBytes(const SwfBytes& bytes);
    UI32 WriteBytes(const UI8* data, UI32 length);
    // Appends everything the other writer holds; returns the number of bytes appended.
    UI32 Append(SwfBitWriter& other);
    // The bytes of the string, without a terminator.
    void WriteString(const std::string& text);
    // The text in UTF-8, without a terminator.
    void WriteWideString(const WideString& text);
    // Lets the object serialise itself here; nothing for no object.
    UI32 WriteObject(SwfObject* object);

    // Every byte written, pending bits included.
    const SwfBytes& GetBuffer();
    // Bytes pushed so far; a pending byte counts once it is pushed.
    UI32 GetByteCount() const { return byteCount_; }

    // Marks what was written as unusable: a value did not fit the field the format gives it.
    // The bytes stay, but whoever puts them into a file must refuse them. Append carries the
    // mark over to the outer writer.
    void Refuse() { refused_ = true; }
    bool IsRefused() const { return refused_; }

private:
    void PushByte(UI8 byte);

    SwfBytes buffer_;
    UI8 pending_ = 0;
    UI32 bitsUsed_ = 0;
    UI32 byteCount_ = 0;
    UI8 version_;
    bool noSound_ = false;
    bool refused_ = false;
};

// UTF-8 of a wide text up to its first NUL; code points that are not characters (surrogates,
// values above 0x10FFFF) become U+FFFD.
std::string EncodeUtf8(const WideString& text);
