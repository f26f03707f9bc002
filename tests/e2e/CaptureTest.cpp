// One whole capture with the real program under Xvfb: a known pattern fills the
// screen; the capture hot key, the Screen button, a drag of the selection's corner handle and
// Return leave a file on the desktop whose decoded pixels are that part of the pattern, with its
// type and creator, opened through xdg-open (a stand-in that records its arguments). Screenshots
// of the capture-type window and the pane are kept with the test artifacts.
#include "tests/e2e/ProgramRunner.h"

#include "app/Settings.h"
#include "tests/platform/quicktime/HostilePictures.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kKeypadEnter = 0xff8d;
constexpr unsigned kFive = 0x35;
constexpr unsigned kShift = 0x1, kControl = 0x4, kAlt = 0x8, kSuper = 0x40;
constexpr unsigned kEmergencyMods = kShift | kControl | kAlt | kSuper;
constexpr double kStartSeconds = 60;
constexpr double kStepSeconds = 30;

using Clock = std::chrono::steady_clock;

// The pattern's colour at a screen position: different in every pixel of a 4096 x 4096 screen.
void PatternAt(int x, int y, unsigned char* rgb) {
    rgb[0] = (unsigned char)(x & 0xFF);
    rgb[1] = (unsigned char)(y & 0xFF);
    rgb[2] = (unsigned char)(((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
}

std::string PatternBytes(int left, int top, int width, int height) {
    std::string bytes;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            unsigned char rgb[3];
            PatternAt(x, y, rgb);
            bytes.append(reinterpret_cast<char*>(rgb), 3);
        }
    }
    return bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A window of another client covering the whole screen with the pattern. The pattern is the
// window's background, so the server repaints it whenever the program's windows go away.
class PatternScreen {
public:
    PatternScreen() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        if (screen->root_depth != 24) {
            return;
        }
        xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, 24, pixmap, screen->root, width_, height_);
        xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
        const int band = 16;
        std::vector<unsigned char> rows(size_t(width_) * band * 4);
        for (int top = 0; top < height_; top += band) {
            int count = std::min(band, height_ - top);
            for (int y = 0; y < count; ++y) {
                for (int x = 0; x < width_; ++x) {
                    unsigned char rgb[3];
                    PatternAt(x, top + y, rgb);
                    unsigned char* p = &rows[(size_t(y) * width_ + x) * 4];
                    p[0] = rgb[2]; // B, G, R, X in a 32-bit little-endian pixel
                    p[1] = rgb[1];
                    p[2] = rgb[0];
                    p[3] = 0;
                }
            }
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width_, count, 0, top,
                          0, 24, uint32_t(size_t(width_) * count * 4), rows.data());
        }
        window_ = xcb_generate_id(connection_);
        // Without a window manager the pattern is an override-redirect window; under one it is
        // the desktop's background window, which the managers keep below every other window
        // (an override-redirect one would stand above them all).
        const bool managed = TestDesktop::Current() && TestDesktop::Current()->HasWindowManager();
        uint32_t values[] = {pixmap, managed ? 0u : 1u};
        xcb_create_window(connection_, 24, window_, screen->root, 0, 0, width_, height_, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        MarkForWindowManager(window_, 0, 0, "_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_map_window(connection_, window_);
        xcb_free_pixmap(connection_, pixmap);
        xcb_free_gc(connection_, gc);
        ready_ = WaitUntilShown(width_, height_);
    }
    ~PatternScreen() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }
    bool Ready() const { return ready_; }

    // Another client's ordinary window of a solid colour (0xRRGGBB), above the pattern, marked
    // as this process's own so the window list finds it.
    xcb_window_t ShowSolidWindow(int left, int top, int width, int height, uint32_t colour) {
        return probe_.ShowSolidWindow(left, top, width, height, colour);
    }

    // The pattern's window, made on this connection, is marked through the probe's: a round
    // trip here first, so that the window exists on the server when the probe's requests come.
    void MarkForWindowManager(xcb_window_t window, int left, int top, const char* type) {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        probe_.MarkAsTestWindow(window, left, top, type);
    }

    // Polls until this test's window of that size is on the screen (a window manager maps it
    // when it has framed it).
    bool WaitUntilShown(int width, int height) {
        xcb_flush(connection_);
        return probe_.WaitForWindowOf(getpid(), width, height, nullptr, kStepSeconds);
    }

    // Takes the pattern off the screen, leaving the bare root window where no other window is.
    bool Hide() {
        xcb_unmap_window(connection_, window_);
        xcb_flush(connection_);
        return probe_.WaitForNoWindowOf(getpid(), width_, height_, kStepSeconds);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // The top-level window of the process with the given size that is on screen (the client
    // window, inside the window manager's frame when there is one); false when there is none.
    bool FindWindow(pid_t pid, int width, int height, int* x, int* y, xcb_window_t* id = nullptr) {
        XProbe::ClientWindow found;
        if (!probe_.FindWindowOf(pid, width, height, &found)) {
            return false;
        }
        *x = found.x;
        *y = found.y;
        if (id) {
            *id = found.id;
        }
        return true;
    }

    bool WaitForWindow(pid_t pid, int width, int height, int* x, int* y) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (!FindWindow(pid, width, height, x, y)) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Polls until the X input focus is in the program's window of that size: keys typed from
    // then on come after the window's focus change, so they reach it.
    bool WaitForFocus(pid_t pid, int width, int height, double seconds = kStepSeconds) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int x = 0, y = 0;
            xcb_window_t id = 0;
            if (FindWindow(pid, width, height, &x, &y, &id) && FocusIsIn(id)) {
                return true;
            }
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool WaitForNoWindow(pid_t pid, int width, int height) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        int x = 0, y = 0;
        while (FindWindow(pid, width, height, &x, &y)) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    // Whether the focus window is `top` or lies inside it.
    bool FocusIsIn(xcb_window_t top) { return probe_.FocusedClient() == top; }

    XProbe probe_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool ready_ = false;
};

// Sizes of the capture-type window and the panes in the nib.
constexpr int kTypeWidth = 392, kTypeHeight = 264;
constexpr int kScreenPaneWidth = 420, kScreenPaneHeight = 482;
constexpr int kObjectsPaneHeight = 446;
// The selection a fresh session starts with (the settings' default capture rectangle).
constexpr int kSelLeft = 80, kSelTop = 80, kSelRight = 400, kSelBottom = 320;

int Tool(const std::vector<std::string>& argv) {
    return ProgramRunner::RunTool(argv);
}

// A screenshot of the desktop under test, kept with the test artifacts.
void Screenshot(const std::string& name) {
    if (TestDesktop* desktop = TestDesktop::Current()) {
        desktop->Screenshot(name);
    }
}

// The decoded pixels of a still as R,G,B bytes (ImageMagick as the decoder).
std::string DecodedPixels(const std::string& path) {
    return ProgramRunner::ToolOutput({"convert", path, "-depth", "8", "rgb:-"});
}

// The JPEG of an SWF still's DefineBitsJPEG2 tag, written beside it; empty when there is none.
std::string JpegOfSwf(const std::string& swf) {
    std::string out = swf + ".jpg";
    const char* script = R"PY(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
if data[:3] == b'CWS':
    data = data[:8] + zlib.decompress(data[8:])
nbits = data[8] >> 3
pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
while pos < len(data):
    code_len, = struct.unpack_from('<H', data, pos); pos += 2
    code, length = code_len >> 6, code_len & 0x3f
    if length == 0x3f:
        length, = struct.unpack_from('<I', data, pos); pos += 4
    body = data[pos:pos + length]; pos += length
    if code == 21:
        jpeg = body[2:]
        if jpeg[:4] == b'\xff\xd9\xff\xd8':
            jpeg = jpeg[4:]
        open(sys.argv[2], 'wb').write(jpeg)
        sys.exit(0)
sys.exit(1)
)PY";
    if (Tool({"/usr/bin/python3", "-c", script, swf, out}) != 0) {
        return std::string();
    }
    return out;
}

