// The control classes, operated through Qt's own input path as a user would.
#include "UiTestSupport.h"

#include "platform/hitoolbox/ColorPicker.h"
#include "platform/hitoolbox/ToolboxTesting.h"
#include "ui/Control.h"
#include "ui/DataBrowserContainer.h"
#include "ui/EditField.h"
#include "ui/Window.h"

#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using hitoolbox::testing::PressKey;
using hitoolbox::testing::TextOf;

// Google Test builds a new fixture for each test, so the tests share no window. A control declared
// in a test body is destroyed before the fixture's window member, so a wrapper does not outlive
// the window it was created in.
class ControlsTest : public ::testing::Test {
protected:
    // A fatal failure here makes Google Test skip the test body, so the tests can use the window
    // without checking it again.
    void SetUp() override {
        ASSERT_TRUE(window.Create(20, 20, 400, 300, kWindowFlagShow, nullptr));
    }
    // A Rect is ordered top, left, bottom, right, so At(10) gives {10, 10, 34, 200}: 190 wide and
    // 24 high. The cast is needed because top + 24 is an int, which braces refuse to narrow to a
    // short.
    Rect At(short top) { return Rect{top, 10, short(top + 24), 200}; }
    // A hot-key field in the window, holding the keyboard.
    void MakeFocused(HotKeyField& field) {
        // An ASSERT in a helper returns from the helper alone, not from the test. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a field
        // that was not created.
        Rect bounds = At(10);
        ASSERT_TRUE(field.Create(&window, 'eHky', &bounds, L""));
        SetKeyboardFocus(window.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
    }
    Window window;
};

// Types each character of `keys` into the focused field.
void Type(WindowRef window, const std::string& keys) {
    // Qt's codes for printable ASCII keys equal the character codes, with letters under their
    // capitals. So 'c' becomes Qt::Key_A + 2, which is Qt::Key_C, while '1' or '-' is passed as it
    // is. No modifiers are sent, so the text is what tells '_' from an unshifted key.
    for (char c : keys) {
        int qtKey = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : int(c);
        PressKey(window, qtKey, std::string(1, c));
    }
}

// The filter judges one character at a time against the text already there: a refused character is
// dropped and the typing after it goes on. In signed decimal mode "-1.5." keeps the first point
// and loses the second; in identifier mode "1_1a" loses its leading 1 but keeps the 1 after the
// underscore.
TEST_F(ControlsTest, EditFieldFilterModes) {
    struct Case {
        int mode;
        const char* initial;
        int selectFrom, selectTo; // -1: caret at the end
        const char* typed;
        const char* result;
    } cases[] = {
        {kEditFilterAll, "", -1, -1, "a1.-_", "a1.-_"},
        {kEditFilterLetters, "", -1, -1, "ab1.c", "abc"},
        {kEditFilterDigitsAndMinus, "", -1, -1, "-1-2a", "-1-2"},
        {kEditFilterDigits, "", -1, -1, "-12.3x", "123"},
        {kEditFilterSignedDecimal, "", -1, -1, "-1.5.", "-1.5"},
        {kEditFilterUnsignedDecimal, "12.5", -1, -1, ".", "12.5"},
        // With ".5" selected the '.' replaces the selected one.
        {kEditFilterUnsignedDecimal, "12.5", 2, 4, ".", "12."},
        {kEditFilterUnsignedDecimal, "", -1, -1, "-3", "3"},
        {kEditFilterIdentifier, "", -1, -1, "1_1a", "_1a"},
    };
    for (const Case& c : cases) {
        EditField field;
        Rect bounds = At(10);
        ASSERT_TRUE(field.Create(&window, 'eTst', &bounds, L""));
        field.SetFilterMode(c.mode);
        // Widening byte by byte is enough because the initial texts are plain ASCII.
        std::wstring initial(c.initial, c.initial + std::strlen(c.initial));
        field.SetText(initial.c_str(), false);
        SetKeyboardFocus(window.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
        ControlEditTextSelectionRec selection{SInt16(c.selectFrom), SInt16(c.selectTo)};
        // Equal ends make an empty selection, that is a caret: for "12.5" a selectFrom of -1 gives
        // {4, 4}. The point typed there is a second one and is refused, while with {2, 4} the old
        // point is about to go, so the new one is taken and the text becomes "12.".
        if (c.selectFrom < 0) {
            selection = {SInt16(initial.size()), SInt16(initial.size())};
        }
        // The selection is set after the focus, so the typing starts from the case's own selection
        // whatever taking the focus did to it.
        SetControlData(field.GetControlRef(), 0, kControlEditTextSelectionTag, sizeof selection,
                       &selection);
        Type(window.GetWindowRef(), c.typed);
        EXPECT_EQ(TextOf(field.GetControlRef()), c.result)
            << "mode " << c.mode << " typing " << c.typed;
    }
}

// The digit filter lets the editing keys through: select-all, Home, End and shift-selection
// edit the text instead of the typing being appended to it.
TEST_F(ControlsTest, EditingKeysReachANumberField) {
    struct Key {
        int qtKey;
        const char* text;
        unsigned modifiers;
    };
    // With Control held, A types the control character 1 rather than a letter. The digit filter
    // has to let it pass as an editing key although it is no digit.
    const Key selectAll{Qt::Key_A, "\x01", Qt::ControlModifier};
    const Key home{Qt::Key_Home, "", Qt::NoModifier};
    const Key end{Qt::Key_End, "", Qt::NoModifier};
    const Key shiftHome{Qt::Key_Home, "", Qt::ShiftModifier};
    const Key shiftLeft{Qt::Key_Left, "", Qt::ShiftModifier};
    struct Case {
        std::vector<Key> keys;
        const char* typed;
        const char* result;
    } cases[] = {
        {{selectAll}, "500", "500"},
        {{home}, "1", "180"},
        {{home, end}, "1", "801"},
        {{shiftHome}, "7", "7"},
        {{shiftLeft}, "9", "89"},
    };
    // Each case starts from "80" with the caret at its end. Home then "1" gives "180", and Home,
    // End, "1" gives "801". Shift+Left selects the 0, so "9" gives "89"; Shift+Home selects both
    // digits, so "7" replaces them.
    for (const Case& c : cases) {
        EditField field;
        Rect bounds = At(10);
        ASSERT_TRUE(field.Create(&window, 'eTst', &bounds, L"80"));
        field.SetFilterMode(kEditFilterDigits);
        SetKeyboardFocus(window.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
        ControlEditTextSelectionRec caret{2, 2};
        SetControlData(field.GetControlRef(), 0, kControlEditTextSelectionTag, sizeof caret,
                       &caret);
        for (const Key& key : c.keys) {
            PressKey(window.GetWindowRef(), key.qtKey, key.text, key.modifiers);
        }
        Type(window.GetWindowRef(), c.typed);
        EXPECT_EQ(TextOf(field.GetControlRef()), c.result) << "typing " << c.typed;
    }
}

// A key the field can show no name for is refused: the field keeps the key it had.
TEST_F(ControlsTest, HotKeyFieldRefusesKeysWithoutAName) {
    HotKeyField field;
    ASSERT_NO_FATAL_FAILURE(MakeFocused(field));
    PressKey(window.GetWindowRef(), Qt::Key_F5, "");
    // Code 96 is F5. The test needs a known key in the field first, since a refusal can be seen
    // only as that key staying.
    ASSERT_EQ(field.GetKey(), 96);
    struct Case {
        int qtKey;
        const char* text;
        unsigned modifiers;
    } cases[] = {
        {Qt::Key_Escape, "\x1b", Qt::NoModifier},
        {Qt::Key_F13, "", Qt::NoModifier},
        {Qt::Key_Launch0, "", Qt::NoModifier}, // a key with no key code at all
    };
    // The field is not reset between the cases: the three presses follow one another and F5 has to
    // survive them all.
    for (const Case& c : cases) {
        PressKey(window.GetWindowRef(), c.qtKey, c.text, c.modifiers);
        EXPECT_EQ(field.GetKey(), 96) << c.qtKey;
        EXPECT_EQ(TextOf(field.GetControlRef()), "F5") << c.qtKey;
    }
    // The reason Escape is refused above: its code exists but has no name to show.
    EXPECT_TRUE(GetKeyName(53).empty()); // Escape
}

// The keypad's keys are taken and named by the character each types on the keyboard layout
// (a digit or a sign), with NumLock on or off: keypad 1 is "1" also when NumLock makes it End.
// The keypad's top-left key (Num Lock here, Clear where the layout has no NumLock) is "Clear".
TEST_F(ControlsTest, HotKeyFieldNamesTheKeypadsKeysWhateverNumLock) {
    HotKeyField field;
    ASSERT_NO_FATAL_FAILURE(MakeFocused(field));
    struct Case {
        int qtKey;
        const char* text; // what the key types (NumLock off: nothing)
        bool keypad;
        int code;
        const char* name;
    } cases[] = {
        {Qt::Key_1, "1", true, 83, "1"},
        {Qt::Key_End, "", true, 83, "1"},
        {Qt::Key_0, "0", true, 82, "0"},
        {Qt::Key_Insert, "", true, 82, "0"},
        {Qt::Key_Clear, "", true, 87, "5"},
        {Qt::Key_9, "9", true, 92, "9"},
        {Qt::Key_PageUp, "", true, 92, "9"},
        {Qt::Key_Period, ".", true, 65, "."},
        {Qt::Key_Delete, "", true, 65, "."},
        {Qt::Key_Asterisk, "*", true, 67, "*"},
        {Qt::Key_Plus, "+", true, 69, "+"},
        {Qt::Key_Slash, "/", true, 75, "/"},
        {Qt::Key_Minus, "-", true, 78, "-"},
        {Qt::Key_NumLock, "", false, 71, "Clear"},
        {Qt::Key_End, "", false, 119, "End"},
        {Qt::Key_1, "1", false, 18, "1"},
    };
    // Going back to F5 before each case matters because neighbouring cases expect the same code.
    // Without it, a refused keypad End would still show the 83 left by keypad 1 and pass.
    for (const Case& c : cases) {
        PressKey(window.GetWindowRef(), Qt::Key_F5, "");
        ASSERT_EQ(field.GetKey(), 96);
        // The keypad modifier is what separates keys that share a Qt code: Qt::Key_End is 83, "1",
        // with it and 119, "End", without it. In the same way Qt::Key_1 is 83 on the keypad and 18
        // in the main row.
        PressKey(window.GetWindowRef(), c.qtKey, c.text,
                 c.keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(field.GetKey(), c.code) << c.qtKey << (c.keypad ? " keypad" : "");
        EXPECT_EQ(TextOf(field.GetControlRef()), c.name) << c.qtKey << (c.keypad ? " keypad" : "");
    }
}

TEST_F(ControlsTest, ReturnAndTabCommitAndReturnInsertsNothing) {
    EditField field;
    Rect bounds = At(10);
    ASSERT_TRUE(field.Create(&window, 'eTst', &bounds, L"42"));
    int commits = 0;
    // The lambda captures nothing, so it can serve as a plain callback. The counter reaches it
    // through the user pointer and must live as long as the field can commit.
    field.SetCommitCallback([](EditField*, void* count) { ++*static_cast<int*>(count); }, &commits);
    SetKeyboardFocus(window.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
    PressKey(window.GetWindowRef(), Qt::Key_Return, "\r");
    EXPECT_EQ(commits, 1);
    // Qt reports the keypad's Enter as a key of its own, apart from Return, so it needs its own
    // check.
    PressKey(window.GetWindowRef(), Qt::Key_Enter, "\r", Qt::KeypadModifier);
    EXPECT_EQ(commits, 2);
    PressKey(window.GetWindowRef(), Qt::Key_Tab, "\t");
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(field.GetInt(), 42);
}

// The program is behind the user: a digit typed over a selected field and the Tab after it wait
// in the queue together while a loop waits for events. Given back in turn, the digit replaces the
// selection, as it would have had the program kept up, and the next field has the focus.
TEST_F(ControlsTest, ADigitTypedOverASelectionBeforeAQueuedTabReplacesIt) {
    EditField first, second;
    Rect firstBounds = At(10), secondBounds = At(50);
    ASSERT_TRUE(first.Create(&window, 'eTs1', &firstBounds, L"240"));
    ASSERT_TRUE(second.Create(&window, 'eTs2', &secondBounds, L"7"));
    SetKeyboardFocus(window.GetWindowRef(), first.GetControlRef(), kControlFocusNextPart);
    PressKey(window.GetWindowRef(), Qt::Key_A, "a", Qt::ControlModifier); // selects all
    // The timer fires once ReceiveNextEvent below runs Qt's event loop. Both keys are thus pressed
    // inside one wait, before the loop has dispatched either of them; pressed directly here, they
    // would not arrive during a wait.
    QTimer::singleShot(0, [&] {
        PressKey(window.GetWindowRef(), Qt::Key_5, "5");
        PressKey(window.GetWindowRef(), Qt::Key_Tab, "\t");
    });
    int handled = 0;
    EventRef event = nullptr;
    // The first wait is long, to allow for a slow start. Later ones last 0.2 seconds, so the loop
    // ends soon after the queue runs dry. Passing true takes the event off the queue and hands it
    // to the caller, hence the ReleaseEvent after dispatch.
    while (ReceiveNextEvent(0, nullptr, handled == 0 ? 5.0 : 0.2, true, &event) == noErr) {
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
        ++handled;
    }
    EXPECT_EQ(handled, 4) << "the presses and releases of the digit and the Tab";
    // "5" rather than "2405" or "240" shows that the selection still stood when the digit was
    // handled. The second field keeping its "7" shows that the digit did not follow the focus
    // there.
    EXPECT_EQ(TextOf(first.GetControlRef()), "5");
    EXPECT_EQ(TextOf(second.GetControlRef()), "7");
    ControlRef focus = nullptr;
    GetKeyboardFocus(window.GetWindowRef(), &focus);
    EXPECT_EQ(focus, second.GetControlRef());
}

TEST_F(ControlsTest, EditFieldTextAndNumbers) {
    EditField field;
    Rect bounds = At(10);
    ASSERT_TRUE(field.Create(&window, 'eTst', &bounds, L""));
    struct Case {
        const wchar_t* text;
        int number;
    } cases[] = {{L"42abc", 42}, {L"-7", -7}, {L"", 0}, {L"  12", 12}, {L"x9", 0}};
    // GetInt skips leading spaces, takes a sign and reads digits up to the first other character:
    // "42abc" is 42. Text that does not begin with a number, such as "x9" or an empty one, gives 0
    // rather than an error.
    for (const Case& c : cases) {
        field.SetText(c.text, false);
        EXPECT_EQ(field.GetInt(), c.number) << WideString(c.text).size();
    }
    field.SetText(L"12345", false);
    wchar_t buffer[4];
    // The size counts the terminator, so a buffer of 4 receives three characters of "12345" and a
    // null. The result is the number of characters copied, not the length of the whole text.
    EXPECT_EQ(field.GetText(buffer, 4), 3);
    EXPECT_EQ(std::wstring(buffer), L"123");
    // Characters beyond MacRoman survive.
    field.SetText(L"\u4e2d\u6587 \u00e9", false);
    EXPECT_EQ(field.GetText(), L"\u4e2d\u6587 \u00e9");
    field.SetInt(-305, false);
    EXPECT_EQ(TextOf(field.GetControlRef()), "-305");
}

TEST_F(ControlsTest, HotKeyFieldCapturesOneKey) {
    HotKeyField field;
    ASSERT_NO_FATAL_FAILURE(MakeFocused(field));
    PressKey(window.GetWindowRef(), Qt::Key_F5, "");
    EXPECT_EQ(field.GetKey(), 96);
    EXPECT_EQ(TextOf(field.GetControlRef()), "F5");
    PressKey(window.GetWindowRef(), Qt::Key_Enter, "\r", Qt::KeypadModifier);
    // The keypad's Enter has code 76, apart from Return, which is 36 in the name table below. Each
    // new key replaces the one before it, with no need to clear the field.
    EXPECT_EQ(field.GetKey(), 76);
    EXPECT_EQ(TextOf(field.GetControlRef()), "Enter");
    PressKey(window.GetWindowRef(), Qt::Key_5, "5");
    EXPECT_EQ(field.GetKey(), 23);
    EXPECT_EQ(TextOf(field.GetControlRef()), "5");
}

// A combination pressed in the field as it will be used (the modifiers go down first) gives the
// key pressed with them; a modifier or lock key alone leaves the key the field had.
TEST_F(ControlsTest, HotKeyFieldTakesTheKeyOfACombinationNotItsModifiers) {
    HotKeyField field;
    ASSERT_NO_FATAL_FAILURE(MakeFocused(field));
    struct Press {
        int qtKey;
        const char* text;
        unsigned modifiers; // held while it goes down
    };
    // Held modifiers add up as the combination goes down: the Shift press already carries Super,
    // and the last key carries both.
    const unsigned superShift = Qt::MetaModifier | Qt::ShiftModifier;
    struct Case {
        std::vector<Press> presses;
        int code;
        const char* name;
    } cases[] = {
        {{{Qt::Key_Shift, "", Qt::ShiftModifier}}, 96, "F5"},
        {{{Qt::Key_Control, "", Qt::ControlModifier}}, 96, "F5"},
        {{{Qt::Key_Super_L, "", Qt::MetaModifier}}, 96, "F5"},
        {{{Qt::Key_Super_R, "", Qt::MetaModifier}}, 96, "F5"},
        {{{Qt::Key_Meta, "", Qt::MetaModifier}}, 96, "F5"},
        {{{Qt::Key_Alt, "", Qt::AltModifier}}, 96, "F5"},
        {{{Qt::Key_AltGr, "", Qt::GroupSwitchModifier}}, 96, "F5"},
        {{{Qt::Key_CapsLock, "", Qt::NoModifier}}, 96, "F5"},
        {{{Qt::Key_Super_L, "", Qt::MetaModifier},
          {Qt::Key_Shift, "", superShift},
          {Qt::Key_Ampersand, "&", superShift}},
         26, "7"},
        {{{Qt::Key_Shift, "", Qt::ShiftModifier}, {Qt::Key_Asterisk, "*", Qt::ShiftModifier}},
         28, "8"},
        {{{Qt::Key_Shift, "", Qt::ShiftModifier}, {Qt::Key_Percent, "%", Qt::ShiftModifier}},
         23, "5"},
        {{{Qt::Key_Control, "", Qt::ControlModifier},
          {Qt::Key_Alt, "", Qt::ControlModifier | Qt::AltModifier},
          {Qt::Key_F7, "", Qt::ControlModifier | Qt::AltModifier}},
         98, "F7"},
        {{{Qt::Key_Super_L, "", Qt::MetaModifier}, {Qt::Key_F4, "", Qt::MetaModifier}}, 118, "F4"},
    };
    // Starting again from F5 gives the modifier-only cases something to preserve: they expect 96
    // still.
    for (const Case& c : cases) {
        PressKey(window.GetWindowRef(), Qt::Key_F5, "");
        ASSERT_EQ(field.GetKey(), 96);
        // With Shift held Qt reports the shifted character, and the field has to find the key
        // beneath it: '&' gives 26, "7". Likewise '*' gives 28, "8", and not the keypad's
        // asterisk, 67, because the keypad modifier is absent.
        for (const Press& p : c.presses) {
            PressKey(window.GetWindowRef(), p.qtKey, p.text, p.modifiers);
        }
        EXPECT_EQ(field.GetKey(), c.code) << c.presses.back().qtKey;
        EXPECT_EQ(TextOf(field.GetControlRef()), c.name) << c.presses.back().qtKey;
    }
}

TEST(KeyNames, NamedKeysAndLayoutCharacters) {
    struct Case {
        UInt16 code;
        const wchar_t* name;
    } cases[] = {{36, L"Return"}, {76, L"Enter"},     {96, L"F5"}, {123, L"Left Arrow"},
                 {49, L"Space"},  {55, L"Super"}, {58, L"Alt"}, {0, L"a"},   {23, L"5"},
                 {122, L"F1"},    {121, L"Page Down"}, {83, L"1"}, {82, L"0"}, {65, L"."},
                 {81, L"="},      {71, L"Clear"}};
    // Different codes may share a name: 23 is the main row's "5", while 82 and 83 are keypad keys
    // named like plain digits. A name therefore does not identify a key. Code 0 is a real key,
    // "a", so zero cannot stand for no key.
    for (const Case& c : cases) {
        EXPECT_EQ(GetKeyName(c.code), c.name) << c.code;
    }
}

TEST_F(ControlsTest, PopupSelectionRules) {
    PopupButton popup;
    Window pane;
    pane.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
    // Binding attaches the wrapper to a control the nib has already made, found by its
    // four-character code, where Create would make a new one.
    ASSERT_TRUE(pane.BindControl('mFtp', &popup));
    EXPECT_EQ(popup.GetSelection(nullptr, false), -1); // nothing selected yet
    // AddItem and AddSeparator return the new entry's position counted from 1, and a separator
    // takes up a position of its own. The selection below counts from 0, so the item added as 3 is
    // selected as 2.
    EXPECT_EQ(popup.AddItem(L"BMP"), 1);
    EXPECT_EQ(popup.AddSeparator(), 2);
    EXPECT_EQ(popup.AddItem(L"Photoshop \u00e9"), 3);
    EXPECT_EQ(popup.GetCount(), 3);
    struct Case {
        int set;
        int selected;
    } cases[] = {{-5, 0}, {1, 1}, {2, 2}, {3 + 3, 2}};
    // Numbers outside the list end on a valid entry: -5 gives 0, and 6 in a list of three gives 2,
    // the last index. The separator's index, 1, can be set from code.
    for (const Case& c : cases) {
        popup.SetSelection(c.set);
        EXPECT_EQ(popup.GetSelection(nullptr, false), c.selected) << c.set;
    }
    wchar_t text[256];
    EXPECT_EQ(popup.GetSelection(text, true), 2);
    EXPECT_EQ(std::wstring(text), L"Photoshop \u00e9");
    // Choosing an item with the mouse is a control hit on the pop-up that passes to the window.
    ASSERT_TRUE(hitoolbox::testing::ChoosePopupItem(popup.GetControlRef(), 1));
    // The item chosen by mouse was given as 1, counted from 1, and is read back as index 0.
    EXPECT_EQ(popup.GetSelection(nullptr, false), 0);
    EXPECT_TRUE(popup.RemoveAll());
    EXPECT_EQ(popup.GetCount(), 0);
}

TEST_F(ControlsTest, ColorButtonSwatchAndPicker) {
    ColorButton button;
    Rect bounds = At(40);
    ASSERT_TRUE(button.Create(&window, 'bCol', &bounds, L""));
    // The low byte is red, then green, then blue. Full red, 255, reaches the picker as 255 * 257 =
    // 65535 in a 16-bit component, as checked below.
    button.SetColor(0x000000FF, true); // pure red
    Window hidden;
    ASSERT_TRUE(hidden.Create(0, 0, 50, 50, kWindowFlagShow, nullptr));
    // A static member, shared by all colour buttons. It has to be cleared before the local window
    // it refers to goes away, as the last line of the test does.
    ColorButton::s_hiddenWindow1 = hidden.GetWindowRef();

    // The answerer fills these while the picker is open, as the windows' hidden state and the open
    // flag cannot be seen once the click has returned.
    RGBColor offered{};
    bool windowsHiddenWhileOpen = false;
    bool openFlag = false;
    // The answerer takes the user's place in the picker: returning false cancels, while returning
    // true accepts the colour written to the last parameter.
    hitoolbox::testing::SetColorAnswerer(
        [&](const std::string& prompt, const RGBColor& start, RGBColor*) {
            EXPECT_EQ(prompt, "Choose a color");
            offered = start;
            windowsHiddenWhileOpen =
                !IsWindowVisible(window.GetWindowRef()) && !IsWindowVisible(hidden.GetWindowRef());
            openFlag = ColorButton::s_pickerOpen;
            return false; // cancel
        });
    // The click returns after the picker has closed, so the lines below can compare the state
    // during the picker with the state after it: windows back, flag down, colour as before.
    ASSERT_TRUE(hitoolbox::testing::Click(button.GetControlRef()));
    EXPECT_EQ(offered.red, 65535);
    EXPECT_EQ(offered.green, 0);
    EXPECT_EQ(offered.blue, 0);
    EXPECT_TRUE(windowsHiddenWhileOpen);
    EXPECT_TRUE(openFlag);
    EXPECT_FALSE(ColorButton::s_pickerOpen);
    EXPECT_TRUE(IsWindowVisible(window.GetWindowRef()));
    EXPECT_TRUE(IsWindowVisible(hidden.GetWindowRef()));
    EXPECT_EQ(button.GetColor(), 0x000000FFu); // cancelled: unchanged

    hitoolbox::testing::SetColorAnswerer([](const std::string&, const RGBColor&, RGBColor* out) {
        *out = RGBColor{0x1234, 0x8080, 0xFFFF};
        return true;
    });
    hitoolbox::testing::Click(button.GetControlRef());
    // Each 16-bit component divided by 257: 0x12, 0x80, 0xFF.
    EXPECT_EQ(button.GetColor(), 0x00FF8012u);
    // The answerer is held outside the test, so it is removed here to keep it from answering a
    // picker opened by a later test.
    hitoolbox::testing::SetColorAnswerer(nullptr);
    ColorButton::s_hiddenWindow1 = nullptr;
}

// The largest difference (summed over the channels) between a pixel of `bounds` and the
// window's background (a corner of the window), in what the window shows.
int ContrastIn(WindowRef window, const Rect& bounds) {
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's image.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("controls-" + std::to_string(getpid()) + ".png"))
            .string();
    // EXPECT is used because ASSERT cannot return from a function with a result. A failed save is
    // recorded here, and the null check below keeps pixels from being read out of an empty image.
    EXPECT_TRUE(hitoolbox::testing::SaveWindowImage(window, path));
    QImage image(QString::fromStdString(path));
    std::filesystem::remove(path);
    EXPECT_FALSE(image.isNull());
    if (image.isNull()) {
        return 0;
    }
    // The sample lies two pixels in from the bottom right corner, so callers must keep their
    // controls away from there. The bounds must also lie inside the image, as they are used
    // directly as pixel positions.
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    int most = 0;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        for (int x = bounds.left; x < bounds.right; ++x) {
            const QRgb p = image.pixel(x, y);
            // The sum runs from 0 to 765. For example, a pixel of 0x202020 on a white background
            // gives 3 * (255 - 32) = 669.
            most = std::max(most, std::abs(qRed(p) - qRed(background)) +
                                      std::abs(qGreen(p) - qGreen(background)) +
                                      std::abs(qBlue(p) - qBlue(background)));
        }
    }
    return most;
}

// A disabled slider or colour swatch is drawn greyed, as the text of a disabled check box is
// (a case of its own): it stands out from the window less than half as much as when enabled.
TEST_F(ControlsTest, DisabledSlidersAndColourSwatchesAreDrawnGreyed) {
    enum class Kind { kSlider, kCheckBox, kSwatch };
    struct Case {
        const char* name;
        Kind kind;
        UInt32 colour; // of a swatch
    } cases[] = {
        {"slider", Kind::kSlider, 0},
        {"check box", Kind::kCheckBox, 0},
        {"dark swatch", Kind::kSwatch, 0x202020},
        {"red swatch", Kind::kSwatch, 0x0000FF},
    };
    short top = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each control in a place of its own.
        const Rect bounds{top, 20, short(top + 24), 120};
        // The bounds above are already fixed, so this moves the next control. The tops are 40, 80,
        // 120 and 160, and the last control ends at 184, well clear of the corner ContrastIn
        // samples in the 300-high window.
        top += 40;
        // Slider and ColorButton are set up through their own types first, since range and colour
        // are not set through Control. The base pointer then lets the three kinds share the checks
        // below, and destroys the control at the end of the round.
        std::unique_ptr<Control> control;
        if (c.kind == Kind::kSlider) {
            auto slider = std::make_unique<Slider>();
            ASSERT_TRUE(slider->Create(&window, 'sldr', &bounds, L""));
            slider->SetRange(0, 100, false);
            slider->SetValue(100, true);
            control = std::move(slider);
        } else if (c.kind == Kind::kCheckBox) {
            control = std::make_unique<CheckBox>();
            ASSERT_TRUE(control->Create(&window, 'cTst', &bounds, L"Transparent"));
        } else {
            auto button = std::make_unique<ColorButton>();
            ASSERT_TRUE(button->Create(&window, 'bCol', &bounds, L""));
            button->SetColor(c.colour, true);
            control = std::move(button);
        }
        const int enabled = ContrastIn(window.GetWindowRef(), bounds);
        control->Enable(false);
        const int disabled = ContrastIn(window.GetWindowRef(), bounds);
        // A floor for the comparison that follows: with a control hardly visible to begin with, a
        // halved contrast would say little.
        EXPECT_GT(enabled, 150) << "the enabled control is seen";
        // Doubling avoids the rounding of an integer division: with 301 enabled, 150 disabled
        // passes and 151 does not.
        EXPECT_LT(disabled * 2, enabled) << enabled << " enabled, " << disabled << " disabled";
        control->Enable(true);
        EXPECT_EQ(ContrastIn(window.GetWindowRef(), bounds), enabled) << "enabled again";
    }
}

TEST_F(ControlsTest, StaticTextAndCheckBox) {
    StaticText label;
    Rect bounds = At(70);
    ASSERT_TRUE(label.Create(&window, 'sTst', &bounds, L"Hello"));
    // True although the label has a control, as the next check shows. IsUnbound therefore cannot
    // serve as a test for a missing control after Create.
    EXPECT_TRUE(label.IsUnbound());
    EXPECT_EQ(TextOf(label.GetControlRef()), "Hello");
    label.Clear(true);
    EXPECT_EQ(TextOf(label.GetControlRef()), "");

    CheckBox box;
    bounds = At(100);
    ASSERT_TRUE(box.Create(&window, 'cTst', &bounds, L"Box"));
    EXPECT_FALSE(box.IsChecked());
    hitoolbox::testing::Click(box.GetControlRef()); // auto-toggles
    EXPECT_TRUE(box.IsChecked());
    box.SetChecked(false, true);
    EXPECT_FALSE(box.IsChecked());
}

TEST_F(ControlsTest, GeometrySettersKeepTheOtherCoordinate) {
    PushButton button;
    Rect bounds{30, 40, 60, 140}; // 100 x 30 at (40, 30)
    ASSERT_TRUE(button.Create(&window, 'bTst', &bounds, L"Go"));
    // The width changes from 100 to 80 while the left edge stays at 40 and the height at 30. SetY
    // then moves the button without touching X.
    button.SetWidth(80);
    EXPECT_EQ(button.GetWidth(), 80);
    EXPECT_EQ(button.GetHeight(), 30);
    button.SetY(5);
    EXPECT_EQ(button.GetX(), 40);
    EXPECT_EQ(button.GetY(), 5);
}

TEST(ControlBinding, TwiceToTheSameControlAndNothingAfterTheWindowIsGone) {
    Window pane;
    pane.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
    CheckBox first;
    CheckBox second;
    ASSERT_TRUE(pane.BindControl('cCur', &first));
    // Two wrappers may hold one control. Neither binding takes it over: the window keeps
    // ownership, which is why IsOwned is false below.
    ASSERT_TRUE(pane.BindControl('cCur', &second));
    EXPECT_EQ(first.GetControlRef(), second.GetControlRef());
    EXPECT_FALSE(first.IsOwned());
    CheckBox missing;
    // A code the nib does not have makes the binding fail and leaves the wrapper unbound.
    EXPECT_FALSE(pane.BindControl('cXyz', &missing));
    EXPECT_TRUE(missing.IsUnbound());
    // The wrappers are still alive here, so they have to learn that their control is gone.
    // Afterwards reading gives false and Enable reports failure.
    pane.Destroy();
    // The control went with its window: the wrapper's calls are refused, not carried out on
    // freed memory.
    first.SetChecked(true, true);
    EXPECT_FALSE(first.IsChecked());
    EXPECT_FALSE(first.Enable(true));
}

TEST(ControlBinding, TabCommitWorksEveryTimeAPaneIsOpened) {
    // The field is declared outside the loop on purpose: one wrapper outlives three panes and is
    // bound afresh to a new control each round.
    EditField field;
    int commits = 0;
    for (int round = 0; round < 3; ++round) {
        Window pane;
        pane.CreateFromNib(TestNib(), L"IDD_SCREEN", nullptr, 1000);
        ShowWindow(pane.GetWindowRef());
        ASSERT_TRUE(pane.BindControl('eSsw', &field));
        field.SetCommitCallback([](EditField*, void* count) { ++*static_cast<int*>(count); },
                                &commits);
        SetKeyboardFocus(pane.GetWindowRef(), field.GetControlRef(), kControlFocusNextPart);
        PressKey(pane.GetWindowRef(), Qt::Key_Tab, "\t");
        // The exact count catches both faults a rebinding could bring: a Tab that commits nothing,
        // and one that commits twice through a handler left from an earlier round.
        EXPECT_EQ(commits, round + 1);
    }
}

} // namespace

namespace {

// The layout constants each class answers, asked through the base class.
TEST(ControlConstants, PushButtonsAreOnePixelTaller) {
    PushButton button;
    EditField edit;
    HotKeyField hotKey;
    StaticText text;
    CheckBox box;
    const struct {
        Control* control;
        int height;
    } cases[] = {{&button, 17}, {&edit, 16}, {&hotKey, 16}, {&text, 16}, {&box, 16}};
    // No control has been created for these wrappers, so the constants have to be available before
    // Create, when a layout is still being worked out.
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->GetDefaultHeight(), c.height);
        EXPECT_EQ(c.control->GetHorizontalInset(), 8);
        EXPECT_EQ(c.control->GetVerticalInset(), 8);
    }
}

} // namespace

