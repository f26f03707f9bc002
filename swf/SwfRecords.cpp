/*
 * Converts the basic SWF value records between their packed stream form and plain fields, with
 * setters that fill those fields from pixels, fractions or packed colours. A Read takes the fields
 * in the order its Write puts them out, and both return a byte count; the bit-packed records
 * measure it as the change in stream position. No field width is stored: a Write derives it from
 * the current values. Both colour transforms go through ReadTerms and WriteTerms, each passing its
 * own list of terms.
 */
#include "swf/SwfRecords.h"

#include "swf/SwfBitWriter.h"

#include <algorithm>
#include <cstdint>

namespace {

SI32 ReadSigned(SwfTagReader& in, UI32 n) {
    return SI32(in.ReadBits(n, true));
}

// A channel of a packed colour scaled so that 255 becomes 256 (1.0 in 8.8).
SI32 ChannelTo88(UI32 colour, int shift) {
    // Adding 0.5 before the cast rounds to the nearest step: 128 gives 128.50 + 0.5 and is cut to
    // 129, 51 gives 51.2 + 0.5 and is cut to 51.
    double channel = double((colour >> shift) & 0xFF);
    return SI32(channel / 255.0 * 256.0 + 0.5);
}

} // namespace

UI32 SwfRgb::Read(SwfTagReader& in) {
    red = in.ReadUI8();
    green = in.ReadUI8();
    blue = in.ReadUI8();
    return 3;
}

UI32 SwfRgb::Write(SwfBitWriter& out) {
    out.WriteUI8(red);
    out.WriteUI8(green);
    out.WriteUI8(blue);
    return 3;
}

// Alpha is not touched: on a SwfRgba this replaces the colour and keeps the opacity, while
// AssignRgba copies all four channels.
void SwfRgb::Assign(const SwfRgb& other) {
    Set(other.red, other.green, other.blue);
}

void SwfRgb::Set(UI8 r, UI8 g, UI8 b) {
    red = r;
    green = g;
    blue = b;
}

UI32 SwfRgba::Read(SwfTagReader& in) {
    SwfRgb::Read(in);
    alpha = in.ReadUI8();
    return 4;
}

UI32 SwfRgba::Write(SwfBitWriter& out) {
    SwfRgb::Write(out);
    out.WriteUI8(alpha);
    return 4;
}

void SwfRgba::Set(UI8 r, UI8 g, UI8 b, UI8 a) {
    SwfRgb::Set(r, g, b);
    alpha = a;
}

void SwfRgba::AssignRgba(const SwfRgba& other) {
    Set(other.red, other.green, other.blue, other.alpha);
}

UI32 SwfRect::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // One width serves all four values, and the x pair comes before the y pair.
    UI32 n = in.ReadBits(5, false);
    xMin = ReadSigned(in, n);
    xMax = ReadSigned(in, n);
    yMin = ReadSigned(in, n);
    yMax = ReadSigned(in, n);
    // Skips the padding. From a byte boundary, a width of 11 makes 5 + 4 * 11 = 49 bits, so 7
    // bytes with 7 bits unused.
    in.Align();
    return in.GetPosition() - start;
}

UI32 SwfRect::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    UI32 n = CountUB5FieldBits(out, xMin, xMax, yMin, yMax);
    out.WriteBits(n, 5);
    out.WriteBits(UI32(xMin), n);
    out.WriteBits(UI32(xMax), n);
    out.WriteBits(UI32(yMin), n);
    out.WriteBits(UI32(yMax), n);
    out.Flush();
    return out.GetByteCount() - before;
}

