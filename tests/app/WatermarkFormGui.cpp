// The watermark settings form: its alignment choice placing the working watermark in the
// frame, and the whole form copied into the target watermark.
#include "app/WatermarkForm.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives two functions over a form built from real controls: ApplyWatermarkAlignmentChoice, which
// turns the chosen pop-up item into alignments and offsets on the working watermark and the x and
// y fields, and CopyDialogToWatermark, which writes the whole form into the target. The fixture
// builds the controls and gives both watermarks the same frame size, so each test only sets
// values, calls one function and reads the results back. Tests choose items by index, so the order
// in which the pop-up is filled fixes what the case tables mean.
class WatermarkFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Create(20, 20, 400, 300, kWindowFlagShow, nullptr));
        // The pop-up comes from the nib: the format pop-up of the screen pane, refilled with
        // the alignment items.
        pane.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
        // Binding comes first, because the clearing and filling below act on the control that
        // form.alignment is bound to.
        ASSERT_TRUE(pane.BindControl('mFtp', &form.alignment));
        form.alignment.RemoveAll();
        for (const wchar_t* item : {L"None", L"-", L"Top left", L"Top centre", L"Top right", L"-",
                                    L"Centre left", L"Centre", L"Centre right", L"-",
                                    L"Bottom left", L"Bottom centre", L"Bottom right"}) {
            // Separators take up an index like other items: "Top left" is 2, "Centre left" 6 and
            // "Bottom left" 10, while 1, 5 and 9 are lines.
            if (item[0] == L'-') {
                form.alignment.AddSeparator();
            } else {
                form.alignment.AddItem(item);
            }
        }
        short top = 10;
        // Stacks the controls in rows 20 high with a gap of 4: the first spans 10 to 30, the
        // second 34 to 54. Rect takes top, left, bottom, right.
        auto next = [&top]() {
            Rect r{top, 10, short(top + 20), 150};
            top = short(top + 24);
            return r;
        };
        Rect r = next();
        ASSERT_TRUE(form.width.Create(&window, 'wdth', &r, L"51"));
        r = next();
        ASSERT_TRUE(form.height.Create(&window, 'hght', &r, L"31"));
        r = next();
        ASSERT_TRUE(form.keepRatio.Create(&window, 'kRat', &r, L"Keep ratio"));
        r = next();
        ASSERT_TRUE(form.x.Create(&window, 'xPos', &r, L"7"));
        r = next();
        ASSERT_TRUE(form.y.Create(&window, 'yPos', &r, L"8"));
        r = next();
        ASSERT_TRUE(form.opacity.Create(&window, 'opac', &r, L""));
        form.opacity.SetRange(0, 255, false);
        r = next();
        ASSERT_TRUE(form.useTransparent.Create(&window, 'uTra', &r, L"Transparent"));
        r = next();
        ASSERT_TRUE(form.colour.Create(&window, 'tCol', &r, L""));
        target.SetFrameSize(200, 100);
        form.working.SetFrameSize(200, 100);
        form.target = &target;
    }

    // Members are destroyed in reverse order, so the form goes before the target it points to and
    // the windows its controls were made on.
    Window window;
    Window pane;
    Watermark target;
    WatermarkSettingsForm form;
};

