// Capture and save into a temporary output folder: names, gaps, the thumbnail, type and creator,
// opening the file, the save dialog, and every failure with its message. The selection is a
// known pattern; what was written is decoded by ImageMagick and read back with getfattr.
#include "../ui/FileDialogTyping.h"
#include "../ui/UiTestSupport.h"

#include "app/CaptureApp.h"
#include "app/SelectionSaver.h"
#include "app/StillOutput.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Paths.h"
#include "platform/hitoolbox/CursorsTesting.h"
#include "platform/nav/Navigation.h"
#include "platform/quickdraw/QuickDraw.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The pattern's colour at x, y: distinct in every pixel of a 64 x 48 selection.
void PatternAt(int x, int y, UInt8* rgb) {
    rgb[0] = UInt8(x * 4);
    rgb[1] = UInt8(y * 5);
    rgb[2] = UInt8((x + y) * 3);
}

class PatternSource : public SelectionSource {
public:
    bool CopySelection(GWorldPtr* out, bool withCursor) override {
        ++calls;
        lastWithCursor = withCursor;
        auto cursor = hitoolbox::testing::CurrentCursor();
        watchWhileCopying = cursor.isTheme && cursor.theme == kThemeWatchCursor;
        if (width <= 0 || height <= 0) {
            return false; // an empty selection
        }
        Rect bounds{0, 0, short(height), short(width)};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
            return false;
        }
        PixMapHandle pixels = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixels));
        long rowBytes = GetPixRowBytes(pixels);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                UInt8* p = base + y * rowBytes + x * 4;
                p[0] = 0xFF;
                PatternAt(x, y, p + 1);
            }
        }
        *out = world;
        return true;
    }
    int width = 64;
    int height = 48;
    int calls = 0;
    bool lastWithCursor = false;
    bool watchWhileCopying = false;
};

class RecordedMessages : public MessageReporter {
public:
    void ShowError(int title, int text) override {
        titles.push_back(title);
        texts.push_back(text);
        details.emplace_back();
    }
    void ShowErrorWithDetail(int title, int text, const std::string& detail) override {
        ShowError(title, text);
        details.back() = detail;
    }
    std::vector<int> titles;
    std::vector<int> texts;
    std::vector<std::string> details;
};

// A lower file-size limit for this process while it lives; writes beyond it fail with EFBIG
// (the signal it would raise is ignored, as the program does).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
};

// Every output format: its code and extension.
struct FormatCase {
    int format;
    const char* extension;
};
const FormatCase kEveryFormat[] = {{0, ".bmp"},  {1, ".gif"}, {2, ".jpg"},  {3, ".pdf"},
                                   {4, ".pict"}, {5, ".png"}, {6, ".psd"},  {7, ".swf"},
                                   {8, ".swf"},  {9, ".tga"}, {10, ".tiff"}};

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RecordedSounds : public InterfaceFeedback {
public:
    void Load() override {}
    void Release() override {}
    void PlaySound(int id) override { sounds.push_back(id); }
    void SetCursor(int) override {}
    std::vector<int> sounds;
};

