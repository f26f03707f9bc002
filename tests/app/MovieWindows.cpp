// The movie pane on the real nib with CaptureApp behind it, the capture-type window forwarding
// to it, the movie information panel's texts, and the start-up wiring of the capture session
// and the media sources.
#include "DialogTestSupport.h"
#include "../ui/UiTestSupport.h"

#include "app/CaptureApp.h"
#include "app/CaptureTypeWindow.h"
#include "app/MovieInfoPanel.h"
#include "app/MoviePane.h"
#include "foundation/CFStringUtils.h"
#include "media/MediaSource.h"
#include "platform/hitoolbox/Alerts.h"
#include "platform/hitoolbox/ToolboxTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hitoolbox::testing::AlertSeen;
using hitoolbox::testing::IsShown;
using hitoolbox::testing::ProcessEvents;
using hitoolbox::testing::TextOf;

// Takes every rectangle as it is.
class AcceptingOverlay : public CaptureOverlay {
public:
    bool Open() override { return true; }
    void Close() override {}
    void Show(bool) override {}
    void BringToFront() override {}
    void SetMode(int) override {}
    // Keeps a copy and leaves the caller's rectangle untouched, so the numbers a test sets are not
    // clipped by the overlay.
    bool SetSelection(Rect* rect) override {
        selection = *rect;
        return true;
    }
    void ClearSelection() override {}
    void DrawContent() override {}
    Rect GetSelection() const override { return selection; }
    Rect selection{0, 0, 0, 0};
};

// Adds to the alert's two texts the value of pane_dialog_open at the moment the alert was up,
// which cannot be read afterwards because the flag is down again by then.
struct SeenAlert {
    std::string title;
    std::string text;
    bool paneFlag;
};

std::string SelectedText(PopupButton& popup) {
    // Zeroed, so the result is an empty string if the popup writes nothing.
    wchar_t text[256] = {};
    popup.GetSelection(text, true);
    return WideToUtf8(text);
}

class MoviePaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestNib();
        // Must be set before the app is constructed from parts on the next line.
        parts.overlay = &overlay;
        app = std::make_unique<CaptureApp>(parts);
        pane.SetApp(app.get());
        Settings& s = app->settings();
        // Rect lists top, left, bottom, right: the width is 370 - 50 and the height 340 - 100.
        s.SetCaptureRect(Rect{100, 50, 340, 370}); // 320 x 240 at 50, 100
        // With aspect and matching both off, the output size is free of the selection until a test
        // turns one of them on.
        s.SetKeepAspectRatio(false);
        s.SetMatchCaptureDimensions(false);
        s.SetOutputSize(320, 240, false);
        s.SetMovieFps(12);
        s.SetCameraMode(1);
        s.SetColorChange(3);
        s.SetBorder(5);
        s.SetBorderSize(7);
        s.SetRecordMic(true);
        s.SetWatermark(false);
        hitoolbox::testing::SetAlertAnswerer([this](const AlertSeen& alert) {
            // The flag is sampled inside the answerer, while the alert is still being shown.
            alerts.push_back({alert.message, alert.explanation, app->pane_dialog_open});
            return 1;
        });
    }
    void TearDown() override {
        // The answerer holds the fixture's address, so it has to go before the fixture does.
        hitoolbox::testing::SetAlertAnswerer(nullptr);
        pane.Destroy();
        ProcessEvents();
    }
    // Nothing in the program opens the pane: it is made from the nib as the capture-type window
    // makes the others, in the movie selection state.
    void Open() {
        // The mode comes first because the pane checks fields and follows the selection only in
        // the movie selection state.
        app->EnterMode(kCaptureMovieSelection);
        ASSERT_EQ(app->state(), kCaptureMovieSelection);
        // A failed ASSERT here returns from Open only; the test body goes on with a pane that has
        // no window.
        ASSERT_TRUE(pane.CreateFromNib(TestNib(), L"IDD_MOVIE", nullptr, MoviePane::kDialogNumber));
        pane.Show(true);
        ProcessEvents();
    }
    AcceptingOverlay overlay;
    CaptureParts parts;
    std::unique_ptr<CaptureApp> app;
    MoviePane pane;
    std::vector<SeenAlert> alerts;
};