// The mean absolute difference of two equally long byte strings.
double MeanDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) {
        return 1e9;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int((unsigned char)a[i]) - int((unsigned char)b[i]));
    }
    return sum / double(a.size());
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Connected() || !pattern.Ready()) {
            GTEST_SKIP() << "no 24-bit X display (these tests run under xvfb-run)";
        }
        ASSERT_FALSE(x.IsKeyHeldByOthers(kKeypadEnter, kEmergencyMods));
        // An opener that records what it was asked to open.
        fs::path opener = fs::path(program.home()) / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              << program.home() << "/opened'\nexit 0\n";
        fs::permissions(opener, fs::perms::owner_all);
    }

    void WritePreferences(const std::string& entries) {
        program.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n"
                                 "\t<key>interface_sounds</key>\n\t<false/>\n" +
                                 entries);
    }

    void StartAndWaitUntilReady() {
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
            << program.Log();
        // The pointer away from everything the test looks at.
        ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY()}), 0);
    }

    // The hot key, then the capture-type window; its position.
    void StartSession(int* typeX, int* typeY) {
        ASSERT_EQ(Tool({"xdotool", "key", "super+shift+5"}), 0);
        ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, typeX, typeY))
            << program.Log();
    }

    // A point away from everything the tests look at: near the bottom-right corner.
    std::string AwayX() const { return std::to_string(pattern.Width() - 20); }
    std::string AwayY() const { return std::to_string(pattern.Height() - 20); }

    // A click, once it is on its way to the program (ahead of keys typed next).
    void ClickAt(int px, int py) {
        ASSERT_EQ(
            Tool({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "click", "1"}),
            0);
        ASSERT_TRUE(x.SyncWithWindowManager(kStepSeconds));
    }

    // Answers a message box of the program with Return (its OK) once the box has the keyboard
    // (Return typed before would go to the window under it), and waits until it is gone.
    void AnswerMessageWithReturn(const XProbe::ClientWindow& message) {
        ASSERT_TRUE(x.WaitForFocusIn(message.id, kStepSeconds))
            << "the message did not get the keyboard; it is in " << x.FocusedClient();
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(
            x.WaitForNoWindowOf(program.pid(), message.width, message.height, kStepSeconds));
    }

    // Drags the bottom-right handle of the default selection by dx, dy. While the drag runs the
    // open pane is hidden; the drag is over when it is back.
    void DragCorner(int dx, int dy, bool withPane) {
        std::string x0 = std::to_string(kSelRight), y0 = std::to_string(kSelBottom);
        std::string xm = std::to_string(kSelRight + dx / 2),
                    ym = std::to_string(kSelBottom + dy / 2);
        std::string x1 = std::to_string(kSelRight + dx), y1 = std::to_string(kSelBottom + dy);
        ASSERT_EQ(Tool({"xdotool", "mousemove", x0, y0, "mousedown", "1"}), 0);
        if (withPane) {
            ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight))
                << "the pane stays during the drag";
        }
        ASSERT_EQ(Tool({"xdotool", "mousemove", xm, ym, "mousemove", x1, y1, "mouseup", "1"}), 0);
        if (withPane) {
            int px = 0, py = 0;
            ASSERT_TRUE(
                pattern.WaitForWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &px, &py))
                << "the pane does not come back after the drag";
        }
    }

    // What a failed wait leaves to go on: a screenshot (named after the step), the program's
    // windows and which of them has the keyboard, its log and the stacks of its threads.
    std::string Diagnosis(const std::string& step) {
        Screenshot("failed-" + step);
        std::ostringstream out;
        out << "windows of the program:";
        for (const XProbe::ClientWindow& w : x.WindowsOf(program.pid())) {
            out << " " << w.id << " " << w.width << "x" << w.height << "+" << w.x << "+" << w.y;
        }
        out << "\nkeyboard in: " << x.FocusedClient() << "\nlog:\n"
            << program.Log() << "\nstacks:\n"
            << program.Stacks();
        return out.str();
    }

    bool WaitForFile(const fs::path& path) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (!fs::exists(path)) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string FinderInfo(const fs::path& file) {
        std::string bytes = ProgramRunner::ToolOutput(
            {"getfattr", "--only-values", "-n", "user.com.apple.FinderInfo", file.string()});
        return bytes.substr(0, std::min<size_t>(8, bytes.size()));
    }

    // The session's first steps: the hot key, the capture-type window, the Screen (or Objects)
    // button, and the pane when the preferences ask for one.
    void EnterMode(bool objects, bool pane) {
        int typeX = 0, typeY = 0;
        StartSession(&typeX, &typeY);
        ClickAt(typeX + (objects ? 140 : 16) + 56, typeY + 14 + 40);
        ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kTypeWidth, kTypeHeight));
        if (pane) {
            int x = 0, y = 0;
            ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kScreenPaneWidth,
                                              objects ? kObjectsPaneHeight : kScreenPaneHeight, &x,
                                              &y))
                << program.Log();
        }
    }

    // Polls the program's log for a text.
    bool WaitForLog(const std::string& text) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (program.Log().find(text) == std::string::npos) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // A message text of the bundle, read with Python's plistlib.
    static std::string MessageText(int number) {
        std::string text = ProgramRunner::ToolOutput(
            {"/usr/bin/python3", "-c",
             "import plistlib,sys; "
             "sys.stdout.write(plistlib.load(open(sys.argv[1],'rb'))[sys.argv[2]])",
             std::string(CORVANEL_TEST_BUNDLE_DIR) +
                 "/Contents/Resources/en.lproj/Localizable.strings",
             std::to_string(number)});
        return text;
    }

    fs::path Desktop() const { return fs::path(program.home()) / "Desktop"; }

    // A session, and the Preferences opened from its capture-type window; their place.
    void OpenThePreferences(int* prefsX, int* prefsY);
    void ClickIntoTheHotKeyField();
    // The key closes the Preferences, the keyboard is back in the capture-type window, and
    // Escape there ends the session.
    void CloseThePreferencesAndEndTheSession(const char* key);
    void OpenTheSaveDialog(const std::string& entries, const fs::path& out,
                           XProbe::ClientWindow* dialog);

    static std::vector<std::string> Listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Code(OSType code) {
        return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    }

    DisplayTurn turn;
    XProbe x;
    PatternScreen pattern;
    ProgramRunner program;
};

struct FormatCase {
    const char* format;    // the preference's text
    const char* extension; // of the saved file
    OSType type;
    bool exact; // lossless: the pixels are equal
};

class CaptureFormatTest : public CaptureTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CaptureFormatTest, HotKeyScreenDragReturnSavesTheSelectedPattern) {
    const FormatCase& c = GetParam();
    std::string format =
        c.format ? std::string("\t<key>image_format</key>\n\t<string>") + c.format + "</string>\n"
                 : std::string();
    WritePreferences(format + "\t<key>show_caption_options</key>\n\t<true/>\n"
                              "\t<key>open_after_saving</key>\n\t<true/>\n"
                              "\t<key>quit_after_saving</key>\n\t<true/>\n"
                              "\t<key>show_cursor</key>\n\t<false/>\n"
                              "\t<key>keep_aspect_ratio</key>\n\t<false/>\n"
                              "\t<key>match_capture_dimensions</key>\n\t<false/>\n");
    StartAndWaitUntilReady();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    std::string tag = c.format ? c.format : "default";
    Screenshot("capture-type-window-" + tag);

    ClickAt(typeX + 16 + 56, typeY + 14 + 40); // the Screen button
    int paneX = 0, paneY = 0;
    ASSERT_TRUE(
        pattern.WaitForWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &paneX, &paneY))
        << program.Log();
    ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kTypeWidth, kTypeHeight));
    Screenshot("screen-pane-" + tag);

    const int dx = 40, dy = 30;
    DragCorner(dx, dy, true);
    Screenshot("after-drag-" + tag);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);

    fs::path saved =
        fs::path(program.home()) / "Desktop" / (std::string("screencapture001") + c.extension);
    ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
    ASSERT_TRUE(program.WaitForExit(kStepSeconds)) << "quit after saving; log:\n" << program.Log();
    EXPECT_TRUE(WIFEXITED(program.ExitStatus()));

    const int width = kSelRight + dx - kSelLeft, height = kSelBottom + dy - kSelTop;
    std::string expected = PatternBytes(kSelLeft, kSelTop, width, height);
    std::string decodable = c.type == 'SWFL' ? JpegOfSwf(saved.string()) : saved.string();
    ASSERT_FALSE(decodable.empty()) << "no bitmap in " << saved;
    std::string pixels = DecodedPixels(decodable);
    ASSERT_EQ(pixels.size(), expected.size()) << "not " << width << " x " << height;
    if (c.exact) {
        EXPECT_TRUE(pixels == expected) << "the pixels differ from the pattern";
    } else {
        EXPECT_LT(MeanDifference(pixels, expected), 6.0);
    }

    Settings settings;
    EXPECT_EQ(FinderInfo(saved), Code(c.type) + Code(settings.GetDefaultCreator(c.type)));
    EXPECT_EQ(ReadFile(fs::path(program.home()) / "opened"), saved.string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormatTest,
                         ::testing::Values(FormatCase{nullptr, ".swf", 'SWFL', false},
                                           FormatCase{"png", ".png", 'PNGf', true},
                                           FormatCase{"jpg", ".jpg", 'JPEG', false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.format ? info.param.format : "swf");
                         });

// The pane's Preview button shows the processed capture in the chosen format read back from its
// file: for SWF (the default, a JPEG bitmap) and PDF too, the window holds the selected part of
// the pattern (every pixel of which differs from every other, so no other part of the screen
// comes near it). The window is read back from the screen until it shows it (a bounded poll).
struct PreviewCase {
    const char* format; // the preference's text; null for the default
    double maxMeanDifference;
};

