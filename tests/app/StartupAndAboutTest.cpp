// The start-up message (hot-key text, "don't show again") and the About window (picture from
// "main.rsrc" with the version line drawn over it, closed by a click).
#include "DialogTestSupport.h"

#include "../ui/UiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/Settings.h"
#include "app/StartupDialog.h"
#include "foundation/MacUtilities.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/EditField.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using hitoolbox::testing::Click;

// Runs the start-up message and the About window as modal dialogs, and checks the text builders
// behind them directly. DoModal does not return until the dialog closes, so a test first hands its
// clicks and checks to Later and then calls DoModal, which runs them while the dialog is up. That
// queued work also has to end the dialog. Results are read afterwards from DoModal's return value,
// the Settings record or a saved window image. Narrow cuts each wide character to one byte for
// comparison, which suits the ASCII texts used here.
std::string Narrow(const WideString& text) {
    return std::string(text.begin(), text.end());
}

TEST(HotKeyText, ModifiersAreNamedInTheirOrder) {
    // The expected key name comes from the program itself, so the rows test only the modifier
    // prefix.
    const std::string key = Narrow(GetKeyName(23));
    ASSERT_FALSE(key.empty());
    struct Case {
        // The bits are 0x100 Super, 0x1000 Control, 0x800 Alt and 0x200 Shift, named in that order
        // whatever their numeric order. 0x1b00 is all four added together; 0xa00 is 0x800 + 0x200,
        // Alt + Shift.
        int modifiers;
        const char* prefix;
    } cases[] = {
        {0x300, "Super + Shift + "},
        {0x1800, "Control + Alt + "},
        {0, ""},
        {0x200, "Shift + "},
        {0x1b00, "Super + Control + Alt + Shift + "},
        {0xa00, "Alt + Shift + "},
        {0x1000, "Control + "},
        {0x1, ""}, // bits that name no modifier add nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(HotKeyText(c.modifiers, 23)), std::string(c.prefix) + key)
            << std::hex << c.modifiers;
    }
    EXPECT_EQ(Narrow(HotKeyText(0x100, 96)), "Super + F5");
}

class StartupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TestNib(); }
    // Built anew for each test, so a changed start-up flag does not carry over.
    Settings settings;
};

TEST_F(StartupDialogTest, ShowsTheHotKeyAndTurnsTheMessageOffWhenAsked) {
    settings.hot_key = 96;
    settings.hot_key_modifier = 0x300;
    settings.SetShowStartupMessage(true);
    StartupDialog dialog(settings);
    // The lambda captures by reference; the dialog and the settings outlive it because DoModal
    // returns before they go out of scope.
    Later([&] {
        EXPECT_EQ(TextOfControl(dialog, 'sKey'), "Super + Shift + F5");
        ControlRef box = ControlOf(dialog, 'cShw');
        // The box means "don't show again", the reverse of show_startup_message: 0 while the
        // message is on.
        EXPECT_EQ(GetControl32BitValue(box), 0);
        EXPECT_TRUE(SaveDialogPicture(dialog, "startup"));
        Click(box);
        // OK both stores the box's state in the settings and ends DoModal, so it has to be the
        // last step.
        Click(ControlOf(dialog, 'ok  '));
    });
    EXPECT_EQ(dialog.DoModal(TestNib(), kStartupNibName, nullptr, kStartupDialogNumber),
              int('ok  '));
    EXPECT_FALSE(settings.show_startup_message);

    // Reopened with the message off, the box shows checked; unchecking it turns it back on.
    StartupDialog again(settings);
    Later([&] {
        ControlRef box = ControlOf(again, 'cShw');
        EXPECT_EQ(GetControl32BitValue(box), 1);
        Click(box);
        Click(ControlOf(again, 'ok  '));
    });
    again.DoModal(TestNib(), kStartupNibName, nullptr, kStartupDialogNumber);
    EXPECT_TRUE(settings.show_startup_message);
}

