// The watermark preview control (fit, centring, opacity, key colour) and the watermark settings
// dialog on the real nib: offsets by alignment, proportions, range checks, the picture chooser
// and what OK stores. Pictures are written by Qt into a private folder.
#include "DialogTestSupport.h"

#include "../ui/UiTestSupport.h"

#include "app/CaptureApp.h"
#include "app/Settings.h"
#include "app/WatermarkPreview.h"
#include "app/WatermarkSettingsDialog.h"
#include "foundation/CFStringUtils.h"
#include "imaging/Image.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/ColorPicker.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "platform/nav/Navigation.h"

#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using hitoolbox::testing::Click;
using hitoolbox::testing::PressKey;

// Makes a 24-bit image of one colour for the preview tests. The caller owns it; in the tests it is
// a temporary that is gone once SetImage has returned, while the preview's display image is read
// afterwards.
std::unique_ptr<Image> Solid(UInt32 width, UInt32 height, UInt32 colour) {
    auto image = std::make_unique<Image>();
    image->Create(width, height, 24, nullptr, false);
    image->Fill(colour);
    return image;
}

// Fixture for the preview control alone, in a bare window without the dialog, so that fitting and
// mask building can be tested with exact numbers.
class PreviewControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestNib();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a
        // window or control that was not created.
        ASSERT_TRUE(window.Create(0, 0, 300, 200, 0, nullptr));
        const Rect bounds{10, 20, 160, 220}; // 200 x 150
        ASSERT_TRUE(preview.Create(&window, 'uImg', &bounds, nullptr));
    }
    // The window is declared before the preview, so it is destroyed after it and outlives the
    // control it holds.
    Window window;
    WatermarkPreview preview;
};

TEST_F(PreviewControlTest, PicturesAreFittedNeverEnlargedAndCentred) {
    // The smaller of the two ratios decides, and it is capped at 1. 400 x 200 is halved to 200 x
    // 100, with 25 rows free above and below. 100 x 400 is scaled by 0.375 to 38 x 150 and starts
    // at column 81. 50 x 50 keeps its size.
    struct Case {
        UInt32 width, height;
        Rect expected; // top, left, bottom, right
    } cases[] = {
        {400, 200, {25, 0, 125, 200}}, {100, 400, {0, 81, 150, 119}}, {50, 50, {50, 75, 100, 125}},
        {200, 150, {0, 0, 150, 200}},  {2000, 1, {75, 0, 76, 200}}, // a sliver still keeps one row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ASSERT_TRUE(preview.SetImage(*Solid(c.width, c.height, 0x0000FF)));
        // The rectangle is relative to the control, not to the window: the 200 x 150 picture
        // starts at 0, 0 although the control lies at 20, 10.
        const Rect& r = preview.GetDrawingRect();
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
        // The display image is already scaled to the drawing rectangle, so the two sizes have to
        // agree, also for the sliver whose height of 0.1 was raised to 1.
        EXPECT_EQ(int(preview.GetDisplayImage().GetWidth()), r.right - r.left);
        EXPECT_EQ(int(preview.GetDisplayImage().GetHeight()), r.bottom - r.top);
    }
}

TEST_F(PreviewControlTest, OpacityIsClampedAndTheSameKeyColourRebuildsNothing) {
    // Opacity is held within 0 to 255: values beyond either end are moved to that end, so 300
    // gives 255 and -4 gives 0.
    preview.SetOpacity(300, false);
    EXPECT_EQ(preview.GetOpacity(), 255);
    preview.SetOpacity(-4, false);
    EXPECT_EQ(preview.GetOpacity(), 0);

    preview.SetImage(*Solid(50, 50, 0x00FF00));
    preview.SetUseTransparentColor(true, false);
    // Setting the picture and turning the key colour on may build masks of their own, so the count
    // is taken here and the checks look at the difference. A new colour adds one build; the same
    // colour a second time adds none.
    const int builds = preview.GetMaskBuildCount();
    preview.SetTransparentColor(0x123456, false);
    EXPECT_EQ(preview.GetMaskBuildCount(), builds + 1);
    preview.SetTransparentColor(0x123456, false);
    EXPECT_EQ(preview.GetMaskBuildCount(), builds + 1);
}