std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SelectionSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestBundle();
        root = fs::temp_directory_path() /
               ("selection-saver-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "out");
        fs::create_directories(root / "home");
        fs::create_directories(root / "bin");
        setenv("HOME", (root / "home").c_str(), 1);
        fs::create_directories(root / "tmp");
        fs::permissions(root / "tmp", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root / "tmp").c_str(), 1);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);

        parts.feedback = &sounds;
        app = std::make_unique<CaptureApp>(parts);
        saver.SetApp(app.get());
        saver.SetSource(&source);
        saver.SetMessages(&messages);
        Settings& s = app->settings();
        s.SetInterfaceSounds(true);
        s.SetOutputFolder(WideString((root / "out").wstring()));
        s.SetBaseFilename(L"shot");
        s.SetImageFormat(5); // PNG
        s.SetChooseFilename(false);
        s.SetOpenAfterSaving(false);
        s.SetThumbnail(false);
        s.SetShowCursor(false);
        s.SetColorChange(0);
        s.SetBorder(0);
        s.SetWatermark(false);
        s.SetOutputSize(64, 48, false);
    }
    void TearDown() override {
        nav::testing::SetScript(nullptr);
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(root);
    }
    fs::path Out(const std::string& name) { return root / "out" / name; }
    // An empty output folder, the format and no messages yet: the start of one case of a table.
    void StartCase(int format) {
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        app->settings().SetImageFormat(format);
        messages.texts.clear();
        messages.details.clear();
    }
    // An opener on PATH that records its arguments and exits with the status.
    void InstallOpener(int status) {
        fs::path opener = root / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                              << Quoted(root / "opened") << "\nexit " << status << "\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    // The file's pixels as ImageMagick decodes them, as R,G,B bytes.
    std::string Pixels(const fs::path& file) {
        return RunTool("/usr/bin/convert " + Quoted(file) + " -depth 8 rgb:- 2>/dev/null");
    }
    std::string PatternBytes(int width, int height) {
        std::string bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                UInt8 rgb[3];
                PatternAt(x, y, rgb);
                bytes.append(reinterpret_cast<char*>(rgb), 3);
            }
        }
        return bytes;
    }
    std::string Size(const fs::path& file) {
        return RunTool("/usr/bin/identify -format '%wx%h' " + Quoted(file) + " 2>/dev/null");
    }

    fs::path root;
    std::string oldPath;
    PatternSource source;
    RecordedMessages messages;
    RecordedSounds sounds;
    CaptureParts parts;
    std::unique_ptr<CaptureApp> app;
    SelectionSaver saver;
};

TEST_F(SelectionSaverTest, SavesTheSelectionUnderTheNextNameAndFillsGapsFirst) {
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(Listing(root / "out"),
              (std::vector<std::string>{"shot001.png", "shot002.png", "shot003.png"}));
    EXPECT_EQ(Pixels(Out("shot001.png")), PatternBytes(64, 48));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(sounds.sounds,
              (std::vector<int>{kSoundCaptureTaken, kSoundCaptureTaken, kSoundCaptureTaken}));
    fs::remove(Out("shot002.png"));
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_TRUE(fs::exists(Out("shot002.png")));
    EXPECT_FALSE(fs::exists(Out("shot004.png")));
}

TEST_F(SelectionSaverTest, EachFormatGetsItsExtensionTypeAndCreator) {
    struct Case {
        int format;
        const char* name;
        const char* magick; // ImageMagick's name of what it decodes
        const char* typeCreator;
    } cases[] = {
        {5, "shot001.png", "PNG", "PNGf"},
        {2, "shot001.jpg", "JPEG", "JPEG"},
        {0, "shot001.bmp", "BMP3", "BMPf"},
        {8, "shot001.swf", nullptr, "SWFL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        app->settings().SetImageFormat(c.format);
        ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
        ASSERT_TRUE(fs::exists(Out(c.name)));
        if (c.magick) {
            EXPECT_EQ(RunTool("/usr/bin/identify -format '%m' " + Quoted(Out(c.name))), c.magick);
        }
        // FinderInfo: the type, then the creator of the table's row for that type.
        std::string hex = RunTool("getfattr --only-values -n user.com.apple.FinderInfo " +
                                  Quoted(Out(c.name)) + " 2>/dev/null | head -c 8");
        ASSERT_EQ(hex.size(), 8u);
        EXPECT_EQ(hex.substr(0, 4), c.typeCreator);
        OSType type = OSType(UInt8(hex[0])) << 24 | OSType(UInt8(hex[1])) << 16 |
                      OSType(UInt8(hex[2])) << 8 | OSType(UInt8(hex[3]));
        OSType creator = app->settings().GetDefaultCreator(type);
        std::string expected{char(creator >> 24), char(creator >> 16), char(creator >> 8),
                             char(creator)};
        EXPECT_EQ(hex.substr(4, 4), expected);
    }
}

TEST_F(SelectionSaverTest, NoFreeNameShowsMessage114AndWritesNothing) {
    for (int n = 1; n <= Settings::kMaxOutputNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%03d.png", n);
        std::ofstream(Out(name));
    }
    EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(messages.texts, std::vector<int>{kMessageNoFreeName});
    EXPECT_EQ(messages.titles, std::vector<int>{kMessageTitleError});
    EXPECT_TRUE(sounds.sounds.empty());
    EXPECT_EQ(source.calls, 0);
    EXPECT_EQ(fs::file_size(Out("shot001.png")), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()),
              Settings::kMaxOutputNumber);
}

