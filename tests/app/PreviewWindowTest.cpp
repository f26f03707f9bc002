// The preview window reads back a capture written in any output format, shows it at its own
// size, and deletes the file when it goes; a missing file gives an empty window.
#include "DialogTestSupport.h"

#include "../ui/UiTestSupport.h"

#include "app/ImageFormatCode.h"
#include "app/PreviewWindow.h"
#include "app/StillOutput.h"
#include "imaging/Image.h"
#include "foundation/WideString.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/ToolboxTesting.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Checks a PreviewWindow from the outside: each test writes picture files into its own temporary
// folder, runs the window modally on them and compares what came out. Because DoModal holds the
// test until the dialog ends, the inspection is handed to Later beforehand; that callback stores
// bounds or visibility, may save an image of the window, and calls EndDialog. The checks after
// DoModal then use the stored values and the saved image. The window's lifetime matters as well,
// since its destruction is what removes the file.
class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestNib();
        // The process id and the test's name in the folder name keep parallel runs and the tests
        // of one run apart.
        dir = fs::temp_directory_path() /
              ("preview-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A 360 x 210 picture (not the nib's size): red left half, blue right half, a green 40 x 30
    // block at (20, 20).
    static QImage Pattern() {
        QImage image(360, 210, QImage::Format_RGB32);
        QPainter painter(&image);
        // A new QImage holds undefined pixels; the two fills of 180 columns cover all 360, so
        // nothing is left unset.
        painter.fillRect(0, 0, 180, 210, QColor(255, 0, 0));
        painter.fillRect(180, 0, 180, 210, QColor(0, 0, 255));
        // Drawn last, over the red half. It covers x 20 to 59 and y 20 to 49, so the point (40,
        // 35) sampled later is its middle.
        painter.fillRect(20, 20, 40, 30, QColor(0, 255, 0));
        return image;
    }

    // Writes the pattern in the format into "preview.bmp" (the name the panes use, whatever the
    // format): PNG through Qt, the SWF stills and PDF through the program's own still output,
    // the others converted by ImageMagick or ffmpeg.
    fs::path WritePreview(const std::string& format) {
        fs::path png = dir / "pattern.png";
        EXPECT_TRUE(Pattern().save(QString::fromStdString(png.string()), "PNG"));
        fs::path target = dir / "preview.bmp";
        const struct {
            const char* name;
            SInt32 code;
        } ownFormats[] = {{"swf-jpeg", kImageFormatSwfJpeg},
                          {"swf-lossless", kImageFormatSwfLossless},
                          {"pdf", kImageFormatPdf}};
        // A format found here returns from inside the loop; the others fall through to the
        // conversions below.
        for (const auto& own : ownFormats) {
            if (format != own.name) {
                continue;
            }
            // RGB888 stores three bytes a pixel, red first, to go with the 24-bit Image created
            // below.
            QImage rgb = Pattern().convertToFormat(QImage::Format_RGB888);
            Image image;
            EXPECT_TRUE(image.Create(UInt32(rgb.width()), UInt32(rgb.height()), 24, nullptr, false));
            for (int y = 0; y < rgb.height(); ++y) {
                // Copies as many bytes as the Image's row holds, so that row must not be longer
                // than Qt's. Qt pads lines to four bytes, and 360 x 3 = 1080 needs no padding.
                std::memcpy(image.GetPixels() + std::size_t(y) * image.GetRowBytes(),
                            rgb.constScanLine(y), image.GetRowBytes());
            }
            StillOutput output;
            output.GetOptions().format = own.code;
            output.GetOptions().colorMode = kColorModeMillions;
            output.GetOptions().jpegQuality = 90;
            const std::string narrow = target.string();
            WideString path;
            // Each byte becomes one wide character without decoding, so the temporary path has to
            // be ASCII.
            path.assign(narrow.begin(), narrow.end());
            EXPECT_TRUE(output.Save(path, image, false));
            return target;
        }
        if (format == "png") {
            // copy_file throws when the target exists, so an earlier preview must already have
            // been deleted by its window.
            fs::copy_file(png, target);
        } else {
            // The converters choose the output format from the file's extension. Writing straight
            // to preview.bmp would give a BMP each time, hence the detour and the rename.
            fs::path converted = dir / ("pattern." + format);
            // ImageMagick 6 writes Targa rows top first under a bottom-left origin, which
            // other readers show upside down; ffmpeg writes them as the origin says.
            std::string command =
                format == "tga" ? "ffmpeg -loglevel error -y -i '" + png.string() + "' '" +
                                      converted.string() + "'"
                                : "convert '" + png.string() + "' '" + converted.string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            fs::rename(converted, target);
        }
        return target;
    }

    // Compares channel by channel and ignores alpha. With tolerance 40, pure red accepts a red of
    // 215 or more and a green and blue of up to 40; with 0 the colour must match exactly.
    static bool Near(QRgb a, QColor b, int tolerance) {
        return std::abs(qRed(a) - b.red()) <= tolerance &&
               std::abs(qGreen(a) - b.green()) <= tolerance &&
               std::abs(qBlue(a) - b.blue()) <= tolerance;
    }

    fs::path dir;
};

