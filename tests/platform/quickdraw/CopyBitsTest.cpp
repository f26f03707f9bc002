/*
 * Checks CopyBits and CopyDeepMask pixel by pixel against expected values or small models written
 * out in the tests. The usual course is to fill a source World with known pixels and the
 * destination with others, copy, and compare, often over the whole destination so that stray
 * writes show too. A 32-bit pixel is handled as four bytes: one that is not a colour, then red,
 * green and blue. The clip and the blend weights belong to the current port, so tests that switch
 * ports first declare a SavePort.
 */
#include "QDTestUtil.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace qdtest;

namespace {

// A recognisable pixel for every position of a source fixture.
Px Mark(int x, int y) {
    // The second byte alone tells positions apart while both coordinates stay within 0 to 15:
    // Mark(2, 1) is 0x82, 0x21, 0x10, 0x03. Negative coordinates wrap around in the casts.
    return Px{UInt8(0x80 + x), UInt8(x * 16 + y), UInt8(y * 16), UInt8(x ^ y)};
}

void FillMarks(const World& w) {
    Rect b = w.bounds();
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            // Marks follow the world's own coordinates, not offsets from its corner, so they stay
            // comparable when the bounds do not start at 0.
            Px m = Mark(x, y);
            w.Set(x, y, m[0], m[1], m[2], m[3]);
        }
}

// No mark can equal this: the third byte of a mark is a multiple of 16, and here it is 3.
const Px kBlank{1, 2, 3, 4};

TEST(CopyBits, SrcCopyBetween32BitWorldsKeepsEveryByte) {
    World src(32, R(0, 0, 4, 3));
    World dst(32, R(0, 0, 6, 5));
    FillMarks(src);
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    // Both rectangles are 3 by 2, so nothing is scaled. The source lies one column left of the
    // destination and three rows above it: destination (4, 4) gets source (3, 1).
    Rect s = R(1, 0, 4, 2), d = R(2, 3, 5, 5);
    CopyBits(src.bits(), dst.bits(), &s, &d, srcCopy, nullptr);
    EXPECT_EQ(QDError(), noErr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            Px want = inside ? Mark(x - 1, y - 3) : kBlank;
            EXPECT_EQ(dst.Get(x, y), want) << x << "," << y;
        }
}

// Reference model of clipping for equal-sized rectangles: a destination pixel changes when it
// lies in the destination bounds and in dstRect, and its source lies in the source bounds.
void ExpectClippedCopy(Rect srcBounds, Rect dstBounds, Rect s, Rect d) {
    World src(32, srcBounds), dst(32, dstBounds);
    FillMarks(src);
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    CopyBits(src.bits(), dst.bits(), &s, &d, srcCopy, nullptr);
    for (int y = dstBounds.top; y < dstBounds.bottom; ++y)
        for (int x = dstBounds.left; x < dstBounds.right; ++x) {
            // Clipping must not shift the image. With s starting at 0 and d at -2, destination
            // column 0 shows source column 2, not the first one.
            int sx = x - d.left + s.left, sy = y - d.top + s.top;
            bool inDst = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
            bool inSrc = sx >= srcBounds.left && sx < srcBounds.right && sy >= srcBounds.top &&
                         sy < srcBounds.bottom;
            Px want = inDst && inSrc ? Mark(sx, sy) : kBlank;
            // A mismatch leaves only this helper, so the caller goes on to its remaining cases.
            ASSERT_EQ(dst.Get(x, y), want) << "at " << x << "," << y << " src " << s.left << ","
                                           << s.top << " dst " << d.left << "," << d.top;
        }
}

TEST(CopyBits, ClipsAtEveryEdgeOfBothMaps) {
    Rect sb = R(0, 0, 6, 6), db = R(0, 0, 6, 6);
    // Both rectangles of a case have the same size, which the model in ExpectClippedCopy relies
    // on.
    struct Case {
        Rect s, d;
    } cases[] = {
        {R(0, 0, 4, 4), R(-2, 1, 2, 5)},    // destination past the left edge
        {R(0, 0, 4, 4), R(4, 1, 8, 5)},     // past the right edge
        {R(0, 0, 4, 4), R(1, -3, 5, 1)},    // past the top
        {R(0, 0, 4, 4), R(1, 5, 5, 9)},     // past the bottom
        {R(0, 0, 8, 8), R(-1, -1, 7, 7)},   // past all four edges
        {R(-3, 1, 1, 5), R(1, 1, 5, 5)},    // source past its left edge
        {R(4, 1, 8, 5), R(1, 1, 5, 5)},     // source past its right edge
        {R(1, -2, 5, 2), R(1, 1, 5, 5)},    // source past its top
        {R(1, 4, 5, 8), R(1, 1, 5, 5)},     // source past its bottom
        {R(-2, -2, 8, 8), R(-1, -1, 9, 9)}, // both, on every side
        {R(10, 10, 12, 12), R(1, 1, 3, 3)}, // source wholly outside: nothing
        {R(1, 1, 3, 3), R(10, 10, 12, 12)}, // destination wholly outside: nothing
    };
    for (const Case& c : cases)
        ExpectClippedCopy(sb, db, c.s, c.d);
    // Maps whose bounds do not start at 0.
    ExpectClippedCopy(R(-5, 3, 0, 9), R(10, -4, 14, 0), R(-7, 2, -1, 8), R(9, -5, 15, 1));
}

