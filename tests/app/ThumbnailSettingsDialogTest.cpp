// The thumbnail settings dialog on the real nib: pop-up choices, typed names and sizes, the
// range messages and what OK and Cancel leave in the settings.
#include "DialogTestSupport.h"

#include "../ui/UiTestSupport.h"

#include "app/Settings.h"
#include "app/ThumbnailSettingsDialog.h"
#include "platform/hitoolbox/ToolboxTesting.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

using hitoolbox::testing::ChoosePopupItem;
using hitoolbox::testing::Click;
using hitoolbox::testing::PressKey;

// Fixture for the dialog tests. The dialog works on the settings object, and the recorder collects
// the messages it shows, so a test can compare both after the dialog has ended. GoogleTest builds
// a new fixture per test, but the cases looped over inside one test share it.
class ThumbnailDialogTest : public ::testing::Test {
protected:
    // Prefix and suffix both start empty, a pair that OK refuses. A test that expects OK to
    // succeed therefore has to fill in at least one of them first. Scale type 0 is Custom, so the
    // fields show the stored 64 x 48 and not a size derived from the source.
    void SetUp() override {
        TestNib();
        settings.SetBaseFilename(L"shot");
        settings.SetImageFormat(5); // PNG
        settings.SetThumbnailPrefix(L"");
        settings.SetThumbnailSuffix(L"");
        settings.SetThumbnailWidth(64);
        settings.SetThumbnailHeight(48);
        settings.SetThumbnailScaleType(0);
    }
    // Runs the dialog with the given source size; the action acts on the running dialog and must
    // end it (the dialog is cancelled afterwards if it did not).
    int Run(ThumbnailSettingsDialog& dialog, std::function<void()> action) {
        // The result is the four-character code of the button that ended the dialog, as an int:
        // 'ok  ' for OK and 'not!' for Cancel.
        return RunDialog(dialog, kThumbnailSettingsNibName, kThumbnailSettingsDialogNumber,
                         std::move(action));
    }
    Settings settings;
    // It keeps its messages for the whole test, so tests that loop over cases clear it before each
    // dialog; otherwise the count of one message per refusal would include those of earlier cases.
    MessageRecorder recorder;
};

TEST_F(ThumbnailDialogTest, PercentagesFillAndDisableTheSizeFields) {
    // Items count from 1 here, while ScaleTypeOfItem counts from 0: 25% is item 5 in the pop-up
    // and index 4 in the code table. Each side is scaled alone, rounded to the nearest whole
    // number and raised to at least 1: 10% of 3 x 2 is 0.3 x 0.2, which gives 1 x 1.
    struct Case {
        int sourceWidth, sourceHeight, item;
        const char* width;
        const char* height;
    } cases[] = {
        {640, 480, 5, "160", "120"},  // 25%
        {333, 101, 8, "167", "51"},   // 50%: 166.5 and 50.5 round up
        {333, 101, 3, "33", "10"},    // 10%
        {333, 101, 11, "250", "76"},  // 75%: 249.75, 75.75
        {640, 480, 14, "640", "480"}, // 100% is the source itself
        {3, 2, 3, "1", "1"},          // a tiny source never gives an empty side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ThumbnailSettingsDialog dialog(settings, c.sourceWidth, c.sourceHeight);
        // No button is clicked in this action, so Run cancels the dialog and the settings stay on
        // Custom for the next case.
        Run(dialog, [&] {
            // A failed ASSERT inside the action returns from the lambda alone, not from the test.
            // The dialog is then still open, and Run's cancelling is what ends it.
            ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mDim'), c.item));
            EXPECT_EQ(TextOfControl(dialog, 'eThw'), c.width);
            EXPECT_EQ(TextOfControl(dialog, 'eThh'), c.height);
            EXPECT_FALSE(IsControlEnabled(dialog, 'eThw'));
            EXPECT_FALSE(IsControlEnabled(dialog, 'eThh'));
            // Custom enables them again with those numbers.
            ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mDim'), 1));
            EXPECT_EQ(TextOfControl(dialog, 'eThw'), c.width);
            EXPECT_EQ(TextOfControl(dialog, 'eThh'), c.height);
            EXPECT_TRUE(IsControlEnabled(dialog, 'eThw'));
            EXPECT_TRUE(IsControlEnabled(dialog, 'eThh'));
        });
    }
}

