/*
 * Checks the SWF fill and line style records, and their arrays, by comparing the exact bytes they
 * write and by reading those bytes back and writing them again. Small builders make the fills and
 * hand out raw pointers, which go into an array or a unique_ptr. The RGB or RGBA flag has to agree
 * between an array, its coloured styles and their colours, since it decides whether a colour takes
 * three or four bytes.
 */
#include "swf/SwfStyles.h"
#include "tests/swf/SwfTestSupport.h"

namespace {

SwfMatrix* ScaleMatrix() {
    auto* m = new SwfMatrix();
    // 1310720 is 20 * 65536, which is 20.0 in the 16.16 fixed point of a SWF MATRIX. Each scale
    // needs 22 signed bits, so the matrix takes 1 + 5 + 2 * 22 + 1 + 5 = 56 bits, exactly the
    // seven bytes D9 40 00 05 00 00 00 expected in the tests.
    m->scaleX = m->scaleY = 1310720;
    m->hasScale = true;
    return m;
}

FillStyle* BitmapFill(UI16 id) {
    auto* style = new FillStyle(false);
    style->SetBitmapFill(kFillClippedBitmap, id, ScaleMatrix());
    return style;
}

// The alpha is dropped when rgba is false, so callers can pass the same four components for both
// kinds.
FillStyle* SolidFill(bool rgba, UI8 r, UI8 g, UI8 b, UI8 a = 255) {
    auto* style = new FillStyle(rgba);
    style->fillType = kFillSolid;
    style->colour.reset(rgba ? new SwfRgba(r, g, b, a) : new SwfRgb(r, g, b));
    return style;
}

FillStyle* GradientFill(bool rgba) {
    auto* style = new FillStyle(rgba);
    style->fillType = kFillRadialGradient;
    style->matrix.reset(new SwfMatrix());
    style->matrix->translateX = 300;
    style->gradient.reset(new SwfGradient());
    // The flag is repeated on the style, the gradient and both records, so that they agree on the
    // colour size.
    style->gradient->useRgba = rgba;
    auto* a = new SwfGradRecord();
    a->Set(0, rgba ? new SwfRgba(255, 0, 0, 10) : new SwfRgb(255, 0, 0), rgba);
    auto* b = new SwfGradRecord();
    b->Set(255, rgba ? new SwfRgba(0, 0, 255, 200) : new SwfRgb(0, 0, 255), rgba);
    style->gradient->Add(a);
    style->gradient->Add(b);
    return style;
}

TEST(FillStyleArray, StillWritersBitmapFill) {
    FillStyleArray array(false);
    array.Add(BitmapFill(1));
    SwfBitWriter w(5);
    EXPECT_EQ(array.Write(w), 10u);
    // Count 01, type 41, bitmap id 1 with its low byte first, then the seven matrix bytes.
    EXPECT_EQ(Hex(w.GetBuffer()), "01 41 01 00 D9 40 00 05 00 00 00");
}

struct CountCase {
    int styles;
    const char* prefix;
};

class StyleCounts : public ::testing::TestWithParam<CountCase> {};

// A count up to 254 is one byte; from 255 on it is FF followed by the count in 16 bits, low byte
// first, so 256 gives FF 00 01.
TEST_P(StyleCounts, UseOneByteBelow255) {
    FillStyleArray fills(false);
    LineStyleArray lines(false);
    for (int i = 0; i < GetParam().styles; ++i) {
        auto* fill = new FillStyle(false);
        fill->fillType = 0x77; // an unknown type writes only its type byte
        fills.Add(fill);
        lines.Add(new LineStyle(UI16(i), nullptr, false));
    }
    EXPECT_EQ(fills.GetCount(), GetParam().styles);
    std::string prefix = GetParam().prefix;
    EXPECT_EQ(Hex(Serialise(fills)).substr(0, prefix.size()), prefix);
    EXPECT_EQ(Hex(Serialise(lines)).substr(0, prefix.size()), prefix);
    // Hex text of n bytes has 3n - 1 characters, so size / 3 + 1 is the number of count bytes: "FF
    // FF 00" has 8 characters, giving 3. Each fill then adds its single type byte.
    EXPECT_EQ(Serialise(fills).size(), prefix.size() / 3 + 1 + GetParam().styles);
}

INSTANTIATE_TEST_SUITE_P(Counts, StyleCounts,
                         ::testing::Values(CountCase{0, "00"}, CountCase{254, "FE"},
                                           CountCase{255, "FF FF 00"}, CountCase{256, "FF 00 01"}));

// Writing fills in a missing colour as black, opaque for RGBA, and the record keeps it, so Write
// changes the object.
TEST(SwfGradRecord, MissingColourBecomesTheDefaultAndStays) {
    SwfGradRecord rgb;
    rgb.ratio = 9;
    EXPECT_EQ(Hex(Serialise(rgb)), "09 00 00 00");
    ASSERT_NE(rgb.colour, nullptr);
    SwfGradRecord rgba;
    rgba.useRgba = true;
    EXPECT_EQ(Hex(Serialise(rgba)), "00 00 00 00 FF");
    EXPECT_EQ(rgba.colour->GetAlpha(), 255);
}

TEST(FillStyle, GradientWritesMatrixBeforeGradient) {
    // 300 needs 9 bits and a sign, hence n = 10. The matrix is 27 bits long, padded to 14 96 00 00
    // before the record count 02.
    std::unique_ptr<FillStyle> style(GradientFill(false));
    // type, MATRIX (translate 300 with n = 10; its last byte completed by the count), GRADIENT
    EXPECT_EQ(Hex(Serialise(*style)), "12 14 96 00 00 02 00 FF 00 00 FF 00 00 FF");
}

TEST(FillStyle, BitmapWritesIdBeforeMatrix) {
    std::unique_ptr<FillStyle> style(BitmapFill(0x1234));
    EXPECT_EQ(Hex(Serialise(*style)), "41 34 12 D9 40 00 05 00 00 00");
}

// Unlike a gradient record, a fill or line style without a colour writes no default: only the type
// byte, or only the 16-bit width, comes out.
TEST(FillStyle, MissingPartsAreSkipped) {
    FillStyle solid(false);
    EXPECT_EQ(Hex(Serialise(solid)), "00");
    LineStyle line(20, nullptr, false);
    EXPECT_EQ(Hex(Serialise(line)), "14 00");
}

TEST(FillStyleArray, RelocateMovesBitmapIdsOnly) {
    FillStyleArray array(false);
    array.Add(BitmapFill(1));
    array.Add(BitmapFill(65535));
    // 65534 + 5 is 65539, which wraps in 16 bits to 3, while 65535 is left as it is.
    array.Add(BitmapFill(65534));
    array.Add(SolidFill(false, 1, 2, 3));
    // A solid fill has no use for a bitmap id; one is set here to show that Relocate goes by the
    // fill type.
    array.GetStyles()[3]->bitmapId = 7;
    array.Relocate(5);
    EXPECT_EQ(array.GetStyles()[0]->bitmapId, 6);
    EXPECT_EQ(array.GetStyles()[1]->bitmapId, 65535);
    EXPECT_EQ(array.GetStyles()[2]->bitmapId, 3);
    EXPECT_EQ(array.GetStyles()[3]->bitmapId, 7);
}

TEST(FillStyle, CopiesHoldColoursOfTheirKind) {
    std::unique_ptr<FillStyle> rgba(SolidFill(true, 1, 2, 3, 4));
    FillStyle copy(*rgba);
    // This compares pointers: the copy must own a separate colour object, not share the
    // original's.
    EXPECT_NE(copy.colour, rgba->colour);
    EXPECT_EQ(Hex(Serialise(copy)), "00 01 02 03 04");
    LineStyle line(40, new SwfRgba(9, 8, 7, 6), true);
    LineStyle lineCopy(line);
    EXPECT_EQ(Hex(Serialise(lineCopy)), "28 00 09 08 07 06");

    FillStyleArray array(true);
    array.Add(GradientFill(true));
    array.Add(SolidFill(true, 5, 6, 7, 8));
    FillStyleArray arrayCopy(array);
    EXPECT_EQ(arrayCopy.GetCount(), 2);
    EXPECT_EQ(Hex(Serialise(arrayCopy)), Hex(Serialise(array)));
    LineStyleArray lines(true);
    lines.Add(new LineStyle(1, new SwfRgba(1, 1, 1, 1), true));
    // Starts with the other flag on purpose, since Assign has to take over the RGBA flag along
    // with the styles.
    LineStyleArray linesCopy(false);
    linesCopy.Assign(lines);
    EXPECT_TRUE(linesCopy.useRgba);
    EXPECT_EQ(Hex(Serialise(linesCopy)), "01 01 00 01 01 01 01");
}

TEST(StylesRoundTrip, FillStyleArraysOfEveryKind) {
    for (bool rgba : {false, true}) {
        FillStyleArray array(rgba);
        array.Add(SolidFill(rgba, 10, 20, 30, 40));
        array.Add(GradientFill(rgba));
        array.Add(BitmapFill(3));
        auto* linear = GradientFill(rgba);
        linear->fillType = kFillLinearGradient;
        array.Add(linear);
        // The new array gets the same flag as the original, because the bytes themselves don't
        // tell three-byte colours from four-byte ones.
        ExpectRecordRoundTrip(array, [rgba] { return std::make_unique<FillStyleArray>(rgba); });
    }
}

TEST(StylesRoundTrip, LongStyleArrays) {
    FillStyleArray fills(false);
    LineStyleArray lines(false);
    // 300 styles force the long count form, FF 2C 01. The colour component wraps after 255, and
    // the widest line, 299 * 20 = 5980, still fits 16 bits.
    for (int i = 0; i < 300; ++i) {
        fills.Add(SolidFill(false, UI8(i), 0, 0));
        lines.Add(new LineStyle(UI16(i * 20), new SwfRgb(0, UI8(i), 0), false));
    }
    ExpectRecordRoundTrip(fills, [] { return std::make_unique<FillStyleArray>(false); });
    ExpectRecordRoundTrip(lines, [] { return std::make_unique<LineStyleArray>(false); });
}

TEST(StylesRoundTrip, LineStylesAndGradients) {
    LineStyleArray lines(true);
    lines.Add(new LineStyle(20, new SwfRgba(1, 2, 3, 4), true));
    // 65535 is the largest width the 16-bit field can hold.
    lines.Add(new LineStyle(65535, new SwfRgba(5, 6, 7, 8), true));
    ExpectRecordRoundTrip(lines, [] { return std::make_unique<LineStyleArray>(true); });

    std::unique_ptr<FillStyle> style(GradientFill(false));
    ExpectRecordRoundTrip(*style->gradient, [] { return std::make_unique<SwfGradient>(); });
}

} // namespace
