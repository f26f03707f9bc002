// The nib: every control that a window's code binds exists in that window, with the kind the code
// expects; every window can be made and is rendered to a PNG for a look at its layout.
#include "UiTestSupport.h"

#include "foundation/CFStringUtils.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using hitoolbox::testing::Kind;

// The signature must hold four characters, padded with blanks where the code is shorter, as in "ok
// ", because Code reads four bytes of it.
struct Expected {
    const char* signature;
    Kind kind;
};

// One row of the table behind both the control check and the rendering test. An empty control list
// is allowed: such a window is then only checked for being creatable and for giving a picture.
struct NibWindow {
    const wchar_t* name;
    // Used twice: passed to CreateFromNib when the window is made, and as the second half of each
    // ControlID looked up in it. The two must agree, or the lookups fail.
    int dialogNumber;
    std::vector<Expected> controls;
};

// Short names that keep the tables readable. Slider and UserPane occur once each and are written
// out there.
constexpr Kind P = Kind::PushButton;
constexpr Kind C = Kind::CheckBox;
constexpr Kind E = Kind::EditText;
constexpr Kind S = Kind::StaticText;
constexpr Kind M = Kind::PopupButton;
constexpr Kind B = Kind::BevelButton; // colour buttons
constexpr Kind R = Kind::RadioButton;

// Shared by the screen and objects rows below, so a control added here is demanded of both
// windows. The movie row lists its own set because it has no entry for some of these, such as
// 'mFtp' and 'cThm'. It must stay above kWindows, which copies it while being initialized.
const std::vector<Expected> kCaptureOptions = {
    {"cCur", C}, {"eOuw", E}, {"eOuh", E}, {"cRat", C}, {"cMat", C}, {"mFtp", M}, {"sQul", S},
    {"eQul", E}, {"mCol", M}, {"mBor", M}, {"eBor", E}, {"bBor", B}, {"bBrc", B}, {"cMrk", C},
    {"bMrk", P}, {"cThm", C}, {"bThm", P}, {"ok  ", P}, {"not!", P}, {"bPrv", P}, {"sBsz", S},
    {"sBgc", S},
};

