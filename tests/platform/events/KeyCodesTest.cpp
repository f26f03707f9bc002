// Mac virtual key codes against X keysyms and Qt keys.
#include "platform/events/KeyCodes.h"
#include "platform/events/CarbonEvents.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

TEST(KeyCodes, KnownKeysOfTheUsLayout) {
    // Key codes the program relies on, with their X keysyms (from X11/keysymdef.h).
    struct Case {
        const char* name;
        UInt32 mac;
        unsigned long keysym;
    };
    const Case cases[] = {
        {"a", 0, 0x61},
        {"5", 23, 0x35},
        {"Return", 36, 0xff0d},
        {"Tab", 48, 0xff09},
        {"space", 49, 0x20},
        {"Escape", 53, 0xff1b},
        {"KP_Enter", 76, 0xff8d},
        {"F5", 96, 0xffc2},
        {"F1", 122, 0xffbe},
        {"Left", 123, 0xff51},
        {"Up", 126, 0xff52},
        {"Delete", 117, 0xffff},
        {"BackSpace", 51, 0xff08},
        {"KP_0", 82, 0xffb0},
        {"slash", 44, 0x2f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(events::MacKeyCodeForKeysym(c.keysym), int(c.mac)) << c.name;
        EXPECT_EQ(events::KeysymForMacKeyCode(c.mac), c.keysym) << c.name;
    }
    EXPECT_EQ(events::MacKeyCodeForKeysym(0x41), 0) << "upper-case A is the A key";
    EXPECT_EQ(events::MacKeyCodeForKeysym(0xffb7 /* KP_7 */), 89);
    EXPECT_EQ(events::MacKeyCodeForKeysym(0xff95 /* KP_Home, NumLock off */), 89);
    EXPECT_EQ(events::MacKeyCodeForKeysym(0x1234567), -1);
    EXPECT_EQ(events::KeysymForMacKeyCode(0x7F), 0u);
}

// A keypad key is one key whatever NumLock makes it type: the keysyms of its two levels (values
// of X11/keysymdef.h) and the Qt keys of the two states (with the keypad flag) give its code.
TEST(KeyCodes, KeypadKeysKeepTheirCodesWhateverNumLock) {
    struct Case {
        const char* name;
        int mac;
        unsigned long keysymOn, keysymOff; // NumLock on: KP_1; off: KP_End
        int qtOn, qtOff;
    };
    const Case cases[] = {
        {"KP_0", 82, 0xffb0, 0xff9e, Qt::Key_0, Qt::Key_Insert},
        {"KP_1", 83, 0xffb1, 0xff9c, Qt::Key_1, Qt::Key_End},
        {"KP_2", 84, 0xffb2, 0xff99, Qt::Key_2, Qt::Key_Down},
        {"KP_3", 85, 0xffb3, 0xff9b, Qt::Key_3, Qt::Key_PageDown},
        {"KP_4", 86, 0xffb4, 0xff96, Qt::Key_4, Qt::Key_Left},
        {"KP_5", 87, 0xffb5, 0xff9d, Qt::Key_5, Qt::Key_Clear},
        {"KP_6", 88, 0xffb6, 0xff98, Qt::Key_6, Qt::Key_Right},
        {"KP_7", 89, 0xffb7, 0xff95, Qt::Key_7, Qt::Key_Home},
        {"KP_8", 91, 0xffb8, 0xff97, Qt::Key_8, Qt::Key_Up},
        {"KP_9", 92, 0xffb9, 0xff9a, Qt::Key_9, Qt::Key_PageUp},
        {"KP_Decimal", 65, 0xffae, 0xff9f, Qt::Key_Period, Qt::Key_Delete},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(events::MacKeyCodeForKeysym(c.keysymOn), c.mac) << c.name;
        EXPECT_EQ(events::MacKeyCodeForKeysym(c.keysymOff), c.mac) << c.name << " NumLock off";
        EXPECT_EQ(events::MacKeyCodeForQtKey(c.qtOn, true), c.mac) << c.name;
        EXPECT_EQ(events::MacKeyCodeForQtKey(c.qtOff, true), c.mac) << c.name << " NumLock off";
    }
    // The keys of those names outside the keypad keep theirs.
    struct Other {
        int qtKey;
        int mac;
    };
    for (const Other& o : {Other{Qt::Key_End, 119}, Other{Qt::Key_1, 18}, Other{Qt::Key_Left, 123},
                           Other{Qt::Key_Delete, 117}, Other{Qt::Key_PageUp, 116}}) {
        EXPECT_EQ(events::MacKeyCodeForQtKey(o.qtKey, false), o.mac) << o.qtKey;
    }
    // The keypad's Enter and its signs, which NumLock does not change.
    EXPECT_EQ(events::MacKeyCodeForQtKey(Qt::Key_Enter, true), 76);
    EXPECT_EQ(events::MacKeyCodeForQtKey(Qt::Key_Plus, true), 69);
}

TEST(KeyCodes, EveryKeyCodeNamesOneKeysymAndBack) {
    for (UInt32 mac = 0; mac < 128; ++mac) {
        unsigned long keysym = events::KeysymForMacKeyCode(mac);
        if (keysym != 0) {
            EXPECT_EQ(events::MacKeyCodeForKeysym(keysym), int(mac)) << mac;
        }
    }
}

TEST(KeyCodes, ModifierBits) {
    struct Case {
        UInt32 mac;
        unsigned x;
    };
    // X: Shift 0x1, Control 0x4, Mod1 (Alt) 0x8, Mod4 (Super) 0x40.
    const Case cases[] = {
        {cmdKey, 0x40},
        {shiftKey, 0x1},
        {optionKey, 0x8},
        {controlKey, 0x4},
        {cmdKey | shiftKey, 0x41},
        {cmdKey | shiftKey | optionKey | controlKey, 0x4d},
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(events::XModifiersForMac(c.mac), c.x) << c.mac;
        EXPECT_EQ(events::MacModifiersForX(c.x), c.mac) << c.mac;
    }
    EXPECT_EQ(events::MacModifiersForX(0x2 | 0x10), UInt32(alphaLock)) << "CapsLock; NumLock none";
}

} // namespace