TEST_F(SelectionSaverTest, AnUnusableOutputFolderShowsMessage115AndLeavesNothing) {
    // Tests run as root, where permissions do not stop a write: a regular file stands where the
    // output folder should be.
    fs::path blocker = root / "out" / "notafolder";
    std::ofstream(blocker) << "keep";
    app->settings().SetOutputFolder(WideString(blocker.wstring()));
    app->settings().SetThumbnail(true);
    app->settings().SetThumbnailSuffix(L"_t");
    app->settings().SetOpenAfterSaving(true);
    InstallOpener(0);
    EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(messages.texts, std::vector<int>{kMessageNotSaved});
    EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{"notafolder"});
    std::ifstream in(blocker);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(fs::exists(root / "opened"));
}

TEST_F(SelectionSaverTest, AnEmptySelectionShowsMessage115) {
    source.width = 0;
    EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(messages.texts, std::vector<int>{kMessageNotSaved});
    EXPECT_TRUE(Listing(root / "out").empty());
}

TEST_F(SelectionSaverTest, ThumbnailNames) {
    struct Case {
        const wchar_t* prefix;
        const wchar_t* suffix;
        std::vector<std::string> files;
        std::vector<int> messages;
        // What the message's detail names as the reason; null without a message.
        const char* cause;
    } cases[] = {
        {L"", L"_thumb", {"shot001.png", "shot001_thumb.png"}, {}, nullptr},
        {L"t_", L"", {"shot001.png", "t_shot001.png"}, {}, nullptr},
        // Without either the thumbnail would replace the capture: it is skipped, and the
        // message says why (a preferences file can hold both empty).
        {L"", L"", {"shot001.png"}, {kMessageThumbnailNotSaved}, "capture's own, shot001.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        messages.texts.clear();
        messages.details.clear();
        Settings& s = app->settings();
        s.SetThumbnail(true);
        s.SetThumbnailPrefix(c.prefix);
        s.SetThumbnailSuffix(c.suffix);
        s.SetThumbnailWidth(16);
        s.SetThumbnailHeight(12);
        s.SetThumbnailScaleType(0);
        ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
        EXPECT_EQ(Listing(root / "out"), c.files);
        EXPECT_EQ(messages.texts, c.messages);
        if (c.cause) {
            ASSERT_EQ(messages.details.size(), 1u);
            EXPECT_NE(messages.details[0].find(c.cause), std::string::npos)
                << messages.details[0];
        }
        EXPECT_EQ(Pixels(Out("shot001.png")), PatternBytes(64, 48));
        if (c.files.size() == 2) {
            EXPECT_EQ(Size(Out(c.files[1])).empty(), false);
            EXPECT_NE(Size(Out(c.files[1])), "64x48");
        }
    }
}

// A file of the user's that has the thumbnail's name is never replaced: the number is chosen so
// that the capture and its thumbnail are both free.
TEST_F(SelectionSaverTest, TheThumbnailNeverReplacesAUsersFileInAnyFormat) {
    for (const FormatCase& c : kEveryFormat) {
        SCOPED_TRACE(c.format);
        StartCase(c.format);
        Settings& s = app->settings();
        s.SetThumbnail(true);
        s.SetThumbnailPrefix(L"");
        s.SetThumbnailSuffix(L"_thumb");
        s.SetThumbnailScaleType(50);
        const std::string users = std::string("shot001_thumb") + c.extension;
        std::ofstream(Out(users)) << "mine";
        ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
        EXPECT_EQ(FileText(Out(users)), "mine");
        EXPECT_EQ(Listing(root / "out"),
                  (std::vector<std::string>{users, std::string("shot002") + c.extension,
                                            std::string("shot002_thumb") + c.extension}));
        EXPECT_TRUE(messages.texts.empty());
    }
}

// A name taken between the choice of the number and the end of the write is kept as well.
TEST_F(SelectionSaverTest, ANameTakenDuringTheSaveIsNeverReplaced) {
    for (const FormatCase& c : kEveryFormat) {
        SCOPED_TRACE(c.format);
        StartCase(c.format);
        StillOutput output;
        output.GetOptions().CopyFromSettings(app->settings());
        output.SetReplaceExisting(false);
        const fs::path taken = Out(std::string("shot001") + c.extension);
        std::ofstream(taken) << "mine";
        Image image;
        ASSERT_TRUE(image.Create(8, 6, 24, nullptr, false));
        EXPECT_FALSE(output.Save(WideString(taken.wstring()), image, false));
        EXPECT_EQ(FileText(taken), "mine");
        EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{taken.filename().string()});
    }
}

