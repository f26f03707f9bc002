#!/usr/bin/python3
"""Builds the border canvas of a small capture straight from its description (background,
grey 51 shadow at 10,8, radius-11 blur by the direct formula, picture at 10,2 in the border
mode's shape) and prints the rows StillOutputTest.cpp checks."""
import sys
sys.path.insert(0, __file__.rsplit('/', 2)[0] + '/imaging')
from derive_filter_values import blur_2d  # noqa: E402  (prints its own table first)

W, H = 16, 10
BG = 255
canvas = [[BG] * (W + 20) for _ in range(H + 20)]
for y in range(H):
    for x in range(W):
        canvas[8 + y][10 + x] = 51
canvas = blur_2d(canvas, 11)
print("blurred canvas row 1 (above the picture) x=8..28:", canvas[1][8:29])
print("blurred canvas row 26 x=8..30:", canvas[26][8:31])
print("blurred corner rows 0..3 at x=0:", [canvas[y][0] for y in range(4)])
lightened = [int(v * 204 / 255 + 23.8) for v in canvas[1]]
print("lightened row 1 x=17..19 and 8..10:", lightened[17:20], lightened[8:11])
