// File dialogs: filter lists, which files a dialog lists, and what its reply holds. The dialogs
// are answered by a script acting on the dialog as the user would.
#include "ui/FileDialog.h"
#include "FileDialogTyping.h"
#include "foundation/CFStringUtils.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using nav::testing::Answer;
using nav::testing::Dialog;

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/filedialog-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override {
        nav::testing::SetScript(nullptr);
        fs::remove_all(folder);
    }
    std::string Touch(const std::string& name, OSType type = 0) {
        std::string path = folder + "/" + name;
        if (type) {
            FileTypeCreator identity;
            identity.Init();
            identity.type = type;
            EXPECT_TRUE(CreateFileAtPath(Utf8ToWide(path), &identity, true));
        } else {
            std::ofstream(path) << "x";
        }
        return path;
    }
    std::string folder;
};

std::vector<std::wstring> Descriptions(const FileFilterList& list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        out.push_back(list.GetGroup(i)->description);
    }
    return out;
}

TEST(FileFilterList, ImageFiltersReadAllImagesTheEightFormatsAllFiles) {
    FileFilterList list;
    list.AddImageFilters();
    std::vector<std::wstring> expected = {L"All Images", L"Bitmap",   L"GIF",       L"JPEG",
                                          L"PICT",       L"PNG",      L"Photoshop", L"TIFF",
                                          L"Targa",      L"All Files"};
    EXPECT_EQ(Descriptions(list), expected);
    const FileFilterGroup* all = list.GetGroup(0);
    ASSERT_EQ(all->filters.size(), 8u);
    EXPECT_EQ(all->filters[2].type, OSType('JPEG'));
    std::vector<WideString> jpeg = {WideString(L"jpg"), WideString(L"jpeg")};
    EXPECT_EQ(all->filters[2].extensions, jpeg);
    EXPECT_EQ(list.GetGroup(9)->filters[0].type, OSType('XxXx'));
    EXPECT_EQ(list.GetGroup(10), nullptr);
    EXPECT_EQ(list.GetGroup(-1), nullptr);
}

TEST(FileFilterList, Positions) {
    FileFilterList list;
    list.AddFileType('GIFf', nullptr, 0);
    list.AddFileType('PNGf', nullptr, 99);  // past the end: appended
    list.AddFileType('JPEG', nullptr, -1);  // negative: at the front
    list.AddFileType('TIFF', L"Tagged", 1); // before group 1
    list.AddFileType('zzzz', nullptr, 99);  // not in the table: empty description
    std::vector<std::wstring> expected = {L"JPEG", L"Tagged", L"GIF", L"PNG", L""};
    EXPECT_EQ(Descriptions(list), expected);
    EXPECT_TRUE(list.GetGroup(4)->filters[0].extensions.empty());
}

TEST_F(FileDialogTest, CancelLeavesTheResultEmpty) {
    nav::testing::SetScript([](Dialog&) { return Answer{}; });
    FileDialog dialog;
    dialog.InitOpen();
    FileDialogResult result;
    result.path = L"stale";
    EXPECT_FALSE(dialog.Run(&result, nullptr, nullptr));
    EXPECT_FALSE(result.found);
    EXPECT_TRUE(result.path.empty());
}

TEST_F(FileDialogTest, SeveralChosenFiles) {
    std::string a = Touch("a.png"), b = Touch("b.png"), c = Touch("c.png");
    nav::testing::SetScript([&](Dialog&) {
        Answer answer;
        answer.confirm = true;
        answer.paths = {a, b, c};
        return answer;
    });
    FileDialog dialog;
    dialog.InitOpen();
    FileDialogOptions options;
    options.allowMultiple = true;
    FileDialogResult result;
    ASSERT_TRUE(dialog.Run(&result, nullptr, &options));
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(WideToUtf8(result.path), a);
    ASSERT_EQ(result.morePaths.size(), 2u);
    EXPECT_EQ(WideToUtf8(result.morePaths[1]), c);
}

TEST_F(FileDialogTest, WhichFilesAreListed) {
    std::string typed = Touch("no-extension", 'JPEG');
    std::string upper = Touch("Photo.JPEG");
    std::string png = Touch("shot.png");
    std::string plain = Touch("notes.txt");
    fs::create_directory(folder + "/sub");
    struct Listing {
        int popupItem;
        std::vector<bool> listed; // typed, upper, png, plain, folder
    };
    std::vector<Listing> expected = {
        {3, {true, true, false, false, true}}, // "JPEG"
        {0, {true, true, true, false, true}},  // "All Images"
        {9, {true, true, true, true, true}},   // "All Files"
    };
    FileFilterList filters;
    filters.AddImageFilters();
    for (const Listing& listing : expected) {
        std::vector<bool> seen;
        std::vector<std::string> popup;
        nav::testing::SetScript([&](Dialog& d) {
            popup = d.PopupItems();
            d.ChoosePopupItem(listing.popupItem);
            for (const std::string& path : {typed, upper, png, plain, folder + "/sub"}) {
                seen.push_back(d.Lists(path));
            }
            return Answer{};
        });
        FileDialog dialog;
        dialog.InitOpen();
        FileDialogOptions options;
        options.filters = &filters;
        FileDialogResult result;
        dialog.Run(&result, nullptr, &options);
        EXPECT_EQ(popup.size(), 10u);
        EXPECT_EQ(seen, listing.listed) << "pop-up item " << listing.popupItem;
    }
}