class CapturePreviewTest : public CaptureTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(CapturePreviewTest, PreviewShowsTheSelectedPattern) {
    const PreviewCase& c = GetParam();
    const std::string tag = c.format ? c.format : "swf";
    WritePreferences(
        (c.format ? std::string("\t<key>image_format</key>\n\t<string>") + c.format + "</string>\n"
                  : std::string()) +
        "\t<key>show_caption_options</key>\n\t<true/>\n"
        "\t<key>open_after_saving</key>\n\t<false/>\n"
        "\t<key>quit_after_saving</key>\n\t<false/>\n"
        "\t<key>show_cursor</key>\n\t<false/>\n"
        "\t<key>keep_aspect_ratio</key>\n\t<false/>\n"
        "\t<key>match_capture_dimensions</key>\n\t<false/>\n"
        "\t<key>output_width</key>\n\t<integer>320</integer>\n"
        "\t<key>output_height</key>\n\t<integer>240</integer>\n");
    StartAndWaitUntilReady();
    EnterMode(false, true);
    int paneX = 0, paneY = 0;
    ASSERT_TRUE(
        pattern.WaitForWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &paneX, &paneY));
    // The default selection, 320 x 240, at the output size of the same 320 x 240.
    const int width = kSelRight - kSelLeft, height = kSelBottom - kSelTop;
    ClickAt(paneX + 12 + 48, paneY + 442 + 13); // the Preview button
    int previewX = 0, previewY = 0;
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), width, height, &previewX, &previewY))
        << program.Log();
    const std::string expected = PatternBytes(kSelLeft, kSelTop, width, height);
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(previewX) + "+" + std::to_string(previewY);
    double difference = 1e9;
    auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
    while (Clock::now() < deadline) {
        const std::string shown = ProgramRunner::ToolOutput(
            {"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"});
        difference = MeanDifference(shown, expected);
        if (difference < c.maxMeanDifference) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Screenshot("preview-" + tag);
    EXPECT_LT(difference, c.maxMeanDifference) << "the preview window does not show the capture";
}

INSTANTIATE_TEST_SUITE_P(Formats, CapturePreviewTest,
                         ::testing::Values(PreviewCase{nullptr, 6.0}, PreviewCase{"pdf", 3.0}),
                         [](const ::testing::TestParamInfo<PreviewCase>& info) {
                             return std::string(info.param.format ? info.param.format : "swf");
                         });

// Preferences of the tests below: PNG, no pane unless asked, nothing opened, no quit.
std::string Basic(bool pane) {
    return std::string("\t<key>image_format</key>\n\t<string>png</string>\n"
                       "\t<key>show_caption_options</key>\n\t<") +
           (pane ? "true" : "false") +
           "/>\n"
           "\t<key>open_after_saving</key>\n\t<false/>\n"
           "\t<key>quit_after_saving</key>\n\t<false/>\n"
           "\t<key>show_cursor</key>\n\t<false/>\n"
           "\t<key>output_width</key>\n\t<integer>320</integer>\n"
           "\t<key>output_height</key>\n\t<integer>240</integer>\n";
}

TEST_F(CaptureTest, EscapeLeavesTheTypeWindowAndThePaneAndASecondSessionStillSaves) {
    WritePreferences(Basic(true));
    StartAndWaitUntilReady();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << program.Log();
    ASSERT_TRUE(program.Running());

    EnterMode(false, true);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Escape"}), 0);
    // Back to the type choice: the pane goes, the capture-type window is back.
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY));
    ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight));
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_TRUE(Listing(Desktop()).empty());

    EnterMode(false, true);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(DecodedPixels((Desktop() / "screencapture001.png").string()),
              PatternBytes(kSelLeft, kSelTop, kSelRight - kSelLeft, kSelBottom - kSelTop));
    EXPECT_TRUE(program.Running()) << "no quit after saving unless asked";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// Each session freezes the screen as it is at its own hot key: the second and third session of
