// A tag reader over a byte buffer for the tests: bits most significant first, integers
// little-endian. Reads past the end give 0 and set a flag.
#pragma once

#include "swf/SwfObject.h"

class SwfBufferReader : public SwfTagReader {
public:
    explicit SwfBufferReader(const SwfBytes& data, UI8 version = 5, UI32 tagLength = 0)
        : data_(data), version_(version), tagLength_(tagLength) {}

    void Seek(UI32 position) override;
    void Align() override;
    UI32 ReadBits(UI32 n, bool isSigned) override;
    UI8 PeekUI8() override;
    UI8 ReadUI8() override;
    UI16 ReadUI16() override;
    UI32 ReadUI32() override;
    // Reads UTF-8 text up to its terminator (consumed, not stored), or maxBytes bytes when
    // maxBytes is not 0. The flag is not used.
    void ReadString(WideString& out, UI32 maxBytes, bool flag) override;
    UI32 GetPosition() const override { return byte_; }
    UI8 GetVersion() const override { return version_; }
    UI32 GetTagLength() const override { return tagLength_; }

    // Reads a RECORDHEADER, makes its length the current tag length and returns the tag code.
    UI32 ReadTagHeader();
    void SetTagLength(UI32 length) { tagLength_ = length; }
    // Whether any read went past the end of the data.
    bool Overran() const { return overran_; }
    // Whether every byte has been consumed, and no more.
    bool AtEnd() const { return byte_ == data_.size() && bit_ == 0 && !overran_; }

private:
    UI32 ReadBit();

    const SwfBytes& data_;
    UI32 byte_ = 0;
    UI32 bit_ = 0;
    UI8 version_;
    UI32 tagLength_;
    bool overran_ = false;
};
