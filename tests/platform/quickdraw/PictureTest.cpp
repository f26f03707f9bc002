/*
 * Records QuickDraw commands into pictures and plays them back, judging both by the pixels that
 * end up in offscreen worlds. Recording belongs to the current port: OpenCPicture starts it there,
 * and the drawing calls up to ClosePicture go into the picture instead of the pixels. The tests
 * then make another world current and call DrawPicture, so the port has to be switched between the
 * two halves. Damaged pictures, and a world disposed while its picture is still open, are covered
 * as well.
 */
#include "QDTestUtil.h"

#include "platform/resources/MacMemory.h"

using namespace qdtest;

namespace {

// 72 << 16 is 72 dots per inch as a 16.16 fixed-point number, and -2 asks for an extended version
// 2 picture.
OpenCPicParams Params(Rect frame) {
    return OpenCPicParams{frame, 72 << 16, 72 << 16, -2, 0, 0};
}

// A swatch picture as a colour button makes one: clip, background colour, erase.
PicHandle Swatch(GWorldPtr gw, Rect frame, RGBColor colour) {
    // gw is still the current port on return, so a caller has to select its own target before
    // drawing.
    SetGWorld(gw, nullptr);
    OpenCPicParams params = Params(frame);
    PicHandle pic = OpenCPicture(&params);
    if (!pic)
        return nullptr;
    ClipRect(&frame);
    RGBBackColor(&colour);
    EraseRect(&frame);
    ClosePicture();
    return pic;
}

TEST(Pictures, RecordingDrawsNothingAndReplayDraws) {
    SavePort keep;
    World rec(32, R(0, 0, 10, 10));
    Rect frame = R(0, 0, 4, 3);
    RGBColor orange{0xFFFF, 0x8080, 0};
    PicHandle pic = Swatch(rec.gw, frame, orange);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(rec.Get(0, 0), (Px{0, 0, 0, 0})); // nothing drawn while recording
    Rect bounds;
    QDGetPictureBounds(pic, &bounds);
    EXPECT_TRUE(EqualRect(&bounds, &frame));

    // The data is a PICT 2 stream: size, frame, version opcodes, ..., end opcode.
    Handle h = reinterpret_cast<Handle>(pic);
    Size n = GetHandleSize(h);
    auto* b = reinterpret_cast<const UInt8*>(*h);
    // Sixteen bytes hold the least the checks below read: size word (2), frame (8), version opcode
    // and operand (4), end opcode (2).
    ASSERT_GE(n, 16);
    // The size word keeps only the low 16 bits of the length: a stream of 70000 bytes would store
    // 4464.
    EXPECT_EQ((b[0] << 8) | b[1], int(n & 0xFFFF));
    EXPECT_EQ((b[2] << 8) | b[3], 0); // frame top
    // The frame is stored as top, left, bottom, right from offset 2, which puts right at offset 8.
    EXPECT_EQ((b[8] << 8) | b[9], 4); // frame right
    EXPECT_EQ((b[10] << 8) | b[11], 0x0011);
    EXPECT_EQ((b[12] << 8) | b[13], 0x02FF);
    EXPECT_EQ((b[n - 2] << 8) | b[n - 1], 0x00FF);

    World out(32, R(0, 0, 10, 10));
    SetGWorld(out.gw, nullptr);
    // Same 4 by 3 size as the frame, moved by (2, 2): columns 2 to 5 and rows 2 to 4 turn orange.
    Rect at = R(2, 2, 6, 5);
    DrawPicture(pic, &at);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Point takes v before h, hence y first.
            bool in = PtInRect(Point{short(y), short(x)}, &at);
            EXPECT_EQ(out.Get(x, y), in ? (Px{255, 0xFF, 0x80, 0}) : (Px{0, 0, 0, 0}))
                << x << "," << y;
        }
    // Replay leaves the port's own state as it was.
    RGBColor bg;
    // The picture set an orange background while playing. The AND of the channels is 0xFFFF only
    // if all three are, that is, if the port still has white.
    GetBackColor(&bg);
    EXPECT_EQ(bg.red & bg.green & bg.blue, 0xFFFF);

