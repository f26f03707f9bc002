#include "swf/SwfRecords.h"
#include "tests/swf/SwfTestSupport.h"

namespace {

TEST(SwfRect, EmptyRectTakesOneBitFields) {
    SwfRect r(0, 0, 0, 0);
    SwfBitWriter w(5);
    EXPECT_EQ(r.Write(w), 2u);
    EXPECT_EQ(Hex(w.GetBuffer()), "08 00");
}

TEST(SwfRect, StageRectTakesFifteenBitFields) {
    SwfRect r(0, 0, 12800, 9600);
    SwfBitWriter w(5);
    EXPECT_EQ(r.Write(w), 9u);
    EXPECT_EQ(Hex(w.GetBuffer()), "78 00 06 40 00 00 12 C0 00");
}

TEST(SwfRect, SetScalesPixelsToTwips) {
    SwfRect r;
    r.Set(1, 2, 3, 4, true);
    EXPECT_EQ(r.xMin, 20);
    EXPECT_EQ(r.yMin, 40);
    EXPECT_EQ(r.xMax, 60);
    EXPECT_EQ(r.yMax, 80);
    r.Set(1, 2, 3, 4, false);
    EXPECT_EQ(r.xMax, 3);
}

TEST(SwfMatrix, BitmapScaleOfTwentyLeavesItsLastByteOpen) {
    SwfMatrix m;
    m.scaleX = m.scaleY = 1310720;
    m.hasScale = true;
    SwfBitWriter w(5);
    EXPECT_EQ(m.Write(w), 6u);
    EXPECT_EQ(w.GetByteCount(), 6u);
    EXPECT_EQ(Hex(w.GetBuffer()), "D9 40 00 05 00 00 00");
}

TEST(SwfMatrix, TranslationOnly) {
    SwfMatrix m;
    m.translateX = -20;
    m.translateY = 40;
    EXPECT_EQ(Hex(Serialise(m)), "0F B1 40");
}

TEST(SwfMatrix, IdentityIsSevenZeroBits) {
    SwfMatrix m;
    SwfBitWriter w(5);
    m.Write(w);
    w.WriteBits(1, 1); // the eighth bit shares the byte
    EXPECT_EQ(Hex(w.GetBuffer()), "01");
}

TEST(SwfCxform, SolidRed) {
    SwfCxform c;
    c.SetSolidColor(0x0000FF);
    EXPECT_EQ(c.redAdd, 256);
    EXPECT_EQ(c.greenAdd, 0);
    EXPECT_EQ(c.blueAdd, 0);
    EXPECT_EQ(c.redMult, 0);
    EXPECT_TRUE(c.hasAdd);
    EXPECT_TRUE(c.hasMult);
    EXPECT_EQ(Hex(Serialise(c)), "E8 00 00 00 04 00 00 00 00");
}

TEST(SwfCxform, SolidColourRoundsEachChannel) {
    SwfCxform c;
    c.SetSolidColor(0xFF8000); // red 0, green 128, blue 255
    EXPECT_EQ(c.redAdd, 0);
    EXPECT_EQ(c.greenAdd, 129);
    EXPECT_EQ(c.blueAdd, 256);
}

struct FractionCase {
    double fraction;
    SI32 mult;
};

class MultFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(MultFraction, IsClampedAndRounded) {
    SwfCxform c;
    c.redAdd = 7;
    c.SetMultFraction(GetParam().fraction);
    EXPECT_EQ(c.redMult, GetParam().mult);
    EXPECT_EQ(c.blueMult, GetParam().mult);
    EXPECT_EQ(c.redAdd, 0);
    EXPECT_TRUE(c.hasMult);
    EXPECT_FALSE(c.hasAdd);