TEST(CopyBits, ScalesByNearestPixel) {
    World src(32, R(0, 0, 2, 2)), dst(32, R(0, 0, 5, 4));
    FillMarks(src);
    Rect s = R(0, 0, 2, 2), d = R(0, 0, 5, 4);
    CopyBits(src.bits(), dst.bits(), &s, &d, srcCopy, nullptr);
    // The source column is x * 2 / 5, cut off, which gives 0, 0, 0, 1, 1. The rows are y * 2 / 4,
    // which gives 0, 0, 1, 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dst.Get(x, y), Mark(x * 2 / 5, y * 2 / 4)) << x << "," << y;
    // Shrinking takes every other pixel.
    World big(32, R(0, 0, 4, 4)), small(32, R(0, 0, 2, 2));
    FillMarks(big);
    Rect bs = R(0, 0, 4, 4), ss = R(0, 0, 2, 2);
    CopyBits(big.bits(), small.bits(), &bs, &ss, srcCopy, nullptr);
    // The same rule at half size: position 1 reads from 1 * 4 / 2 = 2.
    EXPECT_EQ(small.Get(1, 1), Mark(2, 2));
    EXPECT_EQ(small.Get(1, 0), Mark(2, 0));
}

TEST(CopyBits, OverlappingCopyInsideOneWorld) {
    World w(32, R(0, 0, 6, 1));
    FillMarks(w);
    // The destination is the source moved one pixel right. Copying from left to right in place
    // would spread pixel 0 over the whole row.
    Rect s = R(0, 0, 5, 1), d = R(1, 0, 6, 1);
    CopyBits(w.bits(), w.bits(), &s, &d, srcCopy, nullptr);
    EXPECT_EQ(w.Get(0, 0), Mark(0, 0));
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(w.Get(x, 0), Mark(x - 1, 0));
}

TEST(CopyBits, MaskRegionLimitsTheDestination) {
    World src(32, R(0, 0, 4, 4)), dst(32, R(0, 0, 4, 4));
    FillMarks(src);
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    // The union is L-shaped and its bounding box is the whole 4 by 4 square, so a copy that looked
    // only at the box would change all the pixels.
    RgnHandle a = NewRgn(), b = NewRgn(), l = NewRgn();
    SetRectRgn(a, 0, 0, 1, 4); // left column
    SetRectRgn(b, 0, 3, 4, 4); // bottom row
    UnionRgn(a, b, l);
    Rect r = R(0, 0, 4, 4);
    CopyBits(src.bits(), dst.bits(), &r, &r, srcCopy, l);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Get(x, y), x == 0 || y == 3 ? Mark(x, y) : kBlank) << x << "," << y;
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(l);
}

