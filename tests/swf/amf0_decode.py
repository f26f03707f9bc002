"""Decodes a file of AMF0 values, one after the other, and prints each value on a line.

Written from the published AMF0 format, apart from the writer it checks: markers, big-endian
numbers, UTF-8 strings with 16-bit (or, for long strings and XML, 32-bit) byte lengths, object
ends 00 00 09. Anything that does not decode, and any byte left over, fails with status 1.
"""
import json
import struct
import sys


class Decoder:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("truncated at %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def double(self):
        return struct.unpack(">d", self.take(8))[0]

    def utf8(self, n):
        return self.take(n).decode("utf-8")

    def short_string(self):
        return self.utf8(self.u16())

    def long_string(self):
        return self.utf8(self.u32())

    def quoted(self, text):
        if len(text) > 40:
            return "%d:%s" % (len(text.encode("utf-8")), json.dumps(text[:8], ensure_ascii=False))
        return json.dumps(text, ensure_ascii=False)

    def properties(self):
        items = []
        while True:
            name = self.short_string()
            if name == "" and self.data[self.at:self.at + 1] == b"\x09":
                self.at += 1
                return "{" + ", ".join(items) + "}"
            items.append("%s: %s" % (self.quoted(name), self.value()))

    def value(self):
        marker = self.u8()
        if marker == 0:
            return "number(%r)" % self.double()
        if marker == 1:
            return "boolean(%d)" % self.u8()
        if marker == 2:
            return "string(%s)" % self.quoted(self.short_string())
        if marker == 3:
            return "object" + self.properties()
        if marker == 4:
            return "movieclip(%s)" % self.quoted(self.short_string())
        if marker == 5:
            return "null"
        if marker == 6:
            return "undefined"
        if marker == 7:
            return "reference(%d)" % self.u16()
        if marker == 8:
            count = self.u32()
            return "ecma[%d]%s" % (count, self.properties())
        if marker == 10:
            count = self.u32()
            return "strict(" + ", ".join(self.value() for _ in range(count)) + ")"
        if marker == 11:
            ms = self.double()
            zone = struct.unpack(">h", self.take(2))[0]
            return "date(%r, %d)" % (ms, zone)
        if marker == 12:
            return "longstring(%s)" % self.quoted(self.long_string())
        if marker == 13:
            return "unsupported"
        if marker == 15:
            return "xml(%s)" % self.quoted(self.long_string())
        if marker == 16:
            name = self.short_string()
            return "typed(%s)%s" % (self.quoted(name), self.properties())
        raise ValueError("marker %d at %d" % (marker, self.at - 1))


def main(path):
    with open(path, "rb") as f:
        decoder = Decoder(f.read())
    try:
        while decoder.at < len(decoder.data):
            print(decoder.value())
    except (ValueError, UnicodeDecodeError) as error:
        print("error", error)
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