TEST_F(StartupDialogTest, ClosingWithoutOkChangesNothing) {
    settings.SetShowStartupMessage(true);
    StartupDialog dialog(settings);
    Later([&] {
        Click(ControlOf(dialog, 'cShw'));
        // Ends the dialog without the OK command. The box was already toggled, so the unchanged
        // flag shows that the choice is stored on OK and not on the click.
        dialog.EndDialog(-1);
    });
    dialog.DoModal(TestNib(), kStartupNibName, nullptr, kStartupDialogNumber);
    EXPECT_TRUE(settings.show_startup_message);
}

// Escape answers the message as its one button does: the box's choice is kept.
TEST_F(StartupDialogTest, EscapeClosesItLikeOk) {
    settings.SetShowStartupMessage(true);
    StartupDialog dialog(settings);
    Later([&] {
        Click(ControlOf(dialog, 'cShw'));
        hitoolbox::testing::PressKey(dialog.GetWindowRef(), Qt::Key_Escape, "\x1b");
        // A window still there means Escape did nothing. The failure is recorded and OK is
        // clicked, since otherwise DoModal would wait for ever and hang the test run.
        if (dialog.GetWindowRef()) {
            ADD_FAILURE() << "Escape left the message open";
            Click(ControlOf(dialog, 'ok  '));
        }
    });
    EXPECT_EQ(dialog.DoModal(TestNib(), kStartupNibName, nullptr, kStartupDialogNumber),
              int('ok  '));
    EXPECT_FALSE(settings.show_startup_message);
}

TEST(AboutVersion, MinorHasThreeDigits) {
    EXPECT_EQ(Narrow(AboutVersionLine(1, 4)), "Version 1.004");
    EXPECT_EQ(Narrow(AboutVersionLine(2, 123)), "Version 2.123");
    EXPECT_EQ(Narrow(AboutVersionLine(0, 0)), "Version 0.000");
}

// The About window and the bundle's Info.plist give the program one version.
TEST(AboutVersion, IsTheBundlesVersion) {
    std::ifstream in(std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Info.plist");
    ASSERT_TRUE(in) << CORVANEL_TEST_BUNDLE_DIR;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AboutInfo info = ProgramAboutInfo();
    const std::string line = Narrow(AboutVersionLine(info.version_major, info.version_minor));
    // Keeps what follows the first space: "Version 1.004" becomes "1.004".
    const std::string version = line.substr(line.find(' ') + 1);
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        std::size_t at = text.find(std::string("<key>") + key + "</key>");
        ASSERT_NE(at, std::string::npos) << key;
        // The plist is searched as plain text: the value is the first string element after the
        // key. If no opening tag is found, the search for the closing one starts at npos and fails
        // too, so the ASSERT below covers both.
        std::size_t open = text.find("<string>", at);
        std::size_t close = text.find("</string>", open);
        ASSERT_NE(close, std::string::npos) << key;
        // 8 is the length of "<string>", which moves the start from the tag to its text.
        EXPECT_EQ(text.substr(open + 8, close - open - 8), version) << key;
    }
}