bool SwfRect::Set(SI32 x1, SI32 y1, SI32 x2, SI32 y2, bool pixels) {
    // The 64-bit scale makes the products 64-bit too, so they can be range-checked before
    // narrowing: 107374182 pixels give 2147483640 twips and fit, 107374183 give 2147483660 and are
    // refused.
    SI64 scale = pixels ? 20 : 1;
    SI64 values[4] = {x1 * scale, y1 * scale, x2 * scale, y2 * scale};
    for (SI64 v : values) {
        if (v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
    }
    // Nothing is stored until all four values have passed, which keeps the old rectangle whole on
    // failure.
    xMin = SI32(values[0]);
    yMin = SI32(values[1]);
    xMax = SI32(values[2]);
    yMax = SI32(values[3]);
    return true;
}

// Scale and rotation are optional, each behind its own flag bit and with its own width. When a
// flag is 0 the terms keep whatever they held before, so test hasScale or hasRotate before using
// them.
UI32 SwfMatrix::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    hasScale = in.ReadBits(1, false) != 0;
    if (hasScale) {
        UI32 n = in.ReadBits(5, false);
        scaleX = ReadSigned(in, n);
        scaleY = ReadSigned(in, n);
    }
    hasRotate = in.ReadBits(1, false) != 0;
    if (hasRotate) {
        UI32 n = in.ReadBits(5, false);
        rotateSkew0 = ReadSigned(in, n);
        rotateSkew1 = ReadSigned(in, n);
    }
    UI32 n = in.ReadBits(5, false);
    translateX = ReadSigned(in, n);
    translateY = ReadSigned(in, n);
    return in.GetPosition() - start;
}

UI32 SwfMatrix::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    if (hasScale) {
        UI32 n = CountUB5FieldBits(out, scaleX, scaleY);
        out.WriteBits(1, 1);
        out.WriteBits(n, 5);
        out.WriteBits(UI32(scaleX), n);
        out.WriteBits(UI32(scaleY), n);
    } else {
        out.WriteBits(0, 1);
    }
    if (hasRotate) {
        UI32 n = CountUB5FieldBits(out, rotateSkew0, rotateSkew1);
        out.WriteBits(1, 1);
        out.WriteBits(n, 5);
        out.WriteBits(UI32(rotateSkew0), n);
        out.WriteBits(UI32(rotateSkew1), n);
    } else {
        out.WriteBits(0, 1);
    }
    // Translation has no flag bit; a width of 0 stands for no movement. With scale and rotation
    // absent too, the matrix takes 1 + 1 + 5 = 7 bits.
    if (translateX == 0 && translateY == 0) {
        out.WriteBits(0, 5);
    } else {
        UI32 n = CountUB5FieldBits(out, translateX, translateY);
        out.WriteBits(n, 5);
        out.WriteBits(UI32(translateX), n);
        out.WriteBits(UI32(translateY), n);
    }
    return out.GetByteCount() - before;
}

UI32 SwfCxform::ReadTerms(SwfTagReader& in, std::initializer_list<SI32*> mults,
                          std::initializer_list<SI32*> adds) {
    UI32 start = in.GetPosition();
    // Reset is virtual, so reading a CXFORMWITHALPHA clears its alpha terms as well. It must run
    // before the flags are read because it clears them, and it leaves absent add terms at 0.
    Reset();
    hasAdd = in.ReadBits(1, false) != 0;
    hasMult = in.ReadBits(1, false) != 0;
    UI32 n = in.ReadBits(4, false);
    // Absent multipliers become 256, which is 1.0 in 8.8 and leaves the colour unchanged; the 0
    // from Reset would turn it black.
    for (SI32* term : mults) {
        *term = hasMult ? ReadSigned(in, n) : 256;
    }
    if (hasAdd) {
        for (SI32* term : adds) {
            *term = ReadSigned(in, n);
        }
    }
    return in.GetPosition() - start;
}

UI32 SwfCxform::WriteTerms(SwfBitWriter& out, std::initializer_list<SI32> mults,
                           std::initializer_list<SI32> adds) {
    UI32 before = out.GetByteCount();
    // Every term widens the fields, also those of an absent part.
    UI32 n = 1;
    // All terms share one width, so the widest decides: a multiplier of 256 needs 10 bits with its
    // sign, and an add term of -20 is then written in 10 bits too.
    for (auto group : {mults, adds}) {
        for (SI32 t : group) {
            n = std::max(n, CountSignedBits(t));
        }
    }
    // The UB[4] count announces at most 15 bits: a term outside -16384..16383 would be cut.
    if (n > 15) {
        for (auto group : {mults, adds}) {
            for (SI32 t : group) {
                if (!FitsSignedField(t, 15)) {
                    out.Refuse();
                }
            }
        }
        // Writing goes on after a refusal, with the largest width the four-bit count can hold; 16
        // would not fit there.
        n = 15;
    }
    // The add flag comes first although the multipliers precede the add terms.
    out.WriteBits(hasAdd ? 1 : 0, 1);
    out.WriteBits(hasMult ? 1 : 0, 1);
    out.WriteBits(n, 4);
    if (hasMult) {
        for (SI32 t : mults) {
            out.WriteBits(UI32(t), n);
        }
    }
    if (hasAdd) {
        for (SI32 t : adds) {
            out.WriteBits(UI32(t), n);
        }
    }
    return out.GetByteCount() - before;
}

