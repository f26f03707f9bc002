// Writes XML text to a byte stream: wide text converted to the writer's encoding, and numbers.
#pragma once

#include "platform/cf/CFString.h"

#include <ostream>

class TextWriter {
public:
    // The stream is not owned and must outlive the writer.
    TextWriter(std::ostream& stream, CFStringEncoding encoding)
        : stream_(stream), encoding_(encoding) {}

    // Writes the text as it stands (markup): all of its bytes in the encoding, nothing for a null
    // or empty text. Text the encoding cannot hold is not written, and the stream's failbit is
    // set so the caller sees that the document is incomplete.
    TextWriter& WriteWide(const wchar_t* text);
    // Writes the text as character data or an attribute value: the markup characters & < > " '
    // become the references &amp; &lt; &gt; &quot; &apos;; tab, line feed and carriage return
    // (which a reader would otherwise normalise) and every character the encoding cannot hold
    // become hexadecimal character references, so nothing is lost. A character that no XML
    // document can carry (other control characters, an invalid code point) writes nothing and
    // sets the stream's failbit.
    TextWriter& WriteEscaped(const wchar_t* text);
    // The stream's formatted output of the number.
    TextWriter& WriteLong(long value);
    // The shortest decimal text that reads back as the same double ("2.5", "10", "1e+20"),
    // independent of the locale.
    TextWriter& WriteDouble(double value);

    std::ostream& GetStream() { return stream_; }
    CFStringEncoding GetEncoding() const { return encoding_; }

private:
    // False when the text does not convert; nothing is written then.
    bool WriteConverted(const wchar_t* text);

    std::ostream& stream_;
    CFStringEncoding encoding_;
};
