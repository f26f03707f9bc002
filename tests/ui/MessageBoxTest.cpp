// Message boxes: button sets, answers, alerts versus sheets, texts and their formatting. Each box
// is really shown (offscreen) and answered by pressing one of its buttons.
#include "UiTestSupport.h"

#include "foundation/CFStringUtils.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/MessageBox.h"
#include "ui/Window.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hitoolbox::testing::AlertSeen;

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestBundle(); }
    void TearDown() override { hitoolbox::testing::SetAlertAnswerer(nullptr); }

    // Answers the next box by pressing `item` and records what it showed.
    void AnswerWith(int item) {
        seen.clear();
        hitoolbox::testing::SetAlertAnswerer([this, item](const AlertSeen& alert) {
            seen.push_back(alert);
            return item;
        });
    }
    std::vector<AlertSeen> seen;
};

struct ButtonCase {
    UInt32 flags;
    bool withParent;
    int press;
    UInt32 answer;
    std::vector<std::string> buttons; // default, cancel, other
};

TEST_F(MessageBoxTest, ButtonSetsAndAnswers) {
    const std::vector<ButtonCase> cases = {
        // Alerts: the first button bit decides.
        {0x101, false, 1, 'ok  ', {"OK", "", ""}},
        {0x2, false, 2, 'not!', {"OK", "Cancel", ""}},
        {0x4, false, 1, 'ok  ', {"Retry", "Cancel", ""}},
        {0x8, false, 2, 'No!!', {"Yes", "No", ""}},
        {0x10, false, 3, 'No!!', {"Yes", "Cancel", "No"}},
        {0x20, false, 2, 'not!', {"Save", "Cancel", "Don't Save"}},
        {0x40, false, 1, 'ok  ', {"Retry", "Ignore", "Abort"}},
        {0x40, false, 2, 'not!', {"Retry", "Ignore", "Abort"}},
        {0x40, false, 3, 'No!!', {"Retry", "Ignore", "Abort"}},
        {0x0, false, 1, 'ok  ', {"OK", "", ""}},
        // Sheets know only Yes/No, Yes/Cancel/No and Save/Cancel/Don't Save.
        {0x8, true, 2, 'No!!', {"Yes", "No", ""}},
        {0x8, true, 1, 'ok  ', {"Yes", "No", ""}},
        {0x10, true, 3, 'No!!', {"Yes", "Cancel", "No"}},
        {0x20, true, 2, 'not!', {"Save", "Cancel", "Don't Save"}},
        {0x2, true, 1, 'ok  ', {"OK", "", ""}},
    };
    Window parent;
    ASSERT_TRUE(parent.Create(50, 50, 400, 300, kWindowFlagShow, nullptr));
    for (const ButtonCase& c : cases) {
        AnswerWith(c.press);
        UInt32 answer = ShowMessageBox(c.withParent ? parent.GetWindowRef() : nullptr, c.flags,
                                       L"Title", L"Text");
        ASSERT_EQ(seen.size(), 1u) << std::hex << c.flags;
        EXPECT_EQ(answer, c.answer) << std::hex << c.flags << " parent " << c.withParent;
        EXPECT_EQ(seen[0].sheet, c.withParent);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[0].buttons[i], c.buttons[i]) << std::hex << c.flags << " button " << i;
        }
    }
}

TEST_F(MessageBoxTest, IconsFollowTheFlags) {
    struct Case {
        UInt32 flags;
        AlertType type;
    } cases[] = {{0x101, kAlertStopAlert},    {0x301, kAlertStopAlert}, {0x201, kAlertCautionAlert},
                 {0x601, kAlertCautionAlert}, {0x401, kAlertNoteAlert}, {0x1, kAlertPlainAlert}};
    for (const Case& c : cases) {
        AnswerWith(1);
        ShowMessageBox(nullptr, c.flags, L"t", L"x");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, c.type) << std::hex << c.flags;
    }
}

TEST_F(MessageBoxTest, TextIsFormattedOnceAndShownAsItStands) {
    AnswerWith(1);
    const wchar_t* path = L"/home/user/100% shot \u00e9.png";
    ShowMessageBox(nullptr, 0x101, L"Title", L"Could not save %ls", path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "Title");
    EXPECT_EQ(seen[0].explanation, "Could not save /home/user/100% shot \u00e9.png");

    AnswerWith(1);
    ShowStopMessage(nullptr, L"T", L"%d of %d", 3, 7);
    EXPECT_EQ(seen.at(0).explanation, "3 of 7");

    AnswerWith(1);
    ShowMessageBox(nullptr, 0x101, L"T", L"%ls", L"");
    EXPECT_EQ(seen.at(0).explanation, "");
}

// Every text of a box is shown whole inside it: a path whose file name is longer than the
// column wraps inside the box (alert and sheet), as ordinary sentences do.
TEST_F(MessageBoxTest, LongPathsAndWordsWrapInsideTheBox) {
    const std::wstring name(260, L'a');
    const std::wstring accented(90, L'\u00e9');
    const std::wstring faces(60, L'\U0001F600');
    const std::wstring cases[] = {
        L"File name too long (saving /tmp/trial/home-user/Desktop/" + name + L"001.png)",
        L"/" + name,
        L"Saving " + accented + L".png failed",
        L"Saving " + faces + L".png failed",
        L"The capture could not be saved. Check that the output folder exists and can be "
        L"written to.",
    };
    Window parent;
    ASSERT_TRUE(parent.Create(50, 50, 400, 300, kWindowFlagShow, nullptr));
    for (const std::wstring& text : cases) {
        for (const bool sheet : {false, true}) {
            SCOPED_TRACE(WideToUtf8(text.substr(0, 40)) + (sheet ? " (sheet)" : ""));
            bool fits = false;
            std::string overflowing;
            std::string explanation;
            hitoolbox::testing::SetAlertAnswerer([&](const AlertSeen& alert) {
                fits = hitoolbox::testing::TextsFitTheirFrames(alert.window, &overflowing);
                explanation = alert.explanation;
                return 1;
            });
            ShowMessageBox(sheet ? parent.GetWindowRef() : nullptr, 0x101, text.c_str(), L"%ls",
                           text.c_str());
            EXPECT_TRUE(fits) << overflowing;
            EXPECT_EQ(explanation, WideToUtf8(text)) << "the text is kept as it is";
        }
    }
}

