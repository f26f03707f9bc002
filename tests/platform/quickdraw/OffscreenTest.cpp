/*
 * Checks the creation, layout, initial contents, locking and disposal of offscreen worlds, then
 * the colour tables that 8-bit worlds use. There is no shared fixture: tests build what they need
 * through World or, where refusal or early disposal is the point, through NewGWorld directly.
 * Worlds made directly and tables from GetCTable are released by the test itself. The table tests
 * read colours through Entry, which reduces them to 8 bits per channel.
 */
#include "QDTestUtil.h"

#include "platform/resources/MacMemory.h"

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

using namespace qdtest;

namespace {

TEST(Offscreen, DepthsLayoutAndBounds) {
    struct Case {
        short depth;
        Rect bounds;
        long minRowBytes;
    } cases[] = {
        {32, R(0, 0, 5, 3), 20},       {16, R(0, 0, 5, 3), 10},
        {8, R(0, 0, 5, 3), 5},         {32, R(-3, 10, 2, 12), 20}, // any origin
        {32, R(0, 0, 1920, 2), 7680}, // wider than a 14-bit row-bytes field could say
        {32, R(0, 0, 4100, 1), 16400},
    };
    for (const Case& c : cases) {
        World w(c.depth, c.bounds);
        ASSERT_EQ(w.err, noErr);
        ASSERT_NE(w.gw, nullptr);
        PixMapHandle pm = w.pm();
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(GetPixDepth(pm), c.depth);
        // The minimum is width times bytes per pixel, such as 5 * 4 = 20; the multiple-of-16 rule
        // below then makes that row at least 32 bytes.
        EXPECT_GE(GetPixRowBytes(pm), c.minRowBytes);
        EXPECT_EQ(GetPixRowBytes(pm) % 16, 0);
        EXPECT_NE(GetPixBaseAddr(pm), nullptr);
        Rect b = w.bounds(), pb;
        GetPixBounds(pm, &pb);
        EXPECT_TRUE(EqualRect(&b, &c.bounds));
        EXPECT_TRUE(EqualRect(&pb, &c.bounds));
        EXPECT_TRUE(LockPixels(pm));
        // The whole last row is addressable (ASan checks the reach).
        std::memset(w.At(c.bounds.left, c.bounds.bottom - 1), 0xAB, std::size_t(c.minRowBytes));
        UnlockPixels(pm);
        // Only 8-bit pixels are indexes, so only that depth carries a table.
        EXPECT_EQ((*pm)->pmTable != nullptr, c.depth == 8);
    }
}

TEST(Offscreen, RefusedArguments) {
    Rect good = R(0, 0, 4, 4);
    struct Case {
        short depth;
        Rect bounds;
        QDErr err;
    } cases[] = {
        {24, good, cDepthErr},         {1, good, cDepthErr},          {-8, good, cDepthErr},
        {32, R(0, 0, 0, 4), paramErr}, {32, R(4, 0, 2, 4), paramErr}, {8, R(0, 5, 4, 5), paramErr},
    };
    for (const Case& c : cases) {
        // A non-null start value shows that a refused call writes null to the output; the pointer
        // is not dereferenced.
        GWorldPtr gw = reinterpret_cast<GWorldPtr>(0x1);
        EXPECT_EQ(NewGWorld(&gw, c.depth, &c.bounds, nullptr, nullptr, 0), c.err);
        EXPECT_EQ(gw, nullptr);
    }
    EXPECT_EQ(NewGWorld(nullptr, 32, &good, nullptr, nullptr, 0), paramErr);
    GWorldPtr gw = nullptr;
    EXPECT_EQ(NewGWorld(&gw, 32, nullptr, nullptr, nullptr, 0), paramErr);
    // Depth 0 without a main screen gives 32 bits.
    ASSERT_EQ(NewGWorld(&gw, 0, &good, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gw)), 32);
    DisposeGWorld(gw);
}

