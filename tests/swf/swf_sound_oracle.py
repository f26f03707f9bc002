"""Parses an SWF file with yaswfp and prints its sound and sprite tags, one fact a line.

yaswfp walks every tag by the length its header gives (a tag it parses must consume exactly that
length) and parses DefineSprite with its control tags; the sound tags keep their raw bodies, which
are decoded here by the published layout. With an output folder, the MP3 data of the DefineSound
tags and of the SoundStreamBlock tags (joined in order) is written there for other decoders.
"""
import os
import struct
import sys

from yaswfp import swfparser


def walk(tags, out, blocks, depth=0):
    for tag in tags:
        kind = type(tag).__name__
        name = tag.name
        if kind == "FailingObject":
            print("failing", name)
            continue
        indent = "  " * depth
        if name == "DefineSound":
            body = tag.raw_payload
            ident, fmt, count = struct.unpack("<HBI", body[:7])
            seek = struct.unpack("<h", body[7:9])[0]
            print(indent + "definesound", ident, fmt >> 4, (fmt >> 2) & 3, (fmt >> 1) & 1,
                  fmt & 1, count, seek, len(body) - 9)
            if out:
                with open(os.path.join(out, "event%d.mp3" % ident), "wb") as f:
                    f.write(body[9:])
        elif name == "SoundStreamHead":
            body = tag.raw_payload
            playback, stream, count = struct.unpack("<BBH", body[:4])
            latency = struct.unpack("<h", body[4:6])[0] if len(body) >= 6 else None
            print(indent + "streamhead", playback, stream >> 4, (stream >> 2) & 3,
                  (stream >> 1) & 1, stream & 1, count, latency, len(body))
        elif name == "SoundStreamBlock":
            body = tag.raw_payload
            count, seek = struct.unpack("<Hh", body[:4])
            print(indent + "streamblock", count, seek, len(body) - 4)
            blocks.append(body[4:])
        elif name == "DefineSprite":
            print(indent + "sprite", tag.CharacterID, tag.FrameCount, len(tag.ControlTags))
            walk(tag.ControlTags, out, blocks, depth + 1)
        elif name == "PlaceObject2":
            print(indent + "place2", tag.CharacterId, tag.Depth)
        else:
            print(indent + "tag", name)


def main(path, out=None):
    with open(path, "rb") as f:
        parsed = swfparser.SWFParser(f)
    h = parsed.header
    print("header", h.Version, h.FileLength, h.FrameCount)
    blocks = []
    walk(parsed.tags, out, blocks)
    if out and blocks:
        with open(os.path.join(out, "stream.mp3"), "wb") as f:
            f.write(b"".join(blocks))


if __name__ == "__main__":
    main(*sys.argv[1:])
