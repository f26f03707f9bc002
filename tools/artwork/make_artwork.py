#!/usr/bin/python3
"""Draws the program's cursors, icons and About picture and synthesises its interface sounds.

Everything here is made from scratch by this script: run it to rebuild the files in
resources/rsrc/ (the build itself only compiles those files into main.rsrc, so it does not need
Python). Uses only the standard library; the output is the same on every run.
"""

import math
import os
import random
import struct
import wave
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "rsrc")


# ---- PNG -------------------------------------------------------------------------------------

def write_png(path, width, height, pixels):
    """pixels: a list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(size, shape, colour, supersample=4):
    """Anti-aliased drawing: shape(x, y) in unit coordinates (0..1) says whether a point is
    inked; the coverage of each pixel becomes its alpha."""
    rows = []
    n = supersample
    for py in range(size):
        row = []
        for px in range(size):
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if shape(x, y):
                        hits += 1
            a = round(255 * hits / (n * n))
            row.append(colour + (a,) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def in_rect(x, y, l, t, r, b):
    return l <= x < r and t <= y < b


def frame(x, y, l, t, r, b, w):
    return in_rect(x, y, l, t, r, b) and not in_rect(x, y, l + w, t + w, r - w, b - w)


# ---- Icons -----------------------------------------------------------------------------------

INK = (40, 44, 52)


def icon_screen(x, y):
    # A dashed selection rectangle with square handles at its corners.
    on_edge = frame(x, y, 0.12, 0.18, 0.88, 0.82, 0.07)
    dash = (int((x + y) * 10) % 2) == 0
    handle = any(in_rect(x, y, cx - 0.09, cy - 0.09, cx + 0.09, cy + 0.09)
                 for cx in (0.155, 0.845) for cy in (0.215, 0.785))
    return (on_edge and dash) or handle


def icon_objects(x, y):
    # A window: outline, a filled title bar, and a second window behind it.
    front = frame(x, y, 0.22, 0.30, 0.92, 0.88, 0.07) or in_rect(x, y, 0.22, 0.30, 0.92, 0.44)
    back = frame(x, y, 0.08, 0.12, 0.70, 0.26, 0.07) or (
        frame(x, y, 0.08, 0.12, 0.70, 0.62, 0.07) and x < 0.22)
    return front or back


def icon_movie(x, y):
    # A film camera: body, two reels on top and the lens at the side.
    body = in_rect(x, y, 0.10, 0.45, 0.68, 0.85)
    reels = math.hypot(x - 0.24, y - 0.28) < 0.15 or math.hypot(x - 0.54, y - 0.28) < 0.15
    lens = 0.68 <= x < 0.92 and abs(y - 0.65) < (x - 0.62) * 0.9
    return body or reels or lens


def bars(x, y, lengths, align, vertical):
    # Three bars of the given lengths, aligned start, centre or end.
    if vertical:
        x, y = y, x
    for i, length in enumerate(lengths):
        top = 0.14 + i * 0.28
        if align == 0:
            left = 0.10
        elif align == 1:
            left = 0.5 - length / 2
        else:
            left = 0.90 - length
        if in_rect(x, y, left, top, left + length, top + 0.16):
            return True
    return False


ICONS = {
    "screen": icon_screen,
    "objects": icon_objects,
    "movie": icon_movie,
    "align_left": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 0, False),
    "align_centre": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 1, False),
    "align_right": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 2, False),
    "align_top": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 0, True),
    "align_middle": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 1, True),
    "align_bottom": lambda x, y: bars(x, y, (0.8, 0.5, 0.65), 2, True),
}


# ---- About picture ---------------------------------------------------------------------------

def about_picture(width=400, height=240):
    rows = []
    cx, cy, radius = 300.0, 130.0, 80.0
    for y in range(height):
        row = []
        for x in range(width):
            t = y / (height - 1)
            # A pale sky gradient, darker towards the bottom, so black text reads at the top.
            r, g, b = 236 - 60 * t, 242 - 40 * t, 250 - 20 * t
            d = math.hypot(x - cx, y - cy)
            if d < radius:
                # An aperture of six blades: alternate shades by angle, open in the middle.
                angle = (math.atan2(y - cy, x - cx) + math.pi) / (2 * math.pi) * 6
                blade = int(angle + d / radius * 0.8) % 2
                shade = 0.55 if blade else 0.70
                if d < radius * 0.28:
                    shade = 0.95
                r, g, b = 40 + 60 * shade, 70 + 90 * shade, 120 + 110 * shade
            elif d < radius + 6:
                r, g, b = 30, 40, 60
            if 150 <= y < 156 and x < 200:
                r, g, b = 80, 120, 190
            row.append((int(r), int(g), int(b), 255))
        rows.append(row)
    return rows


# ---- Cursors ---------------------------------------------------------------------------------

def cursor_text(black, hotspot):
    """black: a set of (x, y) pixels; the pixels around them become the white outline."""
    lines = ["hotspot %d %d" % hotspot]
    for y in range(16):
        line = ""
        for x in range(16):
            if (x, y) in black:
                line += "X"
            elif any((x + dx, y + dy) in black for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                line += "o"
            else:
                line += "."
        lines.append(line)
    return "\n".join(lines) + "\n"


def arrow_h():
    s = {(x, 7) for x in range(2, 13)}
    for d in range(4):
        for y in range(7 - d, 8 + d):
            s.add((1 + d, y))
            s.add((13 - d, y))
    return s


def arrow_v():
    return {(y, x) for x, y in arrow_h()}


def arrow_diag():
    s = {(k, k) for k in range(1, 14)}
    for x in range(1, 14):
        for y in range(1, 14):
            if x + y <= 6 or x + y >= 22:
                s.add((x, y))
    return s


def arrow_antidiag():
    return {(14 - x, y) for x, y in arrow_diag()}


CURSORS = {
    "move": arrow_h() | arrow_v(),
    "resize_nwse": arrow_diag(),
    "resize_nesw": arrow_antidiag(),
    "resize_ew": arrow_h(),
    "resize_ns": arrow_v(),
}


# ---- Sounds ----------------------------------------------------------------------------------

RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767))))
                               for s in samples))


def envelope(i, n, attack=0.01):
    t = i / RATE
    a = min(1.0, t / attack)
    return a * (1 - i / n) ** 2


def shutter():
    # Two short bursts of filtered noise: the shutter opening and closing.
    rnd = random.Random(128)
    out, last = [], 0.0
    for burst, gap in ((0.05, 0.06), (0.07, 0.0)):
        n = int(burst * RATE)
        for i in range(n):
            last = 0.6 * last + 0.4 * rnd.uniform(-1, 1)
            out.append(0.8 * last * math.exp(-i / (0.012 * RATE)))
        out += [0.0] * int(gap * RATE)
    return out


def chirp(f0, f1, seconds, level=0.5):
    n = int(seconds * RATE)
    phase, out = 0.0, []
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        out.append(level * math.sin(phase) * envelope(i, n))
    return out


def tones(parts):
    out = []
    for f, seconds, gap in parts:
        out += chirp(f, f, seconds)
        out += [0.0] * int(gap * RATE)
    return out


SOUNDS = {
    "capture_taken": shutter(),
    "session_start": chirp(600, 1200, 0.18),
    "capture_cancelled": tones([(800, 0.08, 0.02), (500, 0.10, 0.0)]),
    "recording_stopped": tones([(1000, 0.07, 0.05), (1000, 0.07, 0.0)]),
}


def main():
    for folder in ("icons", "cursors", "sounds"):
        os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    for name, shape in ICONS.items():
        for size in (16, 32):
            write_png(os.path.join(OUT, "icons", "%s_%d.png" % (name, size)), size, size,
                      render(size, shape, INK))
    write_png(os.path.join(OUT, "about.png"), 400, 240, about_picture())
    for name, black in CURSORS.items():
        with open(os.path.join(OUT, "cursors", name + ".txt"), "w") as f:
            f.write(cursor_text(black, (7, 7)))
    for name, samples in SOUNDS.items():
        write_wav(os.path.join(OUT, "sounds", name + ".wav"), samples)


if __name__ == "__main__":
    main()
