// The filters' settings controls in a dialog window on Qt's offscreen platform, operated with
// the keyboard as a user would: what they show, how typed and slid values are corrected and
// applied, and whom they notify.
#include "imaging/FilterSettingsControls.h"
#include "imaging/ImageFilter.h"
#include "imaging/NeighbourhoodFilters.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/Window.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using hitoolbox::testing::FocusWithMouse;
using hitoolbox::testing::PressKey;
using hitoolbox::testing::TextOf;

// A dialog that hands its control hits to the filter, as a filter settings dialog would.
class FilterDialog : public Window {
public:
    explicit FilterDialog(ImageFilter* filter) : filter_(filter) {}
    // The filter's answer is passed on as the window's own, so a command the filter refuses counts
    // as unhandled here too.
    bool OnCommand(UInt32 command, EventRef*) override { return filter_->HandleControl(command); }

private:
    // Not owned; it has to be alive whenever a key press can lead to OnCommand.
    ImageFilter* filter_;
};

class FilterControlsTest : public ::testing::Test {
protected:
    // The window must exist before the filter can put controls in it. The listener is added before
    // the controls are made, so a notification sent while they are being set up would be counted
    // as well. Opening again replaces the earlier dialog.
    void Open(ImageFilter* filter) {
        dialog_ = std::make_unique<FilterDialog>(filter);
        ASSERT_TRUE(dialog_->Create(40, 40, 320, 120, kWindowFlagShow, nullptr));
        filter->GetNotifier().Add([this](ImageFilter*) { ++notifications; });
        ASSERT_TRUE(filter->CreateControls(dialog_.get(), Point{10, 20}));
    }
    ControlRef Find(UInt32 id) {
        // The control's number is the signature and the dialog's number the id, which keeps the
        // controls of two dialogs apart.
        ControlID controlId{OSType(id), dialog_->GetDialogNumber()};
        // Remains null when the lookup finds nothing, which the disposal test relies on.
        ControlRef control = nullptr;
        GetControlByID(dialog_->GetWindowRef(), &controlId, &control);
        return control;
    }
    // Replaces the field's text by typing and presses Return.
    void TypeIntoField(const std::string& keys) {
        ControlRef field = Find(kFilterFieldId);
        ASSERT_TRUE(FocusWithMouse(field));
        // The range reaches past the end of the text, so all of it is selected and the first typed
        // character replaces it.
        ControlEditTextSelectionRec all{0, 32767};
        SetControlData(field, 0, kControlEditTextSelectionTag, sizeof all, &all);
        for (char c : keys) {
            // Qt numbers its digit keys in sequence, so '3' becomes Key_0 + 3. Digits and the
            // minus sign are the only characters this mapping covers.
            PressKey(dialog_->GetWindowRef(), c == '-' ? Qt::Key_Minus : Qt::Key_0 + (c - '0'),
                     std::string(1, c));
        }
        PressKey(dialog_->GetWindowRef(), Qt::Key_Return, "\r");
    }
    void SlideWithKey(int qtKey) {
        ASSERT_TRUE(FocusWithMouse(Find(kFilterSliderId)));
        PressKey(dialog_->GetWindowRef(), qtKey, "");
    }

    std::unique_ptr<FilterDialog> dialog_;
    int notifications = 0;
};

