// What comes in from the terminal, sorted: keystrokes into the keyboard
// buffer, answers to our queries aside. Pure logic over the bytes and the
// times they came at; the host reads the bytes.
//
// Three timing rules live here:
// - A key whose sequence has begun but not ended (a lone ESC, a sequence
//   cut short) counts as a keystroke of its own once UnfinishedKeyMs have
//   passed with nothing more.
// - Bytes that come PasteBytes or more at a time are a paste: more than
//   anyone types while keys wait unread (under 7 s). Its later parts come
//   as the terminal's input queue is read, each a moment after the last;
//   until UnfinishedKeyMs pass with nothing more, the paste is still
//   coming, so that its middle does not count as a key typed after it.
// - While an answer to our queries may still come, bytes are read (so that
//   the answer is not taken for keys); otherwise keystrokes stay in the
//   terminal's own queue until the program reads them.
#ifndef KESTRAVO_PC_TERMINAL_INCOMING_H
#define KESTRAVO_PC_TERMINAL_INCOMING_H

#include <stddef.h>
#include <stdint.h>

#include "pc/keyboard.h"
#include "pc/terminal/input.h"

namespace term {

constexpr int UnfinishedKeyMs = 50;
constexpr size_t PasteBytes = 1024;

struct Incoming {
  InputParser parser;
  pc::KeyBuffer keys{};
  bool awaiting_fence = false;  // a device-attributes answer is still to come
  int64_t unfinished_since_ns = 0;
  bool pasting = false;
  int64_t paste_read_ns = 0;
  // Where the answers go while a round of queries waits for them.
  Token* replies = nullptr;
  int reply_count = 0;
  int reply_room = 0;
};

// Takes bytes read in one go at now_ns.
void TakeBytes(Incoming& in, const uint8_t* bytes, size_t length, int64_t now_ns);

// An unfinished key that has waited UnfinishedKeyMs becomes a keystroke.
void FinishStaleKey(Incoming& in, int64_t now_ns);

// How long an unfinished key may still take to come whole (0: not waiting
// for one), and how long the paste may still be coming.
int64_t RestOfKeyLeftNs(const Incoming& in, int64_t now_ns);
int64_t RestOfPasteLeftNs(const Incoming& in, int64_t now_ns);

// Answers collected while asking.
void CollectReplies(Incoming& in, Token* replies, int room);
int StopCollecting(Incoming& in);  // returns how many came

}  // namespace term

#endif