TEST_F(MoviePaneTest, ShowsTheSettings) {
    Open();
    // X is the left edge and Y the top, the reverse of the order in Rect.
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "50");
    EXPECT_EQ(TextOf(pane.YField().GetControlRef()), "100");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), "320");
    EXPECT_EQ(TextOf(pane.HeightField().GetControlRef()), "240");
    EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), "320");
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "240");
    // The rates run from 1 to 30, so an item's index is the rate less one: 12 fps sits at index
    // 11.
    EXPECT_EQ(pane.FrameRatePopup().GetCount(), 30);
    EXPECT_EQ(SelectedText(pane.FrameRatePopup()), "12");
    EXPECT_EQ(SelectedText(pane.CameraPopup()), "Follow Cursor");
    // For colour and border the setting is the item's index itself, so no text is compared.
    EXPECT_EQ(pane.ColorPopup().GetSelection(nullptr, false), 3);
    EXPECT_EQ(pane.BorderPopup().GetSelection(nullptr, false), 5);
    EXPECT_EQ(TextOf(pane.BorderSizeField().GetControlRef()), "7");
    // Fade to a colour: its width and colour show, the background colour does not.
    EXPECT_TRUE(IsShown(pane.BorderSizeField().GetControlRef()));
    EXPECT_TRUE(IsShown(pane.BorderColorButton().GetControlRef()));
    EXPECT_FALSE(IsShown(pane.BackgroundColorButton().GetControlRef()));
    EXPECT_TRUE(pane.MicrophoneBox().IsChecked());
    EXPECT_TRUE(IsControlEnabled(pane.MicrophoneButton().GetControlRef()));
    EXPECT_FALSE(IsControlEnabled(pane.WatermarkButton().GetControlRef()));
}

TEST_F(MoviePaneTest, BoxesEnableTheirButtons) {
    app->settings().SetRecordMic(false);
    // Both settings are changed before Open, since the pane takes the state of its boxes and
    // buttons from them when it is created.
    app->settings().SetMatchCaptureDimensions(true);
    Open();
    EXPECT_FALSE(IsControlEnabled(pane.MicrophoneButton().GetControlRef()));
    // Match: the output takes the selection size and its fields are not for typing.
    EXPECT_FALSE(IsControlEnabled(pane.OutputWidthField().GetControlRef()));
    EXPECT_FALSE(IsControlEnabled(pane.KeepAspectBox().GetControlRef()));
    pane.MicrophoneBox().SetChecked(true, true);
    // The box is set first and its command sent by hand afterwards, so the button is judged with
    // the new state in place.
    pane.OnCommand('cMic', nullptr);
    EXPECT_TRUE(IsControlEnabled(pane.MicrophoneButton().GetControlRef()));
    pane.WatermarkBox().SetChecked(true, true);
    pane.OnCommand('cMrk', nullptr);
    EXPECT_TRUE(IsControlEnabled(pane.WatermarkButton().GetControlRef()));
}

TEST_F(MoviePaneTest, ApplyStoresTheMovieOptionsAndLeavesTheStillOnesAlone) {
    Settings& s = app->settings();
    s.SetImageFormat(2);
    s.SetImageQuality(55);
    s.SetThumbnail(true);
    s.SetTimedScreenshot(true);
    s.SetTimedScreenshotDelay(3000);
    // Both values are tried because Apply writes the watermark box back: a box not filled from the
    // setting would fail in one of the two passes.
    for (bool watermark : {false, true}) {
        SCOPED_TRACE(watermark);
        s.SetWatermark(watermark);
        Open();
        pane.FrameRatePopup().SetSelection(29); // "30"
        pane.CameraPopup().SetSelection(0);
        pane.ColorPopup().SetSelection(6);
        pane.BorderPopup().SetSelection(2);
        pane.MicrophoneBox().SetChecked(false, true);
        pane.CursorBox().SetChecked(true, true);
        // Only X is edited, so the selection moves and keeps its width: left 50 becomes 10 and
        // right becomes 10 + 320 = 330.
        pane.XField().SetText(L"10", true);
        ASSERT_TRUE(pane.Apply());
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(s.movie_fps, 30);
        EXPECT_EQ(s.camera_mode, 0);
        EXPECT_EQ(s.color_change, 6);
        EXPECT_EQ(s.border, 2);
        EXPECT_FALSE(s.record_mic);
        EXPECT_TRUE(s.show_cursor);
        EXPECT_EQ(s.capture_rect.left, 10);
        EXPECT_EQ(s.capture_rect.right, 330);
        // The box as filled from the setting leaves it as it was.
        EXPECT_EQ(s.watermark, watermark);
        // The pane has no format, quality, thumbnail or delay: those settings stay.
        EXPECT_EQ(s.image_format, 2);
        EXPECT_EQ(s.image_quality, 55);
        EXPECT_TRUE(s.thumbnail);
        EXPECT_TRUE(s.timed_screenshot);
        EXPECT_EQ(s.timed_screenshot_delay, 3000);
        // The pane is destroyed and the rectangle put back so that the next pass opens a new pane
        // at X 50 again.
        pane.Destroy();
        s.SetCaptureRect(Rect{100, 50, 340, 370});
    }
}