// a run show their screen (dimmed), not an earlier session's, under the capture-type window; and
// once a session is over the screen is what is really there.
TEST_F(CaptureTest, EachSessionShowsTheScreenOfItsOwnHotKeyUnderTheTypeWindow) {
    WritePreferences(Basic(false) + "\t<key>dim_selection</key>\n\t<true/>\n");
    StartAndWaitUntilReady();
    // A window of another colour in each session; dimmed, each component is blended onto black
    // with weight 0x7FFF / 0xFFFF.
    struct Session {
        uint32_t colour, dimmed;
    };
    const Session sessions[] = {{0xFF0000, 0x7F0000}, {0x00FF80, 0x007F3F}, {0x8000FF, 0x3F007F}};
    const int kSpotX = pattern.Width() - 320, kSpotY = 175;
    int n = 0;
    for (const Session& session : sessions) {
        SCOPED_TRACE(++n);
        pattern.ShowSolidWindow(kSpotX - 100, kSpotY - 75, 200, 150, session.colour);
        ASSERT_TRUE(x.WaitForPixel(kSpotX, kSpotY, session.colour, kStepSeconds));
        int typeX = 0, typeY = 0;
        StartSession(&typeX, &typeY);
        EXPECT_TRUE(x.WaitForPixel(kSpotX, kSpotY, session.dimmed, kStepSeconds))
            << "the overlay shows " << std::hex << x.PixelAt(kSpotX, kSpotY);
        // The capture-type window lies above the overlay: once it has painted, a point of it
        // shows neither the pattern nor the dimmed pattern.
        const int midX = typeX + kTypeWidth / 2, midY = typeY + kTypeHeight - 8;
        unsigned char rgb[3];
        PatternAt(midX, midY, rgb);
        auto isScreen = [&](uint32_t seen) {
            int undimmed = 0, dimmed = 0;
            for (int i = 0; i < 3; ++i) {
                const int v = int((seen >> (16 - 8 * i)) & 0xFF);
                undimmed += std::abs(v - int(rgb[i]));
                dimmed += std::abs(v - int(rgb[i]) / 2);
            }
            return undimmed <= 6 || dimmed <= 6;
        };
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (isScreen(x.PixelAt(midX, midY)) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(isScreen(x.PixelAt(midX, midY)))
            << "the screen shows through the capture-type window";
        if (n == 2) {
            Screenshot("second-session");
        }
        ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << program.Log();
        EXPECT_TRUE(x.WaitForPixel(kSpotX, kSpotY, session.colour, kStepSeconds))
            << "the overlay stays after the session";
    }
    EXPECT_TRUE(program.Running());
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

TEST_F(CaptureTest, NamingGapsAreFilledFirstAndAThumbnailGoesBeside) {
    WritePreferences(Basic(false) + "\t<key>thumbnail</key>\n\t<true/>\n"
                                    "\t<key>thumbnail_width</key>\n\t<integer>80</integer>\n"
                                    "\t<key>thumbnail_height</key>\n\t<integer>60</integer>\n");
    std::ofstream(Desktop() / "screencapture001.png") << "one";
    std::ofstream(Desktop() / "screencapture003.png") << "three";
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture002_thumb.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(Listing(Desktop()),
              (std::vector<std::string>{"screencapture001.png", "screencapture002.png",
                                        "screencapture002_thumb.png", "screencapture003.png"}));
    EXPECT_EQ(ReadFile(Desktop() / "screencapture001.png"), "one");
    EXPECT_EQ(DecodedPixels((Desktop() / "screencapture002.png").string()),
              PatternBytes(kSelLeft, kSelTop, kSelRight - kSelLeft, kSelBottom - kSelTop));
    EXPECT_EQ(ProgramRunner::ToolOutput({"identify", "-format", "%wx%h",
                                         (Desktop() / "screencapture002_thumb.png").string()}),
              "80x60");
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

TEST_F(CaptureTest, NoFreeNameIsReportedAndNothingIsWritten) {
    WritePreferences(Basic(false));
    for (int n = 1; n <= Settings::kMaxOutputNumber; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "screencapture%03d.png", n);
        std::ofstream(Desktop() / name);
    }
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForLog(MessageText(114))) << program.Log();
    EXPECT_EQ(Listing(Desktop()).size(), size_t(Settings::kMaxOutputNumber));
    EXPECT_EQ(fs::file_size(Desktop() / "screencapture001.png"), 0u);
    EXPECT_TRUE(program.Running());
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    EXPECT_TRUE(WIFEXITED(program.ExitStatus()));
}

TEST_F(CaptureTest, AnUnusableOutputFolderIsReportedLeavingNothingBehind) {
    // Tests run as root, where permissions do not stop a write: a regular file stands where the
    // output folder should be.
    fs::path blocker = fs::path(program.home()) / "notafolder";
    std::ofstream(blocker) << "keep";
    WritePreferences(Basic(false) + "\t<key>output_folder</key>\n\t<string>" + blocker.string() +
                     "</string>\n\t<key>thumbnail</key>\n\t<true/>\n");
    std::vector<std::string> before = Listing(program.home());
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForLog(MessageText(115))) << program.Log();
    EXPECT_EQ(ReadFile(blocker), "keep");
    EXPECT_TRUE(Listing(Desktop()).empty());
    std::vector<std::string> after = Listing(program.home());
    after.erase(std::remove(after.begin(), after.end(), "program.log"), after.end());
    before.erase(std::remove(before.begin(), before.end(), "program.log"), before.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(program.Running()) << "the program runs on after a failed save";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// A full disk (a file-size limit of the program's process, one byte below the size the capture
// has without it) in PDF, SWF and PNG: nothing is left under a real name or beside it, message
// 115 is shown with the cause as its detail, and the program runs on although it was to quit
// after saving.
TEST_F(CaptureTest, AFullDiskShowsMessage115WithItsCauseAndLeavesNothing) {
    struct Case {
        const char* format;
        const char* extension;
    };
    // Starts the program with the format and the limit, and captures the default selection.
    auto capture = [&](ProgramRunner& run, const Case& c, rlim_t limit) {
        std::string entries = Basic(false);
        entries.replace(entries.find("<string>png</string>"), 20,
                        std::string("<string>") + c.format + "</string>");
        entries.replace(entries.find("quit_after_saving</key>\n\t<false/>"), 33,
                        "quit_after_saving</key>\n\t<true/>");
        run.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n"
                             "\t<key>interface_sounds</key>\n\t<false/>\n" +
                             entries);
        // The limit is inherited by the program; the test's own is restored at once.
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit lower = old;
        lower.rlim_cur = std::min(limit, old.rlim_cur);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
        const bool started = run.Start();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        ASSERT_TRUE(started);
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds))
            << run.Log();
        ASSERT_EQ(Tool({"xdotool", "key", "super+shift+5"}), 0);
        int typeX = 0, typeY = 0;
        ASSERT_TRUE(pattern.WaitForWindow(run.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY))
            << run.Log();
        ClickAt(typeX + 16 + 56, typeY + 14 + 40); // the Screen button
        ASSERT_TRUE(pattern.WaitForNoWindow(run.pid(), kTypeWidth, kTypeHeight));
        ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    };
    for (const Case& c : {Case{"png", ".png"}, Case{"pdf", ".pdf"}, Case{"swf", ".swf"}}) {
        SCOPED_TRACE(c.format);
        uintmax_t whole = 0;
        {
            ProgramRunner free;
            capture(free, c, RLIM_INFINITY);
            const fs::path saved =
                fs::path(free.home()) / "Desktop" / (std::string("screencapture001") + c.extension);
            ASSERT_TRUE(free.WaitForExit(kStepSeconds)) << free.Log();
            ASSERT_TRUE(fs::exists(saved)) << free.Log();
            whole = fs::file_size(saved);
        }
        ProgramRunner run;
        capture(run, c, whole - 1);
        const std::string cause = std::string("cause: ") + std::strerror(EFBIG);
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (run.Log().find(MessageText(115)) == std::string::npos ||
               run.Log().find(cause) == std::string::npos) {
            ASSERT_LT(Clock::now(), deadline)
                << run.Log() << "\nfiles: "
                << ::testing::PrintToString(Listing(fs::path(run.home()) / "Desktop"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The message box is on screen, and the program did not quit.
        EXPECT_TRUE(x.WaitForWindowsOf(run.pid(), kStepSeconds));
        EXPECT_TRUE(run.Running()) << run.Log();
        EXPECT_TRUE(Listing(fs::path(run.home()) / "Desktop").empty());
        kill(run.pid(), SIGTERM);
        ASSERT_TRUE(run.WaitForExit(kStepSeconds));
    }
}

TEST_F(CaptureTest, ADelayedCaptureHoldsWhatTheScreenShowsAfterTheDelay) {
    WritePreferences(Basic(false) +
                     "\t<key>timed_screenshot</key>\n\t<true/>\n"
                     "\t<key>timed_screenshot_delay</key>\n\t<integer>2000</integer>\n");
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    // The capture windows go; during the delay a window of one colour covers the selection.
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    pattern.ShowSolidWindow(kSelLeft, kSelTop, kSelRight - kSelLeft, kSelBottom - kSelTop,
                            0x3366CC);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(program.Running());
    std::string solid;
    for (int i = 0; i < (kSelRight - kSelLeft) * (kSelBottom - kSelTop); ++i) {
        solid += "\x33\x66\xCC";
    }
    std::string pixels;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // The file is complete once it decodes (it is moved into place whole, so this is at once).
    while ((pixels = DecodedPixels((Desktop() / "screencapture001.png").string())).empty() &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(pixels == solid) << "the picture is not the screen after the delay";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// The emergency exit ends the program during a delayed capture's wait too, long before the
// delay is over: nothing is saved and the preferences are those of before the run.
TEST_F(CaptureTest, TheEmergencyExitEndsTheProgramDuringADelayedCapturesWait) {
    WritePreferences(Basic(false) +
                     "\t<key>timed_screenshot</key>\n\t<true/>\n"
                     "\t<key>timed_screenshot_delay</key>\n\t<integer>600000</integer>\n");
    const std::string before = ReadFile(program.PreferencesFile());
    const auto written = fs::last_write_time(program.PreferencesFile());
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    // The capture windows go: the ten minutes' wait has begun.
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << program.Log();
    ASSERT_TRUE(program.Running());
    ASSERT_EQ(Tool({"xdotool", "key", "super+ctrl+alt+shift+KP_Enter"}), 0);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds)) << "still waiting after the emergency key";
    ASSERT_TRUE(WIFEXITED(program.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
    EXPECT_TRUE(Listing(Desktop()).empty()) << "a capture was saved";
    EXPECT_EQ(ReadFile(program.PreferencesFile()), before);
    EXPECT_EQ(fs::last_write_time(program.PreferencesFile()), written);
}

// A picked window is saved as the screen shows it when the hot key freezes it: under a window
// manager with the frame the manager draws around it (found from the window's
// _NET_FRAME_EXTENTS, and read back from the screen before the hot key), the window's own part
// in its colour.
TEST_F(CaptureTest, AnObjectCaptureSavesThePickedWindow) {
    WritePreferences(Basic(true));
    // In the middle of the screen, whatever its size (the pane opens in a corner).
    const int width = 300, height = 200;
    const int left = (pattern.Width() - width) / 2, top = (pattern.Height() - height) / 2;
    pattern.ShowSolidWindow(left, top, width, height, 0xC03010);
    XProbe::ClientWindow target;
    ASSERT_TRUE(x.FindWindowOf(getpid(), width, height, &target));
    StartAndWaitUntilReady();
    const int frameLeft = target.x - target.frameLeft, frameTop = target.y - target.frameTop;
    const int frameWidth = width + target.frameLeft + target.frameRight;
    const int frameHeight = height + target.frameTop + target.frameBottom;
    const std::string geometry = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
    const std::string framed = ProgramRunner::ToolOutput(
        {"import", "-window", "root", "-crop",
         geometry + "+" + std::to_string(frameLeft) + "+" + std::to_string(frameTop), "-depth", "8",
         "rgb:-"});
    ASSERT_EQ(framed.size(), size_t(frameWidth) * frameHeight * 3) << "the screen read back";
    EnterMode(true, true);
    Screenshot("objects-pane");
    int px = 0, py = 0;
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kObjectsPaneHeight, &px, &py));
    ASSERT_TRUE(px >= left + width || py >= top + height || px + kScreenPaneWidth <= left ||
                py + kObjectsPaneHeight <= top)
        << "the pane covers the window: " << px << "," << py;
    // A click on the window picks it; Return captures it.
    ClickAt(target.x + width / 2, target.y + height / 2);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    const fs::path saved = Desktop() / "screencapture001.png";
    ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(ProgramRunner::ToolOutput({"identify", "-format", "%wx%h", saved.string()}),
              geometry);
    EXPECT_TRUE(DecodedPixels(saved.string()) == framed)
        << "the saved window is not what the screen showed";
    const std::string inside = ProgramRunner::ToolOutput(
        {"convert", saved.string(), "-crop",
         std::to_string(width) + "x" + std::to_string(height) + "+" +
             std::to_string(target.frameLeft) + "+" + std::to_string(target.frameTop),
         "-depth", "8", "rgb:-"});
    std::string solid;
    for (int i = 0; i < width * height; ++i) {
        solid += "\xC0\x30\x10";
    }
    EXPECT_TRUE(inside == solid) << "the window's own part is not its colour";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

bool WaitForWindowOtherThan(XProbe& x, pid_t pid, int width, int height,
                            XProbe::ClientWindow* found);

// A click on the bare desktop (the root window, no window under it) after a window was picked:
// nothing is picked, so Return saves nothing, says why, and the session stays.
TEST_F(CaptureTest, AClickOnTheBareDesktopPicksNothingAndReturnSavesNothing) {
    WritePreferences(Basic(true));
    const int width = 300, height = 200;
    const int left = (pattern.Width() - width) / 2, top = (pattern.Height() - height) / 2;
    pattern.ShowSolidWindow(left, top, width, height, 0x2060C0);
    XProbe::ClientWindow target;
    ASSERT_TRUE(x.FindWindowOf(getpid(), width, height, &target));
    ASSERT_TRUE(pattern.Hide());
    StartAndWaitUntilReady();
    EnterMode(true, true);
    int px = 0, py = 0;
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kObjectsPaneHeight, &px, &py));
    // A corner of the screen away from the pane (and its frame): only the root is there.
    const int margin = 30;
    const bool paneLeft = px < pattern.Width() / 2, paneTop = py < pattern.Height() / 2;
    const int bareX = paneLeft ? pattern.Width() - margin : margin;
    const int bareY = paneTop ? pattern.Height() - margin : margin;
    ClickAt(target.x + width / 2, target.y + height / 2);
    ClickAt(bareX, bareY);
    Screenshot("objects-bare-desktop");
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    // Return says why nothing is saved; the message goes with Return and the pane stays.
    XProbe::ClientWindow message;
    ASSERT_TRUE(
        WaitForWindowOtherThan(x, program.pid(), kScreenPaneWidth, kObjectsPaneHeight, &message))
        << "no message for a Return with nothing picked; log:\n"
        << program.Log();
    Screenshot("objects-bare-desktop-message");
    ASSERT_NO_FATAL_FAILURE(AnswerMessageWithReturn(message));
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kObjectsPaneHeight, &px, &py))
        << "the pane stays for another pick";
    // The session goes on: Escape in the pane goes back to the type choice, and Escape there
    // ends the session with nothing saved.
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    int typeX = 0, typeY = 0;
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY))
        << "Return ended the session with nothing picked; log:\n"
        << program.Log();
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_TRUE(Listing(Desktop()).empty());
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// The pointer inside the selection when the screen is frozen: its image is in the file only with
// show_cursor on.
TEST_F(CaptureTest, TheCursorIsInTheFileOnlyWhenAskedFor) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ProgramRunner run;
        std::string prefs = Basic(false);
        prefs.replace(prefs.find("<key>show_cursor</key>\n\t<false/>"),
                      std::string("<key>show_cursor</key>\n\t<false/>").size(),
                      std::string("<key>show_cursor</key>\n\t<") + (shown ? "true" : "false") +
                          "/>");
        run.WritePreferences("\t<key>show_startup_message</key>\n\t<false/>\n" + prefs);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds));
        ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "200", "key", "super+shift+5"}), 0);
        int typeX = 0, typeY = 0;
        ASSERT_TRUE(pattern.WaitForWindow(run.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY));
        ClickAt(typeX + 16 + 56, typeY + 14 + 40);
        ASSERT_TRUE(pattern.WaitForNoWindow(run.pid(), kTypeWidth, kTypeHeight));
        ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
        fs::path saved = fs::path(run.home()) / "Desktop" / "screencapture001.png";
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (!fs::exists(saved) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(saved)) << run.Log();
        ASSERT_TRUE(x.WaitForNoWindowsOf(run.pid(), kStepSeconds));
        std::string pixels = DecodedPixels(saved.string());
        std::string expected =
            PatternBytes(kSelLeft, kSelTop, kSelRight - kSelLeft, kSelBottom - kSelTop);
        ASSERT_EQ(pixels.size(), expected.size());
        EXPECT_EQ(pixels != expected, shown);
        kill(run.pid(), SIGTERM);
        ASSERT_TRUE(run.WaitForExit(kStepSeconds));
    }
}

