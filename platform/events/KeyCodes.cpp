/*
 * Translates keys and modifiers between Mac virtual key codes, X keysyms and Qt keys by searching
 * constant tables, with no state kept between calls. One main table serves the three directions,
 * and its order matters where a code occurs twice. The smaller tables are consulted only on the
 * way to a Mac code, after the main table has failed, so several foreign keys can lead to one code
 * while the way back gives a single keysym. A failed search gives -1 for a Mac code, since 0 is
 * the A key, and 0 for a keysym.
 */
#include "platform/events/KeyCodes.h"

#include "platform/events/CarbonEvents.h"

#include <Qt>
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

struct KeyRow {
    UInt16 mac;
    unsigned long keysym;
    // -1 marks the right-hand Shift and Control. Qt reports both sides as the same key, so these
    // resolve to the left-hand codes 56 and 59.
    int qtKey;
    // Tells apart rows with the same Qt key: Qt::Key_Period is 47 on the main block and 65 on the
    // keypad.
    bool keypad;
};

// Mac virtual key codes of the US layout's keys, with the X keysym and Qt key of each.
constexpr KeyRow kKeys[] = {
    {0, XK_a, Qt::Key_A, false},
    {1, XK_s, Qt::Key_S, false},
    {2, XK_d, Qt::Key_D, false},
    {3, XK_f, Qt::Key_F, false},
    {4, XK_h, Qt::Key_H, false},
    {5, XK_g, Qt::Key_G, false},
    {6, XK_z, Qt::Key_Z, false},
    {7, XK_x, Qt::Key_X, false},
    {8, XK_c, Qt::Key_C, false},
    {9, XK_v, Qt::Key_V, false},
    {11, XK_b, Qt::Key_B, false},
    {12, XK_q, Qt::Key_Q, false},
    {13, XK_w, Qt::Key_W, false},
    {14, XK_e, Qt::Key_E, false},
    {15, XK_r, Qt::Key_R, false},
    {16, XK_y, Qt::Key_Y, false},
    {17, XK_t, Qt::Key_T, false},
    {18, XK_1, Qt::Key_1, false},
    {19, XK_2, Qt::Key_2, false},
    {20, XK_3, Qt::Key_3, false},
    {21, XK_4, Qt::Key_4, false},
    {22, XK_6, Qt::Key_6, false},
    {23, XK_5, Qt::Key_5, false},
    {24, XK_equal, Qt::Key_Equal, false},
    {25, XK_9, Qt::Key_9, false},
    {26, XK_7, Qt::Key_7, false},
    {27, XK_minus, Qt::Key_Minus, false},
    {28, XK_8, Qt::Key_8, false},
    {29, XK_0, Qt::Key_0, false},
    {30, XK_bracketright, Qt::Key_BracketRight, false},
    {31, XK_o, Qt::Key_O, false},
    {32, XK_u, Qt::Key_U, false},
    {33, XK_bracketleft, Qt::Key_BracketLeft, false},
    {34, XK_i, Qt::Key_I, false},
    {35, XK_p, Qt::Key_P, false},
    {36, XK_Return, Qt::Key_Return, false},
    {37, XK_l, Qt::Key_L, false},
    {38, XK_j, Qt::Key_J, false},
    {39, XK_apostrophe, Qt::Key_Apostrophe, false},
    {40, XK_k, Qt::Key_K, false},
    {41, XK_semicolon, Qt::Key_Semicolon, false},
    {42, XK_backslash, Qt::Key_Backslash, false},
    {43, XK_comma, Qt::Key_Comma, false},
    {44, XK_slash, Qt::Key_Slash, false},
    {45, XK_n, Qt::Key_N, false},
    {46, XK_m, Qt::Key_M, false},
    {47, XK_period, Qt::Key_Period, false},
    {48, XK_Tab, Qt::Key_Tab, false},
    {49, XK_space, Qt::Key_Space, false},
    {50, XK_grave, Qt::Key_QuoteLeft, false},
    {51, XK_BackSpace, Qt::Key_Backspace, false},
    {53, XK_Escape, Qt::Key_Escape, false},
    {55, XK_Super_L, Qt::Key_Super_L, false},
    {56, XK_Shift_L, Qt::Key_Shift, false},
    {57, XK_Caps_Lock, Qt::Key_CapsLock, false},
    {58, XK_Alt_L, Qt::Key_Alt, false},
    {59, XK_Control_L, Qt::Key_Control, false},
    {60, XK_Shift_R, -1, false},
    {61, XK_Alt_R, Qt::Key_AltGr, false},
    {62, XK_Control_R, -1, false},
    {64, XK_F17, Qt::Key_F17, false},
    {65, XK_KP_Decimal, Qt::Key_Period, true},
    {67, XK_KP_Multiply, Qt::Key_Asterisk, true},
    {69, XK_KP_Add, Qt::Key_Plus, true},
    {71, XK_Num_Lock, Qt::Key_NumLock, false},
    {75, XK_KP_Divide, Qt::Key_Slash, true},
    {76, XK_KP_Enter, Qt::Key_Enter, true},
    {78, XK_KP_Subtract, Qt::Key_Minus, true},
    {79, XK_F18, Qt::Key_F18, false},
    {80, XK_F19, Qt::Key_F19, false},
    {81, XK_KP_Equal, Qt::Key_Equal, true},
    {82, XK_KP_0, Qt::Key_0, true},
    {83, XK_KP_1, Qt::Key_1, true},
    {84, XK_KP_2, Qt::Key_2, true},
    {85, XK_KP_3, Qt::Key_3, true},
    {86, XK_KP_4, Qt::Key_4, true},
    {87, XK_KP_5, Qt::Key_5, true},
    {88, XK_KP_6, Qt::Key_6, true},
    {89, XK_KP_7, Qt::Key_7, true},
    {90, XK_F20, Qt::Key_F20, false},
    {91, XK_KP_8, Qt::Key_8, true},
    {92, XK_KP_9, Qt::Key_9, true},
    {96, XK_F5, Qt::Key_F5, false},
    {97, XK_F6, Qt::Key_F6, false},
    {98, XK_F7, Qt::Key_F7, false},
    {99, XK_F3, Qt::Key_F3, false},
    {100, XK_F8, Qt::Key_F8, false},
    {101, XK_F9, Qt::Key_F9, false},
    {103, XK_F11, Qt::Key_F11, false},
    {105, XK_F13, Qt::Key_F13, false},
    {106, XK_F16, Qt::Key_F16, false},
    {107, XK_F14, Qt::Key_F14, false},
    {109, XK_F10, Qt::Key_F10, false},
    {111, XK_F12, Qt::Key_F12, false},
    {113, XK_F15, Qt::Key_F15, false},
    {114, XK_Help, Qt::Key_Help, false},
    {114, XK_Insert, Qt::Key_Insert, false},
    {115, XK_Home, Qt::Key_Home, false},
    {116, XK_Prior, Qt::Key_PageUp, false},
    {117, XK_Delete, Qt::Key_Delete, false},
    {118, XK_F4, Qt::Key_F4, false},
    {119, XK_End, Qt::Key_End, false},
    {120, XK_F2, Qt::Key_F2, false},
    {121, XK_Next, Qt::Key_PageDown, false},
    {122, XK_F1, Qt::Key_F1, false},
    {123, XK_Left, Qt::Key_Left, false},
    {124, XK_Right, Qt::Key_Right, false},
    {125, XK_Down, Qt::Key_Down, false},
    {126, XK_Up, Qt::Key_Up, false},
};