TEST_F(MoviePaneTest, ApplyChecksTheOutputSize) {
    // Message 106 belongs to the width and 107 to the height. Zero, an empty field and 10001 are
    // refused, and the twenty-digit width, too large for a 64-bit integer, must be refused rather
    // than wrap into an accepted number.
    const struct {
        const char* width;
        const char* height;
        int message; // 0: applied
    } cases[] = {
        {"640", "480", 0},     {"0", "480", 106}, {"99999999999999999999", "480", 106},
        {"640", "10001", 107}, {"", "480", 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        alerts.clear();
        // The applied case leaves 640 x 480 behind, so each case starts again from 320 x 240.
        app->settings().SetOutputSize(320, 240, false);
        Open();
        // Widens char by char, which is enough for the plain digits of the table.
        pane.OutputWidthField().SetText(std::wstring(c.width, c.width + strlen(c.width)).c_str(),
                                        true);
        pane.OutputHeightField().SetText(
            std::wstring(c.height, c.height + strlen(c.height)).c_str(), true);
        EXPECT_EQ(pane.Apply(), c.message == 0);
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            // Here 10001 is the number of the title's text and has nothing to do with the height
            // 10001 in the table.
            EXPECT_EQ(alerts[0].title, Localized(10001));
            EXPECT_EQ(alerts[0].text, Localized(c.message));
            EXPECT_TRUE(alerts[0].paneFlag);
        } else {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(app->settings().output_width, 640);
            EXPECT_EQ(app->settings().output_height, 480);
        }
        // Checked after accepted and refused sizes alike: the flag must not stay up once Apply has
        // returned.
        EXPECT_FALSE(app->pane_dialog_open);
        pane.Destroy();
    }
}

TEST_F(MoviePaneTest, LeavingFieldsChecksThemInTheMovieStateOnly) {
    // A refused entry goes back to the value before typing and leaves the output height alone.
    // With keep aspect on, an output width of 640 doubles 320, so the height doubles from 240 to
    // 480. Width 0 reports 108, whereas a bad output width reports 106 as it does in Apply.
    const struct {
        const char* name;
        bool keepAspect;
        int field; // 0 width, 1 output width
        const char* typed;
        int message;
        std::string fieldAfter, outHeight;
    } cases[] = {
        {"width 0 is refused", false, 0, "0", 108, "320", "240"},
        {"output width 640 with keep aspect gives 480", true, 1, "640", 0, "640", "480"},
        {"output width 10001 is refused", false, 1, "10001", 106, "320", "240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        app->settings().SetOutputSize(320, 240, false);
        app->settings().SetKeepAspectRatio(c.keepAspect);
        Open();
        EditField& field = c.field == 0 ? pane.WidthField() : pane.OutputWidthField();
        // The Tab matters: the check runs when the keyboard leaves the field, not while the digits
        // are typed.
        TypeAndTab(pane, field, c.typed);
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].text, Localized(c.message));
            EXPECT_TRUE(alerts[0].paneFlag);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_EQ(TextOf(field.GetControlRef()), c.fieldAfter);
        EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), c.outHeight);
        pane.Destroy();
    }

    // Outside the movie selection the pane takes no part.
    alerts.clear();
    Open();
    // Open has entered the movie state, so the mode is switched with the pane already on screen.
    // The 0 that raised message 108 above now passes without an alert.
    app->EnterMode(kCaptureAreaSelection);
    TypeAndTab(pane, pane.WidthField(), "0");
    EXPECT_TRUE(alerts.empty());
    pane.OnSelectionChanged(Rect{0, 0, 10, 20});
    // Had the pane followed the new rectangle, X would read 0.
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "50");
}