// The top-level widget that shows the window with the title.
QWidget* WidgetTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestNib(); }
    // The picture of resource 128 decoded by Qt, independently of the program's PNG reader.
    static QImage ResourcePicture() {
        Handle resource = nullptr;
        long size = 0;
        if (!LoadAppResource('GfXX', 128, &resource, &size)) {
            // A null image, which the caller must check for.
            return {};
        }
        QImage image = QImage::fromData(reinterpret_cast<const uchar*>(*resource), int(size));
        // Only after decoding: fromData reads the resource's bytes, while the resulting image has
        // pixels of its own.
        ReleaseAppResource(&resource);
        // The same format as the screenshot is converted to, so pixel values can be compared
        // directly.
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(AboutWindowTest, ShowsThePictureWithTheVersionLineAndClosesOnAClick) {
    QImage picture = ResourcePicture();
    ASSERT_FALSE(picture.isNull()) << "GfXX 128 in main.rsrc";
    const std::filesystem::path shot =
        std::filesystem::path(CORVANEL_BINARY_DIR) / "test-artifacts" / "dialogs" / "about.png";
    std::filesystem::create_directories(shot.parent_path());

    AboutWindow window(ProgramAboutInfo());
    bool clicked = false;
    Later([&] {
        EXPECT_TRUE(window.HasPicture());
        // Lets pending paint events run, so that the saved image shows the drawn window.
        hitoolbox::testing::ProcessEvents();
        EXPECT_TRUE(hitoolbox::testing::SaveWindowImage(window.GetWindowRef(), shot.string()));
        QWidget* widget = WidgetTitled("About Corvanel Lite");
        ASSERT_NE(widget, nullptr);
        // Near the bottom right corner, away from the text, to show that the click needs no
        // particular target.
        const QPoint where(widget->width() - 20, widget->height() - 20);
        QMouseEvent press(QEvent::MouseButtonPress, where, widget->mapToGlobal(where),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the click before it returns, so IsModal below already reflects its
        // effect.
        QApplication::sendEvent(widget, &press);
        clicked = true;
        if (window.IsModal()) {
            // Keeps the test from hanging when the click did not close the window; the -2 then
            // fails the result check.
            window.EndDialog(-2);
        }
    });
    int result = window.DoModal(TestNib(), kAboutNibName, nullptr, 0);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, int('ok  ')) << "a click anywhere closes it";

    QImage seen(QString::fromStdString(shot.string()));
    ASSERT_FALSE(seen.isNull());
    seen = seen.convertToFormat(QImage::Format_RGB32);
    // The picture fills the window; the text lines change pixels only in their band, which
    // starts at the version line's base line (12) less the text's ascent.
    int changedInBand = 0;
    int changedElsewhere = 0;
    // Comparing only the area both images share keeps the pixel reads in range if their sizes
    // differ.
    const int w = std::min(seen.width(), picture.width());
    const int h = std::min(seen.height(), picture.height());
    // The text band ends at row 45, so this leaves rows below it for the check that nothing else
    // changed.
    ASSERT_GT(h, 60);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen.pixel(x, y) == picture.pixel(x, y)) {
                continue;
            }
            // Rows 0 to 45 from column 10 on.
            const bool inBand = y < 12 + 28 + 6 && x >= 10;
            (inBand ? changedInBand : changedElsewhere)++;
        }
    }
    EXPECT_GT(changedInBand, 50) << "three lines of text drawn from (10, 12)";
    EXPECT_EQ(changedElsewhere, 0);
    // The version line itself: its first row of glyphs lies above the base line at y 12.
    int changedAboveBaseLine = 0;
    // The lower lines alone could satisfy the band count, so the version line gets its own count
    // in rows 0 to 12, where the others do not reach.
    for (int y = 0; y <= 12; ++y) {
        for (int x = 10; x < 100; ++x) {
            changedAboveBaseLine += seen.pixel(x, y) != picture.pixel(x, y);
        }
    }
    EXPECT_GT(changedAboveBaseLine, 10);
}

TEST_F(AboutWindowTest, MissingPictureLeavesTheWindowEmpty) {
    struct Case {
        int resource;
        const wchar_t* file;
    } cases[] = {
        {9999, L""},                      // no such resource
        {9999, L"no-such-picture.png"},   // neither the file nor the resource
        {9999, L"main.nib/IDD_ABOUT.ui"}, // a file that is no PNG
    };
    for (const Case& c : cases) {
        AboutInfo info = ProgramAboutInfo();
        info.picture_resource_id = c.resource;
        info.picture_file_name.Assign(c.file);
        AboutWindow window(info);
        bool shown = false;
        // Both flags start at the value that fails the checks below, so a callback that never ran
        // cannot pass.
        bool picture = true;
        Later([&] {
            shown = IsWindowVisible(window.GetWindowRef());
            picture = window.HasPicture();
            window.EndDialog('ok  ');
        });
        window.DoModal(TestNib(), kAboutNibName, nullptr, 0);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(picture);
    }
}

} // namespace
