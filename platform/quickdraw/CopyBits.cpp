// CopyBits and CopyDeepMask: pixel copies between maps of any supported depth, with scaling,
// clipping, mask regions, deep masks and the transfer modes described in QuickDraw.h.

#include "platform/quickdraw/QDInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd {

// Checks a map and prepares it for pixel access. *out keeps a pointer to the caller's PixMap, not
// a copy, so that record must outlive it. On failure *out is left as it was.
bool MakePixelMap(const BitMap* bits, PixelMap* out) {
    if (!IsKnownPixMap(bits)) // a copy of a BitMap, or the map of a disposed world
        return false;
    const auto* pm = static_cast<const PixMap*>(bits);
    int depth = pm->pixelSize;
    if (!pm->baseAddr || (depth != 8 && depth != 16 && depth != 32))
        return false;
    long width = long(pm->bounds.right) - pm->bounds.left;
    // A row must hold its full width, or access to its last pixels would run into the next row:
    // 100 pixels at 16 bits need at least 200 bytes.
    if (width > 0 && pm->rowBytes < width * (depth / 8))
        return false;
    out->pm = pm;
    out->depth = depth;
    out->matcher = nullptr;
    // Only 8-bit maps need a matcher, and Decode and Encode rely on it there. A null or empty
    // table handle selects the default table.
    if (depth == 8)
        out->matcher = MatcherFor(pm->pmTable && *pm->pmTable ? *pm->pmTable : nullptr);
    return true;
}

// A 32-bit value has alpha in its top byte, then red, green and blue. A 16-bit value has five bits
// per channel; its top bit is ignored and the colour comes out opaque.
Rgba PixelMap::Decode(UInt32 raw) const {
    switch (depth) {
    case 32:
        return Rgba{UInt8(raw >> 16), UInt8(raw >> 8), UInt8(raw), UInt8(raw >> 24)};
    case 16:
        return Rgba{Expand5((raw >> 10) & 31), Expand5((raw >> 5) & 31), Expand5(raw & 31), 255};
    default:
        return matcher->Color(UInt8(raw));
    }
}

// Depths below 32 lose alpha. At 16 bits each channel keeps its top five bits, so pure red becomes
// 31 << 10 = 0x7C00; at 8 bits the nearest table entry is taken.
UInt32 PixelMap::Encode(Rgba c) const {
    switch (depth) {
    case 32:
        return (UInt32(c.a) << 24) | (UInt32(c.r) << 16) | (UInt32(c.g) << 8) | c.b;
    case 16:
        return (UInt32(c.r >> 3) << 10) | (UInt32(c.g >> 3) << 5) | UInt32(c.b >> 3);
    default:
        return matcher->Match(c.r, c.g, c.b);
    }
}

// Coordinates are those of the map's bounds, not offsets from its first pixel, and they are not
// checked: callers clip first. Pixels are assembled byte by byte with the high byte first, so the
// result does not depend on the host's byte order.
UInt32 PixelMap::ReadRaw(int x, int y) const {
    const UInt8* row = Row(y);
    long i = x - pm->bounds.left;
    switch (depth) {
    case 32: {
        const UInt8* p = row + i * 4;
        return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    }
    case 16: {
        const UInt8* p = row + i * 2;
        return (UInt32(p[0]) << 8) | p[1];
    }
    default:
        return row[i];
    }
}

// The counterpart of ReadRaw, with the same byte order and the same unchecked coordinates. It can
// be const because the object only points at the pixels it changes.
void PixelMap::WriteRaw(int x, int y, UInt32 v) const {
    UInt8* row = Row(y);
    long i = x - pm->bounds.left;
    switch (depth) {
    case 32: {
        UInt8* p = row + i * 4;
        p[0] = UInt8(v >> 24);
        p[1] = UInt8(v >> 16);
        p[2] = UInt8(v >> 8);
        p[3] = UInt8(v);
        break;
    }
    case 16: {
        UInt8* p = row + i * 2;
        p[0] = UInt8(v >> 8);
        p[1] = UInt8(v);
        break;
    }
    default:
        row[i] = UInt8(v);
    }
}