TEST_F(MoviePaneTest, FollowsTheSelectionInTheMovieState) {
    Open();
    pane.OnSelectionChanged(Rect{20, 10, 220, 410}); // 400 x 200 at 10, 20
    EXPECT_EQ(TextOf(pane.XField().GetControlRef()), "10");
    EXPECT_EQ(TextOf(pane.YField().GetControlRef()), "20");
    EXPECT_EQ(TextOf(pane.WidthField().GetControlRef()), "400");
    EXPECT_EQ(TextOf(pane.HeightField().GetControlRef()), "200");
    // The output size follows the new selection too, although SetUp turned matching off.
    EXPECT_EQ(TextOf(pane.OutputWidthField().GetControlRef()), "400");
    EXPECT_EQ(TextOf(pane.OutputHeightField().GetControlRef()), "200");
}

TEST_F(MoviePaneTest, SoundSettingsRunWithBothFlagsAndChangeNothingWithoutADialog) {
    // A rate set by the test itself, so that a command that overwrote the sound format would show
    // up below.
    app->settings().sound_input.sample_rate = 22050.0;
    Open();
    pane.OnCommand('bMic', nullptr);
    // This platform has no sound settings dialog: nothing was confirmed.
    EXPECT_EQ(app->settings().sound_input.sample_rate, 22050.0);
    // Both flags have to be down when the command returns, or the app would go on believing that a
    // dialog is open.
    EXPECT_FALSE(app->pane_dialog_open);
    EXPECT_FALSE(app->window_dialog_open);
}

TEST_F(MoviePaneTest, TheCaptureTypeWindowForwardsToAnOpenMoviePane) {
    CaptureTypeWindow window;
    window.SetApp(app.get());
    ASSERT_TRUE(window.Create());
    // This pane belongs to the capture-type window, not to the fixture, so TearDown does not
    // destroy it; ClosePanes below does.
    MoviePane& movie = window.MovieOptions();
    app->EnterMode(kCaptureMovieSelection);
    ASSERT_TRUE(movie.CreateFromNib(TestNib(), L"IDD_MOVIE", window.GetWindowRef(),
                                    MoviePane::kDialogNumber));
    movie.Show(true);
    ProcessEvents();
    // The rectangle goes to the window and the pane's field is read: the width is right less left,
    // 150 - 0.
    window.UpdateSelectionSize(Rect{0, 0, 100, 150});
    EXPECT_EQ(TextOf(movie.WidthField().GetControlRef()), "150");
    // Index 4 is 5 fps; the value reaches the settings through the window's Apply, not through a
    // call on the pane.
    movie.FrameRatePopup().SetSelection(4);
    ASSERT_TRUE(window.Apply());
    EXPECT_EQ(app->settings().movie_fps, 5);
    window.ClosePanes();
    // A null window reference shows that ClosePanes destroyed the pane instead of hiding it.
    EXPECT_EQ(movie.GetWindowRef(), nullptr);
    window.DestroyWindows();
    ProcessEvents();
}

// One row of input and the four texts expected from it. The colour text depends on both the
// movie's depth and colorChange, which is why the two are given separately.
struct InfoCase {
    const char* name;
    MovieDescription movie;
    int colorChange;
    const char* size;
    const char* rate;
    const char* colors;
    const char* duration;
};

