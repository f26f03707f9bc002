// The basic SWF records: RGB, RGBA, RECT, MATRIX, CXFORM and CXFORMWITHALPHA.
#pragma once

#include "swf/SwfObject.h"

#include <initializer_list>

class SwfRgb : public SwfObject {
public:
    SwfRgb(UI8 red = 0, UI8 green = 0, UI8 blue = 0) : red(red), green(green), blue(blue) {}
    SwfRgb(const SwfRgb& other) = default;
    UI32 Read(SwfTagReader& in) override;
    // Writes the three channels; returns 3.
    UI32 Write(SwfBitWriter& out) override;
    // Copies red, green and blue.
    virtual void Assign(const SwfRgb& other);
    void Set(UI8 r, UI8 g, UI8 b);
    // The colour's opacity: 255 for an RGB colour.
    virtual UI8 GetAlpha() const { return 255; }

    UI8 red;
    UI8 green;
    UI8 blue;
};

class SwfRgba : public SwfRgb {
public:
    SwfRgba(UI8 red = 0, UI8 green = 0, UI8 blue = 0, UI8 alpha = 255)
        : SwfRgb(red, green, blue), alpha(alpha) {}
    SwfRgba(const SwfRgba& other) = default;
    UI32 Read(SwfTagReader& in) override;
    // Writes the four channels; returns 4.
    UI32 Write(SwfBitWriter& out) override;
    void Set(UI8 r, UI8 g, UI8 b, UI8 a);
    using SwfRgb::Set;
    void AssignRgba(const SwfRgba& other);
    UI8 GetAlpha() const override { return alpha; }

    UI8 alpha;
};

// A rectangle in twips; it always ends byte-aligned.
class SwfRect : public SwfObject {
public:
    SwfRect(SI32 x1 = 0, SI32 y1 = 0, SI32 x2 = 0, SI32 y2 = 0)
        : xMin(x1), xMax(x2), yMin(y1), yMax(y2) {}
    SwfRect(const SwfRect& other) = default;
    SwfRect& operator=(const SwfRect& other) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    // With pixels set each value is multiplied by 20 first. A value whose twips do not fit 32
    // bits is refused: false, and the rectangle stays as it was.
    bool Set(SI32 x1, SI32 y1, SI32 x2, SI32 y2, bool pixels);

    SI32 xMin;
    SI32 xMax;
    SI32 yMin;
    SI32 yMax;
};

// A transformation: 16.16 scale and rotate terms, translation in twips. The last partly filled
// byte is left pending for the enclosing record to complete.
class SwfMatrix : public SwfObject {
public:
    SwfMatrix() = default;
    SwfMatrix(const SwfMatrix& other) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;

    SI32 scaleX = 0;
    SI32 scaleY = 0;
    SI32 rotateSkew0 = 0;
    SI32 rotateSkew1 = 0;
    SI32 translateX = 0;
    SI32 translateY = 0;
    bool hasScale = false;
    bool hasRotate = false;
};

// A colour transform: 8.8 multipliers and additive terms. Packed colours given to the setters
// hold red in the low byte (0x00BBGGRR).
class SwfCxform : public SwfObject {
public:
    SwfCxform() = default;
    SwfCxform(const SwfCxform& other) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    virtual void Reset();
    virtual void SetMultTerms(SI32 r, SI32 g, SI32 b);
    virtual void SetSolidColor(UI32 colour);
    virtual void SetMultFraction(double fraction);
    virtual void SetMultColor(UI32 colour);

protected:
    // The layout shared with CXFORMWITHALPHA: flags, field width, multipliers, add terms.
    UI32 ReadTerms(SwfTagReader& in, std::initializer_list<SI32*> mults,
                   std::initializer_list<SI32*> adds);
    UI32 WriteTerms(SwfBitWriter& out, std::initializer_list<SI32> mults,
                    std::initializer_list<SI32> adds);

public:
    SI32 redMult = 0;
    SI32 greenMult = 0;
    SI32 blueMult = 0;
    SI32 redAdd = 0;
    SI32 greenAdd = 0;
    SI32 blueAdd = 0;
    bool hasAdd = false;
    bool hasMult = false;
};

class SwfCxformWithAlpha : public SwfCxform {
public:
    SwfCxformWithAlpha() = default;
    SwfCxformWithAlpha(const SwfCxformWithAlpha& other) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    void Reset() override;
    void SetSolidColor(UI32 colour) override;
    void SetMultFraction(double fraction) override;
    void SetMultColor(UI32 colour) override;
    // alphaMult = value; with rgbToOne the colour multipliers become 1.0.
    void SetAlphaMult(SI32 value, bool rgbToOne);

    SI32 alphaMult = 0;
    SI32 alphaAdd = 0;
};