Rgba PixelMap::Read(int x, int y) const {
    return Decode(ReadRaw(x, y));
}

void PixelMap::Write(int x, int y, Rgba c) const {
    WriteRaw(x, y, Encode(c));
}

namespace {

// When this holds, an index means the same colour in both maps and can be moved without decoding.
bool SameTable(const PixelMap& a, const PixelMap& b) {
    if (a.depth != 8 || b.depth != 8)
        return false;
    return a.matcher == b.matcher; // matchers are shared per table content
}

// Maps destination coordinates to source coordinates along one axis; kOutside marks a
// destination coordinate whose source lies outside the source bounds.
constexpr int kOutside = std::numeric_limits<int>::min();

// Entry i belongs to the destination coordinate i past the rectangle's start. Stretching 2 source
// pixels from 10 over 4 gives 10, 10, 11, 11; shrinking 6 from 0 to 3 gives 0, 2, 4. For a
// positive srcLen the coordinates never decrease, so kOutside entries can sit only at the two
// ends, which the span loops in CopyPixels rely on.
std::vector<int> AxisMap(int dstLen, int srcStart, int srcLen, int srcLo, int srcHi) {
    std::vector<int> map(std::size_t(std::max(dstLen, 0)));
    for (int i = 0; i < dstLen; ++i) {
        long s = srcStart + long(i) * srcLen / dstLen;
        map[std::size_t(i)] = s >= srcLo && s < srcHi ? int(s) : kOutside;
    }
    return map;
}

// Mixes w parts of v with max - w parts of d, truncated; w must not exceed max, or the subtraction
// wraps. With v = 200, d = 100, w = 51 and max = 255 the result is (10200 + 20400) / 255 = 120.
UInt8 Weigh(unsigned v, unsigned d, unsigned w, unsigned max) {
    return UInt8((v * w + d * (max - w)) / max);
}

#if defined(__SSE2__)
// Weigh(s, d, w, 65535) for eight values in 16-bit lanes, v = 65535 - w. The sum
// a = s * w + d * v is below 2^24; with a = 65536 H + L, a / 65535 = H + (H + L) / 65535, and
// H + L < 2 * 65535, so the truncated quotient is H, plus one when H + L reaches 65535.
inline __m128i Weigh8(__m128i s, __m128i d, __m128i w, __m128i v) {
    const __m128i sign = _mm_set1_epi16(short(0x8000)); // unsigned compares through signed ones
    const __m128i lowS = _mm_mullo_epi16(s, w);
    const __m128i low = _mm_add_epi16(lowS, _mm_mullo_epi16(d, v));
    // A low sum smaller than one of its terms has wrapped. The compare yields -1 in such a lane,
    // so subtracting it below adds the carry to the high half.
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(lowS, sign), _mm_xor_si128(low, sign));
    const __m128i high =
        _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epu16(s, w), _mm_mulhi_epu16(d, v)), carry);
    const __m128i limit = _mm_sub_epi16(_mm_set1_epi16(-2), high); // 65534 - H
    // True where L > 65534 - H, that is where H + L reaches 65535. For s = 255, w = 65535 and d =
    // 0, H is 254 and L is 65281, so the one added gives 255.
    const __m128i up = _mm_cmpgt_epi16(_mm_xor_si128(low, sign), _mm_xor_si128(limit, sign));
    return _mm_sub_epi16(high, up);
}
#endif