// On a full disk (here a file-size limit) no format leaves a cut file under a real name or a
// temporary beside it; the message says why. The limit is one byte short of the whole file, so
// that only the last write (or the flush at the close) fails.
TEST_F(SelectionSaverTest, AFullDiskLeavesNothingCutAndTheMessageCarriesTheCause) {
    source.width = 400;
    source.height = 300;
    app->settings().SetOutputSize(400, 300, false);
    for (const FormatCase& c : kEveryFormat) {
        SCOPED_TRACE(c.format);
        StartCase(c.format);
        ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
        const auto whole = fs::file_size(Out(std::string("shot001") + c.extension));
        StartCase(c.format);
        {
            FileSizeLimit limit(whole - 1);
            EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
        }
        EXPECT_TRUE(Listing(root / "out").empty());
        ASSERT_EQ(messages.texts, std::vector<int>{kMessageNotSaved});
        EXPECT_NE(messages.details[0].find(std::strerror(EFBIG)), std::string::npos)
            << messages.details[0];
    }
}

// A name longer than the file system takes (a stored base name, a typed name) is reported as
// the name's fault, with its length, and leaves nothing behind; a thumbnail whose name alone
// is too long leaves the capture saved and says why.
TEST_F(SelectionSaverTest, ANameTooLongForTheFileSystemSaysSo) {
    struct Case {
        const char* what;
        std::wstring base;
        bool chosen;       // typed in the save dialog (the base name as the typed name)
        const char* suffix; // the thumbnail's
        bool saved;
        int message;
        std::string tooLong; // the name the detail gives the length of
    } cases[] = {
        {"stored base name", std::wstring(260, L'a'), false, "_t", false, kMessageNameTooLong,
         std::string(260, 'a') + "001.png"},
        {"typed name", std::wstring(300, L'b'), true, "_t", false, kMessageChosenNameTooLong,
         std::string(300, 'b')},
        {"the thumbnail's name", std::wstring(240, L'c'), false, "_thumbnail_xx", true,
         kMessageThumbnailNotSaved, std::string(240, 'c') + "001_thumbnail_xx.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase(5);
        Settings& s = app->settings();
        s.base_filename = c.base; // as a preferences file can hold it
        s.SetChooseFilename(c.chosen);
        s.SetThumbnail(true);
        s.SetThumbnailPrefix(L"");
        s.SetThumbnailSuffix(std::wstring(c.suffix, c.suffix + std::strlen(c.suffix)).c_str());
        nav::testing::SetScript([&](nav::testing::Dialog&) {
            nav::testing::Answer answer;
            answer.confirm = true;
            answer.paths = {(root / "out").string()};
            answer.saveName = std::string(c.base.begin(), c.base.end());
            return answer;
        });
        EXPECT_EQ(saver.CaptureAndSave(kCaptureAreaNow), c.saved);
        ASSERT_EQ(messages.texts, std::vector<int>{c.message});
        EXPECT_NE(messages.details[0].find(std::to_string(c.tooLong.size()) + " bytes"),
                  std::string::npos)
            << messages.details[0];
        const std::vector<std::string> left =
            c.saved ? std::vector<std::string>{std::string(c.base.begin(), c.base.end()) +
                                               "001.png"}
                    : std::vector<std::string>{};
        EXPECT_EQ(Listing(root / "out"), left) << "no temporary file is left";
    }
    app->settings().SetChooseFilename(false);
}

TEST_F(SelectionSaverTest, ThereIsNoOutputFolderWhenItsPathIsNotAbsolute) {
    for (const wchar_t* folder : {L"", L"relative/out"}) {
        messages.texts.clear();
        messages.details.clear();
        app->settings().SetOutputFolder(folder);
        EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
        ASSERT_EQ(messages.texts, std::vector<int>{kMessageNotSaved});
        EXPECT_NE(messages.details[0].find("no output folder"), std::string::npos);
        // Nothing was written beside the program either.
        EXPECT_FALSE(fs::exists(fs::path(CORVANEL_TEST_BUNDLE_DIR) / "shot001.png"));
        EXPECT_FALSE(fs::exists(fs::path(CORVANEL_TEST_BUNDLE_DIR) / "relative"));
    }
}

TEST_F(SelectionSaverTest, OpensTheSavedFileThroughTheOpener) {
    app->settings().SetOpenAfterSaving(true);
    InstallOpener(0);
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    std::ifstream in(root / "opened");
    std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(arguments, Out("shot001.png").string() + "\n");
    EXPECT_TRUE(messages.texts.empty());

    // An opener that fails: message 116, and the capture still counts as saved.
    InstallOpener(4);
    EXPECT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(messages.texts, std::vector<int>{kMessageNotOpened});
    EXPECT_TRUE(fs::exists(Out("shot002.png")));
}

TEST_F(SelectionSaverTest, TheSaveDialogProposesTheNextNameAndUsesTheTypedOne) {
    app->settings().SetChooseFilename(true);
    std::ofstream(Out("shot001.png"));
    std::string proposed;
    bool flagsSet = false;
    std::string location;
    nav::testing::SetScript([&](nav::testing::Dialog& dialog) {
        proposed = dialog.DefaultName();
        location = dialog.Location();
        flagsSet = app->pane_dialog_open && app->window_dialog_open;
        nav::testing::Answer answer;
        answer.confirm = true;
        answer.paths = {(root / "out").string()};
        answer.saveName = "mine";
        return answer;
    });
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(proposed, "shot002.png");
    // The dialog opens in the folder whose next free name it proposes.
    EXPECT_EQ(location, (root / "out").string());
    EXPECT_TRUE(flagsSet);
    EXPECT_FALSE(app->pane_dialog_open || app->window_dialog_open);
    // Used as typed: no extension is added.
    EXPECT_TRUE(fs::exists(Out("mine")));
    EXPECT_EQ(Pixels("png:" + Out("mine").string()), PatternBytes(64, 48));

    // Cancelled: nothing saved, nothing said.
    nav::testing::SetScript([](nav::testing::Dialog&) { return nav::testing::Answer{}; });
    EXPECT_FALSE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(Listing(root / "out"), (std::vector<std::string>{"mine", "shot001.png"}));
}

// A name typed in the real save dialog is used as typed when it has no extension, one of the
// chosen format's own in any letter case, or one of no output format; a name ending in another
// output format's extension is refused in the dialog, which names both formats and stays open,
// and nothing is written. What is written holds the chosen format (`file` as the oracle).
TEST_F(SelectionSaverTest, ASavedNameEndingInAnotherFormatsExtensionIsRefusedInTheDialog) {
    app->settings().SetChooseFilename(true);
    struct Case {
        int format;
        std::string typed;
        std::string saved; // relative to the output folder; empty: refused
        std::string mime;  // of the saved file
        std::string refusal;
    } cases[] = {
        {7, "pick.swf", "pick.swf", "application/x-shockwave-flash", ""},
        {8, "pick.SWF", "pick.SWF", "application/x-shockwave-flash", ""},
        {7, "pick", "pick", "application/x-shockwave-flash", ""},
        {7, "pick.txt", "pick.txt", "application/x-shockwave-flash", ""},
        {7, "pick.png", "", "",
         "The name ends in \".png\", but the capture is saved as SWF. Type a name ending in "
         "\".swf\", or cancel and choose PNG in the options."},
        {5, "pick.PNG", "pick.PNG", "image/png", ""},
        {5, "pick.JPG", "", "",
         "The name ends in \".JPG\", but the capture is saved as PNG. Type a name ending in "
         "\".png\", or cancel and choose JPEG in the options."},
        {2, "pick.jpeg", "pick.jpeg", "image/jpeg", ""},
        {2, "pick.tif", "", "",
         "The name ends in \".tif\", but the capture is saved as JPEG. Type a name ending in "
         "\".jpg\", or cancel and choose TIFF in the options."},
        {10, "pick.tif", "pick.tif", "image/tiff", ""},
        {8, "pick.pdf", "", "",
         "The name ends in \".pdf\", but the capture is saved as SWF (Lossless). Type a name "
         "ending in \".swf\", or cancel and choose PDF in the options."},
        // The folder's dot is no extension of the name.
        {7, "shots.png/pick", "shots.png/pick", "application/x-shockwave-flash", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + c.typed);
        StartCase(c.format);
        fs::create_directories(Out("shots.png"));
        std::string message, field;
        bool openAfterAccept = false;
        TypeAndAccept(c.typed.c_str(), false, message, openAfterAccept, &field);
        const bool saved = saver.CaptureAndSave(kCaptureAreaNow);
        EXPECT_TRUE(messages.texts.empty());
        if (!c.saved.empty()) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(message.empty()) << message;
            EXPECT_EQ(RunTool("/usr/bin/file -b --mime-type " + Quoted(Out(c.saved))),
                      c.mime + "\n");
        } else {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(openAfterAccept);
            EXPECT_EQ(message, c.refusal);
            EXPECT_EQ(field, c.typed) << "the typed name is kept in the dialog";
            EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{"shots.png"});
        }
    }
}