// The toolkit's own dialog, as the user sees it: it opens in the folder it was given, and under
// each pop-up choice its list holds what the object filter lets through.
TEST_F(FileDialogTest, TheShownDialogOpensInItsFolderAndListsThePictures) {
    Touch("shot.png");
    Touch("photo.jpg");
    Touch("notes.txt");
    fs::create_directory(folder + "/sub");
    FileFilterList filters;
    filters.AddImageFilters();
    struct Seen {
        std::string directory;
        std::vector<std::string> choices;
        std::map<std::string, std::vector<std::string>> listed; // by pop-up choice
    } seen;
    // The listing of the dialog's file view, once the folder has been read (a bounded poll).
    auto listing = [](QFileDialog* box) {
        std::vector<std::string> names;
        auto* view = box->findChild<QAbstractItemView*>("listView");
        if (!view || !view->model()) {
            return names;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QApplication::processEvents();
            QAbstractItemModel* model = view->model();
            QModelIndex root = view->rootIndex();
            names.clear();
            for (int row = 0; row < model->rowCount(root); ++row) {
                names.push_back(model->index(row, 0, root).data().toString().toStdString());
            }
            if (names.size() > 1) {
                break;
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.directory = box->directory().absolutePath().toStdString();
        auto* types = box->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        for (int i = 0; i < types->count(); ++i) {
            seen.choices.push_back(types->itemText(i).toStdString());
        }
        for (int i : {0, 5}) { // "All Images", "PNG"
            types->setCurrentIndex(i);
            types->activated(i);
            types->textActivated(types->itemText(i));
            seen.listed[types->itemText(i).toStdString()] = listing(box);
        }
        box->reject();
    });
    FileDialog dialog;
    dialog.InitOpen();
    FileDialogOptions options;
    options.filters = &filters;
    const WideString location = Utf8ToWide(folder);
    options.folder = location.c_str();
    FileDialogResult result;
    EXPECT_FALSE(dialog.Run(&result, nullptr, &options));
    EXPECT_EQ(seen.directory, fs::canonical(folder).string());
    ASSERT_EQ(seen.choices.size(), 10u);
    EXPECT_EQ(seen.choices[0], "All Images") << "the pop-up shows the names alone";
    EXPECT_EQ(seen.listed["All Images"],
              (std::vector<std::string>{"photo.jpg", "shot.png", "sub"}));
    EXPECT_EQ(seen.listed["PNG"], (std::vector<std::string>{"shot.png", "sub"}));
}

TEST_F(FileDialogTest, SaveDialogGivesTheFolderPlusTheTypedName) {
    std::string shownDefault;
    std::vector<std::string> popup;
    nav::testing::SetScript([&](Dialog& d) {
        shownDefault = d.DefaultName();
        popup = d.PopupItems();
        Answer answer;
        answer.confirm = true;
        answer.paths = {folder};
        answer.saveName = "capture \u00e9.png";
        return answer;
    });
    FileDialog dialog;
    dialog.InitWithMode(kFileDialogSave);
    FileDialogOptions options;
    options.defaultName = L"shot001.png";
    FileDialogResult result;
    ASSERT_TRUE(dialog.Run(&result, nullptr, &options));
    EXPECT_EQ(shownDefault, "shot001.png");
    EXPECT_TRUE(popup.empty()); // no filters: no format pop-up
    EXPECT_EQ(WideToUtf8(result.path), folder + "/capture \u00e9.png");
}

TEST_F(FileDialogTest, SaveNamesCannotLeaveTheFolderNorReplaceWithoutConsent) {
    std::string existing = Touch("taken.png");
    struct Case {
        std::string name;
        bool replace;
        bool accepted;
    } cases[] = {
        {"../escape.png", true, false}, {"a/b.png", true, false},  {"..", true, false},
        {"taken.png", false, false},    {"taken.png", true, true}, {"fresh.png", false, true},
    };
    for (const Case& c : cases) {
        nav::testing::SetScript([&](Dialog&) {
            Answer answer;
            answer.confirm = true;
            answer.paths = {folder};
            answer.saveName = c.name;
            answer.replaceExisting = c.replace;
            return answer;
        });
        FileDialog dialog;
        dialog.InitWithMode(kFileDialogSave);
        FileDialogResult result;
        EXPECT_EQ(dialog.Run(&result, nullptr, nullptr), c.accepted) << c.name;
        EXPECT_EQ(result.found, c.accepted) << c.name;
    }
}

TEST_F(FileDialogTest, SaveNameFollowsThePopupWithTheDefaultExtension) {
    FileFilterList filters;
    filters.AddFileType('PNGf', nullptr, 0);
    std::string nameAfterDefault, nameAfterGroup;
    nav::testing::SetScript([&](Dialog& d) {
        d.ChoosePopupItem(-1); // an item that is not a filter: the default extension
        nameAfterDefault = d.EditFileName();
        d.ChoosePopupItem(0);
        nameAfterGroup = d.EditFileName();
        return Answer{};
    });
    FileDialog dialog;
    dialog.InitWithMode(kFileDialogSave);
    FileDialogOptions options;
    options.filters = &filters;
    options.defaultExtension = L"jpg";
    options.defaultName = L"shot.tif";
    FileDialogResult result;
    dialog.Run(&result, nullptr, &options);
    EXPECT_EQ(nameAfterDefault, "shot.jpg");
    EXPECT_EQ(nameAfterGroup, "shot.png");
}

// The pop-up changes the extension of any name: beyond MacRoman, beyond 255 characters.
TEST_F(FileDialogTest, SaveNamesOfAnyTextFollowThePopup) {
    FileFilterList filters;
    filters.AddFileType('PNGf', nullptr, 0);
    const std::string longName = std::string(300, 'n') + ".tif";
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"caf\u00e9.tif", "caf\u00e9.png"},
        {"\u4e2d\u6587.tif", "\u4e2d\u6587.png"},
        {"\u00e9t\u00e9", "\u00e9t\u00e9.png"},
        {longName, std::string(300, 'n') + ".png"},
    };
    for (const Case& c : cases) {
        std::string after;
        nav::testing::SetScript([&](Dialog& d) {
            d.ChoosePopupItem(0);
            after = d.EditFileName();
            return Answer{};
        });
        FileDialog dialog;
        dialog.InitWithMode(kFileDialogSave);
        FileDialogOptions options;
        options.filters = &filters;
        const WideString name = Utf8ToWide(c.name);
        options.defaultName = name.c_str();
        FileDialogResult result;
        dialog.Run(&result, nullptr, &options);
        EXPECT_EQ(after, c.expected) << c.name.substr(0, 20);
    }
}

