#include <gtest/gtest.h>

#include <vector>

#include "tests/support/keys.h"
#include "pc/browser/keys.h"

namespace {

enum Modifiers { None = 0, Shift = 1, Ctrl = 2, Alt = 4, Meta = 8 };

browser::KeyEvent Event(const char* code, const char* key, int modifiers = None) {
  return browser::KeyEvent{code, key, (modifiers & Shift) != 0, (modifiers & Ctrl) != 0, (modifiers & Alt) != 0,
                           (modifiers & Meta) != 0};
}

// The words of a PC keyboard's BIOS for the keys as the browser names them.
TEST(BrowserKeys, EachKeyOfAPcKeyboardIsTheWordItsBiosGives) {
  struct Case {
    const char* code;
    const char* key;
    int modifiers;
    uint16_t word;
  } cases[] = {
      {"KeyA", "a", None, 0x1E61},          {"KeyA", "A", Shift, 0x1E41},
      {"KeyA", "A", None, 0x1E41},          // Caps Lock: the browser says which
      {"KeyA", "a", Ctrl, 0x1E01},          {"KeyA", "a", Alt, 0x1E00},
      {"KeyZ", "y", None, 0x2C79},          // a German layout: the visitor's character
      {"KeyQ", "q", None, 0x1071},          {"KeyM", "m", None, 0x326D},
      {"Digit1", "1", None, 0x0231},        {"Digit1", "!", Shift, 0x0221},
      {"Digit2", "@", Shift, 0x0340},       {"Digit2", "2", Ctrl, 0x0300},
      {"Digit0", "0", Alt, 0x8100},         {"Enter", "Enter", None, 0x1C0D},
      {"Enter", "Enter", Ctrl, 0x1C0A},     {"NumpadEnter", "Enter", None, 0x1C0D},
      {"Escape", "Escape", None, 0x011B},   {"Backspace", "Backspace", None, 0x0E08},
      {"Tab", "Tab", None, 0x0F09},         {"Tab", "Tab", Shift, 0x0F00},
      {"Space", " ", None, 0x3920},         {"Slash", "/", None, 0x352F},
      {"Quote", "\"", Shift, 0x2822},       {"F1", "F1", None, 0x3B00},
      {"F1", "F1", Shift, 0x5400},          {"F10", "F10", Alt, 0x7100},
      {"F12", "F12", None, 0x8600},         {"ArrowUp", "ArrowUp", None, 0x4800},
      {"ArrowLeft", "ArrowLeft", Ctrl, 0x7300},
      {"Delete", "Delete", None, 0x5300},   {"Numpad7", "7", None, 0x4737},
      {"Numpad7", "Home", None, 0x4700},    // Num Lock off
      {"NumpadDecimal", ".", None, 0x532E}, {"NumpadMultiply", "*", None, 0x372A},
      {"NumpadDivide", "/", None, 0x352F},  {"IntlBackslash", "<", None, 0x563C},
      {"KeyQ", "@", Ctrl | Alt, 0x1040},    // AltGr-Q of a German layout
      {"KeyE", "\xE2\x82\xAC", None, 0x1265},  // a euro sign: the letter of the place
  };
  for (const Case& c : cases) {
    browser::Keystroke keystroke = browser::KeystrokeOf(Event(c.code, c.key, c.modifiers));
    EXPECT_TRUE(keystroke.counts) << c.code << " " << c.key << " " << c.modifiers;
    EXPECT_FALSE(keystroke.is_break) << c.code;
    EXPECT_EQ(keystroke.word, c.word) << c.code << " " << c.key << " modifiers " << c.modifiers << std::hex
                                      << ": got " << keystroke.word << ", want " << c.word;
  }
}

TEST(BrowserKeys, ModifiersLocksAndKeysThePcHasNotMakeNoKeystroke) {
  struct Case {
    const char* code;
    const char* key;
    int modifiers;
  } cases[] = {
      {"ShiftLeft", "Shift", Shift},   {"ControlRight", "Control", Ctrl}, {"AltLeft", "Alt", Alt},
      {"CapsLock", "CapsLock", None},  {"NumLock", "NumLock", None},      {"ScrollLock", "ScrollLock", None},
      {"MetaLeft", "Meta", Meta},      {"KeyA", "a", Meta},               {"Pause", "Pause", None},
      {"Digit1", "1", Ctrl},           {"AudioVolumeUp", "AudioVolumeUp", None},
      {"Unidentified", "Unidentified", None},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(browser::KeystrokeOf(Event(c.code, c.key, c.modifiers)).counts) << c.code << " " << c.modifiers;
}

TEST(BrowserKeys, CtrlCAndCtrlBreakAreTheBreak) {
  struct Case {
    const char* what;
    const char* code;
    const char* key;
    int modifiers;
  } cases[] = {
      {"Ctrl-C", "KeyC", "c", Ctrl},
      {"Ctrl-Shift-C", "KeyC", "C", Ctrl | Shift},
      {"Ctrl-C on a layout with C elsewhere (Dvorak's I key)", "KeyI", "c", Ctrl},
      {"Ctrl-C on a Cyrillic layout: the key's place", "KeyC", "\xD1\x81", Ctrl},
      {"Ctrl-Break", "Pause", "Pause", Ctrl},
      {"Ctrl-Break as some browsers report it", "Pause", "Cancel", Ctrl},
  };
  for (const Case& c : cases) {
    browser::Keystroke keystroke = browser::KeystrokeOf(Event(c.code, c.key, c.modifiers));
    EXPECT_TRUE(keystroke.counts && keystroke.is_break) << c.what;
    EXPECT_EQ(keystroke.word, pc::CtrlBreakKeystroke) << c.what;
  }
  EXPECT_FALSE(browser::KeystrokeOf(Event("KeyC", "c")).is_break) << "c alone is a c";
  EXPECT_FALSE(browser::KeystrokeOf(Event("KeyC", "c", Alt)).is_break) << "Alt-C";
}

using support::Drain;

TEST(BrowserKeys, KeyPressesFillTheBiosBufferAndAFullOneDropsThem) {
  browser::Keyboard keyboard{};
  browser::KeyEvent shift = Event("ShiftLeft", "Shift", Shift);
  browser::KeyEvent a = Event("KeyA", "a");
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(browser::KeyDown(keyboard, shift)) << "Shift alone is left to the browser";
    EXPECT_TRUE(browser::KeyDown(keyboard, a)) << "a key that counts is kept from the browser";
  }
  EXPECT_EQ(Drain(keyboard.buffer), std::vector<uint16_t>(15, 0x1E61)) << "one keystroke a press, 15 at most";
  EXPECT_FALSE(keyboard.break_flag);
}

TEST(BrowserKeys, ABreakQueuesItsKeystrokeAfterTheKeysBeforeItAndRaisesTheFlag) {
  browser::Keyboard keyboard{};
  browser::KeyDown(keyboard, Event("KeyX", "x"));
  EXPECT_TRUE(browser::KeyDown(keyboard, Event("KeyC", "c", Ctrl)));
  EXPECT_TRUE(keyboard.break_flag);
  EXPECT_EQ(Drain(keyboard.buffer), (std::vector<uint16_t>{0x2D78, pc::CtrlBreakKeystroke}));
}

TEST(BrowserKeys, TheFunctionKeysAndEscStayTheBrowsersAndCountAllTheSame) {
  for (const char* code : {"F1", "F5", "F6", "F10", "F11", "F12", "Escape"}) {
    browser::Keyboard keyboard{};
    EXPECT_FALSE(browser::KeyDown(keyboard, Event(code, code))) << code;
    EXPECT_EQ(pc::KeyCount(keyboard.buffer), 1) << code;
  }
}

}  // namespace