// Builds the panel's controls on a borrowed window and calls Fill directly, without opening the
// panel itself. The panel keeps the addresses of app and movie, so both are declared before it,
// and a test changes the input by assigning to those same objects.
class MovieInfoPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestNib();
        // Pop-ups come from the nib only: the panel's borrows one of the screen pane's window.
        window.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
        ASSERT_NE(window.GetWindowRef(), nullptr);
        ASSERT_TRUE(window.BindControl('mFtp', &panel.FormatPopup()));
        // Drops the items that came with the nib, so that the popup's indexes start at 0 with the
        // first entry of Formats.
        panel.FormatPopup().RemoveAll();
        const Rect r = {0, 0, 20, 200};
        // The four texts share one rectangle; overlapping does no harm because their strings are
        // read, not their pixels.
        ASSERT_TRUE(panel.SizeText().Create(&window, 'sSiz', &r, L""));
        ASSERT_TRUE(panel.FrameRateText().Create(&window, 'sFps', &r, L""));
        ASSERT_TRUE(panel.ColorText().Create(&window, 'sCol', &r, L""));
        ASSERT_TRUE(panel.DurationText().Create(&window, 'sDur', &r, L""));
        // The separator takes up an index of its own: the entries sit at 0, 2 and 3.
        panel.Formats() = {{'MooV', L"QuickTime Movie"},
                           {MovieInfoPanel::kSeparator, L""},
                           {'SWFL', L"Flash"},
                           {'MPG4', L"MPEG-4"}};
        // Popup and Formats must be filled in the same order, separator included, because the
        // panel finds an entry in the list and selects by its position.
        for (const MovieFormatEntry& entry : panel.Formats()) {
            if (entry.type == MovieInfoPanel::kSeparator) {
                panel.FormatPopup().AddSeparator();
            } else {
                panel.FormatPopup().AddItem(entry.name.c_str());
            }
        }
    }
    void TearDown() override {
        window.Destroy();
        ProcessEvents();
    }

    CaptureApp app;
    MovieDescription movie;
    MovieInfoPanel panel{&app, &movie};
    Window window;
};

TEST_F(MovieInfoPanelTest, Texts) {
    // Durations are cut, not rounded: 61230 ms is 1 min 1 s and 230 ms, shown as 01:01.23, and 999
    // ms ends in .99. Minutes do not carry into hours, so 3723450 ms, or 3723 s, reads 62:03.45.
    // Rates lose their fraction as well: 29.97 becomes 29 and 0.5 becomes 0. With colour change 0
    // the depth decides the colour text, and 15 bits has none; the values 2 to 6 override the
    // depth.
    const InfoCase cases[] = {
        {"16 bits",
         {16, 640, 480, 12.0, 61230},
         0,
         "640 x 480",
         "12 fps",
         "Thousands of colors",
         "01:01.23"},
        {"16 bits made grey",
         {16, 640, 480, 12.0, 61230},
         3,
         "640 x 480",
         "12 fps",
         "Grayscale",
         "01:01.23"},
        {"8 bits", {8, 1, 2, 29.97, 999}, 0, "1 x 2", "29 fps", "256 colors", "00:00.99"},
        {"24 bits",
         {24, 1920, 1080, 30.0, 0},
         0,
         "1920 x 1080",
         "30 fps",
         "Millions of colors",
         "00:00.00"},
        {"32 bits",
         {32, 10, 10, 0.5, 1000},
         0,
         "10 x 10",
         "0 fps",
         "Millions of colors",
         "00:01.00"},
        {"an odd depth", {15, 10, 10, 1.0, 1000}, 0, "10 x 10", "1 fps", "N/A", "00:01.00"},
        {"colour change 2",
         {32, 10, 10, 1.0, 1000},
         2,
         "10 x 10",
         "1 fps",
         "Black & White",
         "00:01.00"},
        {"colour change 4",
         {32, 10, 10, 1.0, 1000},
         4,
         "10 x 10",
         "1 fps",
         "256 colors",
         "00:01.00"},
        {"colour change 5",
         {32, 10, 10, 1.0, 1000},
         5,
         "10 x 10",
         "1 fps",
         "Thousands of colors",
         "00:01.00"},
        {"colour change 6",
         {8, 10, 10, 1.0, 1000},
         6,
         "10 x 10",
         "1 fps",
         "Millions of colors",
         "00:01.00"},
        // A negative duration counts microseconds.
        {"microseconds",
         {24, 10, 10, 1.0, -2500000},
         0,
         "10 x 10",
         "1 fps",
         "Millions of colors",
         "00:02.50"},
        {"an hour and more",
         {24, 10, 10, 1.0, 3723450},
         0,
         "10 x 10",
         "1 fps",
         "Millions of colors",
         "62:03.45"},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the object the panel points at, so the next Fill sees the new description.
        movie = c.movie;
        app.settings().SetColorChange(c.colorChange);
        panel.Fill();
        EXPECT_EQ(TextOf(panel.SizeText().GetControlRef()), c.size);
        EXPECT_EQ(TextOf(panel.FrameRateText().GetControlRef()), c.rate);
        EXPECT_EQ(TextOf(panel.ColorText().GetControlRef()), c.colors);
        EXPECT_EQ(TextOf(panel.DurationText().GetControlRef()), c.duration);
    }
    // Taken as microseconds: 2500000 / 1000 = 2500 ms.
    EXPECT_EQ(DurationToMilliseconds(MovieDescription{0, 0, 0, 0.0, -2500000}), 2500u);
}