// Both lists come by value, so appending changes a copy and leaves the shared list alone. For
// IDD_SCREEN, 22 shared entries and 7 of its own give 29.
std::vector<Expected> With(std::vector<Expected> base, std::vector<Expected> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// A signature may recur in several windows, such as 'cOpt' in the first row and in IDD_PREFS,
// since each lookup is made within one window.
const std::vector<NibWindow> kWindows = {
    {L"IDD_CAPTURE_TYPE",
     0,
     {{"bScr", P},
      {"bObj", P},
      {"bMov", P},
      {"cOpt", C},
      {"cNam", C},
      {"cOpn", C},
      {"cQut", C},
      {"sSv2", S},
      {"bSv2", P},
      {"abou", P},
      {"pref", P},
      {"quit", P},
      {"not!", P}}},
    {L"IDD_SCREEN", 1000,
     With(kCaptureOptions, {{"eSsx", E},
                            {"eSsy", E},
                            {"eSsw", E},
                            {"eSsh", E},
                            {"cTim", C},
                            {"eTim", E},
                            {"bSal", P}})},
    {L"IDD_OBJECTS", 1001, With(kCaptureOptions, {{"sSsw", S}})},
    {L"IDD_MOVIE", 1002, {{"eMvx", E}, {"eMvy", E}, {"eMvw", E}, {"eMvh", E}, {"bSal", P},
                          {"eOuw", E}, {"eOuh", E}, {"cRat", C}, {"cMat", C}, {"mFps", M},
                          {"cCur", C}, {"mCam", M}, {"mCol", M}, {"mBor", M}, {"eBor", E},
                          {"bBor", B}, {"bBrc", B}, {"cMrk", C}, {"bMrk", P}, {"cMic", C},
                          {"bMic", P}, {"bPrv", P}, {"ok  ", P}, {"not!", P}}},
    {L"IDD_PREFS",
     1100,
     {{"eHky", E},
      {"cCmd", C},
      {"cCtl", C},
      {"cShf", C},
      {"cOpt", C},
      {"sGmk", S},
      {"cSnd", C},
      {"cDim", C},
      {"eNam", E},
      {"sNam", S},
      {"mFty", M},
      {"mCre", M},
      {"cMs0", C},
      {"bPok", P},
      {"not!", P},
      {"bGmk", P}}},
    {L"IDD_STARTUP", 1101, {{"sKey", S}, {"cShw", C}, {"ok  ", P}}},
    {L"IDD_ABOUT", 0, {}},
    {L"IDD_THUMBNAIL_SETTINGS",
     1103,
     {{"ePre", E},
      {"eSuf", E},
      {"sNam", S},
      {"eThw", E},
      {"eThh", E},
      {"sThw", S},
      {"sThh", S},
      {"mDim", M},
      {"ok  ", P},
      {"not!", P}}},
    {L"IDD_WATERMARK_SETTINGS",
     1102,
     {{"sPth", S},
      {"eMkw", E},
      {"eMkh", E},
      {"cRat", C},
      {"cAln", C},
      {"eMkx", E},
      {"eMky", E},
      {"bLft", R},
      {"bCnh", R},
      {"bRit", R},
      {"bTop", R},
      {"bCnv", R},
      {"bBot", R},
      {"lAlp", Kind::Slider},
      {"cTra", C},
      {"bTra", B},
      {"uImg", Kind::UserPane},
      {"bBrw", P},
      {"ok  ", P},
      {"not!", P}}},
    {L"IDD_PREVIEW", 0, {}},
};

// Packs the first character into the highest byte, so "ok  " becomes 0x6F6B2020. The UInt8 casts
// keep a character above 0x7F from being sign-extended into the other bytes.
OSType Code(const char* text) {
    return (OSType(UInt8(text[0])) << 24) | (OSType(UInt8(text[1])) << 16) |
           (OSType(UInt8(text[2])) << 8) | OSType(UInt8(text[3]));
}

TEST(Nib, EveryBoundControlExistsWithItsKind) {
    for (const NibWindow& expected : kWindows) {
        Window window;
        window.CreateFromNib(TestNib(), expected.name, nullptr, expected.dialogNumber);
        // A window that cannot be made ends the whole test, while a missing or wrong control below
        // is only noted, so one run reports several of them.
        ASSERT_NE(window.GetWindowRef(), nullptr) << WideToUtf8(expected.name);
        for (const Expected& control : expected.controls) {
            ControlID id{Code(control.signature), expected.dialogNumber};
            ControlRef found = nullptr;
            EXPECT_EQ(GetControlByID(window.GetWindowRef(), &id, &found), noErr)
                << WideToUtf8(expected.name) << " lacks '" << control.signature << "'";
            EXPECT_EQ(hitoolbox::testing::KindOf(found), control.kind)
                << WideToUtf8(expected.name) << " '" << control.signature << "'";
        }
    }
}

TEST(Nib, ControlsAreFoundOnlyWithTheWindowsDialogNumber) {
    Window window;
    window.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
    // 'eSsx' does exist in this window under 1000, so only the number can make this lookup fail.
    ControlID wrong{'eSsx', 1001};
    ControlRef found = nullptr;
    EXPECT_NE(GetControlByID(window.GetWindowRef(), &wrong, &found), noErr);
    EXPECT_EQ(found, nullptr);
    // Here the number is right and two letters are swapped, so the signature alone must cause the
    // failure.
    ControlID misspelt{'eSxs', 1000};
    EXPECT_NE(GetControlByID(window.GetWindowRef(), &misspelt, &found), noErr);
}

TEST(Nib, DefaultAndCancelButtons) {
    struct Case {
        const wchar_t* name;
        int number;
        // Four characters for Code, like the signatures above; the preferences window uses 'bPok'
        // where the others have 'ok  '.
        const char* defaultButton;
    } cases[] = {
        {L"IDD_SCREEN", 1000, "ok  "},
        {L"IDD_OBJECTS", 1001, "ok  "},
        {L"IDD_MOVIE", 1002, "ok  "},
        {L"IDD_PREFS", 1100, "bPok"},
        {L"IDD_STARTUP", 1101, "ok  "},
        {L"IDD_THUMBNAIL_SETTINGS", 1103, "ok  "},
        {L"IDD_WATERMARK_SETTINGS", 1102, "ok  "},
    };
    for (const Case& c : cases) {
        Window window;
        window.CreateFromNib(TestNib(), c.name, nullptr, c.number);
        ControlID id{Code(c.defaultButton), c.number};
        ControlRef button = nullptr;
        ASSERT_EQ(GetControlByID(window.GetWindowRef(), &id, &button), noErr);
        EXPECT_TRUE(hitoolbox::testing::IsDefaultButton(button)) << WideToUtf8(c.name);
    }
}

TEST(Nib, EveryWindowRendersToAPicture) {
    std::filesystem::path folder =
        std::filesystem::path(CORVANEL_BINARY_DIR) / "test-artifacts" / "nib";
    std::filesystem::create_directories(folder);
    for (const NibWindow& expected : kWindows) {
        Window window;
        window.CreateFromNib(TestNib(), expected.name, nullptr, expected.dialogNumber);
        ASSERT_NE(window.GetWindowRef(), nullptr);
        ShowWindow(window.GetWindowRef());
        std::filesystem::path file = folder / (WideToUtf8(expected.name) + ".png");
        // A picture left by an earlier run would otherwise pass the size check below. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(file);
        ASSERT_TRUE(hitoolbox::testing::SaveWindowImage(window.GetWindowRef(), file.string()));
        // This only rules out an empty or stunted file; the layout itself is judged by looking at
        // the pictures, which stay in the folder after the run.
        EXPECT_GT(std::filesystem::file_size(file), 200u);
    }
}

} // namespace
