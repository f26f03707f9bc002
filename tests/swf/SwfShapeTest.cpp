/*
 * Checks the bits that shapes and their records turn into, and that reading those bits gives the
 * shapes back. Many tests build a shape in memory, serialise it and compare it with hex that
 * follows the SWF format; the later ones feed the bytes to a reader and add up or inspect the
 * records. Style change records point at the shape they belong to, because the bit widths of their
 * fill and line indices live there and change as new styles are written. Shapes own the records
 * added to them, so the raw pointers kept by tests are just views.
 */
#include "swf/SwfShape.h"
#include "tests/swf/SwfTestSupport.h"

namespace {

// The shape of a still of w x h pixels: a clipped bitmap fill of bitmap 1 over the rectangle.
std::unique_ptr<DefineShapeTag> StillShape(SI32 w, SI32 h, UI8 presetFillBits = 0) {
    // Sizes go in as twips, 20 to the pixel, so 100 x 50 becomes 2000 x 1000. The caller owns the
    // tag.
    std::unique_ptr<DefineShapeTag> tag(BuildBitmapFillShape(2, 1, w * 20, h * 20));
    tag->shape->SetNumFillBits(presetFillBits);
    return tag;
}

// The header A3 00 is tag code 2 with a 35-byte body, which with its own two bytes makes 37. In
// the bounds the first five bits of 60 give a field width of 12, since 2000 needs 11 bits and a
// sign.
TEST(DefineShape, StillOfHundredByFifty) {
    auto tag = StillShape(100, 50);
    SwfBitWriter w(5);
    EXPECT_EQ(tag->Write(w), 37u);
    EXPECT_EQ(Hex(w.GetBuffer()),
              "A3 00 02 00 60 00 3E 80 00 1F 40 01 41 01 00 D9 40 00 05 00 00 00 00 10 14 27 A1 "
              "F4 39 5F 47 44 18 72 C1 80 00");
}

// 12800 twips needs 14 bits and a sign, so the bounds start with 01111 for 15. The wider fields
// add two bytes to the bounds and one to the edges: 37 + 3 = 40.
TEST(DefineShape, StillOfVgaSize) {
    auto tag = StillShape(640, 480);
    SwfBytes bytes = Serialise(*tag);
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(Hex(bytes).substr(0, 23), "A6 00 02 00 78 00 06 40");
}

// Writing leaves index widths behind in the shape, so a second write must not depend on what the
// first one left.
TEST(DefineShape, WritingTwiceGivesTheSameBytes) {
    auto tag = StillShape(123, 45);
    EXPECT_EQ(Hex(Serialise(*tag)), Hex(Serialise(*tag)));
}

// The preset 15 must not reach the output: one fill style needs one bit, and writing stores that 1
// back in numFillBits.
TEST(SwfShapeWithStyle, IndexWidthsComeFromTheStyleCounts) {
    auto preset = StillShape(100, 50, 15);
    auto plain = StillShape(100, 50);
    EXPECT_EQ(Hex(Serialise(*preset)), Hex(Serialise(*plain)));
    EXPECT_EQ(preset->shape->numFillBits, 1);
}

// With both arrays null the counts are written as zero and both widths are 0, so fillStyle1 has
// its flag written but no value bits.
TEST(SwfShapeWithStyle, NoStyleArraysGiveZeroWidthIndices) {
    SwfShapeWithStyle shape(false);
    auto* change = new StyleChangeRecord(kStateFillStyle1, &shape);
    change->fillStyle1 = 1;
    shape.AddRecord(change);
    shape.AddRecord(new EndShapeRecord());
    // 00 00, UB4 0 UB4 0, then 000100 (no index bits) and the end record 000000.
    EXPECT_EQ(Hex(Serialise(shape)), "00 00 00 10 00");
}

struct EdgeCase {
    SI32 dx;
    SI32 dy;
    UI8 kind;
    const char* bytes;
};

class StraightEdgeBytes : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(StraightEdgeBytes, MatchTheFormat) {
    StraightEdgeRecord edge(GetParam().dx, GetParam().dy, GetParam().kind);
    EXPECT_EQ(Hex(Serialise(edge)), GetParam().bytes);
}

// Four bits hold the delta width less 2. For 3, -4 they are 0010, so each delta takes four bits
// and the record is 11 0010 1 0011 1100 plus one padding bit, CA 78. Zero deltas still take two
// bits each, and 65535 takes 17, the widest the field can state.
INSTANTIATE_TEST_SUITE_P(Edges, StraightEdgeBytes,
                         ::testing::Values(EdgeCase{0, 0, kEdgeGeneral, "C2 00"},
                                           EdgeCase{3, -4, kEdgeGeneral, "CA 78"},
                                           EdgeCase{2000, 0, kEdgeHorizontal, "E8 7D 00"},
                                           EdgeCase{0, -1000, kEdgeVertical, "E5 83 00"},
                                           EdgeCase{65535, 0, kEdgeHorizontal, "FC 7F FF 80"}));

TEST(CurvedEdgeRecord, Bytes) {
    CurvedEdgeRecord curve(10, 0, 10, 20);
    EXPECT_EQ(Hex(Serialise(curve)), "90 A0 0A 50");
}

// An edge starts with a 1 bit, so six zeros are a style change with no flags set, which the format
// takes as the end.
TEST(EndShapeRecord, SixZeroBits) {
    EndShapeRecord end;
    SwfBitWriter w(5);
    EXPECT_EQ(end.Write(w), 1u);
    EXPECT_EQ(Hex(w.GetBuffer()), "00");
}

// Three fills need two bits. The new styles bring lines only, so the fill width stays 2 while the
// line width becomes 1, giving the byte 21; a width taken from the empty fill array would give 01.
TEST(StyleChangeRecord, OnlyNewLineStylesWriteAnEmptyFillArrayAndKeepTheFillWidth) {
    SwfShapeWithStyle shape(false);
    shape.fillStyles.reset(new FillStyleArray(false));
    for (int i = 0; i < 3; ++i) {
        auto* fill = new FillStyle(false);
        fill->colour.reset(new SwfRgb(0, 0, 0));
        shape.fillStyles->Add(fill);
    }
    // newFillStyles stays null here. An empty array is written in its place because the format has
    // both arrays whenever new styles are flagged.
    auto* change = new StyleChangeRecord(kStateNewStyles, &shape);
    change->newLineStyles.reset(new LineStyleArray(false));
    change->newLineStyles->Add(new LineStyle(20, new SwfRgb(1, 2, 3), false));
    shape.AddRecord(change);
    shape.AddRecord(new EndShapeRecord());
    SwfBytes bytes = Serialise(shape);
    // fills: 03 + 3 x (00 00 00 00); lines: 00; UB4 2, UB4 0 = 20; record 010000 -> 40;
    // empty fill array 00; line array 01 14 00 01 02 03; UB4 2 (kept), UB4 1; end record.
    EXPECT_EQ(Hex(bytes), "03 00 00 00 00 00 00 00 00 00 00 00 00 00 20 40 00 01 14 00 01 02 03 "
                          "21 00");
    EXPECT_EQ(shape.currentLineBits, 1);
    EXPECT_EQ(shape.currentFillBits, 2);
}

TEST(SwfShape, CopiesAreAttachedToTheCopy) {
    auto source = StillShape(10, 10);
    DefineShapeTag copy;
    copy.CopyFrom(*source);
    ASSERT_NE(copy.shape, nullptr);
    auto* change = static_cast<StyleChangeRecord*>(copy.shape->records[0].get());
    EXPECT_EQ(change->shape, copy.shape.get());
    EXPECT_EQ(copy.GetCharacterId(), 2);
    // A copied record that still pointed at the source would take its index width from there and
    // write the fill index in 9 bits.
    source->shape->currentFillBits = 9;
    EXPECT_EQ(Hex(Serialise(copy)), Hex(Serialise(*StillShape(10, 10))));
    EXPECT_EQ(source->shape->currentFillBits, 9);
}

// The first argument is added to the shape's id (2 + 5) and to bitmap ids, both in the starting
// styles (1 + 5) and in styles a record brings in (7 + 5).
TEST(DefineShape, RelocateMovesIdAndBitmapFills) {
    auto tag = StillShape(10, 10);
    auto* change = new StyleChangeRecord(kStateNewStyles, tag->shape.get());
    change->newFillStyles.reset(new FillStyleArray(false));
    auto* fill = new FillStyle(false);
    fill->SetBitmapFill(kFillRepeatingBitmap, 7, new SwfMatrix());
    change->newFillStyles->Add(fill);
    // The end record has to stay last, so the new one goes in just before it. The shape owns it
    // from here.
    tag->shape->records.insert(tag->shape->records.end() - 1, std::unique_ptr<ShapeRecord>(change));
    tag->Relocate(5, 100, 100);
    EXPECT_EQ(tag->GetCharacterId(), 7);
    EXPECT_EQ(tag->shape->fillStyles->GetStyles()[0]->bitmapId, 6);
    EXPECT_EQ(fill->bitmapId, 12);
}

// Edges too long for one record are split; the pieces add up to the edge.

struct Delta {
    SI64 x = 0;
    SI64 y = 0;
};

// Reads the records of a SHAPE and sums the deltas of its edges, checking each piece's range.
Delta SumEdges(const SwfBytes& bytes, size_t* edges) {
    SwfBufferReader r(bytes);
    SwfShape shape;
    shape.Read(r);
    EXPECT_FALSE(r.Overran());
    Delta sum;
    *edges = 0;
    for (const std::unique_ptr<ShapeRecord>& record : shape.records) {
        if (record->GetKind() == kShapeRecordStraightEdge) {
            auto* e = static_cast<StraightEdgeRecord*>(record.get());
            EXPECT_LE(std::abs(e->dx), kMaxEdgeDelta);
            EXPECT_LE(std::abs(e->dy), kMaxEdgeDelta);
            sum.x += e->dx;
            sum.y += e->dy;
            ++*edges;
        } else if (record->GetKind() == kShapeRecordCurvedEdge) {
            auto* c = static_cast<CurvedEdgeRecord*>(record.get());
            for (SI32 v : {c->controlDeltaX, c->controlDeltaY, c->anchorDeltaX, c->anchorDeltaY}) {
                EXPECT_LE(std::abs(v), kMaxEdgeDelta);
            }
            // The anchor is relative to the control point, so the curve ends at the sum of both.
            // The cast comes first to add in 64 bits.
            sum.x += SI64(c->controlDeltaX) + c->anchorDeltaX;
            sum.y += SI64(c->controlDeltaY) + c->anchorDeltaY;
            ++*edges;
        }
    }
    return sum;
}

struct LongEdgeCase {
    SI32 dx;
    SI32 dy;
    UI8 kind;
    size_t pieces;
};

class LongStraightEdges : public ::testing::TestWithParam<LongEdgeCase> {};

TEST_P(LongStraightEdges, AreSplitIntoValidEdges) {
    const LongEdgeCase& c = GetParam();
    SwfShape shape;
    shape.AddRecord(new StraightEdgeRecord(c.dx, c.dy, c.kind));
    shape.AddRecord(new EndShapeRecord());
    size_t edges = 0;
    Delta sum = SumEdges(Serialise(shape), &edges);
    EXPECT_EQ(edges, c.pieces);
    EXPECT_EQ(sum.x, c.kind == kEdgeVertical ? 0 : c.dx);
    EXPECT_EQ(sum.y, c.kind == kEdgeHorizontal ? 0 : c.dy);
}

// The piece count is the larger delta over 65535, rounded up: 131071 is 2 x 65535 + 1 and takes
// three, 2000000 / 65535 is 30.5 and takes 31. The y of 1 must still total 1 over those 31.
INSTANTIATE_TEST_SUITE_P(Edges, LongStraightEdges,
                         ::testing::Values(LongEdgeCase{76800, 0, kEdgeHorizontal, 2},
                                           LongEdgeCase{0, -43200, kEdgeVertical, 1},
                                           LongEdgeCase{0, 131071, kEdgeVertical, 3},
                                           LongEdgeCase{-76800, 0, kEdgeHorizontal, 2},
                                           LongEdgeCase{100000, -70001, kEdgeGeneral, 2},
                                           LongEdgeCase{65535, -65535, kEdgeGeneral, 1},
                                           LongEdgeCase{2000000, 1, kEdgeGeneral, 31}));

// The second curve has odd deltas, 3, 1 and -5, so a rounding loss when it is halved would show in
// the sums.
TEST(CurvedEdgeRecord, LongCurvesAreSplitIntoValidHalves) {
    SwfShape shape;
    shape.AddRecord(new CurvedEdgeRecord(200000, 0, 0, 200000));
    shape.AddRecord(new CurvedEdgeRecord(-70000, 3, 1, -5));
    shape.AddRecord(new EndShapeRecord());
    size_t edges = 0;
    Delta sum = SumEdges(Serialise(shape), &edges);
    EXPECT_GT(edges, 2u);
    EXPECT_EQ(sum.x, 200000 - 70000 + 1);
    EXPECT_EQ(sum.y, 200000 + 3 - 5);
}

TEST(DefineShape, FourKStillHasValidEdges) {
    auto tag = StillShape(3840, 2160);
    SwfBytes bytes = Serialise(*tag);
    SwfBufferReader r(bytes);
    r.ReadTagHeader();
    DefineShapeTag back;
    back.Read(r);
    EXPECT_TRUE(r.AtEnd());
    SI64 x = 0;
    SI64 y = 0;
    size_t edges = 0;
    for (const std::unique_ptr<ShapeRecord>& record : back.shape->records) {
        if (record->GetKind() == kShapeRecordStraightEdge) {
            auto* e = static_cast<StraightEdgeRecord*>(record.get());
            x += e->dx;
            y += e->dy;
            EXPECT_LE(std::abs(e->dx), kMaxEdgeDelta);
            ++edges;
            if (x == 76800 && y == 0) {
                EXPECT_EQ(edges, 2u); // the top edge in two pieces
            }
        }
    }
    EXPECT_EQ(edges, 6u); // 76800 twips across in two pieces each way, 43200 down in one
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Round trips of shapes and their records.

TEST(ShapesRoundTrip, DefineShapeTags) {
    for (auto size : {std::pair{100, 50}, std::pair{640, 480}, std::pair{1, 1}}) {
        auto tag = StillShape(size.first, size.second);
        ExpectTagRoundTrip(*tag, [] { return std::make_unique<DefineShapeTag>(); });
    }
}

TEST(ShapesRoundTrip, EveryRecordKindWithNewStyles) {
    SwfShapeWithStyle shape(false);
    shape.fillStyles.reset(new FillStyleArray(false));
    auto* fill = new FillStyle(false);
    fill->colour.reset(new SwfRgb(200, 100, 0));
    shape.fillStyles->Add(fill);
    shape.lineStyles.reset(new LineStyleArray(false));
    shape.lineStyles->Add(new LineStyle(40, new SwfRgb(0, 0, 0), false));

    auto* first = new StyleChangeRecord(kStateMoveTo | kStateFillStyle0 | kStateLineStyle, &shape);
    first->moveDeltaX = -300;
    first->moveDeltaY = 7;
    first->fillStyle0 = 1;
    first->lineStyle = 1;
    shape.AddRecord(first);
    shape.AddRecord(new StraightEdgeRecord(100, -50, kEdgeGeneral));
    shape.AddRecord(new CurvedEdgeRecord(10, 0, 10, 20));
    // This record's own index comes before its new arrays in the bits, so it still has the old
    // one-bit width. The five fills then widen the index to three bits for the records after it.
    auto* fresh = new StyleChangeRecord(kStateNewStyles | kStateFillStyle1, &shape);
    fresh->fillStyle1 = 1;
    fresh->newFillStyles.reset(new FillStyleArray(false));
    for (int i = 0; i < 5; ++i) {
        auto* f = new FillStyle(false);
        f->colour.reset(new SwfRgb(UI8(i), 0, 0));
        fresh->newFillStyles->Add(f);
    }
    shape.AddRecord(fresh);
    auto* pick = new StyleChangeRecord(kStateFillStyle1, &shape);
    pick->fillStyle1 = 5; // needs the 3-bit width the new styles brought
    shape.AddRecord(pick);
    shape.AddRecord(new StraightEdgeRecord(0, 0, kEdgeGeneral));
    auto* lineOnly = new StyleChangeRecord(kStateNewStyles, &shape);
    lineOnly->newLineStyles.reset(new LineStyleArray(false));
    lineOnly->newLineStyles->Add(new LineStyle(1, new SwfRgb(1, 1, 1), false));
    lineOnly->newLineStyles->Add(new LineStyle(2, new SwfRgb(2, 2, 2), false));
    shape.AddRecord(lineOnly);
    shape.AddRecord(new StraightEdgeRecord(5, 0, kEdgeHorizontal));
    shape.AddRecord(new EndShapeRecord());
    ExpectRecordRoundTrip(shape, [] { return std::make_unique<SwfShapeWithStyle>(false); });

    SwfBytes bytes = Serialise(shape);
    SwfBufferReader r(bytes);
    SwfShapeWithStyle back(false);
    back.Read(r);
    auto* readPick = static_cast<StyleChangeRecord*>(back.records[4].get());
    EXPECT_EQ(readPick->fillStyle1, 5);
    EXPECT_EQ(back.records.size(), shape.records.size());
}

// FF begins a general straight edge with 17-bit deltas and leaves one bit of the 34 they need. The
// list must still finish with an end record, so code walking it can count on one.
TEST(SwfShapeRead, StopsAtTheEndOfData) {
    SwfBytes bytes = {0x11, 0xFF}; // widths 1,1 then edge bits that run past the end
    SwfBufferReader r(bytes);
    SwfShape shape;
    shape.Read(r);
    EXPECT_TRUE(r.Overran());
    ASSERT_FALSE(shape.records.empty());
    EXPECT_EQ(shape.records.back()->GetKind(), kShapeRecordEnd);
}

} // namespace