TEST_F(ThumbnailDialogTest, OpensWithTheStoredChoicesAndTheSampleName) {
    settings.SetThumbnailPrefix(L"th_");
    settings.SetThumbnailSuffix(L"_small");
    settings.SetThumbnailScaleType(0);
    ThumbnailSettingsDialog dialog(settings, 640, 480);
    Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'ePre'), "th_");
        EXPECT_EQ(TextOfControl(dialog, 'eSuf'), "_small");
        // The sample is prefix, base name, three-digit number, suffix and the extension of the
        // chosen format: "th_" + "shot" + "001" + "_small" + ".png".
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "th_shot001_small.png");
        // Under Custom the stored 64 x 48 is shown, although the source is 640 x 480.
        EXPECT_EQ(TextOfControl(dialog, 'eThw'), "64");
        EXPECT_EQ(TextOfControl(dialog, 'eThh'), "48");
        EXPECT_EQ(TextOfControl(dialog, 'mDim'), "Custom");
        EXPECT_TRUE(IsControlEnabled(dialog, 'eThw'));
        EXPECT_TRUE(SaveDialogPicture(dialog, "thumbnail-settings"));
        Click(ControlOf(dialog, 'not!'));
    });
}

// The sample is compared after each Tab, so the prefix has to show up before the suffix has been
// touched. With one of the two filled in, OK accepts the names and shows no message.
TEST_F(ThumbnailDialogTest, TypedPrefixAndSuffixRefreshTheSampleWhenLeft) {
    ThumbnailSettingsDialog dialog(settings, 640, 480);
    int result = Run(dialog, [&] {
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "shot001.png");
        TypeAndTab(dialog, dialog.PrefixField(), "th_");
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "th_shot001.png");
        TypeAndTab(dialog, dialog.SuffixField(), "_small");
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "th_shot001_small.png");
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_EQ(result, int('ok  '));
    EXPECT_EQ(settings.thumbnail_prefix, L"th_");
    EXPECT_EQ(settings.thumbnail_suffix, L"_small");
    EXPECT_TRUE(recorder.messages.empty());
}

// The sample follows a field that loses the keyboard to a click, also when Tab brought it there.
TEST_F(ThumbnailDialogTest, TheSampleFollowsAFieldLeftWithAClick) {
    ThumbnailSettingsDialog dialog(settings, 640, 480);
    Run(dialog, [&] {
        ControlRef prefix = dialog.PrefixField().GetControlRef();
        // The focus is set directly, as Tab would do it, and not with a click. The click on the
        // suffix field then takes it away, which is the moment the sample has to be renewed. The
        // suffix field below covers the other route: a click brings the focus and a click removes
        // it.
        SetKeyboardFocus(dialog.GetWindowRef(), prefix, kControlFocusNextPart);
        dialog.PrefixField().SetText(L"th_", true);
        Click(ControlOf(dialog, 'eSuf'));
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "th_shot001.png");
        dialog.SuffixField().SetText(L"_small", true);
        Click(ControlOf(dialog, 'eThw'));
        EXPECT_EQ(TextOfControl(dialog, 'sNam'), "th_shot001_small.png");
        Click(ControlOf(dialog, 'not!'));
    });
}

