// The keyboard as the BIOS keeps it, for the hosts that keep it themselves
// (the terminal, the simulated PC, the browser): a ring of
// keystrokes in the order typed, and the one rule by which a keyboard that
// is tested again and again waits instead of spinning.
#ifndef KESTRAVO_PC_KEYBOARD_H
#define KESTRAVO_PC_KEYBOARD_H

#include <stdint.h>

#include "pc/machine.h"

namespace pc {

// A ring of KeyBufferKeys keystrokes; a key put into a full ring is
// dropped, as the BIOS drops it, so a paste or a flood never grows it.
struct KeyBuffer {
  uint16_t keys[KeyBufferKeys + 1];
  uint8_t head;  // the oldest keystroke
  uint8_t tail;  // where the next one goes
};

constexpr uint8_t NextSlot(uint8_t slot) { return static_cast<uint8_t>((slot + 1) % (KeyBufferKeys + 1)); }

inline bool KeysWaiting(const KeyBuffer& buffer) { return buffer.head != buffer.tail; }

inline int KeyCount(const KeyBuffer& buffer) {
  return (buffer.tail + KeyBufferKeys + 1 - buffer.head) % (KeyBufferKeys + 1);
}

// Returns false when the ring was full and the key was dropped.
inline bool PutKey(KeyBuffer& buffer, uint16_t key) {
  if (NextSlot(buffer.tail) == buffer.head) return false;
  buffer.keys[buffer.tail] = key;
  buffer.tail = NextSlot(buffer.tail);
  return true;
}

// The oldest keystroke, removed; only when KeysWaiting.
inline uint16_t TakeKey(KeyBuffer& buffer) {
  uint16_t key = buffer.keys[buffer.head];
  buffer.head = NextSlot(buffer.head);
  return key;
}

// The idle rule. A program that holds for a key tests the keyboard again
// and again with nothing in between. The first test after any other
// service (a write, a pause, a port, a read) answers at once: the colour
// cycle's one test at the end of a pass never waits. A test that follows
// a test that found nothing, with nothing else done between them, may wait
// up to IdleWaitMs for a keystroke (or, on a real terminal, a signal)
// before it answers; a keystroke that comes meanwhile ends the wait at
// once. A break test between two keyboard tests is part of the same
// polling and changes nothing.
constexpr int IdleWaitMs = 100;

struct IdleRule {
  bool last_test_found_nothing;
};

inline bool KeyTestMayWait(const IdleRule& rule) { return rule.last_test_found_nothing; }
inline void AfterKeyTest(IdleRule& rule, bool pending) { rule.last_test_found_nothing = !pending; }
inline void AfterOtherService(IdleRule& rule) { rule.last_test_found_nothing = false; }

}  // namespace pc

#endif