// Keypad keys with NumLock off (the keysym of the key's first level), and the right-hand Super
// key.
struct Alias {
    // Used only from keysym to Mac code. KP_End gives 83, but 83 translates back to KP_1 from the
    // main table.
    unsigned long keysym;
    UInt16 mac;
};
// The hot key filter reads keysyms at the first level, where the keypad usually has its navigation
// keys, so these entries are needed whatever state NumLock is in. ISO_Left_Tab is what Tab
// commonly becomes with Shift.
constexpr Alias kAliases[] = {
    {XK_Super_R, 55},   {XK_Meta_L, 55},       {XK_KP_Insert, 82}, {XK_KP_End, 83},
    {XK_KP_Down, 84},   {XK_KP_Next, 85},      {XK_KP_Left, 86},   {XK_KP_Begin, 87},
    {XK_KP_Right, 88},  {XK_KP_Home, 89},      {XK_KP_Up, 91},     {XK_KP_Prior, 92},
    {XK_KP_Delete, 65}, {XK_ISO_Left_Tab, 48},
};

// The keypad's keys as Qt reports them with NumLock off (the keypad flag set): the same keys,
// so the same key codes as with NumLock on. A key is named by where it is, not by what NumLock
// makes it type.
struct QtKeypadAlias {
    // Compared only when the keypad flag is set; without it Qt::Key_End is the separate End key,
    // 119.
    int qtKey;
    UInt16 mac;
};
// Qt::Key_Clear is the keypad's 5 with NumLock off, hence code 87.
constexpr QtKeypadAlias kQtKeypadAliases[] = {
    {Qt::Key_Insert, 82}, {Qt::Key_End, 83},    {Qt::Key_Down, 84},   {Qt::Key_PageDown, 85},
    {Qt::Key_Left, 86},   {Qt::Key_Clear, 87},  {Qt::Key_Right, 88},  {Qt::Key_Home, 89},
    {Qt::Key_Up, 91},     {Qt::Key_PageUp, 92}, {Qt::Key_Delete, 65},
};