// The scripted dialog keeps a refused name's dialog open as the real one does: the script sees
// the refusal and answers again.
TEST_F(SelectionSaverTest, AScriptedSaveDialogAsksAgainAfterARefusedName) {
    app->settings().SetChooseFilename(true);
    app->settings().SetImageFormat(7);
    std::vector<std::string> refusals;
    nav::testing::SetScript([&](nav::testing::Dialog& dialog) {
        refusals.push_back(dialog.Refusal());
        nav::testing::Answer answer;
        answer.confirm = true;
        answer.paths = {(root / "out").string()};
        answer.saveName = refusals.size() == 1 ? "pick.gif" : "pick.swf";
        return answer;
    });
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], "");
    EXPECT_NE(refusals[1].find("\".gif\""), std::string::npos) << refusals[1];
    EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{"pick.swf"});
}

// Which outcomes leave a capture to be tried again in its session: a still that was not written
// and a message that says why; not a save, not a cancelled save dialog, not a thumbnail that
// failed beside a saved still. After a failure a second try from the same selection, with the
// cause mended, saves it.
TEST_F(SelectionSaverTest, OnlyAStillThatWasNotWrittenLeavesTheCaptureToTryAgain) {
    const fs::path blocker = root / "notafolder";
    std::ofstream(blocker) << "keep";
    struct Case {
        const char* what;
        std::function<void(Settings&)> setup;
        bool saved;
        bool failed;
    };
    const Case cases[] = {
        {"saved", [](Settings&) {}, true, false},
        {"the output folder is a file",
         [&](Settings& s) { s.SetOutputFolder(WideString(blocker.wstring())); }, false, true},
        {"no output folder", [](Settings& s) { s.SetOutputFolder(L"relative"); }, false, true},
        {"an empty selection", [&](Settings&) { source.width = 0; }, false, true},
        {"the save dialog cancelled", [](Settings& s) { s.SetChooseFilename(true); }, false,
         false},
        {"only the thumbnail failed",
         [](Settings& s) {
             s.SetThumbnail(true);
             s.SetThumbnailPrefix(L"");
             s.SetThumbnailSuffix(L"");
         },
         true, false},
    };
    nav::testing::SetScript([](nav::testing::Dialog&) { return nav::testing::Answer{}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase(5);
        source.width = 64;
        Settings& s = app->settings();
        s.SetOutputFolder(WideString((root / "out").wstring()));
        s.SetChooseFilename(false);
        s.SetThumbnail(false);
        c.setup(s);
        EXPECT_EQ(saver.CaptureAndSave(kCaptureAreaNow), c.saved);
        EXPECT_EQ(saver.LastSaveFailed(), c.failed);
        EXPECT_EQ(Listing(root / "out").size(), c.saved ? 1u : 0u);
        if (c.failed) {
            // The cause mended, the same capture is saved whole.
            source.width = 64;
            s.SetOutputFolder(WideString((root / "out").wstring()));
            ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
            EXPECT_FALSE(saver.LastSaveFailed());
            EXPECT_EQ(Pixels(Out("shot001.png")), PatternBytes(64, 48));
        }
    }
    EXPECT_EQ(FileText(blocker), "keep");
}

TEST_F(SelectionSaverTest, AnObjectCaptureUsesTheObjectOutputSize) {
    Settings& s = app->settings();
    s.SetObjectOutputWidth(32, false);
    s.SetObjectOutputHeight(24, false);
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureObjectNow));
    EXPECT_EQ(Size(Out("shot001.png")), "32x24");
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_EQ(Size(Out("shot002.png")), "64x48");
}