TEST(CopyBits, CurrentPortsClipAppliesOnlyToItsOwnPixels) {
    SavePort keep;
    World src(32, R(0, 0, 4, 4)), dst(32, R(0, 0, 4, 4)), other(32, R(0, 0, 1, 1));
    FillMarks(src);
    Rect r = R(0, 0, 4, 4), clip = R(1, 1, 3, 3);
    // ClipRect acts on the current port, so dst has to be current before the clip is set.
    SetGWorld(dst.gw, nullptr);
    ClipRect(&clip);
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    CopyBits(src.bits(), dst.bits(), &r, &r, srcCopy, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Get(x, y),
                      PtInRect(Point{short(y), short(x)}, &clip) ? Mark(x, y) : kBlank);
    // With another port current, the destination's clip does not apply.
    SetGWorld(other.gw, nullptr);
    // Filled again because the first copy left marks inside the clip. Pixel (0, 0) lies outside
    // the clip, so a mark there shows that the clip was ignored.
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    CopyBits(src.bits(), dst.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(dst.Get(0, 0), Mark(0, 0));
}

TEST(CopyBits, ThirtyTwoToSixteenAndBack) {
    // 5-bit channel = v >> 3; back to 8 bits by bit replication (v5 << 3 | v5 >> 2).
    struct Case {
        // For example 200 >> 3 is 25, and 25 << 3 | 25 >> 2 is 206. The low three bits are lost on
        // the way down, so 7 comes back as 0.
        UInt8 v;
        UInt8 back;
    } cases[] = {{0, 0}, {7, 0}, {8, 8}, {15, 8}, {128, 132}, {200, 206}, {248, 255}, {255, 255}};
    World src(32, R(0, 0, 8, 1)), mid(16, R(0, 0, 8, 1)), back(32, R(0, 0, 8, 1));
    for (int i = 0; i < 8; ++i)
        src.Set(i, 0, 0x11, cases[i].v, UInt8(255 - cases[i].v), cases[i].v);
    Rect r = R(0, 0, 8, 1);
    CopyBits(src.bits(), mid.bits(), &r, &r, srcCopy, nullptr);
    CopyBits(mid.bits(), back.bits(), &r, &r, srcCopy, nullptr);
    for (int i = 0; i < 8; ++i) {
        // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, with the top bit clear.
        // Green holds the inverted value so that a mix-up with its neighbours shows: v = 200 gives
        // 25, 6 and 25, or 0x64D9.
        unsigned v5 = cases[i].v >> 3, inv5 = UInt8(255 - cases[i].v) >> 3;
        EXPECT_EQ(mid.Get16(i, 0), UInt16((v5 << 10) | (inv5 << 5) | v5)) << i;
        Px p = back.Get(i, 0);
        EXPECT_EQ(p[0], 255); // converted pixels are opaque
        EXPECT_EQ(p[1], cases[i].back) << int(cases[i].v);
        EXPECT_EQ(p[3], cases[i].back);
    }
}

// Nearest entry by brute force over the table: squared distance, lowest index on a tie.
int BruteNearest(CTabHandle t, int r, int g, int b) {
    // The starting distance is above any real one, which is at most 3 * 255 * 255 = 195075.
    int best = 0, bestD = 1 << 30;
    // ctSize is the index of the last entry, not the number of entries, hence the <=.
    for (int i = 0; i <= (*t)->ctSize; ++i) {
        const RGBColor& c = (*t)->ctTable[i].rgb;
        // Table colours have 16 bits per channel. Only the high byte is compared with the 8-bit
        // pixel.
        int dr = (c.red >> 8) - r, dg = (c.green >> 8) - g, db = (c.blue >> 8) - b;
        int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry when two are equally near.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

TEST(CopyBits, ThirtyTwoToEightTakesTheNearestTableColour) {
    // Exact table colours are mixed with near misses: 0xF00201 is at squared distance 4 + 4 + 1 =
    // 9 from 0xEE0000, so it takes the same index, 215.
    struct Case {
        UInt8 r, g, b;
        UInt8 index;
    } cases[] = {
        {0xFF, 0xFF, 0xFF, 0},   {0, 0, 0, 255},          {0x33, 0x66, 0x99, 164},
        {0xEE, 0, 0, 215},       {0xF0, 0x02, 0x01, 215}, {0x80, 0x80, 0x80, 249},
        {0xFE, 0x01, 0x00, 35},  {0x00, 0x00, 0x2A, 243}, {0x00, 0x00, 0x12, 244},
        {0x00, 0x00, 0x30, 214},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    World src(32, R(0, 0, n, 1)), dst(8, R(0, 0, n, 1));
    for (int i = 0; i < n; ++i)
        src.Set(i, 0, 255, cases[i].r, cases[i].g, cases[i].b);
    Rect r = R(0, 0, short(n), 1);
    CopyBits(src.bits(), dst.bits(), &r, &r, srcCopy, nullptr);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(*dst.At(i, 0), cases[i].index) << i;
}

TEST(CopyBits, EightBitMatchingAgreesWithBruteForce) {
    const int w = 64, h = 64;
    World src(32, R(0, 0, w, h)), dst(8, R(0, 0, w, h));
    // The fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.Set(x, y, 255, UInt8(rng()), UInt8(rng()), UInt8(rng()));
    Rect r = R(0, 0, w, h);
    CopyBits(src.bits(), dst.bits(), &r, &r, srcCopy, nullptr);
    // This has to be the table an 8-bit World gets when none is passed, since dst was made without
    // one.
    CTabHandle t = GetCTable(8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The expected index is worked out from the pixel read back from src, so the order in
            // which the three random arguments were evaluated does not matter.
            Px p = src.Get(x, y);
            ASSERT_EQ(*dst.At(x, y), BruteNearest(t, p[1], p[2], p[3])) << x << "," << y;
        }
    // The grey table as the destination's table.
    CTabHandle grey = GetCTable(40);
    World g(8, R(0, 0, w, h), grey);
    CopyBits(src.bits(), g.bits(), &r, &r, srcCopy, nullptr);
    // The steps leave 10 rows of 13 pixels, a sample that keeps the brute-force search short.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5) {
            Px p = src.Get(x, y);
            ASSERT_EQ(*g.At(x, y), BruteNearest(grey, p[1], p[2], p[3]));
        }
    DisposeCTable(t);
    DisposeCTable(grey);
}

TEST(CopyBits, ScaledConversionsMatchUnscaledOnes) {
    // Scaled copies convert pixel by pixel, unscaled ones span by span: both give the same.
    World src(32, R(0, 0, 3, 2));
    std::mt19937 rng(7);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.Set(x, y, 255, UInt8(rng()), UInt8(rng()), UInt8(rng()));
    for (short depth : {short(8), short(16)}) {
        World same(depth, R(0, 0, 3, 2)), twice(depth, R(0, 0, 6, 4));
        // The destination is twice as large each way, so each source pixel becomes a 2 by 2 block
        // and x / 2, y / 2 finds the matching pixel in the unscaled copy.
        Rect s = R(0, 0, 3, 2), d = R(0, 0, 6, 4);
        CopyBits(src.bits(), same.bits(), &s, &s, srcCopy, nullptr);
        CopyBits(src.bits(), twice.bits(), &s, &d, srcCopy, nullptr);
        // Bytes per pixel, so that a 16-bit pixel is compared in full and not just by its first
        // byte.
        int bpp = depth / 8;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(std::memcmp(twice.At(x, y), same.At(x / 2, y / 2), std::size_t(bpp)), 0)
                    << depth << " " << x << "," << y;
    }
}

TEST(CopyBits, EightToThirtyTwoAndSixteenUseTheTable) {
    World src(8, R(0, 0, 4, 1)), d32(32, R(0, 0, 4, 1)), d16(16, R(0, 0, 4, 1));
    const UInt8 idx[4] = {0, 164, 215, 255};
    for (int i = 0; i < 4; ++i)
        *src.At(i, 0) = idx[i];
    Rect r = R(0, 0, 4, 1);
    CopyBits(src.bits(), d32.bits(), &r, &r, srcCopy, nullptr);
    CopyBits(src.bits(), d16.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(d32.Get(0, 0), (Px{255, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(d32.Get(1, 0), (Px{255, 0x33, 0x66, 0x99}));
    EXPECT_EQ(d32.Get(2, 0), (Px{255, 0xEE, 0, 0}));
    EXPECT_EQ(d32.Get(3, 0), (Px{255, 0, 0, 0}));
    // The table colour is reduced channel by channel: 0x33, 0x66 and 0x99 become 6, 12 and 19,
    // which pack to 0x1993.
    EXPECT_EQ(d16.Get16(1, 0), UInt16((0x33 >> 3) << 10 | (0x66 >> 3) << 5 | (0x99 >> 3)));
    // Between two 8-bit worlds with the same table the indices are copied as they are.
    World e(8, R(0, 0, 4, 1));
    CopyBits(src.bits(), e.bits(), &r, &r, srcCopy, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*e.At(i, 0), idx[i]);
}

TEST(CopyBits, NotSrcXorInvertsUnderWhiteAndCancelsWhenRepeated) {
    World src(32, R(0, 0, 3, 1)), dst(32, R(0, 0, 3, 1));
    src.Set(0, 0, 0, 0xFF, 0xFF, 0xFF); // white: inverts
    src.Set(1, 0, 0, 0x00, 0x00, 0x00); // black: leaves alone
    src.Set(2, 0, 0, 0x0F, 0xF0, 0x55);
    dst.Set(0, 0, 0x77, 0x12, 0x34, 0x56);
    dst.Set(1, 0, 0x77, 0x12, 0x34, 0x56);
    dst.Set(2, 0, 0x77, 0x12, 0x34, 0x56);
    Rect r = R(0, 0, 3, 1);
    // This mode xors the colour bytes with the source as it is, so 0xFF turns 0x12 into 0xED and 0
    // changes nothing. The destination's first byte keeps its 0x77.
    CopyBits(src.bits(), dst.bits(), &r, &r, notSrcXor, nullptr);
    EXPECT_EQ(dst.Get(0, 0), (Px{0x77, 0xED, 0xCB, 0xA9}));
    EXPECT_EQ(dst.Get(1, 0), (Px{0x77, 0x12, 0x34, 0x56}));
    EXPECT_EQ(dst.Get(2, 0), (Px{0x77, 0x12 ^ 0x0F, 0x34 ^ 0xF0, 0x56 ^ 0x55}));
    // A second xor with the same source undoes the first, so the three pixels return to their
    // starting value.
    CopyBits(src.bits(), dst.bits(), &r, &r, notSrcXor, nullptr);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst.Get(x, 0), (Px{0x77, 0x12, 0x34, 0x56}));
    // srcXor has the opposite sense: black inverts.
    CopyBits(src.bits(), dst.bits(), &r, &r, srcXor, nullptr);
    // Under srcXor white now leaves the pixel alone. The first byte of the black pixel below must
    // still be 0x77; it would be 0x88 if it were inverted along with the colours.
    EXPECT_EQ(dst.Get(0, 0), (Px{0x77, 0x12, 0x34, 0x56}));
    EXPECT_EQ(dst.Get(1, 0), (Px{0x77, 0xED, 0xCB, 0xA9}));
}

TEST(CopyBits, NotSrcXorOnSixteenBitPixels) {
    World src(16, R(0, 0, 2, 1)), dst(16, R(0, 0, 2, 1));
    src.Set16(0, 0, 0x7FFF);
    src.Set16(1, 0, 0x0000);
    dst.Set16(0, 0, 0x1234);
    dst.Set16(1, 0, 0x1234);
    Rect r = R(0, 0, 2, 1);
    CopyBits(src.bits(), dst.bits(), &r, &r, notSrcXor, nullptr);
    // The source's top bit is 0, so all 15 colour bits flip and the result is 0x6DCB.
    EXPECT_EQ(dst.Get16(0, 0), 0x1234 ^ 0x7FFF);
    EXPECT_EQ(dst.Get16(1, 0), 0x1234);
}

TEST(CopyBits, BlendTruncatesWithTheOpColourWeights) {
    SavePort keep;
    struct Case {
        UInt8 s, d;
        // The weight given to OpColor, where 0xFFFF takes the source alone and 0 the destination
        // alone. The result is cut off, not rounded: source 255 over 0 with weight 1 is 255 /
        // 65535 and so 0.
        unsigned short w;
        UInt8 want; // (s * w + d * (65535 - w)) / 65535, truncated
    } cases[] = {
        {200, 100, 0x7FFF, 149}, // 149.998...
        {255, 0, 0x7FFF, 127},   // half brightness of white over black
        {0, 255, 0x7FFF, 127},   // 127.5 truncated
        {10, 20, 0, 20},         {10, 20, 0xFFFF, 10}, {255, 0, 1, 0}, {1, 0, 0xFFFF, 1},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        World src(32, R(0, 0, 1, 1)), dst(32, R(0, 0, 1, 1));
        src.Set(0, 0, 0x10, c.s, c.s, c.s);
        dst.Set(0, 0, 0x20, c.d, c.d, c.d);
        // OpColor stores the weights in the current port, so the destination has to be made
        // current first.
        SetGWorld(dst.gw, nullptr);
        RGBColor op{c.w, c.w, c.w};
        OpColor(&op);
        Rect r = R(0, 0, 1, 1);
        CopyBits(src.bits(), dst.bits(), &r, &r, blend, nullptr);
        // The first byte stays at the destination's 0x20. Neither the source's 0x10 nor a blend of
        // the two may appear there.
        EXPECT_EQ(dst.Get(0, 0), (Px{0x20, c.want, c.want, c.want})) << i;
    }
    // Each channel has its own weight.
    World src(32, R(0, 0, 1, 1)), dst(32, R(0, 0, 1, 1));
    src.Set(0, 0, 0, 255, 255, 255);
    dst.Set(0, 0, 0, 0, 0, 0);
    SetGWorld(dst.gw, nullptr);
    // Red takes the source alone, green about half of it and blue none of it, so weights given to
    // the wrong channel would show.
    RGBColor op{0xFFFF, 0x7FFF, 0};
    OpColor(&op);
    Rect r = R(0, 0, 1, 1);
    CopyBits(src.bits(), dst.bits(), &r, &r, blend, nullptr);
    EXPECT_EQ(dst.Get(0, 0), (Px{0, 255, 127, 0}));
}

// Every pair of source and destination bytes, in whole rows, blends to the truncated quotient
// (s * w + d * (65535 - w)) / 65535 for weights at and around the ends and the middle.
TEST(CopyBits, BlendOfWholeRowsIsExactForEveryPairOfBytes) {
    SavePort keep;
    World src(32, R(0, 0, 256, 256)), dst(32, R(0, 0, 256, 256));
    const Rect r = R(0, 0, 256, 256);
    for (unsigned short w : {0, 1, 255, 256, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 12345}) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Red meets source y with destination x, green the reverse, and blue the
                // complements of red's pair. Over 256 by 256 pixels each channel therefore goes
                // through all 65536 pairs.
                src.Set(x, y, 0x11, UInt8(y), UInt8(x), UInt8(255 - y));
                dst.Set(x, y, 0x22, UInt8(x), UInt8(y), UInt8(255 - x));
            }
        SetGWorld(dst.gw, nullptr);
        const RGBColor op{w, w, w};
        OpColor(&op);
        CopyBits(src.bits(), dst.bits(), &r, &r, blend, nullptr);
        auto want = [w](unsigned s, unsigned d) {
            // The sum is at most 255 * 65535 = 16711425, so it fits in 32 bits without a wider
            // type.
            return UInt8((s * w + d * (65535u - w)) / 65535u);
        };
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(dst.Get(x, y),
                          (Px{0x22, want(unsigned(y), unsigned(x)), want(unsigned(x), unsigned(y)),
                              want(255u - unsigned(y), 255u - unsigned(x))}))
                    << "weight " << w << " at " << x << "," << y;
    }
}

TEST(CopyBits, BlendIntoSixteenAndEightBitWorlds) {
    SavePort keep;
    World src(32, R(0, 0, 1, 1)), d16(16, R(0, 0, 1, 1)), d8(8, R(0, 0, 1, 1));
    src.Set(0, 0, 0, 255, 255, 255);
    RGBColor op{0x7FFF, 0x7FFF, 0x7FFF};
    Rect r = R(0, 0, 1, 1);
    // 16 bits: the 8-bit result 127 is reduced to 127 >> 3 = 15 in each channel.
    SetGWorld(d16.gw, nullptr);
    // The weights belong to the port, so they are set again after the switch to the 8-bit world
    // below.
    OpColor(&op);
    CopyBits(src.bits(), d16.bits(), &r, &r, blend, nullptr);
    EXPECT_EQ(d16.Get16(0, 0), UInt16(15 << 10 | 15 << 5 | 15));
    // 8 bits: black (index 255) blended half with white gives grey 127, whose nearest table
    // colour is 0x777777 (index 250).
    SetGWorld(d8.gw, nullptr);
    *d8.At(0, 0) = 255;
    OpColor(&op);
    CopyBits(src.bits(), d8.bits(), &r, &r, blend, nullptr);
    EXPECT_EQ(*d8.At(0, 0), 250);
}

TEST(CopyBits, DeepMaskWeightsByGreyLevel) {
    // Mask index i in the grey table is grey 255 - i, so its weight is i:
    // destination = (source * i + destination * (255 - i)) / 255, truncated.
    struct Case {
        // Two traced by hand: index 128 with 200 over 100 gives (25600 + 12700) / 255 = 150.2, cut
        // off to 150. Index 254 with 0 over 255 leaves 255 * 1 / 255 = 1.
        UInt8 index, s, d, want;
    } cases[] = {
        {0, 200, 100, 100},   {255, 200, 100, 200}, {128, 255, 0, 128},
        {128, 200, 100, 150}, {1, 255, 0, 1},       {254, 0, 255, 1},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    CTabHandle grey = GetCTable(40);
    World src(32, R(0, 0, n, 1)), dst(32, R(0, 0, n, 1)), mask(8, R(0, 0, n, 1), grey);
    for (int i = 0; i < n; ++i) {
        src.Set(i, 0, 0xAA, cases[i].s, cases[i].s, cases[i].s);
        dst.Set(i, 0, 0x55, cases[i].d, cases[i].d, cases[i].d);
        *mask.At(i, 0) = cases[i].index;
    }
    Rect r = R(0, 0, short(n), 1);
    CopyDeepMask(src.bits(), mask.bits(), dst.bits(), &r, &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), noErr);
    // The source's first byte is 0xAA, but the destination keeps its own 0x55: the mask weights
    // the colour bytes only.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(dst.Get(i, 0), (Px{0x55, cases[i].want, cases[i].want, cases[i].want})) << i;
    DisposeCTable(grey);
}

TEST(CopyBits, DeepMaskFollowsTheSourceIntoAnOffsetDestination) {
    // A cursor-like image at its own origin, copied through its mask to another place.
    CTabHandle grey = GetCTable(40);
    World img(32, R(0, 0, 2, 2)), mask(8, R(0, 0, 2, 2), grey), dst(32, R(0, 0, 5, 5));
    img.FillAll(0, 0xFF, 0, 0);
    *mask.At(0, 0) = 255;
    *mask.At(1, 0) = 0;
    *mask.At(0, 1) = 0;
    *mask.At(1, 1) = 255;
    dst.FillAll(0, 0, 0, 0xFF);
    // The destination is the source moved by 3 in both directions. The mask shares the source's
    // rectangle, so destination (4, 3) must look up mask pixel (1, 0), not its own position.
    Rect s = R(0, 0, 2, 2), d = R(3, 3, 5, 5);
    CopyDeepMask(img.bits(), mask.bits(), dst.bits(), &s, &s, &d, srcCopy, nullptr);
    EXPECT_EQ(dst.Get(3, 3), (Px{0, 0xFF, 0, 0}));
    EXPECT_EQ(dst.Get(4, 3), (Px{0, 0, 0, 0xFF}));
    EXPECT_EQ(dst.Get(3, 4), (Px{0, 0, 0, 0xFF}));
    EXPECT_EQ(dst.Get(4, 4), (Px{0, 0xFF, 0, 0}));
    // Just outside the destination rectangle, so the background has to remain.
    EXPECT_EQ(dst.Get(2, 2), (Px{0, 0, 0, 0xFF}));
    DisposeCTable(grey);
}

TEST(CopyBits, RefusesWhatItCannotDo) {
    World src(32, R(0, 0, 2, 2)), dst(32, R(0, 0, 2, 2));
    FillMarks(src);
    dst.FillAll(kBlank[0], kBlank[1], kBlank[2], kBlank[3]);
    Rect r = R(0, 0, 2, 2);
    // Each refusal reports paramErr and must come before anything is written. The value 99 stands
    // for a mode that does not exist.
    for (short mode : std::initializer_list<short>{srcOr, srcBic, addPin, transparent, 99}) {
        CopyBits(src.bits(), dst.bits(), &r, &r, mode, nullptr);
        EXPECT_EQ(QDError(), paramErr) << mode;
        EXPECT_EQ(dst.Get(0, 0), kBlank);
    }
    CopyBits(nullptr, dst.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    CopyBits(src.bits(), dst.bits(), nullptr, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    CopyDeepMask(src.bits(), nullptr, dst.bits(), &r, &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    Rect empty = R(1, 1, 1, 1);
    // An empty source rectangle is not an error, it just copies nothing. The noErr below also
    // shows that a good call clears the error left by the one before it.
    CopyBits(src.bits(), dst.bits(), &empty, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(dst.Get(0, 0), kBlank);
    // Maps that are not a live port's are refused, not read.
    BitMap copy = *src.bits();
    // The copy has the same contents but another address, so a map must be recognised by its
    // pointer and not by its fields.
    CopyBits(&copy, dst.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    GWorldPtr gone = nullptr;
    ASSERT_EQ(NewGWorld(&gone, 32, &r, nullptr, nullptr, 0), noErr);
    // The pointer has to be taken while the world still exists. After the disposal it is only
    // passed on, as source and then as destination, and must be refused both times.
    const BitMap* stale = GetPortBitMapForCopyBits(gone);
    DisposeGWorld(gone);
    CopyBits(stale, dst.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    CopyBits(src.bits(), stale, &r, &r, srcCopy, nullptr);
    EXPECT_EQ(QDError(), paramErr);
    EXPECT_EQ(dst.Get(0, 0), kBlank);
    // ditherCopy is a plain copy here.
    CopyBits(src.bits(), dst.bits(), &r, &r, ditherCopy, nullptr);
    // The destination was still blank after all the refusals, so this mark comes from the
    // ditherCopy call.
    EXPECT_EQ(dst.Get(1, 1), Mark(1, 1));
}

// The whole-span paths for 32-bit worlds at the same size (copy, blend, both xors) against a
// pixel-by-pixel model of each mode: widths that are not a multiple of the vector width, spans
// that start anywhere in a row, bounds that do not start at 0, clipping at the bounds and by a
// mask region with a hole, and copies inside one world that overlap in either direction (the
// source is read as it was before the copy).
TEST(CopyBits, SpanPathsAgreeWithAPixelModel) {
    SavePort keep;
    struct Case {
        const char* what;
        Rect srcBounds, dstBounds, s, d;
        // The copy then runs inside srcWorld, and dstBounds must repeat srcBounds.
        bool sameWorld;
        bool holedMask;
    } cases[] = {
        {"one pixel", R(0, 0, 1, 1), R(0, 0, 1, 1), R(0, 0, 1, 1), R(0, 0, 1, 1), false, false},
        {"odd width at odd offsets", R(0, 0, 40, 5), R(0, 0, 41, 6), R(3, 1, 40, 4), R(1, 2, 38, 5),
         false, false},
        {"seven wide", R(0, 0, 7, 3), R(0, 0, 9, 3), R(0, 0, 7, 3), R(2, 0, 9, 3), false, false},
        {"bounds off the origin, clipped at both maps", R(-9, 4, 28, 11), R(5, -3, 40, 3),
         R(-12, 3, 26, 10), R(3, -4, 41, 3), false, false},
        {"mask region with a hole", R(0, 0, 37, 9), R(0, 0, 37, 9), R(0, 0, 37, 9), R(0, 0, 37, 9),
         false, true},
        {"one world, shifted right and down", R(0, 0, 35, 6), R(0, 0, 35, 6), R(0, 0, 30, 4),
         R(3, 1, 33, 5), true, false},
        {"one world, shifted left and up", R(0, 0, 35, 6), R(0, 0, 35, 6), R(5, 2, 35, 6),
         R(1, 0, 31, 4), true, false},
        {"one world, along its own row", R(0, 0, 33, 1), R(0, 0, 33, 1), R(0, 0, 32, 1),
         R(1, 0, 33, 1), true, true},
    };
    const short modes[] = {srcCopy, blend, srcXor, notSrcXor};
    // A middle weight for all channels, then values at and next to both ends, with the channels
    // differing so that a mix-up between them shows.
    const RGBColor weights[] = {{0x7FFF, 0x7FFF, 0x7FFF}, {0, 0xFFFF, 0x8000}, {1, 0xFFFE, 12345}};
    std::mt19937 random(6);
    for (const Case& c : cases) {
        for (short mode : modes) {
            for (const RGBColor& op : weights) {
                if (mode != blend && &op != &weights[0])
                    continue; // the weights matter to blend only
                SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode) + ", weights " +
                             std::to_string(op.red) + " " + std::to_string(op.green) + " " +
                             std::to_string(op.blue));
                World srcWorld(32, c.srcBounds), dstWorld(32, c.dstBounds);
                const World& src = srcWorld;
                const World& dst = c.sameWorld ? srcWorld : dstWorld;
                // For a copy inside one world both pointers name the same world, which is simply
                // filled twice. All four bytes are random, so the first byte is tested as well.
                for (const World* w : {&src, &dst}) {
                    const Rect b = w->bounds();
                    for (int y = b.top; y < b.bottom; ++y)
                        for (int x = b.left; x < b.right; ++x)
                            w->Set(x, y, UInt8(random()), UInt8(random()), UInt8(random()),
                                   UInt8(random()));
                }
                auto snapshot = [](const World& w) {
                    const Rect b = w.bounds();
                    std::vector<Px> out;
                    for (int y = b.top; y < b.bottom; ++y)
                        for (int x = b.left; x < b.right; ++x)
                            out.push_back(w.Get(x, y));
                    return out;
                };
                // Both are taken after the filling and before the copy. The model reads its source
                // from here, so pixels overwritten by an overlapping copy still count with their
                // old values.
                const std::vector<Px> srcBefore = snapshot(src), dstBefore = snapshot(dst);
                const Rect sb = src.bounds(), db = dst.bounds();
                // Turns a position into an index in row order, counted from the corner of the
                // bounds: with bounds from (5, -3) to (40, 3), position (6, -2) is 1 * 35 + 1 =
                // 36.
                auto at = [](const std::vector<Px>& pixels, const Rect& b, int x, int y) {
                    return pixels[size_t(y - b.top) * size_t(b.right - b.left) +
                                  size_t(x - b.left)];
                };
                RgnHandle mask = nullptr;
                // Six columns wide, starting five from the left, and leaving out the last row so
                // that one row stays whole. A destination of a single row would make that empty,
                // so max keeps one row in the hole.
                const Rect hole =
                    R(c.d.left + 5, c.d.top, c.d.left + 11, std::max(c.d.top + 1, c.d.bottom - 1));
                if (c.holedMask) {
                    RgnHandle whole = NewRgn(), inner = NewRgn();
                    mask = NewRgn();
                    RectRgn(whole, &c.d);
                    RectRgn(inner, &hole);
                    // The mask is the destination rectangle without the hole, so a row through the
                    // hole falls into two separate spans.
                    DiffRgn(whole, inner, mask);
                    DisposeRgn(whole);
                    DisposeRgn(inner);
                }
                SetGWorld(dst.gw, nullptr);
                OpColor(&op);
                CopyBits(src.bits(), dst.bits(), &c.s, &c.d, mode, mask);
                // Clipping and masking are not errors, even where they cut pixels away.
                EXPECT_EQ(QDError(), noErr);
                if (mask)
                    DisposeRgn(mask);

                const unsigned w[3] = {op.red, op.green, op.blue};
                for (int y = db.top; y < db.bottom; ++y)
                    for (int x = db.left; x < db.right; ++x) {
                        const Px old = at(dstBefore, db, x, y);
                        Px want = old;
                        // The same mapping as in ExpectClippedCopy: a pixel changes only if it
                        // lies in the destination rectangle, its source lies in the source bounds
                        // and the mask lets it through.
                        const int sx = x - c.d.left + c.s.left, sy = y - c.d.top + c.s.top;
                        const bool inDst =
                            x >= c.d.left && x < c.d.right && y >= c.d.top && y < c.d.bottom;
                        const bool inSrc =
                            sx >= sb.left && sx < sb.right && sy >= sb.top && sy < sb.bottom;
                        const bool inHole = c.holedMask && x >= hole.left && x < hole.right &&
                                            y >= hole.top && y < hole.bottom;
                        if (inDst && inSrc && !inHole) {
                            const Px s = at(srcBefore, sb, sx, sy);
                            // A plain copy takes all four bytes, the first included, unlike the
                            // other modes.
                            if (mode == srcCopy)
                                want = s;
                            // Starts at 1 because the blend and xor modes leave the first byte as
                            // it was. Weights are numbered from 0, hence k - 1. The inverted
                            // source in srcXor is computed as an int, and the cast cuts it back to
                            // a byte.
                            for (int k = 1; k < 4 && mode != srcCopy; ++k) {
                                if (mode == blend)
                                    want[k] = UInt8(
                                        (s[k] * w[k - 1] + old[k] * (65535u - w[k - 1])) / 65535u);
                                else if (mode == srcXor)
                                    want[k] = UInt8(old[k] ^ ~s[k]);
                                else
                                    want[k] = UInt8(old[k] ^ s[k]);
                            }
                        }
                        // Goes over the whole destination bounds, so a span that runs too far, or
                        // into the hole, is caught as well as a wrong colour.
                        ASSERT_EQ(dst.Get(x, y), want) << "at " << x << "," << y;
                    }
            }
        }
    }
}

} // namespace
