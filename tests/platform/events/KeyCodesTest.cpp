// Mac virtual key codes against X keysyms and Qt keys.
#include "platform/events/KeyCodes.h"
#include "platform/events/CarbonEvents.h"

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