TEST_F(CaptureTest, QuitInTheTypeWindowEndsTheSessionAndTheProgramKeepingItsBoxes) {
    WritePreferences(Basic(false) + "\t<key>open_after_saving</key>\n\t<false/>\n");
    StartAndWaitUntilReady();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ClickAt(typeX + 16 + 88, typeY + 134 + 11);  // "Open after saving" checked
    ClickAt(typeX + 208 + 36, typeY + 222 + 13); // Quit
    ASSERT_TRUE(program.WaitForExit(kStepSeconds)) << program.Log();
    ASSERT_TRUE(WIFEXITED(program.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
    EXPECT_TRUE(Listing(Desktop()).empty());
    EXPECT_EQ(ProgramRunner::ToolOutput(
                  {"/usr/bin/python3", "-c",
                   "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))"
                   "['open_after_saving'])",
                   program.PreferencesFile()}),
              "True\n");
}

// "Quit after saving" unticked by a click and the session cancelled with Escape: the next
// session shows the box unticked (no tick in its square), a normal end stores it in the
// preferences file, and after a restart a saved capture leaves the program running.
TEST_F(CaptureTest, AnUntickedQuitBoxStaysUntickedAfterEscapeAndTheNextSaveKeepsTheProgram) {
    std::string entries = Basic(false);
    entries.replace(entries.find("quit_after_saving</key>\n\t<false/>"), 33,
                    "quit_after_saving</key>\n\t<true/>");
    WritePreferences(entries);
    StartAndWaitUntilReady();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kTypeWidth, kTypeHeight));
    // The tick is a dark mark inside the box's square (the left end of "Quit after saving" in
    // IDD_CAPTURE_TYPE); the square's edge changes with the focus, its inside does not.
    constexpr int kBoxLeft = 200, kBoxTop = 134, kBoxHeight = 22;
    auto ticked = [&] {
        const std::string pixels = x.ScreenArea(typeX + kBoxLeft + 3, typeY + kBoxTop + 7, 8, 8);
        int dark = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const auto max = std::max({(unsigned char)pixels[i], (unsigned char)pixels[i + 1],
                                       (unsigned char)pixels[i + 2]});
            dark += max < 110;
        }
        return dark >= 4;
    };
    auto waitForBox = [&](bool wanted) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (ticked() != wanted && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ticked() == wanted;
    };
    ASSERT_TRUE(waitForBox(true)) << "the box is not shown ticked as the preferences have it";
    ClickAt(typeX + kBoxLeft + 88, typeY + kBoxTop + kBoxHeight / 2);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY()}), 0);
    ASSERT_TRUE(waitForBox(false)) << "the click did not untick the box";
    Screenshot("quit-box-unticked");
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << program.Log();

    StartSession(&typeX, &typeY);
    ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kTypeWidth, kTypeHeight));
    EXPECT_TRUE(waitForBox(false)) << "the next session does not show the box as the user left it";
    Screenshot("quit-box-next-session");
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    EXPECT_EQ(ProgramRunner::ToolOutput(
                  {"/usr/bin/python3", "-c",
                   "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))"
                   "['quit_after_saving'])",
                   program.PreferencesFile()}),
              "False\n");

    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds));
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    // The program answers the hot key again: it did not end after the save.
    StartSession(&typeX, &typeY);
    ASSERT_TRUE(program.Running());
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// The keyboard alone: the capture-type window opens with the Screen button focused, so Space
// enters the area mode; Escape goes back to the type choice and then ends the session.
TEST_F(CaptureTest, SpaceOnTheFocusedScreenButtonAndEscapeWorkFromTheKeyboard) {
    WritePreferences(Basic(false));
    StartAndWaitUntilReady();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kTypeWidth, kTypeHeight))
        << "the capture-type window did not take the keyboard focus";
    ASSERT_EQ(Tool({"xdotool", "key", "space"}), 0);
    ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kTypeWidth, kTypeHeight))
        << "Space did not press the Screen button; log:\n"
        << program.Log();
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY));
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_TRUE(Listing(Desktop()).empty());
    EXPECT_TRUE(program.Running());
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// Positions inside the program's windows, from the nib (IDD_SCREEN, IDD_CAPTURE_TYPE, IDD_PREFS).
constexpr int kWidthFieldX = 210 + 28, kWidthFieldY = 34 + 12;
constexpr int kPrefsButtonX = 96 + 52, kPrefsButtonY = 222 + 13;
constexpr int kPrefsWidth = 440, kPrefsHeight = 392;
constexpr int kHotKeyFieldX = 64 + 48, kHotKeyFieldY = 32 + 13;

constexpr int kHeightFieldX = 294 + 28, kHeightFieldY = 34 + 12;

// A session, its Preferences, and a click into their hot-key field.
void CaptureTest::OpenThePreferences(int* prefsX, int* prefsY) {
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ClickAt(typeX + kPrefsButtonX, typeY + kPrefsButtonY);
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kPrefsWidth, kPrefsHeight, prefsX, prefsY))
        << program.Log();
}

void CaptureTest::ClickIntoTheHotKeyField() {
    int prefsX = 0, prefsY = 0;
    ASSERT_NO_FATAL_FAILURE(OpenThePreferences(&prefsX, &prefsY));
    // Keys typed before the window manager has given the dialog the keyboard go elsewhere (and
    // Return would then be the armed field's key): the click is repeated until the keyboard is
    // in the dialog.
    for (int attempt = 0;; ++attempt) {
        ClickAt(prefsX + kHotKeyFieldX, prefsY + kHotKeyFieldY);
        if (pattern.WaitForFocus(program.pid(), kPrefsWidth, kPrefsHeight, 3.0) || attempt == 3) {
            break;
        }
    }
}

void CaptureTest::CloseThePreferencesAndEndTheSession(const char* key) {
    ASSERT_EQ(Tool({"xdotool", "key", key}), 0);
    ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kPrefsWidth, kPrefsHeight))
        << key << " did not close the Preferences";
    ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kTypeWidth, kTypeHeight)) << program.Log();
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
}

