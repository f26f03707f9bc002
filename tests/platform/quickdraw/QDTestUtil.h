// Small helpers for the QuickDraw tests: offscreens that free themselves and direct access to
// their pixels through the documented layout (A, R, G, B bytes; big-endian 5-5-5 words; indices).
#pragma once

#include "platform/quickdraw/QuickDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qdtest {

// Takes left before top, while Rect stores top first; R(0, 0, 4, 3) is 4 wide and 3 high.
inline Rect R(short left, short top, short right, short bottom) {
    return Rect{top, left, bottom, right};
}

// Owns one offscreen world for its scope; copying is deleted because two owners would dispose the
// same gw. A failed NewGWorld only shows in err, so the pixel methods assume success.
class World {
public:
    World(short depth, Rect bounds, CTabHandle table = nullptr) {
        err = NewGWorld(&gw, depth, &bounds, table, nullptr, 0);
    }
    ~World() { DisposeGWorld(gw); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    GWorldPtr gw = nullptr;
    QDErr err = noErr;

    PixMapHandle pm() const { return GetGWorldPixMap(gw); }
    const BitMap* bits() const { return GetPortBitMapForCopyBits(gw); }
    Rect bounds() const {
        Rect r;
        GetPortBounds(gw, &r);
        return r;
    }
    // x and y are port coordinates inside the bounds, so the top left corner is subtracted first:
    // with left at 10 and depth 32, x = 12 lies 8 bytes into its row. The depth must be 8 or more,
    // and the point is not range-checked.
    UInt8* At(int x, int y) const {
        Rect b = bounds();
        int bpp = GetPixDepth(pm()) / 8;
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) +
               long(y - b.top) * GetPixRowBytes(pm()) + long(x - b.left) * bpp;
    }
    // Writes four bytes, so it suits 32-bit worlds only.
    void Set(int x, int y, UInt8 a, UInt8 r, UInt8 g, UInt8 b) const {
        UInt8* p = At(x, y);
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    std::array<UInt8, 4> Get(int x, int y) const {
        UInt8* p = At(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Joined byte by byte, high byte first, so the result does not depend on the host's byte
    // order.
    UInt16 Get16(int x, int y) const { return UInt16((At(x, y)[0] << 8) | At(x, y)[1]); }
    void Set16(int x, int y, UInt16 v) const {
        At(x, y)[0] = UInt8(v >> 8);
        At(x, y)[1] = UInt8(v);
    }
    void FillAll(UInt8 a, UInt8 r, UInt8 g, UInt8 b) const {
        Rect bb = bounds();
        for (int y = bb.top; y < bb.bottom; ++y)
            for (int x = bb.left; x < bb.right; ++x)
                Set(x, y, a, r, g, b);
    }
};

using Px = std::array<UInt8, 4>;

// Keeps the current port and restores it.
class SavePort {
public:
    SavePort() { GetGWorld(&port_, &device_); }
    // Declared ahead of the worlds in a scope, it is destroyed after them and so has the last word
    // on the current port.
    ~SavePort() { SetGWorld(port_, device_); }

private:
    CGrafPtr port_ = nullptr;
    GDHandle device_ = nullptr;
};

} // namespace qdtest