TEST_F(FilterControlsTest, ControlsShowTheSettingBelowTheOrigin) {
    BlackWhiteFilter filter;
    filter.SetThreshold(140);
    Open(&filter);
    // The dialog was created 120 high and CreateControls added 100.
    EXPECT_EQ(dialog_->GetHeight(), 220);
    struct Case {
        UInt32 id;
        // Point holds v before h, so the origin {10, 20} means top 10 and left 20, where the label
        // begins; the slider starts 24 lower, at 34.
        Rect bounds; // top, left, bottom, right
        const char* text;
    } cases[] = {
        {kFilterLabelId, {10, 20, 26, 78}, "Threshold:"},
        {kFilterFieldId, {10, 153, 26, 182}, "140"},
        {kFilterSliderId, {34, 20, 46, 228}, nullptr},
    };
    for (const Case& c : cases) {
        ControlRef control = Find(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        Rect bounds{};
        GetControlBounds(control, &bounds);
        EXPECT_EQ(bounds.top, c.bounds.top) << c.id;
        EXPECT_EQ(bounds.left, c.bounds.left) << c.id;
        EXPECT_EQ(bounds.bottom, c.bounds.bottom) << c.id;
        EXPECT_EQ(bounds.right, c.bounds.right) << c.id;
        if (c.text) {
            EXPECT_EQ(TextOf(control), c.text);
        }
    }
    EXPECT_EQ(GetControl32BitValue(Find(kFilterSliderId)), 140);
    EXPECT_EQ(GetControl32BitMaximum(Find(kFilterSliderId)), 255);
    // The label and an unknown number are not handled, and showing the setting has notified
    // nobody.
    EXPECT_FALSE(filter.HandleControl(kFilterLabelId));
    EXPECT_FALSE(filter.HandleControl(7));
    EXPECT_EQ(notifications, 0);
}

TEST_F(FilterControlsTest, TypedThresholdsAreBroughtIntoRange) {
    BlackWhiteFilter filter;
    Open(&filter);
    struct Case {
        const char* typed;
        const char* shown;
        int threshold;
        // The cases share one filter and run in order: 300 is limited to 255 and notifies, so
        // typing 255 next changes nothing and notifies nobody. A number too long for 32 bits still
        // ends at 255.
        int notified;
    } cases[] = {
        {"300", "255", 255, 1},
        {"255", "255", 255, 0},
        {"0", "0", 0, 1},
        // The field takes digits only.
        {"-5", "5", 5, 1},
        {"99999999999", "255", 255, 1},
    };
    for (const Case& c : cases) {
        notifications = 0;
        TypeIntoField(c.typed);
        EXPECT_EQ(TextOf(Find(kFilterFieldId)), c.shown) << c.typed;
        EXPECT_EQ(filter.GetThreshold(), c.threshold) << c.typed;
        EXPECT_EQ(GetControl32BitValue(Find(kFilterSliderId)), c.threshold) << c.typed;
        EXPECT_EQ(notifications, c.notified) << c.typed;
    }
}

TEST_F(FilterControlsTest, TheSliderSetsTheThresholdAndTheField) {
    BlackWhiteFilter filter;
    Open(&filter);
    struct Case {
        int qtKey;
        int threshold;
        // Each step starts from the last: End goes to 255, a second End changes nothing and stays
        // silent, Left takes one off to give 254, and Home returns to 0.
        int notified;
    } cases[] = {
        {Qt::Key_End, 255, 1},
        {Qt::Key_End, 255, 0},
        {Qt::Key_Left, 254, 1},
        {Qt::Key_Home, 0, 1},
    };
    for (const Case& c : cases) {
        notifications = 0;
        SlideWithKey(c.qtKey);
        EXPECT_EQ(filter.GetThreshold(), c.threshold);
        EXPECT_EQ(TextOf(Find(kFilterFieldId)), std::to_string(c.threshold));
        EXPECT_EQ(notifications, c.notified) << c.threshold;
    }
}

TEST_F(FilterControlsTest, BlurRadiusFromTheFieldAndTheSlider) {
    FastBlurFilter filter;
    // The fraction is cut off, not rounded: 3.75 shows as 3 in both controls, where rounding would
    // give 4.
    filter.SetRadius(3.75);
    Open(&filter);
    EXPECT_EQ(TextOf(Find(kFilterFieldId)), "3");
    EXPECT_EQ(GetControl32BitValue(Find(kFilterSliderId)), 3);
    EXPECT_EQ(GetControl32BitMaximum(Find(kFilterSliderId)), 10);

    TypeIntoField("25");
    EXPECT_EQ(TextOf(Find(kFilterFieldId)), "10");
    EXPECT_EQ(filter.GetRadius(), 10.0);
    EXPECT_EQ(GetControl32BitValue(Find(kFilterSliderId)), 10);
    // One notification for the one change, although the typed 25 was corrected to 10 in the field
    // and the slider moved too.
    EXPECT_EQ(notifications, 1);

    SlideWithKey(Qt::Key_Home);
    EXPECT_EQ(filter.GetRadius(), 0.0);
    EXPECT_EQ(TextOf(Find(kFilterFieldId)), "0");
    // The count is not reset between the two steps, so it includes the notification from typing.
    EXPECT_EQ(notifications, 2);
}

// SetRadius does not limit the value to the slider's 0 to 10, so the field shows 20 while the
// slider stays within its range. NaN shows as 0, and huge values show as the nearest 32-bit limit,
// since C++ leaves converting them directly to an integer undefined.
TEST_F(FilterControlsTest, RadiiBeyondTheControlsAreShownSafely) {
    struct Case {
        double radius;
        const char* shown;
    } cases[] = {{20.0, "20"},
                 {std::numeric_limits<double>::quiet_NaN(), "0"},
                 {1e300, "2147483647"},
                 {-1e300, "-2147483648"}};
    for (const Case& c : cases) {
        FastBlurFilter filter;
        filter.SetRadius(c.radius);
        Open(&filter);
        EXPECT_EQ(TextOf(Find(kFilterFieldId)), c.shown);
        const SInt32 slider = GetControl32BitValue(Find(kFilterSliderId));
        EXPECT_TRUE(slider >= 0 && slider <= 10) << slider;
        // The filter ends with this turn of the loop while the dialog lives on until the next
        // Open, so its controls are removed first.
        EXPECT_TRUE(filter.DisposeControls());
    }
}

TEST_F(FilterControlsTest, DisposedControlsAreGoneAndCanBeMadeAgain) {
    BlackWhiteFilter filter;
    Open(&filter);
    // A filter that already has controls refuses to make a second set.
    EXPECT_FALSE(filter.CreateControls(dialog_.get(), Point{10, 20}));
    ASSERT_TRUE(filter.DisposeControls());
    for (UInt32 id : {kFilterLabelId, kFilterFieldId, kFilterSliderId}) {
        EXPECT_EQ(Find(id), nullptr) << id;
    }
    // Measured after disposal, so the check needs no assumption about whether disposing shrinks
    // the window.
    const int height = dialog_->GetHeight();
    ASSERT_TRUE(filter.CreateControls(dialog_.get(), Point{10, 20}));
    EXPECT_EQ(dialog_->GetHeight(), height + 100);
    // No threshold was set in this test, so the field shows the filter's initial 100.
    EXPECT_EQ(TextOf(Find(kFilterFieldId)), "100");
}

} // namespace
