"""Parses an SWF file with yaswfp and prints what the tests compare, one fact a line.

Every tag must be walked with the length its header gives: yaswfp checks that each tag it
understands consumes exactly its length, and marks a tag that does not as FailingObject. Tags it
does not know (DefineBitsLossless) keep their raw body, which is decoded here.

A DoAction tag prints its actions one a line, with the fields yaswfp decodes (a Push gives one
line per value) or the raw payload of the actions it keeps undecoded. A PlaceObject2 with clip
actions prints each record's event flags, ActionRecordSize and the bytes of the record as yaswfp
splits them; a sprite prints its control tags indented; a tag yaswfp does not decode prints its
body in hex.
"""
import struct
import sys
import zlib

from yaswfp import swfparser


class Parser(swfparser.SWFParser):
    """yaswfp's parser, with its CLIPACTIONS reader handing back what it read: the library's
    version returns None at the ClipActionEndFlag instead of the object it filled."""

    def _get_struct_clipactions(self):
        obj = swfparser._make_object("ClipActions")
        size = 2 if self._version <= 5 else 4
        assert swfparser.unpack_ui16(self._src) == 0  # reserved
        obj.AllEventFlags = self._src.read(size)
        obj.ClipActionRecords = records = []
        while True:
            flags = self._src.read(size)
            if flags == b"\x00" * size:
                return obj
            record = swfparser._make_object("ClipActionRecord")
            record.EventFlags = flags
            record.ActionRecordSize = swfparser.unpack_ui32(self._src)
            record.TheRestTODO = self._src.read(record.ActionRecordSize)
            records.append(record)


def print_tag(tag, indent):
    """Prints one tag; a sprite prints its control tags indented below it."""
    def out(*fields):
        print(indent + " ".join(str(f) for f in fields))
    kind = type(tag).__name__
    name = tag.name
    if kind == "FailingObject":
        out("failing", name)
        return
    if name == "DefineBitsLossless":
        body = tag.raw_payload
        ident = body[0] | body[1] << 8
        fmt = body[2]
        width = body[3] | body[4] << 8
        height = body[5] | body[6] << 8
        start = 8 if fmt == 3 else 7
        table = body[7] + 1 if fmt == 3 else 0
        pixels = zlib.decompress(body[start:])
        out("lossless", ident, fmt, width, height, table, len(pixels))
    elif name == "DefineBitsJPEG2":
        out("jpeg2", tag.CharacterID, len(tag.ImageData))
    elif name == "DefineShape":
        shape = tag.Shapes
        fills = shape.FillStyles.FillStyles
        x = y = 0
        widest = 0
        edges = 0
        for record in shape.ShapeRecords:
            if type(record).__name__ == "StraightEdgeRecord":
                dx = getattr(record, "DeltaX", 0)
                dy = getattr(record, "DeltaY", 0)
                x += dx
                y += dy
                widest = max(widest, abs(dx), abs(dy))
                edges += 1
        out("shape", tag.ShapeId, tag.ShapeBounds[1], tag.ShapeBounds[3],
            len(fills), fills[0].FillStyleType if fills else -1,
            fills[0].BitmapId if fills else -1, shape.NumFillBits, shape.NumlineBits,
            edges, x, y, widest)
    elif name == "DoAction":
        out("doaction", len(tag.Actions))
        for action in tag.Actions:
            fields = [action.name]
            for key in action._attribs:
                value = getattr(action, key)
                if key == "raw_payload":
                    value = value.hex()
                elif key == "Double":
                    # yaswfp reads the 8 bytes as one little-endian double; the format puts
                    # the high 32-bit word first, so the halves are swapped back here.
                    raw = struct.pack("<d", value)
                    value = repr(struct.unpack("<d", raw[4:] + raw[:4])[0])
                elif isinstance(value, float):
                    value = repr(value)
                fields.append("%s=%s" % (key, value))
            out("action", " ".join(fields))
    elif name == "PlaceObject2":
        out("place2", tag.CharacterId, tag.Depth)
        if tag.PlaceFlagHasClipActions:
            clip = tag.ClipActions
            out("clipactions", clip.AllEventFlags.hex())
            for record in clip.ClipActionRecords:
                out("cliprecord", record.EventFlags.hex(), record.ActionRecordSize,
                    record.TheRestTODO.hex())
    elif name == "SetBackgroundColor":
        red, green, blue = tag.BackgroundColor
        out("background", red, green, blue)
    elif name == "FrameLabel":
        out("label", tag.Name)
    elif name == "RemoveObject":
        out("remove", tag.CharacterId, tag.Depth)
    elif name == "RemoveObject2":
        out("remove2", tag.Depth)
    elif name == "DefineSprite":
        out("sprite", tag.CharacterID, tag.FrameCount)
        for inner in tag.ControlTags:
            print_tag(inner, indent + "  ")
        out("endsprite")
    elif kind == "UnknownObject":
        # Kinds yaswfp does not decode keep their body; the tests read it by the format.
        out("raw", name, tag.raw_payload.hex())
    else:
        out("tag", name)


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "rb") as f:
        parsed = Parser(f)
    h = parsed.header
    xmin, xmax, ymin, ymax = h.FrameSize  # yaswfp reads the RECT fields unsigned
    print("header", h.Signature, h.Version, h.FileLength, len(data), xmin, xmax, ymin, ymax,
          h.FrameRate, h.FrameCount)
    for tag in parsed.tags:
        print_tag(tag, "")
    print("end")

if __name__ == "__main__":
    main(sys.argv[1])