TEST(Offscreen, NewWorldStartsZeroedWithBlackOnWhite) {
    SavePort keep;
    World w(32, R(0, 0, 3, 2));
    // Alpha is 0 too, so new pixels are transparent black even though the background colour is
    // white.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(w.Get(x, y), (Px{0, 0, 0, 0}));
    SetGWorld(w.gw, nullptr);
    RGBColor fg, bg;
    GetForeColor(&fg);
    GetBackColor(&bg);
    // The OR is 0 only if all three channels are 0, and the AND is 0xFFFF only if all three are
    // full.
    EXPECT_EQ(fg.red | fg.green | fg.blue, 0);
    EXPECT_EQ(bg.red & bg.green & bg.blue, 0xFFFF);
}

// Full-screen worlds are large enough to get memory of their own from the system: they start
// zeroed too, and hold every byte of every row (the last row's last byte included).
TEST(Offscreen, LargeWorldsStartZeroedAndHoldEveryRow) {
    struct Case {
        short depth;
        Rect bounds;
    } cases[] = {{32, R(0, 0, 1024, 1024)}, {32, R(0, 0, 1921, 1081)}, {16, R(-5, 7, 2995, 807)}};
    for (const Case& c : cases) {
        World w(c.depth, c.bounds);
        ASSERT_EQ(w.err, noErr);
        const long rowBytes = GetPixRowBytes(w.pm());
        const long height = c.bounds.bottom - c.bounds.top;
        ASSERT_GE(rowBytes, long(c.bounds.right - c.bounds.left) * (c.depth / 8));
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(w.pm()));
        const std::vector<UInt8> zero(size_t(rowBytes), 0);
        for (long y = 0; y < height; ++y) {
            // Each row, padding included, is checked before its first and last bytes are marked,
            // so the check sees memory this loop has not written.
            ASSERT_EQ(std::memcmp(base + y * rowBytes, zero.data(), size_t(rowBytes)), 0) << y;
            base[y * rowBytes] = 1;
            base[y * rowBytes + rowBytes - 1] = 2;
        }
        EXPECT_EQ(base[height * rowBytes - 1], 2);
    }
}

TEST(Offscreen, CurrentWorldIsSetRestoredAndDroppedOnDispose) {
    SavePort keep;
    World a(32, R(0, 0, 2, 2));
    // Made without World because the test disposes of it midway.
    GWorldPtr b = nullptr;
    Rect r = R(0, 0, 2, 2);
    ASSERT_EQ(NewGWorld(&b, 16, &r, nullptr, nullptr, 0), noErr);

    SetGWorld(a.gw, nullptr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, a.gw);
    // The null device passed to SetGWorld selected the world's own device.
    EXPECT_EQ(device, GetGWorldDevice(a.gw));

    SetGWorld(b, nullptr);
    GetGWorld(&port, nullptr);
    EXPECT_EQ(port, b);
    EXPECT_TRUE(IsValidPort(b));
    DisposeGWorld(b);
    // From here b serves only as a value to look up. Its world was current when disposed of, which
    // leaves no current port.
    EXPECT_FALSE(IsValidPort(b));
    GetGWorld(&port, nullptr);
    EXPECT_EQ(port, nullptr);
    // Drawing without a port is ignored, and a stale port is not taken back.
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    SetGWorld(b, nullptr);
    GetGWorld(&port, nullptr);
    EXPECT_EQ(port, nullptr);
    DisposeGWorld(nullptr);
}

TEST(Offscreen, PixelsLockState) {
    World w(32, R(0, 0, 2, 2));
    PixMapHandle pm = w.pm();
    EXPECT_EQ(GetPixelsState(pm) & pixelsLocked, 0u);
    LockPixels(pm);
    EXPECT_NE(GetPixelsState(pm) & pixelsLocked, 0u);
    GWorldFlags saved = GetPixelsState(pm);
    UnlockPixels(pm);
    EXPECT_EQ(GetPixelsState(pm) & pixelsLocked, 0u);
    // The saved state includes the lock, so restoring it locks the pixels again without
    // LockPixels.
    SetPixelsState(pm, saved);
    EXPECT_NE(GetPixelsState(pm) & pixelsLocked, 0u);
    EXPECT_EQ(GetPixBaseAddr(nullptr), nullptr);
    EXPECT_EQ(GetPixRowBytes(nullptr), 0);
}