TEST_F(ThumbnailDialogTest, DigitsOnlyInTheSizeFields) {
    ThumbnailSettingsDialog dialog(settings, 640, 480);
    Run(dialog, [&] {
        // The characters arrive as keystrokes and the field drops those that are not digits:
        // "1a2-3" leaves 123. The minus sign goes too, so a negative size cannot be typed.
        TypeAndTab(dialog, dialog.WidthField(), "1a2-3");
        EXPECT_EQ(TextOfControl(dialog, 'eThw'), "123");
        // Without this suffix both names would be empty and OK would be refused for that reason,
        // leaving the width unstored.
        dialog.SuffixField().SetText(L"_thumb", true);
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_EQ(settings.thumbnail_width, 123);
}

TEST_F(ThumbnailDialogTest, RefusedSizesShowTheirMessageAndKeepTheDialogOpen) {
    // One side is wrong in each case while the other is a valid 40, so the message can be tied to
    // that side. Zero, 10001 and an empty field lie outside the accepted range.
    struct Case {
        const wchar_t* width;
        const wchar_t* height;
        const char* text; // part of the message shown
    } cases[] = {
        {L"0", L"40", "thumbnail width"},          {L"10001", L"40", "thumbnail width"},
        {L"4294967297", L"40", "thumbnail width"}, // would wrap to 1 in 32 bits
        {L"", L"40", "thumbnail width"},           {L"40", L"0", "thumbnail height"},
        {L"40", L"20000", "thumbnail height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text));
        // New settings for each case, because a refused OK still leaves the prefix, and possibly
        // the width, stored. Reusing one object would carry those values into the next case.
        Settings fresh;
        fresh.SetThumbnailWidth(64);
        fresh.SetThumbnailHeight(48);
        fresh.SetThumbnailScaleType(0);
        recorder.messages.clear();
        ThumbnailSettingsDialog dialog(fresh, 640, 480);
        int result = Run(dialog, [&] {
            dialog.PrefixField().SetText(L"pre_", true);
            dialog.WidthField().SetText(c.width, true);
            dialog.HeightField().SetText(c.height, true);
            Click(ControlOf(dialog, 'ok  '));
            EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
            // The refused OK left the dialog running, so Cancel has to end it; that is why the
            // result below is 'not!' although OK was clicked first.
            Click(ControlOf(dialog, 'not!'));
        });
        EXPECT_EQ(result, int('not!'));
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_NE(recorder.messages[0].text.find(c.text), std::string::npos)
            << recorder.messages[0].text;
        // The prefix was stored before the check; the refused size was not.
        EXPECT_EQ(fresh.thumbnail_prefix, L"pre_");
        EXPECT_EQ(fresh.thumbnail_height, 48);
        // Width and height are checked and stored one after the other. A refused width leaves 64
        // in place; a refused height comes after the width 40 has been stored, and Cancel does not
        // take that back.
        if (std::string(c.text) == "thumbnail width") {
            EXPECT_EQ(fresh.thumbnail_width, 64);
        } else {
            EXPECT_EQ(fresh.thumbnail_width, 40);
        }
    }
}

// A prefix or suffix holding '/' would lead out of the output folder: refused with its message.
TEST_F(ThumbnailDialogTest, APrefixOrSuffixWithASlashShowsItsMessage) {
    // The pairs deduce to plain pointers, so literals of different lengths still give one element
    // type, as the braced list requires. The first case puts the slash in the prefix, the second
    // in the suffix.
    for (const auto& [prefix, suffix] :
         {std::pair{L"../../escaped_", L"_thumb"}, std::pair{L"", L"/x"}}) {
        Settings fresh;
        recorder.messages.clear();
        ThumbnailSettingsDialog dialog(fresh, 640, 480);
        int result = Run(dialog, [&] {
            dialog.PrefixField().SetText(prefix, true);
            dialog.SuffixField().SetText(suffix, true);
            Click(ControlOf(dialog, 'ok  '));
            EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
            Click(ControlOf(dialog, 'not!'));
        });
        EXPECT_EQ(result, int('not!'));
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_NE(recorder.messages[0].text.find("cannot contain \"/\""), std::string::npos)
            << recorder.messages[0].text;
        // Both cases end with the same text: "_thumb" is what the first one types and also what
        // new settings hold, which the refused "/x" does not replace.
        EXPECT_EQ(fresh.thumbnail_suffix, L"_thumb");
        EXPECT_EQ(fresh.thumbnail_prefix.find(L'/'), WideString::npos);
    }
}

// Without a prefix and a suffix the thumbnail would take the capture's own name: refused with its
// message before anything is stored, the dialog open. One of them alone is enough.
TEST_F(ThumbnailDialogTest, AnEmptyPrefixWithAnEmptySuffixIsRefused) {
    struct Case {
        const wchar_t* prefix;
        const wchar_t* suffix;
        bool refused;
    } cases[] = {
        {L"", L"", true},
        {L"", L"_t", false},
        {L"t_", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prefix << "|" << c.suffix);
        Settings fresh;
        // The old names are not empty, so a refusal that had already stored the typed empty ones
        // would show up below.
        fresh.SetThumbnailPrefix(L"old_");
        fresh.SetThumbnailSuffix(L"_old");
        fresh.SetThumbnailWidth(64);
        recorder.messages.clear();
        ThumbnailSettingsDialog dialog(fresh, 640, 480);
        int result = Run(dialog, [&] {
            dialog.PrefixField().SetText(c.prefix, true);
            dialog.SuffixField().SetText(c.suffix, true);
            // A valid new width. That it stays at 64 after a refusal shows this check comes before
            // the storing starts, unlike the range check on sizes, which runs when the prefix is
            // already stored.
            dialog.WidthField().SetText(L"100", true);
            Click(ControlOf(dialog, 'ok  '));
            // An accepted OK has already ended the dialog, so Cancel is clicked just in the
            // refused case.
            if (dialog.IsModal()) {
                Click(ControlOf(dialog, 'not!'));
            }
        });
        if (c.refused) {
            EXPECT_EQ(result, int('not!')) << "the dialog stayed open";
            ASSERT_EQ(recorder.messages.size(), 1u);
            EXPECT_NE(recorder.messages[0].text.find("cannot both be empty"), std::string::npos)
                << recorder.messages[0].text;
            EXPECT_EQ(fresh.thumbnail_prefix, L"old_");
            EXPECT_EQ(fresh.thumbnail_suffix, L"_old");
            EXPECT_EQ(fresh.thumbnail_width, 64);
        } else {
            EXPECT_EQ(result, int('ok  '));
            EXPECT_TRUE(recorder.messages.empty());
            EXPECT_EQ(fresh.thumbnail_prefix, c.prefix);
            EXPECT_EQ(fresh.thumbnail_suffix, c.suffix);
            EXPECT_EQ(fresh.thumbnail_width, 100);
        }
    }
}

// A prefix and suffix that make the thumbnail's name of the last number (with the longest
// extension) longer than the file system takes are refused when typed and Return pressed: the
// dialog stays open with what was typed, and nothing is stored.
TEST_F(ThumbnailDialogTest, APrefixAndSuffixTooLongForAFileNameAreRefused) {
    // The name is built from the same parts the dialog has to consider: prefix "t_", base "shot",
    // last number 4999 and the longest extension. The sample's 001 is one digit shorter and would
    // give too generous a limit.
    const auto longestName = [](const std::string& suffix) {
        return "t_shot4999" + suffix + ".tiff";
    };
    // The limit is asked of the file system instead of being written down. If names may have 255
    // characters, "t_shot4999" and ".tiff" use 15 of them, so the suffix can have 240 and the
    // message names 242 for prefix and suffix together.
    const std::size_t fits =
        LongestNameThatFits([&](std::size_t n) { return longestName(std::string(n, 's')); });
    ASSERT_GT(fits, 100u);
    for (const std::size_t length : {fits, fits + 1}) {
        SCOPED_TRACE(length);
        const std::string suffix(length, 's');
        const bool taken = FileSystemTakesName(longestName(suffix));
        Settings fresh;
        // This has to match the base name inside longestName, or the computed limit would belong
        // to another file name.
        fresh.SetBaseFilename(L"shot");
        recorder.messages.clear();
        ThumbnailSettingsDialog dialog(fresh, 640, 480);
        // These two are filled in while the dialog is open, because its controls can no longer be
        // read once Run has returned.
        bool stayedOpen = false;
        std::string kept;
        int result = Run(dialog, [&] {
            dialog.PrefixField().SetText(L"t_", true);
            // Real keystrokes, unlike SetText: the suffix field still has the keyboard when Return
            // arrives, so its text has to be taken over without the field being left first.
            TypeInto(dialog.GetWindowRef(), dialog.SuffixField().GetControlRef(), suffix);
            PressKey(dialog.GetWindowRef(), Qt::Key_Return, "\r");
            // The window reference is null once Return has closed the dialog, so it is tested
            // before a control is looked up.
            if (dialog.GetWindowRef()) {
                stayedOpen = dialog.IsModal();
                kept = TextOfControl(dialog, 'eSuf');
                Click(ControlOf(dialog, 'not!'));
            }
        });
        if (taken) {
            EXPECT_EQ(result, int('ok  '));
            EXPECT_TRUE(recorder.messages.empty());
            EXPECT_EQ(fresh.thumbnail_suffix, WideString(std::wstring(length, L's')));
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(kept, suffix);
            EXPECT_EQ(result, int('not!'));
            ASSERT_EQ(recorder.messages.size(), 1u);
            // Prefix and suffix together: "t_" and the suffix that fits.
            EXPECT_NE(recorder.messages[0].text.find("at most " + std::to_string(fits + 2)),
                      std::string::npos)
                << recorder.messages[0].text;
            EXPECT_EQ(fresh.thumbnail_suffix, L"_thumb");
        }
    }
}

TEST_F(ThumbnailDialogTest, ScaleTypeIsStoredAndSelectedOnReopening) {
    {
        // The inner scope destroys the first dialog before the second opens, so the second can
        // learn the choice from the settings alone.
        ThumbnailSettingsDialog dialog(settings, 640, 480);
        int result = Run(dialog, [&] {
            ASSERT_TRUE(ChoosePopupItem(ControlOf(dialog, 'mDim'), 11)); // 75%
            dialog.SuffixField().SetText(L"_thumb", true);
            Click(ControlOf(dialog, 'ok  '));
        });
        EXPECT_EQ(result, int('ok  '));
    }
    // What is stored is the percentage, not the item number 11, together with the size it gave:
    // 75% of 640 x 480 is 480 x 360.
    EXPECT_EQ(settings.thumbnail_scale_type, 75);
    EXPECT_EQ(settings.thumbnail_width, 480);
    EXPECT_EQ(settings.thumbnail_height, 360);
    ThumbnailSettingsDialog again(settings, 100, 100);
    Run(again, [&] {
        EXPECT_EQ(TextOfControl(again, 'mDim'), "75%");
        // The stored 480 is not shown again. With a percentage selected, the size is derived anew
        // from the current source, and 75% of 100 is 75.
        EXPECT_EQ(TextOfControl(again, 'eThw'), "75");
        EXPECT_FALSE(IsControlEnabled(again, 'eThw'));
        Click(ControlOf(again, 'not!'));
    });
}

TEST_F(ThumbnailDialogTest, CancelStoresNothing) {
    ThumbnailSettingsDialog dialog(settings, 640, 480);
    int result = Run(dialog, [&] {
        dialog.PrefixField().SetText(L"x_", true);
        // Item 8 is 50%, which puts 320 x 240 in the fields; the stored Custom and 64 have to
        // survive that.
        ChoosePopupItem(ControlOf(dialog, 'mDim'), 8);
        Click(ControlOf(dialog, 'not!'));
    });
    EXPECT_EQ(result, int('not!'));
    EXPECT_EQ(settings.thumbnail_prefix, L"");
    EXPECT_EQ(settings.thumbnail_scale_type, 0);
    EXPECT_EQ(settings.thumbnail_width, 64);
}

TEST(ThumbnailScaleCodes, ItemsAndCodesCorrespond) {
    // The code 100 stands at index 1 and at index 13, so it has no unique way back:
    // ItemOfScaleType(100) gives 13. That is why the reverse direction is compared from index 2
    // on, and index 0 separately below.
    const int codes[] = {0, 100, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90, 100};
    for (int item = 0; item < 14; ++item) {
        EXPECT_EQ(ThumbnailSettingsDialog::ScaleTypeOfItem(item), codes[item]) << item;
        if (item >= 2) {
            EXPECT_EQ(ThumbnailSettingsDialog::ItemOfScaleType(codes[item]), item);
        }
    }
    EXPECT_EQ(ThumbnailSettingsDialog::ItemOfScaleType(0), 0);
    EXPECT_EQ(ThumbnailSettingsDialog::ItemOfScaleType(33), 0); // unknown code: Custom
}

} // namespace
