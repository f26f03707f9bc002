// Mac virtual key codes and modifier bits against X keysyms, X modifier masks and Qt keys.
// The program above platform/ knows only Mac key codes (23 is the '5' key, 36 Return, 76 keypad
// Enter, 53 Escape); the table here is the one place that maps them.
#pragma once

#include "platform/base/MacTypes.h"

namespace events {

// The key code of an X keysym taken without modifiers (level 0: 'a', not 'A'), -1 when none.
int MacKeyCodeForKeysym(unsigned long keysym);
// The keysym that the key code stands for, 0 when none.
unsigned long KeysymForMacKeyCode(UInt32 keyCode);
// The key code of a Qt key (Qt::Key), with the keypad flag of the event; -1 when none.
int MacKeyCodeForQtKey(int qtKey, bool keypad);

// X modifier masks (ShiftMask 0x1, ControlMask 0x4, Mod1Mask 0x8 for Alt, Mod4Mask 0x40 for
// Super) of the Mac bits, and back. Lock and NumLock do not take part.
unsigned XModifiersForMac(UInt32 modifiers);
UInt32 MacModifiersForX(unsigned state);
// Mac bits of Qt::KeyboardModifiers (Meta is the Super key on X11).
UInt32 MacModifiersForQt(unsigned qtModifiers);

// The 8-bit character of a key event: ASCII for printable keys, 13 for Return, 3 for keypad
// Enter, 27 for Escape, 9 for Tab, 8 for Backspace, 0 otherwise.
UInt8 MacCharCodeFor(UInt32 keyCode, UInt32 unicode);

} // namespace events