TEST_F(FileDialogTest, ChooseFolder) {
    fs::create_directory(folder + "/out");
    nav::testing::SetScript([&](Dialog& d) {
        EXPECT_EQ(d.GetMode(), nav::testing::Mode::ChooseFolder);
        Answer answer;
        answer.confirm = true;
        answer.paths = {folder + "/out"};
        return answer;
    });
    FileDialog dialog;
    dialog.InitChooseFolder();
    FileDialogResult result;
    ASSERT_TRUE(dialog.Run(&result, nullptr, nullptr));
    EXPECT_EQ(WideToUtf8(result.path), folder + "/out/");
}

// A dialog that chooses one folder or file keeps itself open, with a message, when its name
// field holds several quoted names (as the toolkit writes a selection of several into it), rather
// than returning the first of them; one name is still taken.
TEST_F(FileDialogTest, AOneChoiceDialogRefusesSeveralNames) {
    fs::create_directory(folder + "/out");
    fs::create_directory(folder + "/other");
    Touch("a.png");
    Touch("b.png");
    struct Case {
        bool chooseFolder;
        bool keys;          // typed key by key over a selected text, else set at once
        const char* typed;
        const char* chosen; // nullptr: refused, the dialog stays open
    } cases[] = {
        {true, false, "\"out\" \"other\"", nullptr},
        // Typed over a selection while the field lacks the toolkit's focus, the dialog selects
        // both "/" and "/tmp" in its list and turns the field into "/" "tmp".
        {true, true, "/tmp", nullptr},
        {true, false, "out", "/out/"},
        {false, false, "\"a.png\" \"b.png\"", nullptr},
        {false, false, "a.png", "/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string message;
        bool openAfterAccept = false;
        TypeAndAccept(c.typed, c.keys, message, openAfterAccept);
        FileDialog dialog;
        if (c.chooseFolder) {
            dialog.InitChooseFolder();
        } else {
            dialog.InitOpen();
        }
        FileDialogOptions options;
        const WideString location = Utf8ToWide(folder);
        options.folder = location.c_str();
        FileDialogResult result;
        const bool chosen = dialog.Run(&result, nullptr, &options);
        if (c.chosen) {
            EXPECT_TRUE(chosen);
            EXPECT_EQ(WideToUtf8(result.path), fs::canonical(folder).string() + c.chosen);
            EXPECT_TRUE(message.empty()) << message;
        } else {
            EXPECT_FALSE(chosen) << WideToUtf8(result.path);
            EXPECT_TRUE(openAfterAccept);
            EXPECT_EQ(message, c.chooseFolder ? "Choose one folder." : "Choose one file.");
        }
    }
}

// A save dialog's outcome: the path `expected` chosen without a message, or (`expected` empty)
// the name refused with the message `refusal` while the dialog stayed open.
void ExpectChosenOrRefused(bool chosen, const FileDialogResult& result, const std::string& expected,
                           const std::string& message, bool openAfterAccept,
                           const std::string& refusal) {
    if (!expected.empty()) {
        EXPECT_TRUE(chosen);
        EXPECT_EQ(WideToUtf8(result.path), expected);
        EXPECT_TRUE(message.empty()) << message;
    } else {
        EXPECT_FALSE(chosen) << WideToUtf8(result.path);
        EXPECT_TRUE(openAfterAccept);
        EXPECT_EQ(message, refusal);
    }
}

// A name typed into the save dialog inside a folder that does not exist is refused with a message
// and the dialog stays open (accepted, it could only end as a cancel and the capture be lost); a
// name inside an existing folder, typed relative or whole, is taken.
TEST_F(FileDialogTest, SaveDialogRefusesANameInAFolderThatDoesNotExist) {
    fs::create_directory(folder + "/sub");
    Touch("plain.png");
    const std::string base = fs::canonical(folder).string();
    struct Case {
        std::string typed;
        std::string chosen;  // empty: refused, the dialog stays open
        std::string missing; // the folder the message names
    } cases[] = {
        {"nodir/x.png", "", base + "/nodir"},
        {base + "/nodir/x.png", "", base + "/nodir"},
        {base + "/nodir/deeper/x.png", "", base + "/nodir/deeper"},
        {"plain.png/x.png", "", base + "/plain.png"},
        {"x.png", base + "/x.png", ""},
        {"sub/x.png", base + "/sub/x.png", ""},
        {base + "/sub/y.png", base + "/sub/y.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string message;
        bool openAfterAccept = false;
        TypeAndAccept(c.typed.c_str(), false, message, openAfterAccept);
        FileDialog dialog;
        dialog.InitWithMode(kFileDialogSave);
        FileDialogOptions options;
        const WideString location = Utf8ToWide(folder);
        options.folder = location.c_str();
        options.defaultName = L"shot001.png";
        FileDialogResult result;
        const bool chosen = dialog.Run(&result, nullptr, &options);
        ExpectChosenOrRefused(chosen, result, c.chosen, message, openAfterAccept,
                              "The folder \"" + c.missing + "\" does not exist.");
    }
}

// The save dialog asks its name check about the file name alone (not the folder typed before it):
// a name the check refuses is refused with the check's text and the dialog stays open holding
// the name as typed; a name it takes is the dialog's answer.
TEST_F(FileDialogTest, SaveDialogRefusesANameItsNameCheckRefuses) {
    fs::create_directory(folder + "/in.bad");
    const std::string base = fs::canonical(folder).string();
    struct Case {
        std::string typed;
        std::string checked; // the name the check is asked about
        std::string chosen;  // empty: refused, the dialog stays open
    } cases[] = {
        {"x.bad", "x.bad", ""},
        {"in.bad/x.good", "x.good", base + "/in.bad/x.good"},
        {"x.good", "x.good", base + "/x.good"},
        {"in.bad/y.bad", "y.bad", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string message, field;
        bool openAfterAccept = false;
        TypeAndAccept(c.typed.c_str(), false, message, openAfterAccept, &field);
        FileDialog dialog;
        dialog.InitWithMode(kFileDialogSave);
        FileDialogOptions options;
        const WideString location = Utf8ToWide(folder);
        options.folder = location.c_str();
        std::vector<std::string> asked;
        options.nameCheck = [&asked](const WideString& name) {
            asked.push_back(WideToUtf8(name));
            return name.size() > 4 && name.substr(name.size() - 4) == L".bad"
                       ? WideString(L"Not " + name + L".")
                       : WideString();
        };
        FileDialogResult result;
        const bool chosen = dialog.Run(&result, nullptr, &options);
        EXPECT_EQ(asked, std::vector<std::string>{c.checked});
        ExpectChosenOrRefused(chosen, result, c.chosen, message, openAfterAccept,
                              "Not " + c.checked + ".");
        if (c.chosen.empty()) {
            EXPECT_EQ(field, c.typed);
        }
    }
}

} // namespace