TEST_F(PreviewWindowTest, ShowsEachFormatAtItsSizeAndDeletesTheFile) {
    struct Case {
        const char* format;
        // The two JPEG cases get room for lossy compression. The rest must return the exact
        // colours, GIF included, as three colours fit its palette.
        int tolerance;
    } cases[] = {{"png", 0},          {"jpg", 40},         {"gif", 0},
                 {"tga", 0},          {"bmp", 0},          {"swf-jpeg", 40},
                 {"swf-lossless", 0}, {"pdf", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        fs::path file = WritePreview(c.format);
        ASSERT_TRUE(fs::exists(file));
        WideString path;
        std::string narrow = file.string();
        path.assign(narrow.begin(), narrow.end());
        // Kept under the build folder rather than in dir, so the images can still be looked at
        // after TearDown.
        fs::path shot = fs::path(CORVANEL_BINARY_DIR) / "test-artifacts" / "dialogs" /
                        (std::string("preview-") + c.format + ".png");
        fs::create_directories(shot.parent_path());
        {
            // The inner scope destroys the window before the file's absence is checked.
            PreviewWindow window(path);
            Rect content{0, 0, 0, 0};
            // Queued before DoModal, which would otherwise wait with nobody to end it. The
            // captures are by reference, and the locals outlive the modal run.
            Later([&] {
                GetWindowBounds(window.GetWindowRef(), kWindowContentRgn, &content);
                // Lets pending events, painting among them, be handled before the image is taken.
                hitoolbox::testing::ProcessEvents();
                EXPECT_TRUE(
                    hitoolbox::testing::SaveWindowImage(window.GetWindowRef(), shot.string()));
                window.EndDialog('ok  ');
            });
            window.DoModal(TestNib(), kPreviewNibName, nullptr, 0);
            // content starts as all zeros, so this also fails if the callback never ran.
            EXPECT_EQ(content.right - content.left, 360);
            EXPECT_EQ(content.bottom - content.top, 210);
            EXPECT_TRUE(fs::exists(file)) << "kept while the window lives";
        }
        EXPECT_FALSE(fs::exists(file)) << "deleted with the window";

        QImage seen(QString::fromStdString(shot.string()));
        ASSERT_FALSE(seen.isNull());
        // The picture fills the content from its top-left corner.
        ASSERT_EQ(seen.width(), 360);
        ASSERT_EQ(seen.height(), 210);
        // The points lie in the middle of each half, below the green block, then inside the block,
        // then on the last pixel. Swapped channels would turn red into blue; an upside-down
        // picture would put the block at y 160 to 189 and leave red at (40, 35); a picture shown
        // too small would miss the corner.
        EXPECT_TRUE(Near(seen.pixel(90, 150), QColor(255, 0, 0), c.tolerance));
        EXPECT_TRUE(Near(seen.pixel(270, 150), QColor(0, 0, 255), c.tolerance));
        EXPECT_TRUE(Near(seen.pixel(40, 35), QColor(0, 255, 0), c.tolerance));
        EXPECT_TRUE(Near(seen.pixel(359, 209), QColor(0, 0, 255), c.tolerance));
    }
}

TEST_F(PreviewWindowTest, MissingOrUnreadableFileGivesAnEmptyWindowAndNoMessage) {
    MessageRecorder recorder;
    // The first round has no file at all, the second a file whose text no picture decoder accepts.
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage);
        fs::path file = dir / "preview.bmp";
        if (garbage) {
            FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs("not a picture at all", f);
            std::fclose(f);
        }
        std::string narrow = file.string();
        WideString path;
        path.assign(narrow.begin(), narrow.end());
        {
            PreviewWindow window(path);
            bool shown = false;
            Later([&] {
                shown = IsWindowVisible(window.GetWindowRef());
                window.EndDialog('ok  ');
            });
            window.DoModal(TestNib(), kPreviewNibName, nullptr, 0);
            EXPECT_TRUE(shown);
            // A right edge of 0 stands for no picture, while the window itself was still shown.
            EXPECT_EQ(window.PictureRect().right, 0);
        }
        // In the second round this shows that a file which could not be read is deleted too.
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(PreviewWindowTest, APictureLargerThanTheScreenGetsAWindowInsideIt) {
    const Rect area = GetMainScreenAvailableBounds();
    const int areaW = area.right - area.left;
    const int areaH = area.bottom - area.top;
    // Sizes are taken from the real screen, so the cases hold on whatever display runs them. "just
    // fits" equals the free area without a frame, so a frame of any thickness still forces the
    // content to shrink.
    const struct {
        const char* what;
        int width, height;
    } cases[] = {{"wider", areaW + 120, 200},
                 {"taller", 300, areaH + 20},
                 {"both", areaW + 1, areaH + 1},
                 {"just fits", areaW, areaH}};
    // The opener, as the panes are: shown, with the window manager's frame round it.
    Window opener;
    ASSERT_TRUE(opener.Create(10, 10, 200, 100, 0, nullptr));
    opener.Show(true);
    hitoolbox::testing::ProcessEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(QColor(0, 0, 255));
        // The temporary painter ends with this statement, so the drawing is finished before the
        // picture is saved.
        QPainter(&picture).fillRect(0, 0, 10, 10, QColor(255, 0, 0));
        const fs::path file = dir / "preview.bmp";
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
        const std::string narrow = file.string();
        WideString path;
        path.assign(narrow.begin(), narrow.end());
        const fs::path shot = dir / "shot.png";
        // Lives until the end of the round, so its file is gone before the next case writes the
        // same name.
        PreviewWindow window(path);
        Rect content{0, 0, 0, 0};
        Rect frame{0, 0, 0, 0};
        Later([&] {
            // Events are handled before the bounds are read, so that the frame can be in place
            // when it is measured.
            hitoolbox::testing::ProcessEvents();
            GetWindowBounds(window.GetWindowRef(), kWindowContentRgn, &content);
            GetWindowBounds(window.GetWindowRef(), kWindowStructureRgn, &frame);
            EXPECT_TRUE(hitoolbox::testing::SaveWindowImage(window.GetWindowRef(), shot.string()));
            window.EndDialog('ok  ');
        });
        window.DoModal(TestNib(), kPreviewNibName, opener.GetWindowRef(), 0);
        // As large as fits with the frame; the frame itself is the window manager's.
        const int frameW = (frame.right - frame.left) - (content.right - content.left);
        const int frameH = (frame.bottom - frame.top) - (content.bottom - content.top);
        // With a free width of 1920 and a frame adding 10, a picture 2040 wide gets a content of
        // min(2040, 1910) = 1910, while one 300 wide keeps its 300.
        EXPECT_EQ(content.right - content.left, std::min(c.width, areaW - frameW));
        EXPECT_EQ(content.bottom - content.top, std::min(c.height, areaH - frameH));
        EXPECT_GE(frame.left, area.left);
        EXPECT_GE(frame.top, area.top);
        EXPECT_LE(frame.right, area.right);
        EXPECT_LE(frame.bottom, area.bottom);
        // The picture is shown from its top-left corner.
        QImage seen(QString::fromStdString(shot.string()));
        ASSERT_FALSE(seen.isNull());
        // A picture centred or scaled down to fit would not keep this point red: centring 2040 in
        // 1910 would cut 65 columns off the left, and the red corner is only 10 wide.
        EXPECT_TRUE(Near(seen.pixel(5, 5), QColor(255, 0, 0), 0));
        // The last visible pixel must be picture too, with no blank strip at the right or bottom.
        EXPECT_TRUE(Near(seen.pixel(seen.width() - 1, seen.height() - 1), QColor(0, 0, 255), 0));
    }
}

} // namespace