TEST_F(SelectionSaverTest, TheWatchCursorShowsWhileSavingAndTheArrowAfterEveryOutcome) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        if (fails) {
            app->settings().SetOutputFolder(WideString((root / "missing" / "folder").wstring()));
        }
        saver.CaptureAndSave(kCaptureAreaNow);
        EXPECT_TRUE(source.watchWhileCopying);
        auto after = hitoolbox::testing::CurrentCursor();
        EXPECT_TRUE(after.isTheme && after.theme == kThemeArrowCursor);
    }
    EXPECT_EQ(messages.texts, std::vector<int>{kMessageNotSaved});
}

TEST_F(SelectionSaverTest, TheCursorSettingReachesTheSelection) {
    app->settings().SetShowCursor(true);
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_TRUE(source.lastWithCursor);
    app->settings().SetShowCursor(false);
    ASSERT_TRUE(saver.CaptureAndSave(kCaptureAreaNow));
    EXPECT_FALSE(source.lastWithCursor);
}

TEST_F(SelectionSaverTest, ThePreviewIsPreviewBmpInTheChosenFormat) {
    ASSERT_TRUE(SetAppTempFolder(L"_corvanellite"));
    app->settings().SetImageFormat(2); // JPEG
    app->settings().SetThumbnail(true);
    app->settings().SetThumbnailSuffix(L"_t");
    WideString path;
    ASSERT_TRUE(saver.MakePreview(path));
    fs::path preview(WideToUtf8(path));
    EXPECT_EQ(preview.filename(), "preview.bmp");
    EXPECT_EQ(RunTool("/usr/bin/identify -format '%m' " + Quoted(preview)), "JPEG");
    // No thumbnail, no sound and nothing in the output folder for a preview.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(preview.parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(Listing(root / "out").empty());
    EXPECT_TRUE(sounds.sounds.empty());
}

