/*
 * Packs bit fields and whole bytes into one growing buffer. Bits collect in a pending byte, and
 * every whole-byte write flushes that byte first, so integers, strings and blocks start on a byte
 * boundary. Reading the buffer flushes as well, which means that calling GetBuffer between two bit
 * fields pads the first one out to a full byte.
 */
#include "swf/SwfBitWriter.h"

#include "platform/text/TextEncoding.h"

SwfBitWriter::SwfBitWriter(UI8 version) : version_(version) {}

SwfBitWriter::~SwfBitWriter() = default;

// The version and the no-sound setting survive, so a writer can be reused for the same target.
void SwfBitWriter::Reset() {
    buffer_.clear();
    pending_ = 0;
    bitsUsed_ = 0;
    byteCount_ = 0;
    refused_ = false;
}

void SwfBitWriter::Reserve(UI32 n) {
    if (buffer_.capacity() < n) {
        buffer_.reserve(n);
    }
}

UI32 SwfBitWriter::GetCapacity() const {
    return UI32(buffer_.capacity());
}

void SwfBitWriter::PushByte(UI8 byte) {
    buffer_.push_back(byte);
    ++byteCount_;
}

// Writing the value 5 in 3 bits to an empty writer leaves 0xA0 pending with 3 bits used.
void SwfBitWriter::WriteBits(UI32 value, UI32 n) {
    if (n > 32) {
        n = 32;
    }
    for (UI32 i = n; i-- > 0;) {
        // A full byte is pushed only when the next bit arrives or on a flush, so GetByteCount can
        // lag by one complete byte.
        if (bitsUsed_ == 8) {
            PushByte(pending_);
            pending_ = 0;
            bitsUsed_ = 0;
        }
        if ((value >> i) & 1) {
            pending_ |= UI8(0x80 >> bitsUsed_);
        }
        ++bitsUsed_;
    }
}

void SwfBitWriter::Flush() {
    if (bitsUsed_ > 0) {
        PushByte(pending_);
        pending_ = 0;
        bitsUsed_ = 0;
    }
}

void SwfBitWriter::WriteUI8(UI8 value) {
    Flush();
    PushByte(value);
}

// Low byte first: 0x1234 is stored as 34 12.
void SwfBitWriter::WriteUI16(UI16 value) {
    Flush();
    PushByte(UI8(value & 0xFF));
    PushByte(UI8(value >> 8));
}

void SwfBitWriter::WriteSI16(SI16 value) {
    WriteUI16(UI16(value));
}

void SwfBitWriter::WriteUI32(UI32 value) {
    Flush();
    for (int shift = 0; shift < 32; shift += 8) {
        PushByte(UI8((value >> shift) & 0xFF));
    }
}

UI32 SwfBitWriter::WriteBytes(const UI8* data, UI32 length) {
    Flush();
    if (length > 0) {
        buffer_.insert(buffer_.end(), data, data + length);
        byteCount_ += length;
    }
    return length;
}

UI32 SwfBitWriter::WriteBytes(const SwfBytes& bytes) {
    return WriteBytes(bytes.data(), UI32(bytes.size()));
}

UI32 SwfBitWriter::Append(SwfBitWriter& other) {
    if (other.refused_) {
        refused_ = true;
    }
    if (&other == this) {
        // Appending a writer to itself doubles its content; copy first so the source stays put.
        SwfBytes copy = GetBuffer();
        return WriteBytes(copy);
    }
    // GetBuffer also flushes the other writer, so its pending bits are padded with zeros.
    return WriteBytes(other.GetBuffer());
}

void SwfBitWriter::WriteString(const std::string& text) {
    WriteBytes(reinterpret_cast<const UI8*>(text.data()), UI32(text.size()));
}

void SwfBitWriter::WriteWideString(const WideString& text) {
    Flush();
    if (text.empty()) {
        return;
    }
    WriteString(EncodeUtf8(text));
}

UI32 SwfBitWriter::WriteObject(SwfObject* object) {
    return object ? object->Write(*this) : 0;
}

const SwfBytes& SwfBitWriter::GetBuffer() {
    Flush();
    return buffer_;
}

std::string EncodeUtf8(const WideString& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        if (ch == 0) {
            break;
        }
        if (!text::AppendUtf8(char32_t(UI32(ch)), out)) {
            text::AppendUtf8(U'\uFFFD', out);
        }
    }
    return out;
}