UI32 SwfCxform::Read(SwfTagReader& in) {
    return ReadTerms(in, {&redMult, &greenMult, &blueMult}, {&redAdd, &greenAdd, &blueAdd});
}

UI32 SwfCxform::Write(SwfBitWriter& out) {
    return WriteTerms(out, {redMult, greenMult, blueMult}, {redAdd, greenAdd, blueAdd});
}

void SwfCxform::Reset() {
    redMult = greenMult = blueMult = 0;
    redAdd = greenAdd = blueAdd = 0;
    hasAdd = false;
    hasMult = false;
}

// The flags stay as they are, so WriteTerms puts these values out only if hasMult is already set.
void SwfCxform::SetMultTerms(SI32 r, SI32 g, SI32 b) {
    redMult = r;
    greenMult = g;
    blueMult = b;
}

void SwfCxform::SetSolidColor(UI32 colour) {
    redAdd = ChannelTo88(colour, 0);
    greenAdd = ChannelTo88(colour, 8);
    blueAdd = ChannelTo88(colour, 16);
    // Multipliers of 0 wipe out the source colour and the add terms supply the new one. hasMult
    // has to be set, since a reader takes missing multipliers as 1.0.
    redMult = greenMult = blueMult = 0;
    hasAdd = true;
    hasMult = true;
}

void SwfCxform::SetMultFraction(double fraction) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 and
    // never reaches the integer cast.
    if (!(fraction >= 0.0)) {
        fraction = 0.0;
    }
    if (fraction > 1.0) {
        fraction = 1.0;
    }
    // Rounds to the nearest 1/256: 0.5 gives 128, 0.3 gives 76.8 + 0.5, cut to 77.
    SI32 m = SI32(fraction * 256.0 + 0.5);
    redMult = greenMult = blueMult = m;
    redAdd = greenAdd = blueAdd = 0;
    hasMult = true;
    hasAdd = false;
}

void SwfCxform::SetMultColor(UI32 colour) {
    redMult = ChannelTo88(colour, 0);
    greenMult = ChannelTo88(colour, 8);
    blueMult = ChannelTo88(colour, 16);
    hasMult = true;
    hasAdd = false;
}

UI32 SwfCxformWithAlpha::Read(SwfTagReader& in) {
    return ReadTerms(in, {&redMult, &greenMult, &blueMult, &alphaMult},
                     {&redAdd, &greenAdd, &blueAdd, &alphaAdd});
}

UI32 SwfCxformWithAlpha::Write(SwfBitWriter& out) {
    return WriteTerms(out, {redMult, greenMult, blueMult, alphaMult},
                      {redAdd, greenAdd, blueAdd, alphaAdd});
}

void SwfCxformWithAlpha::Reset() {
    SwfCxform::Reset();
    alphaMult = 0;
    alphaAdd = 0;
}

void SwfCxformWithAlpha::SetSolidColor(UI32 colour) {
    // hasMult makes WriteTerms put out all four multipliers, so alpha needs 1.0 here; its default
    // of 0 would make the result fully transparent.
    alphaMult = 256;
    alphaAdd = 0;
    SwfCxform::SetSolidColor(colour);
}

void SwfCxformWithAlpha::SetMultFraction(double fraction) {
    alphaMult = 256;
    alphaAdd = 0;
    SwfCxform::SetMultFraction(fraction);
}

void SwfCxformWithAlpha::SetMultColor(UI32 colour) {
    alphaMult = 256;
    alphaAdd = 0;
    SwfCxform::SetMultColor(colour);
}

void SwfCxformWithAlpha::SetAlphaMult(SI32 value, bool rgbToOne) {
    alphaMult = value;
    if (rgbToOne) {
        redMult = greenMult = blueMult = 256;
    }
    // The flag covers the colour multipliers too: without rgbToOne they are written as they stand.
    // The value is in 8.8, so 128 halves the opacity.
    hasMult = true;
}