// The characters the US layout's keys type with Shift, as Qt reports the key of a shifted
// press (Shift+7 is Qt::Key_Ampersand): the key itself, so a combination pressed with Shift
// names the key that was pressed. Qt's keys for these characters are their ASCII codes.
struct ShiftedKey {
    // The character typed with Shift; mac is the code of the key under it, so '&' leads to 26, the
    // 7 key.
    char character;
    UInt16 mac;
};
constexpr ShiftedKey kShiftedKeys[] = {
    {'!', 18}, {'@', 19}, {'#', 20}, {'$', 21}, {'%', 23}, {'^', 22}, {'&', 26},  {'*', 28},
    {'(', 25}, {')', 29}, {'_', 27}, {'+', 24}, {'{', 33}, {'}', 30}, {'|', 42},  {':', 41},
    {'"', 39}, {'<', 43}, {'>', 47}, {'?', 44}, {'~', 50},
};

} // namespace

namespace events {

// Callers must test for a negative result, not for zero. Both XK_Help and XK_Insert give 114.
int MacKeyCodeForKeysym(unsigned long keysym) {
    // Upper-case letters arrive when the keysym is read at the shifted level.
    if (keysym >= XK_A && keysym <= XK_Z) {
        // The table lists letters in lower case only: XK_A, 0x41, becomes XK_a, 0x61, and is found
        // as code 0.
        keysym += XK_a - XK_A;
    }
    for (const KeyRow& row : kKeys) {
        if (row.keysym == keysym) {
            return row.mac;
        }
    }
    for (const Alias& alias : kAliases) {
        if (alias.keysym == keysym) {
            return alias.mac;
        }
    }
    return -1;
}

// The first row with the code wins, so 114 gives XK_Help and not XK_Insert. A code without a row,
// such as 52, gives 0, which registration takes as an invalid key.
unsigned long KeysymForMacKeyCode(UInt32 keyCode) {
    for (const KeyRow& row : kKeys) {
        if (row.mac == keyCode) {
            return row.keysym;
        }
    }
    return 0;
}

// The order of the searches decides the result: an exact match of key and keypad flag comes first,
// then the special cases for that flag.
int MacKeyCodeForQtKey(int qtKey, bool keypad) {
    for (const KeyRow& row : kKeys) {
        if (row.qtKey == qtKey && row.keypad == keypad) {
            return row.mac;
        }
    }
    if (keypad) {
        // Must come before the fallback below, or the keypad's Insert would be found as the
        // separate Insert key, 114, when it is 82.
        for (const QtKeypadAlias& alias : kQtKeypadAliases) {
            if (alias.qtKey == qtKey) {
                return alias.mac;
            }
        }
        // A keypad key without an entry of its own is looked up as an ordinary key: Qt::Key_Return
        // with the flag gives 36. The flag is now false, so this recurses only once.
        return MacKeyCodeForQtKey(qtKey, false);
    }
    // Qt reports Shift+Tab as Backtab, which is still the Tab key.
    if (qtKey == Qt::Key_Backtab) {
        return 48;
    }
    // Either name stands for the Super key, which takes the code of the left-hand one in the main
    // table.
    if (qtKey == Qt::Key_Meta || qtKey == Qt::Key_Super_R) {
        return 55;
    }
    for (const ShiftedKey& shifted : kShiftedKeys) {
        // Reached only when the main table has no such unshifted key. Qt::Key_Plus without the
        // keypad flag gives 24, the equals key, while with the flag it was already found as 69.
        if (qtKey == int(UInt8(shifted.character))) {
            return shifted.mac;
        }
    }
    return -1;
}

// Control stays Control, option becomes Mod1, usually Alt, and command becomes Mod4, usually
// Super. Command with shift gives 0x40 | 0x01 = 0x41. Other bits, alphaLock among them, are
// dropped.
unsigned XModifiersForMac(UInt32 modifiers) {
    unsigned state = 0;
    if (modifiers & shiftKey) {
        state |= ShiftMask;
    }
    if (modifiers & controlKey) {
        state |= ControlMask;
    }
    if (modifiers & optionKey) {
        state |= Mod1Mask;
    }
    if (modifiers & cmdKey) {
        state |= Mod4Mask;
    }
    return state;
}

// The reverse of XModifiersForMac, except that CapsLock is also reported, as alphaLock. A caller
// comparing with registered modifiers has to remove that bit. Bits without a Mac counterpart are
// ignored.
UInt32 MacModifiersForX(unsigned state) {
    UInt32 modifiers = 0;
    if (state & ShiftMask) {
        modifiers |= shiftKey;
    }
    if (state & ControlMask) {
        modifiers |= controlKey;
    }
    if (state & Mod1Mask) {
        modifiers |= optionKey;
    }
    if (state & Mod4Mask) {
        modifiers |= cmdKey;
    }
    if (state & LockMask) {
        modifiers |= alphaLock;
    }
    return modifiers;
}

// Follows the same scheme as the X version, with Qt's Meta as command. Qt's modifiers have no
// CapsLock flag, so alphaLock is never set here.
UInt32 MacModifiersForQt(unsigned qtModifiers) {
    UInt32 modifiers = 0;
    if (qtModifiers & Qt::ShiftModifier) {
        modifiers |= shiftKey;
    }
    if (qtModifiers & Qt::ControlModifier) {
        modifiers |= controlKey;
    }
    if (qtModifiers & Qt::AltModifier) {
        modifiers |= optionKey;
    }
    if (qtModifiers & Qt::MetaModifier) {
        modifiers |= cmdKey;
    }
    return modifiers;
}

// Some keys have a fixed character whatever was passed as unicode; the keypad's Enter gives 3
// where Return gives 13.
UInt8 MacCharCodeFor(UInt32 keyCode, UInt32 unicode) {
    switch (keyCode) {
    case 36:
        return 13;
    case 76:
        return 3;
    case 53:
        return 27;
    case 48:
        return 9;
    case 51:
        return 8;
    default:
        break;
    }
    // Only printable ASCII passes, 0x20 to 0x7E. An é (0xE9) gives 0, as does an arrow key passed
    // with 0.
    return unicode >= 0x20 && unicode < 0x7F ? UInt8(unicode) : 0;
}

} // namespace events