// A watermark picture: red left half, blue right half.
void WritePicture(const fs::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    // The painter has to let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// Fixture for the watermark dialog. It gives the app known settings and a picture in a private
// folder, and replaces the alerts with a function that notes their text, so a refusal does not
// wait for a user.
class WatermarkDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestNib();
        // mkdtemp writes the real folder name over the X characters, so it needs a writable
        // buffer, and the string holds the finished path afterwards.
        std::string pattern = (fs::temp_directory_path() / "watermark-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        picture = dir / "mark.png";
        // The 2 : 1 shape is what the proportion tests calculate with: width 50 belongs to height
        // 25, and height 30 to width 60.
        WritePicture(picture, 200, 100);
        Settings& s = app.settings();
        // The offsets are computed within this output size. With the 80 x 40 mark below, the right
        // edge gives 320 - 80 = 240 and the bottom edge 240 - 40 = 200.
        s.SetOutputSize(320, 240, false);
        s.SetWatermarkPath(Utf8ToWide(picture.string()));
        s.SetWatermarkWidth(80);
        s.SetWatermarkHeight(40);
        // Offsets 7 and 9 do not fit the left and top alignment set below, which would give 0 and
        // 0. That shows whether the dialog recomputes them or keeps them.
        s.SetWatermarkX(7);
        s.SetWatermarkY(9);
        s.SetWatermarkAligned(true);
        s.SetWatermarkKeepAspectRatio(false);
        s.SetWatermarkHAlign(0);
        s.SetWatermarkVAlign(0);
        s.SetWatermarkAlpha(255);
        s.SetWatermarkUseTransparentColor(false);
        s.SetWatermarkTransparentColor(0x0000FF);
        // The flag is read at the moment the alert appears, since its value after the dialog has
        // ended would say nothing about it. The returned 1 answers the alert.
        hitoolbox::testing::SetAlertAnswerer([this](const hitoolbox::testing::AlertSeen& alert) {
            messages.push_back(alert.explanation);
            paneFlags.push_back(app.pane_dialog_open);
            return 1;
        });
    }
    // The answerers and the chooser script outlive the test that set them, and they capture the
    // fixture or local variables of a test by reference. They are removed here so that a later
    // test cannot call into objects that are gone.
    void TearDown() override {
        hitoolbox::testing::SetAlertAnswerer(nullptr);
        hitoolbox::testing::SetColorAnswerer(nullptr);
        nav::testing::SetScript(nullptr);
        std::error_code ignored;
        // The overload with an error code does not report a failed removal by throwing, so
        // cleaning up cannot fail a test.
        fs::remove_all(dir, ignored);
    }
    int Run(WatermarkSettingsDialog& dialog, std::function<void()> action) {
        return RunDialog(dialog, kWatermarkSettingsNibName, kWatermarkSettingsDialogNumber,
                         std::move(action));
    }
    // Returns the control that has the keyboard; the variable starts as null so that a window
    // without a focus gives null.
    ControlRef Focused(Window& dialog) {
        ControlRef focus = nullptr;
        GetKeyboardFocus(dialog.GetWindowRef(), &focus);
        return focus;
    }
    CaptureApp app;
    fs::path dir;
    fs::path picture;
    // Both lists grow by one entry per alert, so the same index in messages and paneFlags speaks
    // of the same alert.
    std::vector<std::string> messages;
    std::vector<bool> paneFlags;
};