    // Scaled to twice the size.
    World big(32, R(0, 0, 10, 10));
    SetGWorld(big.gw, nullptr);
    // The 4 by 3 frame doubles to 8 by 6, so (7, 5) is the last pixel filled and (8, 5) the first
    // one past the right edge.
    Rect twice = R(0, 0, 8, 6);
    DrawPicture(pic, &twice);
    EXPECT_EQ(big.Get(7, 5), (Px{255, 0xFF, 0x80, 0}));
    EXPECT_EQ(big.Get(8, 5), (Px{0, 0, 0, 0}));
    KillPicture(pic);
}

TEST(Pictures, LinesAndFramesReplayWithTheirPen) {
    SavePort keep;
    World rec(32, R(0, 0, 8, 8));
    SetGWorld(rec.gw, nullptr);
    OpenCPicParams params = Params(R(0, 0, 8, 8));
    PicHandle pic = OpenCPicture(&params);
    ASSERT_NE(pic, nullptr);
    // The refused call must leave the first recording open, since the drawing below still has to
    // go into it.
    EXPECT_EQ(OpenCPicture(&params), nullptr); // one picture at a time per port
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PenSize(2, 1);
    Rect r = R(0, 0, 6, 4);
    FrameRect(&r);
    MoveTo(0, 7);
    LineTo(7, 7);
    ClosePicture();

    World direct(32, R(0, 0, 8, 8)), replay(32, R(0, 0, 8, 8));
    // Pen and colour belong to a port, so this world needs them set again before the same drawing
    // gives the reference pixels.
    SetGWorld(direct.gw, nullptr);
    RGBForeColor(&red);
    PenSize(2, 1);
    FrameRect(&r);
    MoveTo(0, 7);
    LineTo(7, 7);
    SetGWorld(replay.gw, nullptr);
    Rect frame = R(0, 0, 8, 8);
    DrawPicture(pic, &frame);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(replay.Get(x, y), direct.Get(x, y)) << x << "," << y;
    KillPicture(pic);
}

TEST(Pictures, BadPicturesDrawNothing) {
    SavePort keep;
    World out(32, R(0, 0, 4, 4));
    SetGWorld(out.gw, nullptr);
    Rect r = R(0, 0, 4, 4);
    DrawPicture(nullptr, &r);
    // Six bytes are too few even for the size word and the frame, which take ten.
    Handle junk = NewHandleClear(6);
    DrawPicture(reinterpret_cast<PicHandle>(junk), &r);
    // A real picture cut short in the middle of an opcode.
    World rec(32, R(0, 0, 4, 4));
    PicHandle pic = Swatch(rec.gw, r, RGBColor{0, 0, 0xFFFF});
    Handle h = reinterpret_cast<Handle>(pic);
    SetHandleSize(h, GetHandleSize(h) - 5);
    // Swatch left rec current; without this the cut picture would play into rec and the checks on
    // out would prove nothing.
    SetGWorld(out.gw, nullptr);
    DrawPicture(pic, &r);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.Get(x, y), (Px{0, 0, 0, 0}));
    KillPicture(pic);
    DisposeHandle(junk);
    SetGWorld(nullptr, nullptr);
    OpenCPicParams params = Params(r);
    EXPECT_EQ(OpenCPicture(&params), nullptr); // no port
}

TEST(Pictures, DisposingTheWorldEndsAnOpenPicture) {
    SavePort keep;
    GWorldPtr gw = nullptr;
    Rect r = R(0, 0, 4, 4);
    // A plain GWorldPtr and not a World, whose destructor would dispose it a second time.
    ASSERT_EQ(NewGWorld(&gw, 32, &r, nullptr, nullptr, 0), noErr);
    SetGWorld(gw, nullptr);
    OpenCPicParams params = Params(r);
    PicHandle pic = OpenCPicture(&params);
    EraseRect(&r);
    // The picture handle outlives the port: it must come back closed with its end opcode, and the
    // test still has to kill it.
    DisposeGWorld(gw);
    Handle h = reinterpret_cast<Handle>(pic);
    Size n = GetHandleSize(h);
    auto* b = reinterpret_cast<const UInt8*>(*h);
    EXPECT_EQ((b[n - 2] << 8) | b[n - 1], 0x00FF);
    KillPicture(pic);
}

} // namespace