// Polls until the program shows a window of another size than the given one and than the
// screen (the overlay): a message or a dialog over it; its geometry in `found`.
bool WaitForWindowOtherThan(XProbe& x, pid_t pid, int width, int height,
                            XProbe::ClientWindow* found) {
    auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
    while (Clock::now() < deadline) {
        for (const XProbe::ClientWindow& w : x.WindowsOf(pid)) {
            const bool overlay = w.width == x.ScreenWidth() && w.height == x.ScreenHeight();
            if (!overlay && (w.width != width || w.height != height)) {
                *found = w;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// With the preferences' entries, "Choose file name" and the output folder `out` (made): the
// program, an area session without a pane, Return, and the save dialog with the keyboard.
void CaptureTest::OpenTheSaveDialog(const std::string& entries, const fs::path& out,
                                    XProbe::ClientWindow* dialog) {
    fs::create_directories(out);
    WritePreferences(entries +
                     "\t<key>choose_filename</key>\n\t<true/>\n"
                     "\t<key>output_folder</key>\n\t<string>" +
                     out.string() + "/</string>\n");
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForWindowOtherThan(x, program.pid(), 0, 0, dialog)) << program.Log();
    ASSERT_TRUE(x.WaitForFocusIn(dialog->id, kStepSeconds));
}

// A width typed into the Screen pane and committed at once with Return is what is captured; a
// width of 0 is refused with the selection's own message, nothing is saved, and the field holds
// the width it had (Return then captures that).
TEST_F(CaptureTest, AWidthTypedAndCommittedWithReturnIsCapturedAndZeroIsRefused) {
    WritePreferences(Basic(true));
    StartAndWaitUntilReady();
    EnterMode(false, true);
    int px = 0, py = 0;
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &px, &py));
    Screenshot("screen-pane");
    // Into the width field, all of it selected (Ctrl+A), 0, Return.
    ClickAt(px + kWidthFieldX, py + kWidthFieldY);
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "0"}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    XProbe::ClientWindow message;
    ASSERT_TRUE(
        WaitForWindowOtherThan(x, program.pid(), kScreenPaneWidth, kScreenPaneHeight, &message))
        << "no message for a width of 0; log:\n"
        << program.Log();
    Screenshot("zero-width-message");
    ASSERT_NO_FATAL_FAILURE(AnswerMessageWithReturn(message));
    EXPECT_TRUE(Listing(Desktop()).empty()) << "nothing is saved";
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &px, &py))
        << "the pane stays open";

    // 200 typed over the restored width, and Return at once: a capture 200 wide.
    ClickAt(px + kWidthFieldX, py + kWidthFieldY);
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "200"}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(DecodedPixels((Desktop() / "screencapture001.png").string()),
              PatternBytes(kSelLeft, kSelTop, 200, kSelBottom - kSelTop));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// A still that cannot be written does not lose the capture. The output folder is a regular
// file (permissions do not stop a write by root, and a read-only mount needs rights the tests
// may not have). After the message, with its cause, and its OK, the session is back as it was:
// the overlay over the frozen screen and the pane. Escape goes back to the capture-type window,
// "Choose file name" is ticked, Screen and Return open the save dialog, a name in another folder
// is typed, and that file holds what the screen showed, read back by ImageMagick before the
// session. Quit after saving is on: the program ends only after the save that worked.
// Delayed: the capture windows go for the wait, during which a window covers the selection; it
// is taken away once the message shows. The session comes back on the picture frozen after the
// wait, and that picture is what is saved, with no second wait.
class CaptureUnwritableTest : public CaptureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureUnwritableTest, TheSessionComesBackAndTheCaptureIsSavedElsewhere) {
    const bool delayed = GetParam();
    const fs::path blocker = fs::path(program.home()) / "notafolder";
    std::ofstream(blocker) << "keep";
    const fs::path elsewhere = fs::path(program.home()) / "elsewhere";
    fs::create_directories(elsewhere);
    std::string entries =
        Basic(true) + "\t<key>output_folder</key>\n\t<string>" + blocker.string() + "</string>\n";
    entries.replace(entries.find("quit_after_saving</key>\n\t<false/>"), 33,
                    "quit_after_saving</key>\n\t<true/>");
    if (delayed) {
        entries += "\t<key>timed_screenshot</key>\n\t<true/>\n"
                   "\t<key>timed_screenshot_delay</key>\n\t<integer>1000</integer>\n";
    }
    WritePreferences(entries);
    const int dx = 40, dy = 30;
    const int left = kSelLeft, top = kSelTop;
    const int width = kSelRight + dx - left, height = kSelBottom + dy - top;
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(left) + "+" + std::to_string(top);
    constexpr uint32_t kCover = 0x3366CC;
    std::string expected;
    if (delayed) {
        for (int i = 0; i < width * height; ++i) {
            expected += "\x33\x66\xCC";
        }
    } else {
        expected = ProgramRunner::ToolOutput(
            {"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"});
    }
    ASSERT_EQ(expected.size(), size_t(width) * height * 3) << "the screen read back";
    // The home as it is before the run, apart from the program's log.
    auto home = [&] {
        std::vector<std::string> names = Listing(program.home());
        names.erase(std::remove(names.begin(), names.end(), "program.log"), names.end());
        return names;
    };
    const std::vector<std::string> before = home();

    StartAndWaitUntilReady();
    EnterMode(false, true);
    DragCorner(dx, dy, true);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    unsigned cover = 0;
    if (delayed) {
        ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds)) << program.Log();
        cover = pattern.ShowSolidWindow(left, top, width, height, kCover);
        ASSERT_NE(cover, 0u);
    }
    // The message, with the cause under it.
    ASSERT_TRUE(WaitForLog(MessageText(115))) << program.Log();
    ASSERT_TRUE(WaitForLog("cause: ")) << program.Log();
    XProbe::ClientWindow message;
    ASSERT_TRUE(
        WaitForWindowOtherThan(x, program.pid(), kScreenPaneWidth, kScreenPaneHeight, &message))
        << program.Log();
    if (delayed) {
        ASSERT_EQ(Tool({"xdotool", "windowunmap", "--sync", std::to_string(cover)}), 0);
    }
    Screenshot(std::string("unwritable-message-") + (delayed ? "delayed" : "now"));
    ASSERT_NO_FATAL_FAILURE(AnswerMessageWithReturn(message));
    EXPECT_EQ(ReadFile(blocker), "keep");
    EXPECT_EQ(home(), before) << "something was left behind";

    // The session is back: the overlay and the pane, the program still running.
    XProbe::ClientWindow overlay;
    ASSERT_TRUE(
        x.WaitForWindowOf(program.pid(), x.ScreenWidth(), x.ScreenHeight(), &overlay, kStepSeconds))
        << "no overlay after the failed save; log:\n"
        << program.Log();
    int paneX = 0, paneY = 0;
    ASSERT_TRUE(
        pattern.WaitForWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &paneX, &paneY))
        << "no pane after the failed save";
    ASSERT_TRUE(program.Running());
    if (delayed) {
        // The overlay shows the screen frozen after the wait: the covering window, gone since.
        const int spotX = left + width / 4, spotY = top + height / 4;
        EXPECT_TRUE(x.WaitForPixel(spotX, spotY, kCover, kStepSeconds))
            << std::hex << x.PixelAt(spotX, spotY);
    }
    Screenshot(std::string("unwritable-back-") + (delayed ? "delayed" : "now"));

    // Back to the type choice, "Choose file name", Screen, Return: the save dialog.
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    int typeX = 0, typeY = 0;
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY));
    ClickAt(typeX + 200 + 88, typeY + 108 + 11);
    ClickAt(typeX + 16 + 56, typeY + 14 + 40);
    ASSERT_TRUE(
        pattern.WaitForWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &paneX, &paneY));
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    XProbe::ClientWindow dialog;
    ASSERT_TRUE(
        WaitForWindowOtherThan(x, program.pid(), kScreenPaneWidth, kScreenPaneHeight, &dialog))
        << program.Log();
    ASSERT_TRUE(x.WaitForFocusIn(dialog.id, kStepSeconds));
    const fs::path saved = elsewhere / "mine.png";
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", saved.string()}), 0);
    // While the dialog still follows the typed path (its folder list and completion catch up
    // under load) Return can be taken by them: it is pressed again while the dialog stays.
    for (int attempt = 0; attempt < 4 && !fs::exists(saved); ++attempt) {
        const auto shown = x.WindowsOf(program.pid());
        if (attempt > 0 && std::none_of(shown.begin(), shown.end(),
                                        [&](const auto& w) { return w.id == dialog.id; })) {
            break;
        }
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        x.WaitForNoWindowOf(program.pid(), dialog.width, dialog.height, 5);
    }
    Screenshot(std::string("unwritable-saved-") + (delayed ? "delayed" : "now"));
    ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
    ASSERT_TRUE(program.WaitForExit(kStepSeconds)) << "quit after saving; log:\n" << program.Log();
    EXPECT_EQ(Listing(elsewhere), std::vector<std::string>{"mine.png"});
    const std::string pixels = DecodedPixels(saved.string());
    ASSERT_EQ(pixels.size(), expected.size()) << "not " << width << " x " << height;
    EXPECT_TRUE(pixels == expected) << "the saved capture is not what the screen showed";
}

INSTANTIATE_TEST_SUITE_P(Timing, CaptureUnwritableTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Delayed" : "Now");
                         });