namespace {

// A data browser made in code, held by a control wrapper.
class BrowserControl : public Control {
public:
    bool Make(Window* window) {
        Rect bounds{10, 10, 110, 210};
        // The control is written straight into the base class's control_, and FinishCreate then
        // completes the wrapper for it. The order matters, and on failure FinishCreate is not
        // reached.
        if (CreateDataBrowserControl(window->GetWindowRef(), &bounds, kDataBrowserListView,
                                     &control_) != noErr) {
            return false;
        }
        return FinishCreate(window, 'brws');
    }
};

// An item whose state cannot be read counts as closed, so a false here does not prove that the
// item exists.
bool IsOpen(ControlRef browser, DataBrowserItemID id) {
    DataBrowserItemState state = 0;
    return GetDataBrowserItemState(browser, id, &state) == noErr &&
           (state & kDataBrowserContainerIsOpen) != 0;
}

TEST(DataBrowserContainers, ActionsCloseOpenAndToggle) {
    // The window is created without the show flag: opening and closing containers does not depend
    // on its being visible.
    Window window;
    ASSERT_TRUE(window.Create(10, 10, 300, 200, 0, nullptr));
    BrowserControl browser;
    ASSERT_TRUE(browser.Make(&window));
    ControlRef ref = browser.GetControlRef();
    const DataBrowserItemID top[] = {1, 2};
    const DataBrowserItemID inside[] = {3};
    ASSERT_EQ(AddDataBrowserItems(ref, kDataBrowserNoItem, 2, top, kDataBrowserItemNoProperty),
              noErr);
    // Item 1 is the parent here, so it has to be added first. Item 3 gives it something to
    // contain, while item 2 stays empty as a bystander.
    ASSERT_EQ(AddDataBrowserItems(ref, 1, 1, inside, kDataBrowserItemNoProperty), noErr);

    DataBrowserItemHolder one{1};
    // Actions 0 and 1 close, 2 and 3 open, and 4 toggles. Item 1 starts closed and the expected
    // states alternate, so each step has to change something and an action without effect is
    // caught.
    const struct {
        int action;
        bool open;
    } steps[] = {{2, true}, {0, false}, {3, true}, {1, false}, {4, true}, {4, false}};
    for (const auto& step : steps) {
        EXPECT_TRUE(SetDataBrowserContainerOpen(&browser, &one, step.action)) << step.action;
        EXPECT_EQ(IsOpen(ref, 1), step.open) << step.action;
    }
    // Item 2 was not named in any step and has to be untouched.
    EXPECT_FALSE(IsOpen(ref, 2));

    // No item 9 was added. Opening and toggling are both tried, as a toggle also depends on the
    // item's present state.
    DataBrowserItemHolder missing{9};
    EXPECT_FALSE(SetDataBrowserContainerOpen(&browser, &missing, 2));
    EXPECT_FALSE(SetDataBrowserContainerOpen(&browser, &missing, 4));
    EXPECT_FALSE(SetDataBrowserContainerOpen(&browser, nullptr, 2));
    // 5 and -1 lie just outside the valid actions, 0 to 4, with a holder that is otherwise good.
    EXPECT_FALSE(SetDataBrowserContainerOpen(&browser, &one, 5));
    EXPECT_FALSE(SetDataBrowserContainerOpen(&browser, &one, -1));
    EXPECT_FALSE(IsOpen(ref, 1)) << "refused actions change nothing";

    // Another kind of control is no data browser.
    PushButton button;
    Rect bounds{150, 10, 170, 80};
    ASSERT_TRUE(button.Create(&window, 'push', &bounds, L"Push"));
    // The holder and the action are the ones that succeeded above, so the kind of control is what
    // causes the refusal.
    EXPECT_FALSE(SetDataBrowserContainerOpen(&button, &one, 2));
}

} // namespace