TEST_F(MovieInfoPanelTest, FormatPopupSelectsTheSettingsFormat) {
    movie = {24, 10, 10, 1.0, 1000};
    // Starts at index 0, so the first case has to move the selection to pass.
    panel.FormatPopup().SetSelection(0);
    // The order of the rows counts: the unknown format comes straight after the one at index 3 and
    // must leave 3 selected, and the last row shows that the selection can still go back to 0.
    const struct {
        OSType format;
        int selection;
    } cases[] = {
        {'SWFL', 2}, // separators counted
        {'MPG4', 3},
        {'zzzz', 3}, // no entry: the selection stays
        {'MooV', 0},
    };
    for (const auto& c : cases) {
        app.settings().movie_format = c.format;
        panel.Fill();
        EXPECT_EQ(panel.FormatPopup().GetSelection(nullptr, false), c.selection);
    }
}

// Runs without a fixture on an app with default parts. The media source registry outlives a single
// app, so what this test may expect of it depends on whether an earlier test in the same process
// has already run a start-up.
TEST(MovieStartUp, InitGivesTheSessionItsPathAndMicrophoneAndRegistersOneSource) {
    CaptureApp app;
    app.settings().sound_input.sample_rate = 22050.0;
    app.settings().sound_input.channels = 2;
    // Read before Init, because afterwards the entry exists either way.
    const bool registered = MediaSourceRegistry::FindEntry(0) != nullptr;
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(app.capture_session().CaptureFilePath(), app.capture_file_path());
    const WideString& path = app.capture_file_path();
    // Twelve is the length of the file name's ending compared below; a shorter path would make
    // size() - 12 wrap around.
    ASSERT_GE(path.size(), 12u);
    // Only the ending is compared, so the test does not depend on the folder in front of it.
    EXPECT_EQ(WideString(path.c_str() + path.size() - 12), WideString(L"_00aa199.dat"));
    // The format is handed to the recorder, which holds no capture device at start-up (nothing
    // opens it before a recording), so it is the settings that keep it.
    EXPECT_FALSE(app.capture_session().Sound().IsOpen());
    EXPECT_EQ(app.settings().sound_input.sample_rate, 22050.0);
    EXPECT_EQ(app.settings().sound_input.channels, 2);

    // Looked up again, since the search before Init may have found nothing.
    MediaSourceEntry* entry = MediaSourceRegistry::FindEntry(0);
    ASSERT_NE(entry, nullptr);
    // The exact contents are checked only when this Init made the entry; otherwise the sources in
    // it come from elsewhere in the process.
    if (!registered) {
        ASSERT_EQ(entry->SourceCount(), 1u);
        EXPECT_EQ(entry->Source(0)->Kind(), QuickTimeSource::kKind);
        EXPECT_TRUE(entry->Source(0)->Path().empty()); // registered, never opened
    }
    // A second start-up finds entry 0 taken and adds nothing.
    const size_t sources = entry->SourceCount();
    CaptureApp second;
    // The first app is still alive here, so two start-ups share the one registry entry, and the
    // count taken before is the measure.
    second.Init();
    EXPECT_EQ(entry->SourceCount(), sources);
}

} // namespace