TEST_F(WatermarkDialogTest, AlignmentButtonsComputeTheOffsets) {
    WatermarkSettingsDialog dialog(app, app.settings());
    Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'sPth'), "mark.png");
        EXPECT_EQ(TextOfControl(dialog, 'eMkw'), "80");
        EXPECT_EQ(TextOfControl(dialog, 'eMkx'), "0") << "left, recomputed at opening";
        // Centred is half the output minus half the mark: 160 - 40 = 120 across and 120 - 20 = 100
        // down. The far edges are 320 - 80 = 240 and 240 - 40 = 200. The steps finish on the top
        // button, which is why the vertical alignment is stored as 0.
        struct Step {
            OSType button;
            OSType field;
            const char* value;
        } steps[] = {
            {'bCnh', 'eMkx', "120"}, {'bRit', 'eMkx', "240"}, {'bLft', 'eMkx', "0"},
            {'bCnv', 'eMky', "100"}, {'bBot', 'eMky', "200"}, {'bTop', 'eMky', "0"},
        };
        for (const Step& s : steps) {
            Click(ControlOf(dialog, s.button));
            EXPECT_EQ(TextOfControl(dialog, s.field), s.value);
            EXPECT_EQ(GetControl32BitValue(ControlOf(dialog, s.button)), 1);
        }
        // One button per group.
        Click(ControlOf(dialog, 'bRit'));
        EXPECT_EQ(GetControl32BitValue(ControlOf(dialog, 'bLft')), 0);
        EXPECT_EQ(GetControl32BitValue(ControlOf(dialog, 'bCnh')), 0);
        // Odd sizes halve each operand first: (320 >> 1) - (81 >> 1) = 120.
        TypeAndTab(dialog, dialog.WidthField(), "81");
        Click(ControlOf(dialog, 'bCnh'));
        // Halving the difference instead, (320 - 81) / 2, would be cut down to 119, so an odd
        // width tells the two formulas apart.
        EXPECT_EQ(TextOfControl(dialog, 'eMkx'), "120");
        EXPECT_TRUE(SaveDialogPicture(dialog, "watermark-settings"));
        Click(ControlOf(dialog, 'ok  '));
    });
    const Settings& s = app.settings();
    // The stored codes run 0, 1, 2 for left, centre, right, and likewise for top, centre, bottom.
    EXPECT_EQ(s.watermark_halign, 1);
    EXPECT_EQ(s.watermark_valign, 0);
    EXPECT_EQ(s.watermark_x, 120);
    EXPECT_EQ(s.watermark_width, 81);
}

TEST_F(WatermarkDialogTest, AlignmentModeSwitchesBetweenOffsetsAndButtons) {
    app.settings().SetWatermarkAligned(false);
    // Right alignment is stored but has no effect while the aligned setting is off. It comes into
    // play when the check box is clicked below and the offset becomes 320 - 80 = 240.
    app.settings().SetWatermarkHAlign(2);
    WatermarkSettingsDialog dialog(app, app.settings());
    Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'eMkx'), "7") << "offsets kept while not aligned";
        EXPECT_TRUE(IsControlEnabled(dialog, 'eMkx'));
        EXPECT_TRUE(IsControlEnabled(dialog, 'eMky'));
        for (OSType b : {'bLft', 'bCnh', 'bRit', 'bTop', 'bCnv', 'bBot'}) {
            EXPECT_FALSE(IsControlEnabled(dialog, b));
        }
        Click(ControlOf(dialog, 'cAln'));
        EXPECT_EQ(TextOfControl(dialog, 'eMkx'), "240");
        EXPECT_FALSE(IsControlEnabled(dialog, 'eMkx'));
        EXPECT_TRUE(IsControlEnabled(dialog, 'bCnv'));
        // Switching alignment off hands the offset fields back to the user and disables no longer
        // needed computing: what is typed next stays as typed.
        Click(ControlOf(dialog, 'cAln'));
        EXPECT_TRUE(IsControlEnabled(dialog, 'eMkx'));
        // Offsets accept a minus sign, unlike the sizes, so a mark can begin outside the left edge
        // of the output.
        TypeAndTab(dialog, dialog.XField(), "-15");
        EXPECT_EQ(TextOfControl(dialog, 'eMkx'), "-15");
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_FALSE(app.settings().watermark_aligned);
    EXPECT_EQ(app.settings().watermark_x, -15);
}

TEST_F(WatermarkDialogTest, ProportionsFollowThePicture) {
    app.settings().SetWatermarkKeepAspectRatio(true);
    WatermarkSettingsDialog dialog(app, app.settings());
    Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'eMkh'), "40") << "the stored size is kept at opening";
        TypeAndTab(dialog, dialog.WidthField(), "50");
        EXPECT_EQ(TextOfControl(dialog, 'eMkh'), "25");
        TypeAndTab(dialog, dialog.HeightField(), "30");
        EXPECT_EQ(TextOfControl(dialog, 'eMkw'), "60");
        // Turning the box off and on derives the height from the width again.
        Click(ControlOf(dialog, 'cRat'));
        // With the box off the sides are independent, so 77 leaves the width at 60. Turning it on
        // again takes the width as the base: 60 x 100 / 200 = 30 replaces the 77.
        TypeAndTab(dialog, dialog.HeightField(), "77");
        EXPECT_EQ(TextOfControl(dialog, 'eMkw'), "60");
        Click(ControlOf(dialog, 'cRat'));
        EXPECT_EQ(TextOfControl(dialog, 'eMkh'), "30");
        Click(ControlOf(dialog, 'not!'));
    });
    EXPECT_EQ(app.settings().watermark_width, 80) << "Cancel stores nothing";
    EXPECT_TRUE(messages.empty());
}