// Blends n 32-bit pixels of s onto d with the weights of red, green and blue (of 65535); the
// destination's alpha stays.
void BlendSpan32(const UInt8* s, UInt8* d, int n, const unsigned weights[3]) {
    int i = 0;
#if defined(__SSE2__)
    // Alpha is weighed with 0, which gives the destination's byte back unchanged.
    const __m128i w = _mm_setr_epi16(0, short(weights[0]), short(weights[1]), short(weights[2]), 0,
                                     short(weights[0]), short(weights[1]), short(weights[2]));
    // The lanes of -1 read as 65535 unsigned, so this is 65535 - w in each lane.
    const __m128i v = _mm_sub_epi16(_mm_set1_epi16(-1), w);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        // Interleaving with zero widens the bytes to 16-bit lanes, two pixels per half, in the
        // memory order alpha, red, green, blue that w follows.
        const __m128i lo = Weigh8(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), w, v);
        const __m128i hi = Weigh8(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), w, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the last one to three pixels, or the whole span without SSE2. Byte 0 of a pixel is
    // alpha and is skipped; the rounding matches the vector loop.
    for (; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            d[4 * i + 1 + c] = Weigh(s[4 * i + 1 + c], d[4 * i + 1 + c], weights[c], 65535);
}

// A private copy of part of a map, used when source and destination share their pixels.
struct TempMap {
    // After CopyOut its baseAddr points into the buffer below, so this object must live as long as
    // any PixelMap that refers to it.
    PixMap pm{};
    std::unique_ptr<UInt8[]> pixels;
};

// The area must be non-empty and lie inside the source bounds; neither is checked here. The copy
// takes the area as its bounds, so a pixel keeps the coordinates it had in the original.
bool CopyOut(const PixelMap& src, const Rect& area, TempMap& temp) {
    // Copying the whole record first carries over the depth and colour table; only the geometry
    // and the address are then replaced.
    temp.pm = *src.pm;
    long width = long(area.right) - area.left;
    long height = long(area.bottom) - area.top;
    long bpp = src.depth / 8;
    temp.pm.rowBytes = width * bpp;
    temp.pm.bounds = area;
    // The non-throwing form turns a failed allocation into a false result, which CopyPixels
    // reports as memFullErr.
    temp.pixels.reset(new (std::nothrow) UInt8[std::size_t(width * height * bpp)]);
    if (!temp.pixels)
        return false;
    temp.pm.baseAddr = reinterpret_cast<Ptr>(temp.pixels.get());
    for (long y = 0; y < height; ++y)
        std::memcpy(temp.pixels.get() + y * temp.pm.rowBytes,
                    src.Row(int(area.top + y)) + (area.left - src.pm->bounds.left) * bpp,
                    std::size_t(width * bpp));
    return true;
}

// Copies n pixels from (sx, sy) of src to (dx, dy) of dst, converting their depth.
void ConvertSpan(const PixelMap& src, int sx, int sy, const PixelMap& dst, int dx, int dy, int n) {
    // Both spans must already be trimmed to their maps, since nothing below checks a coordinate.
    const UInt8* s = src.Row(sy) + long(sx - src.pm->bounds.left) * (src.depth / 8);
    UInt8* d = dst.Row(dy) + long(dx - dst.pm->bounds.left) * (dst.depth / 8);
    if (src.depth == 32 && dst.depth == 16) {
        for (int i = 0; i < n; ++i, s += 4, d += 2) {
            unsigned w = unsigned(s[1] >> 3) << 10 | unsigned(s[2] >> 3) << 5 | unsigned(s[3] >> 3);
            d[0] = UInt8(w >> 8);
            d[1] = UInt8(w);
        }
    } else if (src.depth == 16 && dst.depth == 32) {
        for (int i = 0; i < n; ++i, s += 2, d += 4) {
            unsigned w = unsigned(s[0]) << 8 | s[1];
            // The 16-bit source has no alpha, so the pixel is made opaque.
            d[0] = 255;
            d[1] = Expand5((w >> 10) & 31);
            d[2] = Expand5((w >> 5) & 31);
            d[3] = Expand5(w & 31);
        }
    } else if (src.depth == 32 && dst.depth == 8) {
        ColorMatcher& m = *dst.matcher;
        // A packed colour has only 24 bits, so this start value equals none of them and the first
        // pixel is sure to be matched.
        UInt32 last = 0xFFFFFFFF;
        UInt8 index = 0;
        for (int i = 0; i < n; ++i, s += 4, ++d) {
            UInt32 rgb = UInt32(s[1]) << 16 | UInt32(s[2]) << 8 | s[3];
            if (rgb != last) { // runs of one colour are common in screen pictures
                index = m.Match(s[1], s[2], s[3]);
                last = rgb;
            }
            *d = index;
        }
    } else if (src.depth == 8 && dst.depth == 32) {
        for (int i = 0; i < n; ++i, ++s, d += 4) {
            Rgba c = src.matcher->Color(*s);
            d[0] = 255;
            d[1] = c.r;
            d[2] = c.g;
            d[3] = c.b;
        }
    } else {
        // Takes the remaining pairs: 16 to 8 bits, 8 to 16 bits, and 8 to 8 bits with different
        // tables.
        for (int i = 0; i < n; ++i)
            dst.WriteRaw(dx + i, dy, dst.Encode(src.Read(sx + i, sy)));
    }
}

