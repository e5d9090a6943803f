#include "pc/browser/keys.h"

#include <string.h>

namespace browser {

namespace {

// The words the BIOS of a US keyboard gives for one key: alone, with
// Shift, with Ctrl, with Alt; 0 where it gives none. Keys with a character
// give it in the low byte; the others give 00h there, the grey keys of the
// enhanced keyboard as their keypad twins do (AH=00h hides the E0h that
// tells them apart).
struct KeyWords {
  const char* code;
  uint16_t plain, shifted, ctrl, alt;
};

constexpr KeyWords Keys[] = {
    {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Digit1", 0x0231, 0x0221, 0, 0x7800},
    {"Digit2", 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3", 0x0433, 0x0423, 0, 0x7A00},
    {"Digit4", 0x0534, 0x0524, 0, 0x7B00},
    {"Digit5", 0x0635, 0x0625, 0, 0x7C00},
    {"Digit6", 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7", 0x0837, 0x0826, 0, 0x7E00},
    {"Digit8", 0x0938, 0x092A, 0, 0x7F00},
    {"Digit9", 0x0A39, 0x0A28, 0, 0x8000},
    {"Digit0", 0x0B30, 0x0B29, 0, 0x8100},
    {"Minus", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal", 0x0D3D, 0x0D2B, 0, 0x8300},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"BracketLeft", 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"BracketRight", 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"Enter", pc::EnterKeystroke, pc::EnterKeystroke, 0x1C0A, 0x1C00},
    {"Semicolon", 0x273B, 0x273A, 0, 0x2700},
    {"Quote", 0x2827, 0x2822, 0, 0x2800},
    {"Backquote", 0x2960, 0x297E, 0, 0x2900},
    {"Backslash", 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {"Comma", 0x332C, 0x333C, 0, 0x3300},
    {"Period", 0x342E, 0x343E, 0, 0x3400},
    {"Slash", 0x352F, 0x353F, 0, 0x3500},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"IntlBackslash", 0x565C, 0x567C, 0, 0},  // the 102nd key of European keyboards
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    {"Home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"ArrowUp", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"PageUp", 0x4900, 0x4900, 0x8400, 0x9900},
    {"ArrowLeft", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"ArrowRight", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"ArrowDown", 0x5000, 0x5000, 0x9100, 0xA000},
    {"PageDown", 0x5100, 0x5100, 0x7600, 0xA100},
    {"Insert", 0x5200, 0x5200, 0x9200, 0xA200},
    {"Delete", 0x5300, 0x5300, 0x9300, 0xA300},
    {"PrintScreen", 0, 0, 0x7200, 0},  // alone it prints the screen; Ctrl-PrtSc is a key
    {"NumpadMultiply", 0x372A, 0x372A, 0x9600, 0x3700},
    {"NumpadSubtract", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"NumpadAdd", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"NumpadDivide", 0x352F, 0x352F, 0x9500, 0xA400},
    {"NumpadEnter", pc::EnterKeystroke, pc::EnterKeystroke, 0x1C0A, 0xA600},
};

// The keypad's digit keys, 0 to 9 and the point: the digit with Num Lock
// on, the cursor key of the same place with it off. The browser tells
// which by the key it reports.
struct PadKey {
  const char* code;
  uint8_t scan;
  char digit;
  const char* navigation_key;  // the key's name with Num Lock off
  uint16_t ctrl;
};

constexpr PadKey Pad[] = {
    {"Numpad7", 0x47, '7', "Home", 0x7700},      {"Numpad8", 0x48, '8', "ArrowUp", 0x8D00},
    {"Numpad9", 0x49, '9', "PageUp", 0x8400},    {"Numpad4", 0x4B, '4', "ArrowLeft", 0x7300},
    {"Numpad5", 0x4C, '5', "Clear", 0x8F00},     {"Numpad6", 0x4D, '6', "ArrowRight", 0x7400},
    {"Numpad1", 0x4F, '1', "End", 0x7500},       {"Numpad2", 0x50, '2', "ArrowDown", 0x9100},
    {"Numpad3", 0x51, '3', "PageDown", 0x7600},  {"Numpad0", 0x52, '0', "Insert", 0x9200},
    {"NumpadDecimal", 0x53, '.', "Delete", 0x9300},
};

// Scan codes of the letter keys, A to Z, by their place on the keyboard.
constexpr uint8_t LetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr Keystroke None{false, false, 0};
constexpr Keystroke Break{true, true, pc::CtrlBreakKeystroke};

Keystroke Word(uint16_t word) { return word ? Keystroke{true, false, word} : None; }

uint16_t Join(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

bool Is(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The character a key types, when the browser reports one printable ASCII
// character: the visitor's own layout and Caps Lock, as a keyboard driver
// would give them. 0 otherwise.
uint8_t TypedAscii(const char* key) {
  unsigned char c = static_cast<unsigned char>(key[0]);
  return (c >= 0x20 && c < 0x7F && key[1] == '\0') ? c : 0;
}

// The letter the key is known by for Ctrl: what it types when that is a
// letter, else the letter at its place ("KeyC"), else 0.
char LetterOf(const KeyEvent& event) {
  uint8_t typed = TypedAscii(event.key);
  if (typed >= 'a' && typed <= 'z') return static_cast<char>(typed);
  if (typed >= 'A' && typed <= 'Z') return static_cast<char>(typed - 'A' + 'a');
  if (strncmp(event.code, "Key", 3) == 0 && event.code[3] >= 'A' && event.code[3] <= 'Z' && event.code[4] == '\0')
    return static_cast<char>(event.code[3] - 'A' + 'a');
  return 0;
}

Keystroke LetterKey(const KeyEvent& event, int index) {
  uint8_t scan = LetterScan[index];
  if (event.ctrl && !event.alt) return Word(Join(scan, static_cast<uint8_t>(index + 1)));
  if (event.alt && !event.ctrl) return Word(Join(scan, 0));
  uint8_t typed = TypedAscii(event.key);
  if (!typed) typed = static_cast<uint8_t>((event.shift ? 'A' : 'a') + index);
  return Word(Join(scan, typed));
}

Keystroke PadDigitKey(const KeyEvent& event, const PadKey& pad) {
  bool num_lock = TypedAscii(event.key) == static_cast<uint8_t>(pad.digit);
  if (event.ctrl) return Word(pad.ctrl);
  if (event.alt) return None;  // Alt and keypad digits build a character code
  return Word(Join(pad.scan, num_lock ? static_cast<uint8_t>(pad.digit) : 0));
}

Keystroke TableKey(const KeyEvent& event, const KeyWords& words) {
  if (event.ctrl && event.alt) {
    // AltGr, as browsers report it: the character it types, where it
    // types one (the "@" of many European layouts).
    uint8_t typed = TypedAscii(event.key);
    return typed && (words.plain & 0xFF) ? Word(Join(static_cast<uint8_t>(words.plain >> 8), typed)) : None;
  }
  if (event.ctrl) return Word(words.ctrl);
  if (event.alt) return Word(words.alt);
  uint16_t word = event.shift ? words.shifted : words.plain;
  // A key that types a character types the one the visitor's layout gives.
  uint8_t typed = TypedAscii(event.key);
  if ((word & 0xFF) >= 0x20 && word != 0x3920 && typed) word = Join(static_cast<uint8_t>(word >> 8), typed);
  return Word(word);
}

// The keys that count but stay the browser's too: the function keys (F5
// reloads, F6 goes to the address bar, F11 is full screen, F12 the
// developer tools, and so on) and Esc, which stops a load, leaves full
// screen and closes what the browser has open over the page.
bool LeftToTheBrowser(const KeyEvent& event) {
  if (Is(event.code, "Escape")) return true;
  return event.code[0] == 'F' && event.code[1] >= '1' && event.code[1] <= '9' &&
         (event.code[2] == '\0' || (event.code[2] >= '0' && event.code[2] <= '9' && event.code[3] == '\0'));
}

}  // namespace

Keystroke KeystrokeOf(const KeyEvent& event) {
  // The Windows keys are not keys of the PC; their combinations belong to
  // the browser and the desktop.
  if (event.meta) return None;
  // Ctrl-Break: the Pause key with Ctrl, which browsers also report as the
  // key "Cancel".
  if ((Is(event.code, "Pause") && event.ctrl) || Is(event.key, "Cancel")) return Break;
  if (event.ctrl && !event.alt && LetterOf(event) == 'c') return Break;
  if (strncmp(event.code, "Key", 3) == 0 && event.code[3] >= 'A' && event.code[3] <= 'Z' && event.code[4] == '\0')
    return LetterKey(event, event.code[3] - 'A');
  for (const PadKey& pad : Pad)
    if (Is(event.code, pad.code)) return PadDigitKey(event, pad);
  for (const KeyWords& words : Keys)
    if (Is(event.code, words.code)) return TableKey(event, words);
  return None;  // Shift, Ctrl, Alt, the locks, Pause alone, keys the PC has not
}

bool KeyDown(Keyboard& keyboard, const KeyEvent& event) {
  Keystroke keystroke = KeystrokeOf(event);
  if (!keystroke.counts) return false;
  // The BIOS stores the keystroke (or drops it, the buffer being full), and
  // for Ctrl-Break also calls INT 1Bh, which raises the flag.
  pc::PutKey(keyboard.buffer, keystroke.word);
  if (keystroke.is_break) keyboard.break_flag = true;
  return !LeftToTheBrowser(event);
}

}  // namespace browser