// Return in a size field confirms the dialog as the default button, but the typed side is
// committed first, as Tab commits it: the other side follows the picture's proportions, and a
// refused value keeps the dialog open.
TEST_F(WatermarkDialogTest, ReturnInASizeFieldCommitsItBeforeConfirming) {
    // The last case types a refused 0: the dialog stays open, Cancel ends it, and the stored 80 x
    // 40 is unchanged.
    struct Case {
        bool width;
        const char* typed;
        int storedWidth, storedHeight; // of a 200 x 100 picture
        bool closes;
    } cases[] = {
        {true, "50", 50, 25, true},
        {false, "30", 60, 30, true},
        {true, "0", 80, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        // Cases that close with OK change the stored size, so it is set back before the next one.
        app.settings().SetWatermarkWidth(80);
        app.settings().SetWatermarkHeight(40);
        app.settings().SetWatermarkKeepAspectRatio(true);
        WatermarkSettingsDialog dialog(app, app.settings());
        const int result = Run(dialog, [&] {
            EditField& field = c.width ? dialog.WidthField() : dialog.HeightField();
            // The field is emptied first so that the keys replace the 80 or 40 instead of being
            // added to it. The keys go to the window, so the field also needs the keyboard focus
            // before they are pressed.
            field.SetText(L"", true);
            SetKeyboardFocus(dialog.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
            for (const char* k = c.typed; *k; ++k) {
                PressKey(dialog.GetWindowRef(), 0, std::string(1, *k));
            }
            PressKey(dialog.GetWindowRef(), Qt::Key_Return, "\r");
            // Anything the Return key left in the event queue is carried out before Cancel is
            // clicked, so that a pending confirmation is not overtaken.
            hitoolbox::testing::ProcessEvents();
            // Cancel ends a dialog still open; it changes nothing once OK has ended it.
            Click(ControlOf(dialog, 'not!'));
        });
        EXPECT_EQ(result, int(c.closes ? 'ok  ' : 'not!'));
        EXPECT_EQ(messages.size(), c.closes ? 0u : 1u);
        EXPECT_EQ(app.settings().watermark_width, c.storedWidth);
        EXPECT_EQ(app.settings().watermark_height, c.storedHeight);
    }
}

TEST_F(WatermarkDialogTest, LeavingASizeFieldOutOfRange) {
    // A value refused on leaving the field is replaced by the last accepted one. The twenty nines
    // exceed even 64 bits, so an overflowing number has to be refused as too large and not wrap
    // into the range.
    struct Case {
        bool width;
        const char* typed;
        const char* restored;
        const char* text;
    } cases[] = {
        {true, "0", "80", "watermark width"},
        {true, "10001", "80", "watermark width"},
        {true, "99999999999999999999", "80", "watermark width"},
        {false, "0", "40", "watermark height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        paneFlags.clear();
        WatermarkSettingsDialog dialog(app, app.settings());
        Run(dialog, [&] {
            EditField& field = c.width ? dialog.WidthField() : dialog.HeightField();
            TypeAndTab(dialog, field, c.typed);
            EXPECT_EQ(hitoolbox::testing::TextOf(field.GetControlRef()), c.restored);
            // The focus may go back through the event queue after Tab has moved it on, so pending
            // events are handled before it is compared.
            hitoolbox::testing::ProcessEvents();
            EXPECT_EQ(Focused(dialog), field.GetControlRef()) << "the focus goes back";
            Click(ControlOf(dialog, 'not!'));
        });
        // Exactly one message: neither the focus going back nor the Cancel click repeats it,
        // because the restored value is valid.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.text), std::string::npos) << messages[0];
        EXPECT_TRUE(paneFlags[0]);
    }
}

TEST_F(WatermarkDialogTest, OkRefusesSizesAndStoresEverythingElse) {
    WatermarkSettingsDialog dialog(app, app.settings());
    int result = Run(dialog, [&] {
        // SetText puts the 0 in without the field being left, so it is OK's own check that finds
        // it and not the one made on Tab.
        dialog.HeightField().SetText(L"0", true);
        Click(ControlOf(dialog, 'ok  '));
        EXPECT_TRUE(dialog.IsModal());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("watermark height"), std::string::npos);
        dialog.HeightField().SetText(L"55", true);
        Click(ControlOf(dialog, 'cTra'));
        // The slider is moved without sending its command, so the stored 128 has to come from OK
        // reading the control itself.
        SetControl32BitValue(ControlOf(dialog, 'lAlp'), 128);
        // The bottom offset is computed from the height now in the field: 240 - 55 = 185, where
        // the first height of 40 would have given 200.
        Click(ControlOf(dialog, 'bBot'));
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_EQ(result, int('ok  '));
    const Settings& s = app.settings();
    EXPECT_EQ(s.watermark_height, 55);
    EXPECT_EQ(s.watermark_valign, 2);
    EXPECT_EQ(s.watermark_y, 240 - 55);
    EXPECT_TRUE(s.watermark_use_transparent_color);
    EXPECT_EQ(s.watermark_alpha, 128);
    EXPECT_EQ(s.watermark_path, Utf8ToWide(picture.string()));
}

TEST_F(WatermarkDialogTest, ChoosingAPicture) {
    const fs::path square = dir / "square.png";
    WritePicture(square, 64, 64);
    // The name ends in .png but the content is plain text, so it takes reading the file to find
    // out that it is no picture.
    const fs::path junk = dir / "junk.png";
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("no picture", f);
    std::fclose(f);

    std::vector<std::string> titles;
    // One answer for each of the three clicks on the browse button, in that order; an empty path
    // stands for a cancelled chooser. The script takes the next entry at each call, so a further
    // click would need a further entry here.
    std::vector<fs::path> answers = {fs::path(), junk, square};
    std::size_t next = 0;
    std::vector<std::string> locations;
    nav::testing::SetScript([&](nav::testing::Dialog& d) {
        titles.push_back(d.Title());
        locations.push_back(d.Location());
        nav::testing::Answer answer;
        const fs::path& chosen = answers[next++];
        answer.confirm = !chosen.empty();
        if (answer.confirm) {
            answer.paths.push_back(chosen.string());
        }
        return answer;
    });
    WatermarkSettingsDialog dialog(app, app.settings());
    Run(dialog, [&] {
        Click(ControlOf(dialog, 'bBrw')); // cancelled
        EXPECT_EQ(TextOfControl(dialog, 'sPth'), "mark.png");
        EXPECT_EQ(dialog.PicturePath(), Utf8ToWide(picture.string()));
        EXPECT_TRUE(IsWindowVisible(dialog.GetWindowRef())) << "shown again";
        Click(ControlOf(dialog, 'bBrw')); // no picture: said, and the previous one stays
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("\"junk.png\" is not a picture"), std::string::npos)
            << messages[0];
        EXPECT_TRUE(paneFlags[0]);
        EXPECT_EQ(TextOfControl(dialog, 'sPth'), "mark.png");
        EXPECT_EQ(dialog.PicturePath(), Utf8ToWide(picture.string()));
        // The refused file leaves the earlier picture loaded, so the size controls stay usable.
        EXPECT_TRUE(IsControlEnabled(dialog, 'eMkw'));
        Click(ControlOf(dialog, 'bBrw')); // a picture: its size is adopted
        EXPECT_EQ(TextOfControl(dialog, 'sPth'), "square.png");
        // The new picture's own 64 x 64 replaces the 80 x 40 that was stored for the old one.
        EXPECT_EQ(TextOfControl(dialog, 'eMkw'), "64");
        EXPECT_EQ(TextOfControl(dialog, 'eMkh'), "64");
        Click(ControlOf(dialog, 'ok  '));
    });
    // Checked with ASSERT because the lines below index into both lists.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Choose an image");
    // It opens in the folder of the current picture.
    EXPECT_EQ(locations[0], dir.string());
    EXPECT_EQ(app.settings().watermark_path, Utf8ToWide(square.string()));
    EXPECT_EQ(app.settings().watermark_width, 64);
}

// A size refused after a picture was chosen in the dialog goes back to that picture's size (or
// the side its proportions gave), not to the size stored before: OK then stores the picture's.
TEST_F(WatermarkDialogTest, ARefusedSizeGoesBackToThePictureJustChosen) {
    const fs::path small = dir / "small.png";
    WritePicture(small, 64, 48);
    nav::testing::SetScript([&](nav::testing::Dialog&) {
        nav::testing::Answer answer;
        answer.confirm = true;
        answer.paths.push_back(small.string());
        return answer;
    });
    app.settings().SetWatermarkKeepAspectRatio(true);
    // The restored values are the sides of small.png, 64 x 48. Going back to 80 or 40 would mean
    // the dialog still compared with the settings it was opened with.
    struct Case {
        bool width;
        const char* typed;
        const char* restored;
    } cases[] = {{true, "0", "64"}, {false, "10001", "48"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        WatermarkSettingsDialog dialog(app, app.settings());
        const int result = Run(dialog, [&] {
            Click(ControlOf(dialog, 'bBrw'));
            ASSERT_EQ(TextOfControl(dialog, 'eMkw'), "64");
            EditField& field = c.width ? dialog.WidthField() : dialog.HeightField();
            TypeAndTab(dialog, field, c.typed);
            EXPECT_EQ(hitoolbox::testing::TextOf(field.GetControlRef()), c.restored);
            // OK is clicked with the restored value in the field, so it passes and adds no second
            // message.
            Click(ControlOf(dialog, 'ok  '));
        });
        EXPECT_EQ(result, int('ok  '));
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(app.settings().watermark_width, 64);
        EXPECT_EQ(app.settings().watermark_height, 48);
        // The next case starts from the stored size again.
        app.settings().SetWatermarkPath(Utf8ToWide(picture.string()));
        app.settings().SetWatermarkWidth(80);
        app.settings().SetWatermarkHeight(40);
    }
}

TEST_F(WatermarkDialogTest, AMissingPictureDisablesTheControlsButOkStillStores) {
    app.settings().SetWatermarkPath(Utf8ToWide((dir / "gone.png").string()));
    WatermarkSettingsDialog dialog(app, app.settings());
    int result = Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'sPth'), "Choose an image for the watermark");
        EXPECT_TRUE(SaveDialogPicture(dialog, "watermark-no-picture"));
        // Without a picture there is nothing to size, place or blend, so these are disabled. The
        // browse button stays enabled, since it is the way out of this state.
        for (OSType c : {'eMkw', 'eMkh', 'cRat', 'cAln', 'eMkx', 'bLft', 'lAlp', 'cTra', 'bTra'}) {
            // The message prints the bytes of the code as they lie in memory, so on a
            // little-endian machine the four letters appear reversed.
            EXPECT_FALSE(IsControlEnabled(dialog, c))
                << std::string(reinterpret_cast<char*>(&c), 4);
        }
        EXPECT_TRUE(IsControlEnabled(dialog, 'bBrw'));
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_EQ(result, int('ok  '));
    EXPECT_EQ(app.settings().watermark_width, 80);
    EXPECT_EQ(app.settings().watermark_path, Utf8ToWide((dir / "gone.png").string()))
        << "the missing path is not stored over the setting (it stays as it was)";
}

TEST_F(WatermarkDialogTest, PreviewShowsOpacityAndKeyColour) {
    WatermarkSettingsDialog dialog(app, app.settings());
    const fs::path shot = fs::path(CORVANEL_BINARY_DIR) / "test-artifacts" / "dialogs";
    Run(dialog, [&] {
        WatermarkPreview& preview = dialog.Preview();
        Rect bounds{0, 0, 0, 0};
        preview.GetRect(&bounds);
        const Rect r = preview.GetDrawingRect();
        // The two sample points lie one pixel inside the left and right edges; this width keeps
        // them in different halves of the picture. The right bound is exclusive, hence the 2
        // subtracted below.
        ASSERT_GT(r.right - r.left, 4);
        // Points in window coordinates: inside the red and the blue half, and the backdrop.
        const int redX = bounds.left + r.left + 1;
        const int blueX = bounds.left + r.right - 2;
        const int midY = bounds.top + (r.top + r.bottom) / 2;
        // Saves the whole window as a PNG and reads one pixel back, so it tests what was really
        // drawn. An unreadable file gives an invalid colour, which equals neither the red nor the
        // blue expected.
        auto pixelAt = [&](const char* name, int x, int y) {
            const fs::path file = shot / (std::string("watermark-") + name + ".png");
            EXPECT_TRUE(hitoolbox::testing::SaveWindowImage(dialog.GetWindowRef(), file.string()));
            QImage seen(QString::fromStdString(file.string()));
            return seen.isNull() ? QColor() : QColor(seen.pixel(x, y));
        };
        hitoolbox::testing::ProcessEvents();
        EXPECT_EQ(pixelAt("opaque", redX, midY), QColor(255, 0, 0));
        EXPECT_EQ(pixelAt("opaque", blueX, midY), QColor(0, 0, 255));

        // Opacity 0: the backdrop alone, a grey.
        SetControl32BitValue(ControlOf(dialog, 'lAlp'), 0);
        // Setting the value in code sends no command, so the handler is called directly to bring
        // the new opacity to the preview. The events processed next let the window redraw before
        // it is saved.
        dialog.OnCommand('lAlp', nullptr);
        hitoolbox::testing::ProcessEvents();
        QColor clear = pixelAt("clear", redX, midY);
        EXPECT_EQ(clear.red(), clear.green());
        EXPECT_EQ(clear.green(), clear.blue());
        // The range accepts any middle grey, so the check does not depend on the exact shade of
        // the backdrop at this point.
        EXPECT_GE(clear.red(), 0x44);
        EXPECT_LE(clear.red(), 0xDD);

        // Key colour red at full opacity: the red half shows the backdrop, blue stays.
        SetControl32BitValue(ControlOf(dialog, 'lAlp'), 255);
        dialog.OnCommand('lAlp', nullptr);
        Click(ControlOf(dialog, 'cTra'));
        hitoolbox::testing::ProcessEvents();
        QColor keyed = pixelAt("keyed", redX, midY);
        EXPECT_EQ(keyed.red(), keyed.green());
        EXPECT_EQ(keyed.red(), keyed.blue());
        EXPECT_EQ(pixelAt("keyed", blueX, midY), QColor(0, 0, 255));
        Click(ControlOf(dialog, 'not!'));
    });
}

TEST_F(WatermarkDialogTest, ThePickedKeyColourReachesThePreviewAndIsStored) {
    app.settings().SetWatermarkUseTransparentColor(true);
    app.settings().SetWatermarkTransparentColor(0x00FF00); // green: nothing of the picture
    // The dialog's parent stands in for the pane that the picker hides while it runs.
    Window pane;
    ASSERT_TRUE(pane.Create(0, 0, 200, 100, kWindowFlagShow, nullptr));
    // Starts as true so that the check at the end also fails if the picker was never opened.
    bool paneShownDuringPicker = true;
    hitoolbox::testing::SetColorAnswerer(
        [&](const std::string&, const RGBColor& start, RGBColor* chosen) {
            paneShownDuringPicker = IsWindowVisible(pane.GetWindowRef());
            // The picker works with 16 bits per channel, so the full green byte 0xFF arrives as
            // 65535. On the way back full blue becomes 0xFF0000, since blue is the highest of the
            // three bytes.
            EXPECT_EQ(start.green, 65535);
            *chosen = RGBColor{0, 0, 65535}; // blue
            return true;
        });
    WatermarkSettingsDialog dialog(app, app.settings());
    // The action is queued before DoModal is called, because DoModal returns only when the dialog
    // has ended. Run is not used here, as it has no parameter for the parent window that this test
    // needs.
    Later([&] {
        EXPECT_EQ(dialog.Preview().GetTransparentColor(), 0x00FF00u);
        ASSERT_TRUE(Click(ControlOf(dialog, 'bTra')));
        // The preview takes the picked colour at once, before OK; the settings are compared after
        // the dialog has closed.
        EXPECT_EQ(dialog.Preview().GetTransparentColor(), 0xFF0000u);
        EXPECT_TRUE(IsWindowVisible(pane.GetWindowRef())) << "shown again";
        Click(ControlOf(dialog, 'ok  '));
    });
    int result = dialog.DoModal(TestNib(), kWatermarkSettingsNibName, pane.GetWindowRef(),
                                kWatermarkSettingsDialogNumber);
    EXPECT_EQ(result, int('ok  '));
    EXPECT_FALSE(paneShownDuringPicker);
    EXPECT_EQ(app.settings().watermark_transparent_color, 0xFF0000u);
}

} // namespace