// The worker behind both public calls; a null maskBits means no deep mask. It validates
// everything, reduces the drawing area to a clip region, maps both axes back to the source, then
// picks the quickest loop that suits the formats. Errors are reported through SetQDError before
// any pixel is written.
void CopyPixels(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, short mode,
                RgnHandle maskRgn) {
    PixelMap src, dst, mask;
    if (!srcRect || !dstRect || !MakePixelMap(srcBits, &src) || !MakePixelMap(dstBits, &dst) ||
        (maskBits && (!maskRect || !MakePixelMap(maskBits, &mask)))) {
        SetQDError(paramErr);
        return;
    }
    // Dithering is not performed: the mode is drawn as a plain copy.
    if (mode == ditherCopy)
        mode = srcCopy;
    if (mode != srcCopy && mode != srcXor && mode != notSrcXor && mode != blend) {
        SetQDError(paramErr);
        return;
    }
    Region* rgn = nullptr;
    // A null maskRgn means no restriction, but a handle that yields no region is an error.
    if (maskRgn && !(rgn = RegionOf(maskRgn))) {
        SetQDError(paramErr);
        return;
    }
    // Set before the size checks, so an empty rectangle counts as success and draws nothing.
    SetQDError(noErr);
    int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;

    // Clipping to dstRect keeps the later lookups in cols and rows within range, and clipping to
    // the bounds keeps writes inside the destination's pixels.
    Region clip = RectRegion(Intersect(*dstRect, dst.pm->bounds));
    if (rgn)
        clip = Intersect(clip, *rgn);
    // The port's clip and visible regions apply only when the destination has the current port's
    // pixels; another map is drawn without them.
    if (Port* cur = CurrentPort(); cur && cur->pixMap.baseAddr == dst.pm->baseAddr)
        clip = Intersect(clip, Intersect(cur->clipRgn, cur->visRgn));
    if (clip.rects.empty())
        return;

    TempMap temp;
    // Copying in place could read pixels already overwritten: moving a picture down one row from
    // the top would repeat its first row. The source is therefore copied aside first.
    if (src.pm->baseAddr == dst.pm->baseAddr) {
        Rect area = Intersect(*srcRect, src.pm->bounds);
        if (IsEmpty(area))
            return;
        if (!CopyOut(src, area, temp)) {
            SetQDError(memFullErr);
            return;
        }
        // Only the record is switched; depth and matcher still fit. This must come before the
        // bounds are taken below, so that the axis maps are tested against the copied area.
        src.pm = &temp.pm;
    }

    const Rect& sb = src.pm->bounds;
    std::vector<int> cols = AxisMap(dw, srcRect->left, sw, sb.left, sb.right);
    std::vector<int> rows = AxisMap(dh, srcRect->top, sh, sb.top, sb.bottom);

    // Equal formats let pixel values move undecoded, alpha included. Two 8-bit maps also need the
    // same table, or an index would change its colour.
    bool rawCopy = mode == srcCopy && !maskBits &&
                   (src.depth == dst.depth && (src.depth != 8 || SameTable(src, dst)));
    bool unscaled = sw == dw && sh == dh;
    bool direct32 = !maskBits && src.depth == 32 && dst.depth == 32 && mode != srcCopy;
    bool convert = mode == srcCopy && !maskBits && !rawCopy && unscaled;
    int bpp = dst.depth / 8;
    UInt32 bits = dst.ColorBits();
    unsigned opw[3] = {0, 0, 0};
    // The port's operation colour gives each channel its own weight: 65535 takes the source
    // entirely, 0 keeps the destination. Without a port all weights are 0.
    if (mode == blend) {
        Port* cur = CurrentPort();
        RGBColor op = cur ? cur->op : RGBColor{0, 0, 0};
        opw[0] = op.red;
        opw[1] = op.green;
        opw[2] = op.blue;
    }

    for (const Rect& r : clip.rects) {
        for (int y = r.top; y < r.bottom; ++y) {
            int sy = rows[std::size_t(y - dstRect->top)];
            if (sy == kOutside)
                continue;
            if (rawCopy && unscaled) {
                // Whole spans at once: the valid source columns are contiguous.
                int x0 = r.left, x1 = r.right;
                // Trims columns that have no source. If srcRect starts 5 pixels left of the source
                // bounds, an unclipped span loses its first 5 columns. At equal size the rest map
                // one to one, so a single source start serves the whole span.
                while (x0 < x1 && cols[std::size_t(x0 - dstRect->left)] == kOutside)
                    ++x0;
                while (x1 > x0 && cols[std::size_t(x1 - 1 - dstRect->left)] == kOutside)
                    --x1;
                if (x0 < x1) {
                    int sx = cols[std::size_t(x0 - dstRect->left)];
                    std::memmove(dst.Row(y) + long(x0 - dst.pm->bounds.left) * bpp,
                                 src.Row(sy) + long(sx - sb.left) * bpp,
                                 std::size_t(x1 - x0) * std::size_t(bpp));
                }
                continue;
            }
            if (convert) {
                // A depth conversion at the same size: one span converted in a tight loop.
                int x0 = r.left, x1 = r.right;
                while (x0 < x1 && cols[std::size_t(x0 - dstRect->left)] == kOutside)
                    ++x0;
                while (x1 > x0 && cols[std::size_t(x1 - 1 - dstRect->left)] == kOutside)
                    --x1;
                if (x0 < x1)
                    ConvertSpan(src, cols[std::size_t(x0 - dstRect->left)], sy, dst, x0, y,
                                x1 - x0);
                continue;
            }
            if (direct32 && unscaled) {
                // 32-bit to 32-bit at the same size: whole spans in tight loops on the bytes.
                int x0 = r.left, x1 = r.right;
                while (x0 < x1 && cols[std::size_t(x0 - dstRect->left)] == kOutside)
                    ++x0;
                while (x1 > x0 && cols[std::size_t(x1 - 1 - dstRect->left)] == kOutside)
                    --x1;
                if (x0 >= x1)
                    continue;
                int sx = cols[std::size_t(x0 - dstRect->left)];
                UInt8* d = dst.Row(y) + long(x0 - dst.pm->bounds.left) * 4;
                const UInt8* sp = src.Row(sy) + long(sx - sb.left) * 4;
                const int n = x1 - x0;
                if (mode == blend) {
                    BlendSpan32(sp, d, n, opw);
                } else {
                    // srcXor uses the inverted source: a 0xFF byte leaves the destination alone
                    // and a 0 byte inverts it. notSrcXor does the reverse. Alpha, byte 0, is not
                    // touched.
                    const UInt8 flip = mode == srcXor ? 0xFF : 0x00;
                    for (int i = 0; i < n; ++i, d += 4, sp += 4) {
                        d[1] ^= UInt8(sp[1] ^ flip);
                        d[2] ^= UInt8(sp[2] ^ flip);
                        d[3] ^= UInt8(sp[3] ^ flip);
                    }
                }
                continue;
            }
            // The general path, one pixel at a time, for scaling, deep masks, and the blend and
            // exclusive-or modes at other depths.
            for (int x = r.left; x < r.right; ++x) {
                int sx = cols[std::size_t(x - dstRect->left)];
                if (sx == kOutside)
                    continue;
                UInt32 d = dst.ReadRaw(x, y);
                UInt32 result;
                if (rawCopy) {
                    result = src.ReadRaw(sx, sy);
                } else if (mode == srcCopy) {
                    // An equal table gets here only with a deep mask, since rawCopy is off then;
                    // the index is still taken over without a search.
                    result = src.depth == 8 && SameTable(src, dst) ? src.ReadRaw(sx, sy)
                                                                   : dst.Encode(src.Read(sx, sy));
                } else if (mode == blend) {
                    Rgba s = src.Read(sx, sy), dc = dst.Decode(d);
                    Rgba out{Weigh(s.r, dc.r, opw[0], 65535), Weigh(s.g, dc.g, opw[1], 65535),
                             Weigh(s.b, dc.b, opw[2], 65535), dc.a};
                    result = dst.Encode(out);
                } else {
                    // Exclusive-or works on stored values in the destination's format, so other
                    // sources are encoded first. For 8-bit maps it therefore combines indexes, not
                    // colours.
                    UInt32 s =
                        SameTable(src, dst) ? src.ReadRaw(sx, sy) : dst.Encode(src.Read(sx, sy));
                    result = mode == srcXor ? d ^ (~s & bits) : d ^ (s & bits);
                }
                if (maskBits) {
                    // The mask is lined up with the source before scaling: 3 columns into srcRect
                    // reads 3 columns into maskRect, so mask and picture stretch together.
                    int mx = maskRect->left + (sx - srcRect->left);
                    int my = maskRect->top + (sy - srcRect->top);
                    const Rect& mb = mask.pm->bounds;
                    if (mx < mb.left || mx >= mb.right || my < mb.top || my >= mb.bottom)
                        continue; // no mask there: the destination stays
                    Rgba m = mask.Read(mx, my);
                    // The mask weighs the outcome of the transfer mode, not the plain source,
                    // against the old destination.
                    Rgba res = dst.Decode(result), dc = dst.Decode(d);
                    // Black in the mask lets the result through and white keeps the destination,
                    // channel by channel. A mask value of 51 gives weight 204: result 200 over 100
                    // becomes (40800 + 5100) / 255 = 180.
                    Rgba out{Weigh(res.r, dc.r, 255u - m.r, 255),
                             Weigh(res.g, dc.g, 255u - m.g, 255),
                             Weigh(res.b, dc.b, 255u - m.b, 255), dc.a};
                    result = dst.Encode(out);
                }
                dst.WriteRaw(x, y, result);
            }
        }
    }
}

} // namespace
} // namespace qd

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, short mode, RgnHandle maskRgn) {
    qd::CopyPixels(srcBits, nullptr, dstBits, srcRect, nullptr, dstRect, mode, maskRgn);
}

void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, short mode,
                  RgnHandle maskRgn) {
    // Refused here because CopyPixels would take a null mask as a request for an unmasked copy.
    if (!maskBits) {
        qd::SetQDError(paramErr);
        return;
    }
    qd::CopyPixels(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect, mode, maskRgn);
}