TEST(ThumbnailPathTest, NameParts) {
    struct Case {
        const wchar_t* output;
        const wchar_t* prefix;
        const wchar_t* suffix;
        bool made;
        const wchar_t* thumbnail;
    } cases[] = {
        {L"/a/b/shot001.png", L"", L"_thumb", true, L"/a/b/shot001_thumb.png"},
        {L"/a/b/shot001.png", L"small-", L"", true, L"/a/b/small-shot001.png"},
        {L"/a/b/shot001.png", L"p", L"s", true, L"/a/b/pshot001s.png"},
        {L"/a/b/mine", L"", L"_t", true, L"/a/b/mine_t"},
        {L"/a/b/shot001.png", L"", L"", false, L""},
        // A prefix or suffix that would lead out of the folder.
        {L"/a/b/shot001.png", L"../../escaped_", L"", false, L""},
        {L"/a/b/shot001.png", L"", L"/x", false, L""},
        {L"/a/b/shot001.png", L"sub/", L"_t", false, L""},
    };
    for (const Case& c : cases) {
        WideString out;
        EXPECT_EQ(SelectionSaver::ThumbnailPath(c.output, c.prefix, c.suffix, out), c.made);
        if (c.made) {
            EXPECT_EQ(out, WideString(c.thumbnail));
        }
    }
}

} // namespace
