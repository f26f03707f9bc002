#!/usr/bin/python3
"""Derives the expected values of FilterTest.cpp straight from the formulas, with no running
sums, lookup tables or padding: each output is computed on its own from its definition."""
import math


def clamp(i, n):
    return max(0, min(n - 1, i))


def blur_line(values, r):
    n = len(values)
    return [sum((r + 1 - abs(k)) * values[clamp(x + k, n)] for k in range(-r, r + 1)) // (r + 1) ** 2
            for x in range(n)]


def blur_2d(grid, r):
    rows = [blur_line(row, r) for row in grid]
    cols = [blur_line([rows[y][x] for y in range(len(rows))], r) for x in range(len(rows[0]))]
    return [[cols[x][y] for x in range(len(cols))] for y in range(len(rows))]


def edge_mask(w, h, band_width):
    band = int(band_width * 0.4) or 1
    radius = int(band_width * 0.6) or 1
    grid = [[255 if min(x, y, w - 1 - x, h - 1 - y) < band else 0 for x in range(w)] for y in range(h)]
    return blur_2d(grid, radius)


def blend(s, d, a):
    return int(s * a / 255 + d * (255 - a) / 255)


def sharpen(grid):
    h, w = len(grid), len(grid[0])
    n = min(w, 5, h)
    if n % 2 == 0:
        return grid
    half = n // 2
    k = [[math.exp(-(u * u + v * v)) for u in range(-half, half + 1)] for v in range(-half, half + 1)]
    s = sum(map(sum, k))
    k[half][half] = -2 * s
    t = sum(map(sum, k))
    wts = [[x / t for x in row] for row in k]
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            acc = 0.0
            for r in range(n):
                for c in range(n):
                    acc += wts[r][c] * grid[clamp(y + r - half, h)][clamp(x + c - half, w)]
            row.append(0 if acc < 0 else 255 if acc > 255 else int(acc + 0.5))
        out.append(row)
    return out, wts


print("blur r=1 of 0,0,255,0,0:", blur_line([0, 0, 255, 0, 0], 1))
print("blur r=2 of 0,0,0,255,0,0,90:", blur_line([0, 0, 0, 255, 0, 0, 90], 2))
print("blur r=3 of 10,200,30 (short row):", blur_line([10, 200, 30], 3))
g = [[(x * 37 + y * 91) % 256 for x in range(6)] for y in range(5)]
print("blur_2d r=2 of (x*37+y*91)%256 6x5:", blur_2d(g, 2))

m = edge_mask(100, 100, 20)
print("mask 100x100:", {p: m[p[1]][p[0]] for p in [(0, 0), (0, 50), (7, 50), (8, 50), (12, 50), (19, 50), (20, 50), (50, 50)]})
print("white faded to black at (0,50),(8,50):", blend(0, 255, m[50][0]), blend(0, 255, m[50][8]))
m5 = edge_mask(5, 3, 20)
print("mask 5x3 bw20:", m5)
m1 = edge_mask(7, 7, 1)
print("mask 7x7 bw1:", m1)

print("blend s=3,d=3,a=4:", blend(3, 3, 4), " 255,0,128:", blend(255, 0, 128), " 200,10,77:", blend(200, 10, 77))

grid = [[100] * 9 for _ in range(9)]
grid[4][4] = 200
out, wts = sharpen(grid)
print("sharpen spot: mid", out[4][4], "right", out[4][5], "two right", out[4][6], "diag", out[3][3], "corner", out[0][0])
print("weights 5x5 centre/near/diag/outer:", ["%.6f" % x for x in (wts[2][2], wts[2][3], wts[1][1], wts[2][4], wts[1][4], wts[0][0])])
edge = [[(x * 40 + y * 25) % 256 for x in range(6)] for y in range(5)]
print("sharpen ramp 6x5 rows:", sharpen(edge)[0])
three = [[0, 0, 0], [0, 255, 0], [0, 0, 0]]
o3, w3 = sharpen(three)
print("sharpen 3x3 spot:", o3, "weights", ["%.6f" % x for x in (w3[1][1], w3[1][2], w3[0][0])])

print("grey of (255,0,0),(0,255,0),(0,0,255),(10,20,30):", [(3 * r + 4 * g_ + 2 * b) // 9 for r, g_, b in [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)]])
o3b, _ = sharpen([[100, 100, 100], [100, 200, 100], [100, 100, 100]])
print("sharpen 3x3 100/200:", o3b)