// The save dialog opens in the output folder: Return on the proposed name saves there.
TEST_F(CaptureTest, TheSaveDialogOpensInTheOutputFolder) {
    const fs::path out = fs::path(program.home()) / "shots";
    XProbe::ClientWindow dialog;
    ASSERT_NO_FATAL_FAILURE(OpenTheSaveDialog(Basic(false), out, &dialog));
    Screenshot("save-dialog");
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(out / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(Listing(out), std::vector<std::string>{"screencapture001.png"});
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// The default format (SWF) and "Choose file name": pick.png typed in the save dialog with Return
// is refused with a message naming both formats, and the dialog stays; after the message, the
// name pick.swf is saved, in SWF (`file` as the oracle), and nothing is written under pick.png.
TEST_F(CaptureTest, ASaveAsNameWithAnotherFormatsExtensionIsRefusedAndTheDialogStays) {
    const fs::path out = fs::path(program.home()) / "shots";
    std::string entries = Basic(false);
    entries.erase(0, entries.find("\t<key>show_caption_options"));
    XProbe::ClientWindow dialog;
    ASSERT_NO_FATAL_FAILURE(OpenTheSaveDialog(entries, out, &dialog));
    auto dialogShown = [&] {
        const auto shown = x.WindowsOf(program.pid());
        return std::any_of(shown.begin(), shown.end(),
                           [&](const auto& w) { return w.id == dialog.id; });
    };
    // The message: a window of the program besides the dialog and the overlay.
    auto waitForMessage = [&](XProbe::ClientWindow* found) {
        auto deadline = Clock::now() + std::chrono::duration<double>(kStepSeconds);
        while (Clock::now() < deadline) {
            for (const XProbe::ClientWindow& w : x.WindowsOf(program.pid())) {
                if (w.id != dialog.id &&
                    !(w.width == x.ScreenWidth() && w.height == x.ScreenHeight())) {
                    *found = w;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "pick.png"}), 0);
    XProbe::ClientWindow message;
    // Return can be taken by the dialog's completion while it catches up: pressed again while
    // neither a message nor a file came.
    bool refused = false;
    for (int attempt = 0; attempt < 4 && !refused; ++attempt) {
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        refused = waitForMessage(&message);
        ASSERT_FALSE(fs::exists(out / "pick.png"));
    }
    ASSERT_TRUE(refused) << "no message for pick.png; log:\n" << program.Log();
    Screenshot("save-as-refused");
    ASSERT_NO_FATAL_FAILURE(AnswerMessageWithReturn(message));
    ASSERT_TRUE(dialogShown()) << "the dialog did not stay";
    ASSERT_TRUE(x.WaitForFocusIn(dialog.id, kStepSeconds));
    EXPECT_TRUE(Listing(out).empty());

    const fs::path saved = out / "pick.swf";
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "pick.swf"}), 0);
    for (int attempt = 0; attempt < 4 && !fs::exists(saved) && dialogShown(); ++attempt) {
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        WaitForFile(saved);
    }
    ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(Listing(out), std::vector<std::string>{"pick.swf"});
    EXPECT_EQ(ProgramRunner::ToolOutput({"file", "-b", "--mime-type", saved.string()}),
              "application/x-shockwave-flash\n");
    EXPECT_TRUE(program.Running());
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// With keep aspect ratio and an output size of 320 x 240, the selection doubled by typing its
// width (Tab) and then its height (Return): the output keeps the size the user set, so the saved
// file is 320 x 240, not a size compounded from the two steps.
TEST_F(CaptureTest, TypedSelectionSidesWithKeepAspectSaveTheOutputSizeTheUserSet) {
    WritePreferences(Basic(true) + "\t<key>keep_aspect_ratio</key>\n\t<true/>\n"
                                   "\t<key>match_capture_dimensions</key>\n\t<false/>\n");
    StartAndWaitUntilReady();
    EnterMode(false, true);
    int px = 0, py = 0;
    ASSERT_TRUE(pattern.FindWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &px, &py));
    ClickAt(px + kWidthFieldX, py + kWidthFieldY);
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "640"}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", "Tab"}), 0);
    ClickAt(px + kHeightFieldX, py + kHeightFieldY);
    ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "480"}), 0);
    Screenshot("keep-aspect-typed");
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    const fs::path saved = Desktop() / "screencapture001.png";
    ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_EQ(ProgramRunner::ToolOutput({"identify", "-format", "%wx%h", saved.string()}),
              "320x240");
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// With keep aspect ratio, a selection of 302 x 225 typed, one output side typed (Tab), and
// Return in the other output field: the saved file has the side typed, and the other side is
// the selection's proportion of it to the nearest pixel (identify).
TEST_F(CaptureTest, ATypedOutputSideWithKeepAspectIsTheSavedSide) {
    constexpr int kOutputWidthFieldX = 72 + 32, kOutputHeightFieldX = 204 + 32;
    constexpr int kOutputFieldY = 106 + 12;
    struct Case {
        bool typedWidth;
        const char* typed;
    } cases[] = {{true, "151"}, {false, "113"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typedWidth ? "width " : "height ") + c.typed);
        fs::remove_all(Desktop());
        fs::create_directories(Desktop());
        WritePreferences(Basic(true) + "\t<key>keep_aspect_ratio</key>\n\t<true/>\n"
                                       "\t<key>match_capture_dimensions</key>\n\t<false/>\n");
        StartAndWaitUntilReady();
        EnterMode(false, true);
        int px = 0, py = 0;
        ASSERT_TRUE(
            pattern.FindWindow(program.pid(), kScreenPaneWidth, kScreenPaneHeight, &px, &py));
        ClickAt(px + kWidthFieldX, py + kWidthFieldY);
        ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "302"}), 0);
        ASSERT_EQ(Tool({"xdotool", "key", "Tab"}), 0);
        ClickAt(px + kHeightFieldX, py + kHeightFieldY);
        ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", "225"}), 0);
        ASSERT_EQ(Tool({"xdotool", "key", "Tab"}), 0);
        ClickAt(px + (c.typedWidth ? kOutputWidthFieldX : kOutputHeightFieldX), py + kOutputFieldY);
        ASSERT_EQ(Tool({"xdotool", "key", "ctrl+a", "type", c.typed}), 0);
        ASSERT_EQ(Tool({"xdotool", "key", "Tab"}), 0);
        ClickAt(px + (c.typedWidth ? kOutputHeightFieldX : kOutputWidthFieldX), py + kOutputFieldY);
        Screenshot(std::string("keep-aspect-output-") + c.typed);
        ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
        const fs::path saved = Desktop() / "screencapture001.png";
        ASSERT_TRUE(WaitForFile(saved)) << Diagnosis("save");
        ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
        int width = 0, height = 0;
        ASSERT_EQ(
            std::sscanf(
                ProgramRunner::ToolOutput({"identify", "-format", "%w %h", saved.string()}).c_str(),
                "%d %d", &width, &height),
            2);
        const int typed = std::atoi(c.typed);
        EXPECT_EQ(c.typedWidth ? width : height, typed) << width << "x" << height;
        const double other = c.typedWidth ? typed * 225.0 / 302 : typed * 302.0 / 225;
        EXPECT_LE(std::abs((c.typedWidth ? height : width) - other), 0.5) << width << "x" << height;
        kill(program.pid(), SIGTERM);
        ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    }
}

// The Preferences opened from the capture-type window and confirmed with Return, then opened
// and left with Escape, change nothing: the file at exit is the one of a run without them.
TEST_F(CaptureTest, ReturnAndEscapeInThePreferencesLeaveThePreferencesFileUnchanged) {
    WritePreferences(Basic(false));
    StartAndWaitUntilReady();
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    const std::string before = ReadFile(program.PreferencesFile());
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds));
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        int prefsX = 0, prefsY = 0;
        ASSERT_NO_FATAL_FAILURE(OpenThePreferences(&prefsX, &prefsY));
        ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kPrefsWidth, kPrefsHeight));
        Screenshot(std::string("preferences-before-") + key);
        ASSERT_NO_FATAL_FAILURE(CloseThePreferencesAndEndTheSession(key));
    }
    // The capture hot key is still the one it was.
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kSuper | kShift));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    EXPECT_EQ(ReadFile(program.PreferencesFile()), before);
}

// A hot key that another client holds, chosen in the Preferences: the old one stays, the
// settings keep it, and after a restart the program has a working capture hot key.
TEST_F(CaptureTest, AHeldHotKeyChosenInThePreferencesLeavesAWorkingOneAfterARestart) {
    constexpr unsigned kF6 = 0xffc3;
    ASSERT_TRUE(x.Grab(kF6, kSuper | kShift)) << "as another program holds it";
    WritePreferences(Basic(false));
    StartAndWaitUntilReady();
    // A click into the hot-key field, F6 (Super and Shift stay checked), Return for OK.
    ASSERT_NO_FATAL_FAILURE(ClickIntoTheHotKeyField());
    ASSERT_EQ(Tool({"xdotool", "key", "F6"}), 0);
    Screenshot("preferences-f6");
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(pattern.WaitForNoWindow(program.pid(), kPrefsWidth, kPrefsHeight));
    // The refusal is said; the message goes with Return, once it has the keyboard (before,
    // Return would press the capture-type window's focused button).
    XProbe::ClientWindow message;
    ASSERT_TRUE(WaitForWindowOtherThan(x, program.pid(), kTypeWidth, kTypeHeight, &message))
        << program.Log();
    ASSERT_NO_FATAL_FAILURE(AnswerMessageWithReturn(message));
    ASSERT_TRUE(pattern.WaitForFocus(program.pid(), kTypeWidth, kTypeHeight));
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kSuper | kShift)) << "the old hot key still works";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));

    // The next start holds a capture hot key, and a session starts with it.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(x.WaitForKeyHeld(kKeypadEnter, kEmergencyMods, true, kStartSeconds));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kFive, kSuper | kShift)) << program.Log();
    int typeX = 0, typeY = 0;
    StartSession(&typeX, &typeY);
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

