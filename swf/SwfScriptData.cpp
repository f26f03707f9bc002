/*
 * Serialises command records and AMF0 values into a growing byte buffer. Bits from WriteField
 * gather in one pending byte, and the byte-sized writes flush that byte first, so they start on a
 * byte boundary. The record and value writers find their result by comparing GetSize before and
 * after. An AmfValue writes its marker and payload, and reaches nested values through its
 * properties, all into the same writer.
 */
#include "swf/SwfScriptData.h"

#include "swf/SwfBitWriter.h"

#include <cstring>
#include <string>

// Does not look at the pending bits, so a caller has to Flush first or the bytes would land ahead
// of them.
void ScriptDataWriter::AppendBytes(const UI8* data, size_t length) {
    buffer_.insert(buffer_.end(), data, data + length);
}

void ScriptDataWriter::WriteByte(UI8 value) {
    Flush();
    buffer_.push_back(value);
}

void ScriptDataWriter::WriteField(UI32 value, UI32 bitCount) {
    // Shifting a 32-bit value by 32 or more is undefined, so wider requests are cut to 32 bits.
    if (bitCount > 32) {
        bitCount = 32;
    }
    for (UI32 i = bitCount; i-- > 0;) {
        if ((value >> i) & 1) {
            // Fills the pending byte from its top bit down: the value 5 in 3 bits leaves 0xA0,
            // which Flush would append as it is.
            pending_ |= UI8(0x80 >> pendingBits_);
        }
        if (++pendingBits_ == 8) {
            buffer_.push_back(pending_);
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
}

void ScriptDataWriter::WriteDouble(double value) {
    uint64_t bits;
    // Copies the bit pattern, since a cast would convert the number. The high word goes first: 1.0
    // becomes 3F F0 followed by six zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    WriteUI32(UI32(bits >> 32));
    WriteUI32(UI32(bits));
}

void ScriptDataWriter::WriteUI8(UI8 value) {
    WriteByte(value);
}

void ScriptDataWriter::WriteUI16(UI16 value) {
    Flush();
    UI8 bytes[] = {UI8(value >> 8), UI8(value)};
    AppendBytes(bytes, sizeof bytes);
}

void ScriptDataWriter::WriteUI32(UI32 value) {
    Flush();
    UI8 bytes[] = {UI8(value >> 24), UI8(value >> 16), UI8(value >> 8), UI8(value)};
    AppendBytes(bytes, sizeof bytes);
}

UI32 ScriptDataWriter::GetSize() const {
    // Pending bits already count as the byte they will fill, so a Flush does not change the size.
    return UI32(buffer_.size()) + (pendingBits_ > 0 ? 1 : 0);
}

void ScriptDataWriter::Flush() {
    if (pendingBits_ > 0) {
        buffer_.push_back(pending_);
        pending_ = 0;
        pendingBits_ = 0;
    }
}

void ScriptDataWriter::WriteShortString(const ShortString& text) {
    Flush();
    buffer_.push_back(text.length);
    AppendBytes(text.bytes, text.length);
}

namespace {

bool IsUtf8Continuation(char byte) {
    return (UI8(byte) & 0xC0) == 0x80;
}

// The UTF-8 form of a text, cut at the last whole character within maxBytes.
std::string Utf8Within(const WideString& text, size_t maxBytes) {
    std::string bytes = EncodeUtf8(text);
    if (bytes.size() > maxBytes) {
        // bytes[cut] is the first byte to be dropped. If it continues a character, that character
        // began earlier and must go entirely: with a limit of 65535 and a three-byte character at
        // 65534, cut moves back to 65534.
        size_t cut = maxBytes;
        while (cut > 0 && IsUtf8Continuation(bytes[cut])) {
            --cut;
        }
        bytes.resize(cut);
    }
    return bytes;
}

} // namespace

void ScriptDataWriter::WriteAmfString(const WideString& text) {
    Flush();
    std::string bytes = Utf8Within(text, 0xFFFF);
    // The length counts UTF-8 bytes after the cut, not characters: a lone U+00E9 gives 2.
    WriteUI16(UI16(bytes.size()));
    AppendBytes(reinterpret_cast<const UI8*>(bytes.data()), bytes.size());
}

void ScriptDataWriter::WriteAmfLongString(const WideString& text) {
    Flush();
    std::string bytes = Utf8Within(text, 0xFFFFFFFF);
    WriteUI32(UI32(bytes.size()));
    AppendBytes(reinterpret_cast<const UI8*>(bytes.data()), bytes.size());
}

const SwfBytes& ScriptDataWriter::GetBuffer() {
    // Bits written after this call start a new byte, so do not call it in the middle of a bit
    // field.
    Flush();
    return buffer_;
}

void SetShortString(ShortString& out, const WideString& text) {
    size_t count = text.size() > 255 ? 255 : text.size();
    out.length = UI8(count);
    for (size_t i = 0; i < count; ++i) {
        // Characters above 0xFF lose their high bits: U+0416 is stored as 0x16. Bytes past the new
        // length keep their old content.
        out.bytes[i] = UI8(UI32(text[i]) & 0xFF);
    }
}

UI32 CommandRecord::Write(ScriptDataWriter& out) {
    UI32 before = out.GetSize();
    out.WriteByte(UI8(GetType()));
    return out.GetSize() - before;
}

FsCommandRecord::FsCommandRecord(int preset) {
    static const wchar_t* const kCommands[] = {L"fullscreen", L"allowscale", L"showmenu",
                                               L"trapallkeys"};
    if (preset >= 1 && preset <= 8) {
        // Presets come in pairs: 5 and 6 both give index 2, "showmenu", and the odd one takes
        // "true".
        SetShortString(command, kCommands[(preset - 1) / 2]);
        SetShortString(argument, preset % 2 == 1 ? L"true" : L"false");
    } else if (preset == 9) {
        SetShortString(command, L"exec");
    } else if (preset == 10) {
        SetShortString(command, L"quit");
    }
}

UI32 FsCommandRecord::Write(ScriptDataWriter& out) {
    UI32 before = out.GetSize();
    out.WriteByte(6);
    out.WriteByte(0);
    out.WriteShortString(command);
    out.WriteByte(UI8(firstExtra));
    out.WriteShortString(argument);
    out.WriteByte(UI8(secondExtra));
    return out.GetSize() - before;
}

UI32 WriteAmfStringValue(const WideString* text, ScriptDataWriter& out) {
    UI32 before = out.GetSize();
    // A null text becomes the two zero bytes of an empty string; no type marker is written in
    // either case.
    out.WriteAmfString(text ? *text : WideString());
    return out.GetSize() - before;
}

UI32 WriteAmfObjectEnd(ScriptDataWriter& out) {
    UI32 before = out.GetSize();
    // The value 9 in 24 bits yields 00 00 09. WriteField does not flush, so the writer must be on
    // a byte boundary here.
    out.WriteField(AmfValue::kObjectEnd, 24);
    return out.GetSize() - before;
}

UI32 AmfProperty::Write(ScriptDataWriter& out) const {
    UI32 before = out.GetSize();
    out.WriteAmfString(name);
    if (value) {
        value->Write(out);
    } else {
        // A name must be followed by a value, or a reader would take the next name for it.
        out.WriteUI8(AmfValue::kUndefined);
    }
    return out.GetSize() - before;
}

UI32 AmfValue::Write(ScriptDataWriter& out) const {
    UI32 before = out.GetSize();
    UI32 marker = type;
    // The UI16 length cannot describe such a text, so the marker changes and the switch below
    // picks the long body. A movie clip path gets no such change and is cut by WriteAmfString.
    if (type == kString && EncodeUtf8(text).size() > 0xFFFF) {
        marker = kLongString;
    }
    out.WriteUI8(UI8(marker));
    auto writeProperties = [&] {
        for (const AmfProperty& property : properties) {
            property.Write(out);
        }
        WriteAmfObjectEnd(out);
    };
    switch (marker) {
    case kNumber:
        out.WriteDouble(number);
        break;
    case kBoolean:
        out.WriteUI8(boolean);
        break;
    case kString:
    case kMovieClip:
        out.WriteAmfString(text);
        break;
    case kObject:
        writeProperties();
        break;
    case kEcmaArray:
        out.WriteUI32(UI32(properties.size()));
        writeProperties();
        break;
    case kStrictArray:
        out.WriteUI32(UI32(properties.size()));
        // Elements carry no names and no end marker follows, so the count must match exactly; an
        // empty element therefore still writes a marker. Two numbers take 1 + 4 + 2 * 9 = 23
        // bytes.
        for (const AmfProperty& property : properties) {
            if (property.value) {
                property.value->Write(out);
            } else {
                out.WriteUI8(kUndefined);
            }
        }
        break;
    case kDate:
        out.WriteDouble(number);
        out.WriteUI16(0);
        break;
    case kLongString:
    case kXmlDocument:
        out.WriteAmfLongString(text);
        break;
    case kReference:
        // An index outside 0 to 65535 (or not a number) has no UI16 form; it becomes 0.
        out.WriteUI16(number >= 0 && number <= 65535 ? UI16(number) : 0);
        break;
    case kTypedObject:
        out.WriteAmfString(text);
        writeProperties();
        break;
    default:
        break;
    }
    return out.GetSize() - before;
}