TEST_F(MessageBoxTest, LongTextsGrowTheBuffer) {
    std::wstring long_text(5000, L'x');
    AnswerWith(1);
    ShowStopMessage(nullptr, L"T", L"[%ls]", long_text.c_str());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].explanation.size(), 5002u);
}

TEST_F(MessageBoxTest, LocalizedTitlesAndTexts) {
    AnswerWith(1);
    EXPECT_EQ(ShowErrorMessage(nullptr, 10000, 115), UInt32('ok  '));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "Error");
    EXPECT_NE(seen[0].explanation.find("could not be saved"), std::string::npos);
    EXPECT_EQ(seen[0].type, kAlertStopAlert);
    EXPECT_EQ(seen[0].buttons[0], "OK");

    // A number without an entry shows the number itself.
    AnswerWith(1);
    ShowErrorMessage(nullptr, 10001, 987654);
    EXPECT_EQ(seen.at(0).message, "Invalid Input");
    EXPECT_EQ(seen.at(0).explanation, "987654");

    AnswerWith(1);
    ShowErrorCode(nullptr, -43);
    EXPECT_EQ(seen.at(0).message, "Err: -43");
    EXPECT_EQ(seen.at(0).explanation, "Type: -43");
}

TEST_F(MessageBoxTest, ASheetWhoseParentGoesAwayEnds) {
    Window parent;
    ASSERT_TRUE(parent.Create(50, 50, 400, 300, kWindowFlagShow, nullptr));
    seen.clear();
    hitoolbox::testing::SetAlertAnswerer([&](const AlertSeen& alert) {
        seen.push_back(alert);
        parent.Destroy();
        return 0; // press nothing
    });
    EXPECT_EQ(ShowMessageBox(parent.GetWindowRef(), 0x8, L"T", L"x"), UInt32('No!!'));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(MessageFormat, AFormatThatCannotBeAppliedIsShownAsItIs) {
    // Formatting that fails for another reason than room must not grow the buffer without
    // bound.
    auto format = [](const wchar_t* f, ...) {
        va_list arguments;
        va_start(arguments, f);
        WideString text = FormatMessageText(f, 16, arguments);
        va_end(arguments);
        return text;
    };
    EXPECT_EQ(format(L"%d-%d", 1, 2), L"1-2");
    // A byte that is no character in any locale cannot be converted by %s.
    EXPECT_EQ(format(L"value %s", "\xff\xfe"), L"value %s");
    EXPECT_EQ(format(L"%ls", L"abcdefghijklmnopqrstuvwxyz0123456789"),
              L"abcdefghijklmnopqrstuvwxyz0123456789");
}

} // namespace

// Escape presses the cancel button of a box; a box whose one button is all there is closes with
// Escape too, while a box with a choice but no cancel button stays until it is answered.
TEST_F(MessageBoxTest, EscapeClosesABoxThroughItsCancelOrItsOnlyButton) {
    struct Case {
        const char* name;
        bool cancel;           // a Cancel button as button 2
        bool other;            // a third button
        DialogItemIndex after; // what Escape answers; 0: Escape leaves the box open
    } cases[] = {
        {"OK alone", false, false, 1},
        {"OK and Cancel", true, false, 2},
        {"OK, Cancel and another", true, true, 2},
        {"OK and another, no Cancel", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertStdCFStringAlertParamRec param;
        GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
        param.defaultText = kAlertDefaultOKText;
        param.cancelText = c.cancel ? kAlertDefaultCancelText : nullptr;
        param.otherText = c.other ? kAlertDefaultOtherText : nullptr;
        param.cancelButton = c.cancel ? 2 : 0;
        DialogRef alert = nullptr;
        ASSERT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("Message"), nullptr, &param, &alert),
                  noErr);
        struct Keys {
            DialogRef alert;
            bool stillOpenAfterEscape = false;
            int ticks = 0;
        } keys{alert};
        EventLoopTimerRef timer = nullptr;
        auto press = [](EventLoopTimerRef, void* data) {
            auto* k = static_cast<Keys*>(data);
            WindowRef window = GetDialogWindow(k->alert);
            if (!window || !IsWindowVisible(window)) {
                return;
            }
            if (k->ticks++ == 0) {
                hitoolbox::testing::PressKey(window, Qt::Key_Escape, "\x1b");
            } else {
                // Escape did not close it: Return answers with the default button.
                k->stillOpenAfterEscape = true;
                hitoolbox::testing::PressKey(window, Qt::Key_Return, "\r");
            }
        };
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, 0.02, press, &keys, &timer);
        DialogItemIndex hit = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
        RemoveEventLoopTimer(timer);
        if (c.after == 0) {
            EXPECT_TRUE(keys.stillOpenAfterEscape);
            EXPECT_EQ(hit, 1);
        } else {
            EXPECT_FALSE(keys.stillOpenAfterEscape);
            EXPECT_EQ(hit, c.after);
        }
    }
}