    SwfCxformWithAlpha a;
    a.SetMultFraction(GetParam().fraction);
    EXPECT_EQ(a.greenMult, GetParam().mult);
    EXPECT_EQ(a.alphaMult, 256);
}

INSTANTIATE_TEST_SUITE_P(Fractions, MultFraction,
                         ::testing::Values(FractionCase{0.5, 128}, FractionCase{1.5, 256},
                                           FractionCase{-1.0, 0}, FractionCase{0.25, 64}));

TEST(SwfCxform, MultColourKeepsAddTermsWhichStillWidenTheFields) {
    SwfCxform c;
    c.redAdd = 1000;
    c.hasAdd = true;
    c.SetMultColor(0x000000);
    EXPECT_FALSE(c.hasAdd);
    EXPECT_EQ(c.redAdd, 1000);
    SwfBytes bytes = Serialise(c);
    // hasAdd 0, hasMult 1, n = 11 (for 1000), then three 11-bit zeros.
    SwfBufferReader r(bytes);
    EXPECT_EQ(r.ReadBits(2, false), 1u);
    EXPECT_EQ(r.ReadBits(4, false), 11u);
    EXPECT_EQ(bytes.size(), 5u);
}

TEST(SwfCxform, FieldWidthIsLimitedToFifteenBits) {
    SwfCxform c;
    c.SetMultTerms(100000, 0, 0);
    c.hasMult = true;
    SwfBytes bytes = Serialise(c);
    SwfBufferReader r(bytes);
    r.ReadBits(2, false);
    EXPECT_EQ(r.ReadBits(4, false), 15u);
}

TEST(SwfCxformWithAlpha, SettersStartFromAnOpaqueAlpha) {
    SwfCxformWithAlpha c;
    c.alphaMult = 3;
    c.alphaAdd = 4;
    c.SetSolidColor(0xFFFFFF);
    EXPECT_EQ(c.alphaMult, 256);
    EXPECT_EQ(c.alphaAdd, 0);
    EXPECT_EQ(c.redAdd, 256);
    c.SetMultColor(0x000080);
    EXPECT_EQ(c.redMult, 129);
    EXPECT_EQ(c.alphaMult, 256);
    c.SetAlphaMult(128, true);
    EXPECT_EQ(c.alphaMult, 128);
    EXPECT_EQ(c.redMult, 256);
    EXPECT_EQ(c.greenMult, 256);
    c.Reset();
    EXPECT_EQ(c.alphaMult, 0);
    EXPECT_FALSE(c.hasMult);
}

TEST(SwfRgb, AssignToRgbaKeepsAlpha) {
    SwfRgba target(1, 2, 3, 40);
    SwfRgb source(9, 8, 7);
    SwfRgb& asRgb = target;
    asRgb.Assign(source);
    EXPECT_EQ(target.red, 9);
    EXPECT_EQ(target.blue, 7);
    EXPECT_EQ(target.alpha, 40);
    SwfRgba other(5, 5, 5, 6);
    target.AssignRgba(other);
    EXPECT_EQ(target.alpha, 6);
}

TEST(SwfRgb, ColoursWriteTheirChannels) {
    SwfRgb rgb(1, 2, 3);
    SwfRgba rgba(1, 2, 3, 4);
    SwfBitWriter w(5);
    EXPECT_EQ(rgb.Write(w), 3u);
    EXPECT_EQ(rgba.Write(w), 4u);
    EXPECT_EQ(Hex(w.GetBuffer()), "01 02 03 01 02 03 04");
}

// Round trips: each record written twice back to back, read back, written again.

TEST(BasicRecordsRoundTrip, Colours) {
    SwfRgb rgb(10, 200, 30);
    ExpectRecordRoundTrip(rgb, [] { return std::make_unique<SwfRgb>(); });
    SwfRgba rgba(10, 200, 30, 77);
    ExpectRecordRoundTrip(rgba, [] { return std::make_unique<SwfRgba>(); });
}

TEST(BasicRecordsRoundTrip, Rects) {
    for (SwfRect r : {SwfRect(0, 0, 0, 0), SwfRect(0, 0, 12800, 9600), SwfRect(-5, -7, 3, 1),
                      SwfRect(0, 0, 76800, 43200)}) {
        ExpectRecordRoundTrip(r, [] { return std::make_unique<SwfRect>(9, 9, 9, 9); });
    }
}

TEST(BasicRecordsRoundTrip, Matrices) {
    SwfMatrix scale;
    scale.scaleX = scale.scaleY = 1310720;
    scale.hasScale = true;
    SwfMatrix full;
    full.hasScale = full.hasRotate = true;
    full.scaleX = -65536;
    full.scaleY = 3;
    full.rotateSkew0 = 100;
    full.rotateSkew1 = -100000;
    full.translateX = -20;
    full.translateY = 40;
    SwfMatrix empty;
    for (SwfMatrix* m : {&scale, &full, &empty}) {
        ExpectRecordRoundTrip(*m, [] { return std::make_unique<SwfMatrix>(); });
    }
}

TEST(BasicRecordsRoundTrip, ColourTransforms) {
    SwfCxform solid;
    solid.SetSolidColor(0x336699);
    SwfCxform mult;
    mult.SetMultFraction(0.3);
    SwfCxform negative;
    negative.hasAdd = true;
    negative.hasMult = true;
    negative.SetMultTerms(256, 128, -256);
    negative.redAdd = -255;
    for (SwfCxform* c : {&solid, &mult, &negative}) {
        ExpectRecordRoundTrip(*c, [] { return std::make_unique<SwfCxform>(); });
    }
    SwfCxformWithAlpha alpha;
    alpha.SetSolidColor(0x102030);
    alpha.alphaAdd = -17;
    ExpectRecordRoundTrip(alpha, [] { return std::make_unique<SwfCxformWithAlpha>(); });
    SwfCxformWithAlpha alphaMult;
    alphaMult.SetAlphaMult(77, true);
    ExpectRecordRoundTrip(alphaMult, [] { return std::make_unique<SwfCxformWithAlpha>(); });
}

TEST(BasicRecordsRead, AbsentMultipliersReadAsOne) {
    SwfCxformWithAlpha c;
    c.hasAdd = true;
    c.redAdd = 5;
    SwfBytes bytes = Serialise(c);
    SwfBufferReader r(bytes);
    SwfCxformWithAlpha back;
    back.Read(r);
    EXPECT_EQ(back.redMult, 256);
    EXPECT_EQ(back.alphaMult, 256);
    EXPECT_EQ(back.redAdd, 5);
    EXPECT_FALSE(back.hasMult);
}

} // namespace
