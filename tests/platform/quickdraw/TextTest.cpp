/*
 * Tests text drawing by measuring ink, the summed darkness of pixels in a box, instead of
 * expecting exact glyph shapes. The fixture makes a white 120 by 40 world current with a known
 * font, size and face; the tests draw there and place their boxes with the widths and font metrics
 * the library reports. Text kept in a picture is compared pixel by pixel with text drawn directly.
 * Font family lookups need no drawing and run without the fixture.
 */
#include "QDTestUtil.h"

#include "platform/quickdraw/Fonts.h"

#include <cstring>
#include <string>

using namespace qdtest;

namespace {

// The first byte is the length and there is no terminator, so the length is passed on explicitly.
std::string PascalText(const Str255 s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length has to fit one byte, so text may be at most 255 characters.
void Pascal(const char* text, Str255 out) {
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

class Text : public testing::Test {
protected:
    void SetUp() override {
        // Comes first because the text settings below go to the current port.
        SetGWorld(w.gw, nullptr);
        // Ink counts a zeroed pixel as fully black, so the world has to be painted white before
        // anything is measured.
        w.FillAll(255, 255, 255, 255);
        TextFont(systemFont);
        TextSize(16);
        TextFace(normal);
    }
    // Sum of darkness in a box, and whether anything is inked outside it.
    long Ink(Rect box, bool* outside = nullptr) const {
        // A pixel's darkness is 765 (3 * 255) less its three colour bytes: 0 for white, 765 for
        // black, 510 for pure red. Alpha is ignored.
        long sum = 0;
        if (outside)
            *outside = false;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                Px p = w.Get(x, y);
                long dark = 765 - p[1] - p[2] - p[3];
                if (PtInRect(Point{short(y), short(x)}, &box))
                    sum += dark;
                else if (dark && outside)
                    *outside = true;
            }
        return sum;
    }
    // Built before w, so it notes the port that was current before SetUp changes it.
    SavePort keep;
    World w{32, R(0, 0, 120, 40)};
};

TEST_F(Text, DrawsAtThePenAndAdvancesIt) {
    FontInfo fi;
    GetFontInfo(&fi);
    ASSERT_GT(fi.ascent, 0);
    ASSERT_GT(fi.descent, 0);
    const char* text = "Hig";
    short width = TextWidth(text, 0, 3);
    ASSERT_GT(width, 10);
    MoveTo(10, 25);
    DrawText(text, 0, 3);
    Point pen;
    GetPen(&pen);
    // The pen must move by just what TextWidth reported, or runs drawn one after another would not
    // line up.
    EXPECT_EQ(pen.h, 10 + width);
    EXPECT_EQ(pen.v, 25);
    // Starts true, so the check below fails unless Ink really clears it.
    bool outside = true;
    // Glyphs lie between the ascent above the base line and the descent below it; a glyph may
    // reach a pixel to the left of the pen.
    Rect box = R(9, short(25 - fi.ascent), short(11 + width), short(25 + fi.descent + 1));
    // One black pixel counts 765, so more than 1000 takes ink from at least two.
    EXPECT_GT(Ink(box, &outside), 1000);
    EXPECT_FALSE(outside);
    // The g descends below the base line.
    Rect below = R(0, 26, 120, 40);
    EXPECT_GT(Ink(below), 0);
}

TEST_F(Text, ForegroundColourClipAndFaces) {
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect clip = R(0, 0, 60, 40);
    ClipRect(&clip);
    MoveTo(5, 25);
    // Has to be wider than the 55 pixels between the pen and the clip's edge, or the clip would
    // have nothing to cut.
    const char* text = "MMMMMMMMMMMM";
    DrawText(text, 0, 12);
    bool outside = true;
    EXPECT_GT(Ink(clip, &outside), 0);
    EXPECT_FALSE(outside);
    // Ink is red: full red channel, green and blue lowered together.
    bool sawFull = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            Px p = w.Get(x, y);
            EXPECT_EQ(p[1], 255);
            EXPECT_EQ(p[2], p[3]);
            // Edge pixels are only partly red; at least one must be fully covered, or a faint pink
            // would pass too.
            sawFull |= p[2] == 0;
        }
    EXPECT_TRUE(sawFull);

    // Clip and colour stay with the port, so both are put back before ink is compared between
    // faces.
    Rect all = R(0, 0, 120, 40);
    ClipRect(&all);
    ForeColor(blackColor);
    w.FillAll(255, 255, 255, 255);
    MoveTo(5, 25);
    DrawText("Wide", 0, 4);
    long plain = Ink(all);
    // Measured before the face changes, as TextWidth answers for the port's current face.
    short plainWidth = TextWidth("Wide", 0, 4);
    w.FillAll(255, 255, 255, 255);
    TextFace(bold);
    MoveTo(5, 25);
    DrawText("Wide", 0, 4);
    EXPECT_GT(Ink(all), plain);
    EXPECT_GE(TextWidth("Wide", 0, 4), plainWidth);
    w.FillAll(255, 255, 255, 255);
    TextFace(underline);
    MoveTo(5, 25);
    // Full stops have nothing below the base line, so ink in row 26 comes from the underline
    // alone.
    DrawText("..", 0, 2);
    Rect line = R(5, 26, short(5 + TextWidth("..", 0, 2)), 27);
    long lineInk = Ink(line);
    // The line must be unbroken and fully black: a width of 8 would need 8 * 765 = 6120.
    EXPECT_EQ(lineInk, long(line.right - line.left) * 765);
}

TEST_F(Text, SizeChangesTheWidthAndPicturesKeepText) {
    TextSize(10);
    short small = TextWidth("Version", 0, 7);
    TextSize(20);
    short large = TextWidth("Version", 0, 7);
    // Twice the size must add more than half the width: 40 pixels at size 10 would have to become
    // more than 60.
    EXPECT_GT(large, small + small / 2);
    TextSize(0); // the default, 12
    short deflt = TextWidth("Version", 0, 7);
    TextSize(12);
    EXPECT_EQ(TextWidth("Version", 0, 7), deflt);

    // Text recorded into a picture replays like text drawn directly.
    World direct(32, R(0, 0, 120, 40));
    SetGWorld(direct.gw, nullptr);
    direct.FillAll(255, 255, 255, 255);
    TextSize(14);
    MoveTo(4, 20);
    DrawText("Pict", 0, 4);
    SetGWorld(w.gw, nullptr);
    Rect frame = R(0, 0, 120, 40);
    OpenCPicParams params{frame, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    ASSERT_NE(pic, nullptr);
    // Set again while recording, since w stands at size 12 here and the reference was drawn at 14.
    TextSize(14);
    MoveTo(4, 20);
    DrawText("Pict", 0, 4);
    ClosePicture();
    // Up to here w was only measured in and recorded from, so it must still be as white as SetUp
    // left it.
    EXPECT_EQ(Ink(frame), 0);
    DrawPicture(pic, &frame);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(w.Get(x, y), direct.Get(x, y)) << x << "," << y;
    KillPicture(pic);
}

TEST(Fonts, FamiliesByNameAndNumber) {
    short sys = GetSysFont();
    EXPECT_GE(sys, 1024);
    Str255 name;
    ASSERT_EQ(FMGetFontFamilyName(sys, name), noErr);
    EXPECT_GT(name[0], 0);
    short again = 0;
    // Number to name and back to number must return to the same family.
    GetFNum(name, &again);
    EXPECT_EQ(again, sys);

    Str255 dejavu, upper;
    // Needs this family installed. The upper-case spelling must find it too, while the name
    // reported is the family's own spelling.
    Pascal("DejaVu Sans", dejavu);
    Pascal("DEJAVU SANS", upper);
    short id = 0;
    GetFNum(dejavu, &id);
    EXPECT_GE(id, 1024);
    EXPECT_EQ(FMGetFontFamilyFromName(upper), id);
    ASSERT_EQ(FMGetFontFamilyName(id, name), noErr);
    EXPECT_EQ(PascalText(name), "DejaVu Sans");
    TextEncoding enc = 99;
    EXPECT_EQ(FMGetFontFamilyTextEncoding(id, &enc), noErr);
    EXPECT_EQ(enc, kTextEncodingMacRoman);

    Str255 nonsense;
    Pascal("No Such Family Zq", nonsense);
    // Starts at a value that is not the answer, so a GetFNum that wrote nothing would be noticed.
    short none = 77;
    GetFNum(nonsense, &none);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(FMGetFontFamilyFromName(nonsense), 0);
    EXPECT_EQ(FMGetFontFamilyName(5000, name), kFMInvalidFontFamilyErr);
    // GetFontName returns no error, so an unknown family shows as an empty name; name still held
    // "DejaVu Sans" from before.
    GetFontName(5000, name);
    EXPECT_EQ(name[0], 0);

    CGrafPtr port = CreateNewPort();
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(IsValidPort(port));
    CGrafPtr saved;
    GDHandle device;
    // The setters act on the current port and the getters name theirs, so the old port can be
    // restored first. That also keeps the port being disposed from being the current one.
    GetGWorld(&saved, &device);
    SetPort(port);
    TextFont(id);
    TextSize(18);
    TextFace(bold | italic);
    SetGWorld(saved, device);
    EXPECT_EQ(GetPortTextFont(port), id);
    EXPECT_EQ(GetPortTextSize(port), 18);
    EXPECT_EQ(GetPortTextFace(port), bold | italic);
    DisposePort(port);
    EXPECT_FALSE(IsValidPort(port));
}

} // namespace