struct Rgb8 {
    unsigned r, g, b;
};

// Keeps the high byte of each 16-bit channel, so 0x3333 gives 0x33. The handle must be non-null
// and i within 0 to ctSize, as neither is checked.
Rgb8 Entry(CTabHandle t, int i) {
    const RGBColor& c = (*t)->ctTable[i].rgb;
    return Rgb8{unsigned(c.red >> 8), unsigned(c.green >> 8), unsigned(c.blue >> 8)};
}

TEST(ColorTables, DefaultTableIsTheStandardPalette) {
    CTabHandle t = GetCTable(8);
    ASSERT_NE(t, nullptr);
    // ctSize holds the last index, not the count: 255 means 256 entries.
    EXPECT_EQ((*t)->ctSize, 255);
    // Indexes 0 to 214 form a colour cube falling from white in steps of 0x33, at 36 * red steps +
    // 6 * green steps + blue steps; 0x0000FF is 5 * 36 + 5 * 6 = 210. From 215 come ramps of red,
    // green, blue and grey, ten entries each, then black at 255.
    struct Case {
        int index;
        unsigned rgb;
    } cases[] = {
        {0, 0xFFFFFF},   {1, 0xFFFFCC},   {5, 0xFFFF00},   {6, 0xFFCCFF},   {36, 0xCCFFFF},
        {35, 0xFF0000},  {210, 0x0000FF}, {214, 0x000033}, {215, 0xEE0000}, {224, 0x110000},
        {225, 0x00EE00}, {235, 0x0000EE}, {245, 0xEEEEEE}, {254, 0x111111}, {255, 0x000000},
    };
    for (const Case& c : cases) {
        Rgb8 e = Entry(t, c.index);
        EXPECT_EQ((e.r << 16) | (e.g << 8) | e.b, c.rgb) << c.index;
        // Components are full 16-bit values (v * 257).
        EXPECT_EQ((*t)->ctTable[c.index].rgb.red, (c.rgb >> 16) * 257u);
    }
    std::set<std::tuple<unsigned, unsigned, unsigned>> distinct;
    for (int i = 0; i < 256; ++i) {
        Rgb8 e = Entry(t, i);
        distinct.insert({e.r, e.g, e.b});
    }
    // Black is left out of the cube and stands at 255 instead, so no colour occurs twice.
    EXPECT_EQ(distinct.size(), 256u);
    DisposeCTable(t);
}

TEST(ColorTables, GreyTable40RunsFromWhiteToBlack) {
    CTabHandle t = GetCTable(40);
    ASSERT_NE(t, nullptr);
    for (int i : {0, 1, 127, 128, 254, 255}) {
        Rgb8 e = Entry(t, i);
        // The level falls by one per index; the samples cover both ends and the middle.
        EXPECT_EQ(e.r, unsigned(255 - i));
        EXPECT_EQ(e.g, e.r);
        EXPECT_EQ(e.b, e.r);
    }
    DisposeCTable(t);
    EXPECT_EQ(GetCTable(12345), nullptr);
}

TEST(ColorTables, EightBitWorldCopiesTheGivenTable) {
    CTabHandle grey = GetCTable(40);
    World w(8, R(0, 0, 2, 2), grey);
    ASSERT_EQ(w.err, noErr);
    CTabHandle own = (*w.pm())->pmTable;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, grey);
    // Grey level 255 - 10 = 245. Reading it again after grey is disposed of shows that own has
    // storage of its own.
    EXPECT_EQ(Entry(own, 10).r, 245u);
    DisposeCTable(grey); // the world keeps its copy
    EXPECT_EQ(Entry(own, 10).r, 245u);
}

} // namespace