// Right and bottom offsets are frame less picture: 200 - 51 = 149 and 100 - 31 = 69. A separator
// or an empty pop-up still counts as applied and gives the top left corner.
TEST_F(WatermarkFormTest, AlignmentChoicePlacesTheWorkingWatermark) {
    struct Case {
        int item; // -1: nothing chosen (an empty pop-up)
        bool applied;
        int hAlign, vAlign, x, y;
    } cases[] = {
        // Centre offsets halve frame and picture separately: 100 - 25 and 50 - 15.
        {2, true, 0, 0, 0, 0},
        {3, true, 1, 0, 75, 0},
        {4, true, 2, 0, 149, 0},
        {6, true, 0, 1, 0, 35},
        {7, true, 1, 1, 75, 35},
        {8, true, 2, 1, 149, 35},
        {10, true, 0, 2, 0, 69},
        {11, true, 1, 2, 75, 69},
        {12, true, 2, 2, 149, 69},
        {5, true, 0, 0, 0, 0},
        {9, true, 0, 0, 0, 0},
        // "None" changes nothing: the last placement and the fields stay.
        {0, false, 2, 2, 1, 2},
        {-1, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.item >= 0) {
            form.alignment.SetSelection(c.item);
        } else {
            // Emptying the pop-up leaves no items for a later row to select, so the -1 row has to
            // stay last.
            form.alignment.RemoveAll();
        }
        ASSERT_EQ(form.alignment.GetSelection(nullptr, false), c.item);
        // Each row starts from the same known values, so anything left over from the row before
        // cannot pass for a result.
        form.x.SetInt(7, false);
        form.y.SetInt(8, false);
        form.working.SetHAlign(2);
        form.working.SetVAlign(2);
        form.working.SetPosition(1, 2);
        EXPECT_EQ(ApplyWatermarkAlignmentChoice(form), c.applied) << c.item;
        EXPECT_EQ(form.working.GetHAlign(), c.hAlign) << c.item;
        EXPECT_EQ(form.working.GetVAlign(), c.vAlign) << c.item;
        EXPECT_EQ(form.working.GetX(), c.x) << c.item;
        EXPECT_EQ(form.working.GetY(), c.y) << c.item;
        // When the choice is applied, the fields show the same offsets as the working watermark;
        // otherwise they keep the 7 and 8 set above.
        EXPECT_EQ(form.x.GetInt(), c.applied ? c.x : 7) << c.item;
        EXPECT_EQ(form.y.GetInt(), c.applied ? c.y : 8) << c.item;
    }
}

TEST_F(WatermarkFormTest, TheFormIsCopiedIntoTheTarget) {
    struct Case {
        int item;
        // False for "None" alone; the separator at 5 still enables the watermark.
        bool enabled;
        int hAlign, vAlign;
    } cases[] = {
        {8, true, 2, 1},
        {10, true, 0, 2},
        // Without an alignment item the working watermark's alignments stay.
        {5, true, 1, 2},
        {0, false, 1, 2},
    };
    for (const Case& c : cases) {
        form.working.SetHAlign(1);
        form.working.SetVAlign(2);
        form.alignment.SetSelection(c.item);
        form.width.SetInt(40, false);
        form.height.SetInt(20, false);
        form.x.SetInt(5, false);
        form.y.SetInt(6, false);
        form.keepRatio.SetChecked(false, false);
        form.opacity.SetValue(128, false);
        form.useTransparent.SetChecked(true, false);
        form.colour.SetColor(0x0000FF00, false);
        // Starts from the opposite state, so the check passes only if the copy really writes the
        // flag.
        target.SetEnabled(!c.enabled);

        // "None" succeeds too: it disables the target, yet size, offsets and colours are still
        // copied.
        ASSERT_TRUE(CopyDialogToWatermark(form)) << c.item;
        EXPECT_EQ(target.GetEnabled(), c.enabled) << c.item;
        EXPECT_EQ(target.GetWidth(), 40);
        EXPECT_EQ(target.GetHeight(), 20);
        EXPECT_EQ(target.GetHAlign(), c.hAlign) << c.item;
        EXPECT_EQ(target.GetVAlign(), c.vAlign) << c.item;
        // The offsets of the fields win over those the alignments gave.
        EXPECT_EQ(target.GetX(), 5);
        EXPECT_EQ(target.GetY(), 6);
        EXPECT_FALSE(target.GetKeepAspect());
        EXPECT_EQ(target.GetOpacity(), 128);
        EXPECT_TRUE(target.GetUseTransparentColor());
        EXPECT_EQ(target.GetTransparentColor(), 0x0000FF00u);
    }
}

TEST_F(WatermarkFormTest, AFormWithoutATargetChangesNothing) {
    form.target = nullptr;
    // Item 7 is "Centre", which with a target would put 75 in the x field; the 7 expected below is
    // the text the fixture gave that field.
    form.alignment.SetSelection(7);
    EXPECT_FALSE(ApplyWatermarkAlignmentChoice(form));
    EXPECT_FALSE(CopyDialogToWatermark(form));
    EXPECT_EQ(form.x.GetInt(), 7);
}

} // namespace
