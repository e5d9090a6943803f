// The PC keyboard in a web page: a keydown event, as the browser names the
// key (its place on the keyboard, `code`, and what it types, `key`), becomes
// the keystroke word the BIOS would have put in its buffer for that key:
// scan code * 256 + character, as INT 16h AH=00h hands it over.
//
// Only the keys of a PC keyboard make keystrokes, and each press makes one
// (a key held down repeats, as the PC's typematic repeat does). Shift,
// Ctrl, Alt and the lock keys alone make none, as on the PC, and neither do
// the keys and combinations the BIOS has no word for (Ctrl-1, the Windows
// keys). Ctrl-C and Ctrl-Break raise the break: the keystroke 0000h goes
// into the buffer, as the BIOS stores it for Ctrl-Break, and the break flag
// is set.
#ifndef KESTRAVO_PC_BROWSER_KEYS_H
#define KESTRAVO_PC_BROWSER_KEYS_H

#include <stdint.h>

#include "pc/keyboard.h"

namespace browser {

// What the page passes on of a KeyboardEvent.
struct KeyEvent {
  const char* code;  // "KeyA", "Digit1", "Enter", "Numpad7", "F1", ...
  const char* key;   // "a", "A", "Enter", "Home", "Dead", ... (UTF-8)
  bool shift;
  bool ctrl;
  bool alt;
  bool meta;
};

struct Keystroke {
  bool counts;    // the PC would have put something in its buffer
  bool is_break;  // Ctrl-C or Ctrl-Break
  uint16_t word;  // scan code * 256 + character
};

Keystroke KeystrokeOf(const KeyEvent& event);

// The keyboard buffer and the break flag, as the keyboard interrupt fills
// them.
struct Keyboard {
  pc::KeyBuffer buffer;
  bool break_flag;
};

// Takes a key press into the keyboard. Returns whether the page should
// keep the key from the browser: it does for every key that counts, except
// those that a visitor expects the browser itself to act on as well, the
// function keys (reload, the address bar, full screen, the developer
// tools) and Esc, which count all the same.
bool KeyDown(Keyboard& keyboard, const KeyEvent& event);

}  // namespace browser

#endif