// Watermark pictures that once held up the capture or took gigabytes, and a small valid movie:
// with each as the watermark, the capture of the default selection is saved within the step
// limit, the program runs on, and its peak memory stays within a few hundred MB. A refused
// picture leaves the capture as the screen was; the movie's frame is drawn at the top left.
// Keypad 1 pressed in the Preferences' hot-key field is the keypad's 1 whether NumLock is on
// (the X server reports KP_1) or off (KP_End): after OK the program holds that key with Super
// and Shift, and it is stored as the keypad's 1 (key code 83).
class CaptureKeypadTest : public CaptureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureKeypadTest, KeypadOneChosenInThePreferencesIsThatKeyWhateverNumLock) {
    constexpr unsigned kNumLock = 0xff7f, kKeypadEnd = 0xff9c, kKeypadOne = 0xffb1;
    const bool numLock = GetParam();
    if (numLock) {
        x.TypeKeys({kNumLock}); // the server's lock, before the program starts
    }
    WritePreferences(Basic(false));
    StartAndWaitUntilReady();
    ASSERT_NO_FATAL_FAILURE(ClickIntoTheHotKeyField());
    // The keypad's 1 key by its key code, without touching NumLock (KP_End is its first level).
    x.TypeKeys({kKeypadEnd});
    Screenshot(std::string("keypad-one-") + (numLock ? "numlock" : "no-numlock"));
    ASSERT_NO_FATAL_FAILURE(CloseThePreferencesAndEndTheSession("Return"));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kKeypadOne, kSuper | kShift)) << program.Log();
    EXPECT_FALSE(x.IsKeyHeldByOthers(kFive, kSuper | kShift)) << "the old hot key is given up";
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    EXPECT_EQ(ProgramRunner::ToolOutput({"/usr/bin/python3", "-c",
                                         "import plistlib,sys; "
                                         "print(plistlib.load(open(sys.argv[1],'rb'))['hot_key'])",
                                         program.PreferencesFile()}),
              "83\n");
    if (numLock) {
        x.TypeKeys({kNumLock});
    }
}

INSTANTIATE_TEST_SUITE_P(NumLock, CaptureKeypadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "On" : "Off");
                         });

// The combination pressed in the hot-key field the way it will be used (Super down, Shift down,
// 7): the field takes 7, not the modifiers that went down first; after OK that combination
// opens a session, and 7 is what is stored (key code 26).
TEST_F(CaptureTest, ACombinationPressedInTheHotKeyFieldBecomesAWorkingHotKey) {
    constexpr unsigned kSeven = 0x37;
    WritePreferences(Basic(false));
    StartAndWaitUntilReady();
    ASSERT_NO_FATAL_FAILURE(ClickIntoTheHotKeyField());
    ASSERT_EQ(Tool({"xdotool", "key", "super+shift+7"}), 0);
    Screenshot("hot-key-super-shift-7");
    ASSERT_NO_FATAL_FAILURE(CloseThePreferencesAndEndTheSession("Return"));
    EXPECT_TRUE(x.IsKeyHeldByOthers(kSeven, kSuper | kShift)) << program.Log();
    EXPECT_FALSE(x.IsKeyHeldByOthers(kFive, kSuper | kShift)) << "the old hot key is given up";
    ASSERT_EQ(Tool({"xdotool", "key", "super+shift+7"}), 0);
    int typeX = 0, typeY = 0;
    ASSERT_TRUE(pattern.WaitForWindow(program.pid(), kTypeWidth, kTypeHeight, &typeX, &typeY))
        << "the new hot key opened no session; log:\n"
        << program.Log();
    ASSERT_EQ(Tool({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
    EXPECT_EQ(ProgramRunner::ToolOutput({"/usr/bin/python3", "-c",
                                         "import plistlib,sys; "
                                         "print(plistlib.load(open(sys.argv[1],'rb'))['hot_key'])",
                                         program.PreferencesFile()}),
              "26\n");
}

struct HostileWatermark {
    const char* name;
    const char* file; // its name in the program's home
    // Makes the file at the path, in a folder the test may use for its tools.
    std::function<bool(const std::string& path, const std::string& folder)> make;
    bool drawn; // a valid picture: its colour fills the watermark's box
};

void PrintTo(const HostileWatermark& c, std::ostream* out) {
    *out << c.name;
}

bool WriteBytes(const std::string& path, const picturetest::Bytes& bytes) {
    picturetest::WriteAll(path, bytes);
    return !bytes.empty() && fs::file_size(path) == bytes.size();
}

// The colour of the movie's frames, and the watermark's box (the settings' default size at the
// capture's top left).
constexpr const char* kMovieColour = "0x2060E0";
constexpr int kWatermarkSide = 80;
// The program's peak resident memory that a capture may reach.
constexpr long kPeakKilobytes = 400L << 10;

std::vector<HostileWatermark> HostileWatermarks() {
    return {
        {"Pict", "watermark.pict",
         [](const std::string& path, const std::string&) {
             // 65,535 planes of a 32,767-pixel row in 628 bytes.
             return WriteBytes(path, picturetest::HostilePict(65535, 32767, 628));
         },
         false},
        {"Photoshop", "watermark.psd",
         [](const std::string& path, const std::string&) {
             // 8192 x 8192 16-bit CMYK, raw, in 4 KB.
             return WriteBytes(path, picturetest::HostilePhotoshop(8192, 8192, 0, 4096));
         },
         false},
        {"EndlessJpeg", "watermark.jpg",
         [](const std::string& path, const std::string& folder) {
             // Every coefficient coded once at full precision, the luminance last; each copy of
             // that scan codes it again (an accepted progression). 40,000 copies over a 4096 x
             // 4096 picture (1.5 MB) keep a decoder without a scan limit busy for a minute.
             const picturetest::Bytes plain = picturetest::MakeProgressiveJpeg(
                 folder, "0,1,2: 0 0 0 0; 1: 1 63 0 0; 2: 1 63 0 0; 0: 1 63 0 0;",
                 "-size 4096x4096 xc:#3080C0");
             return !plain.empty() && WriteBytes(path, picturetest::RepeatLastScan(plain, 40000));
         },
         false},
        {"Fifo", "watermark.png",
         [](const std::string& path, const std::string&) {
             // Nothing ever writes to it.
             return mkfifo(path.c_str(), 0600) == 0;
         },
         false},
        {"SmallMovie", "watermark.mov",
         [](const std::string& path, const std::string&) {
             return Tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          std::string("color=c=") + kMovieColour + ":size=8x6:rate=2:duration=1",
                          "-c:v", "png", path}) == 0;
         },
         true},
    };
}

// The program's peak resident memory (VmHWM) in kB; -1 when it cannot be read.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

class HostileWatermarkTest : public CaptureTest,
                             public ::testing::WithParamInterface<HostileWatermark> {};

TEST_P(HostileWatermarkTest, TheCaptureIsSavedInSecondsWithinAFewHundredMB) {
    const HostileWatermark& c = GetParam();
    const std::string path = program.home() + "/" + c.file;
    const fs::path tools = fs::path(program.home()) / "tools";
    fs::create_directories(tools);
    ASSERT_TRUE(c.make(path, tools.string()));
    WritePreferences(Basic(false) +
                     "\t<key>watermark</key>\n\t<true/>\n"
                     "\t<key>watermark_path</key>\n\t<string>" +
                     path + "</string>\n");
    StartAndWaitUntilReady();
    EnterMode(false, false);
    ASSERT_EQ(Tool({"xdotool", "mousemove", AwayX(), AwayY(), "key", "Return"}), 0);
    ASSERT_TRUE(WaitForFile(Desktop() / "screencapture001.png")) << Diagnosis("save");
    ASSERT_TRUE(x.WaitForNoWindowsOf(program.pid(), kStepSeconds));
    ASSERT_TRUE(program.Running()) << program.Log();
    const long peak = PeakKilobytes(program.pid());
    ASSERT_GT(peak, 0);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow and quarantine are no measure
    EXPECT_LT(peak, kPeakKilobytes) << "peak resident memory in kB";
#endif
    const int width = kSelRight - kSelLeft, height = kSelBottom - kSelTop;
    std::string expected = PatternBytes(kSelLeft, kSelTop, width, height);
    if (c.drawn) {
        // The frame's colour as ffmpeg decodes it (the colour source is made in YUV).
        const std::string frame =
            ProgramRunner::ToolOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-frames:v",
                                       "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(frame.size(), 8u * 6u * 3u);
        for (int y = 0; y < kWatermarkSide; ++y) {
            for (int x = 0; x < kWatermarkSide; ++x) {
                expected.replace((size_t(y) * width + x) * 3, 3, frame, 0, 3);
            }
        }
    }
    const std::string saved = DecodedPixels((Desktop() / "screencapture001.png").string());
    ASSERT_EQ(saved.size(), expected.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < saved.size(); i += 3) {
        if (saved.compare(i, 3, expected, i, 3) != 0 && differing++ == 0) {
            first = i / 3;
        }
    }
    EXPECT_EQ(differing, 0u) << (c.drawn ? "the movie's frame drawn at the top left"
                                         : "no watermark drawn")
                             << "; the first pixel that differs is at " << first % width << ", "
                             << first / width;
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kStepSeconds));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileWatermarkTest, ::testing::ValuesIn(HostileWatermarks()),
                         [](const ::testing::TestParamInfo<HostileWatermark>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
