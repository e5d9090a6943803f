// What comes in from the terminal, sorted: the tokens (tokenizer.h) of
// keystrokes into the keyboard buffer, answers to our queries aside. Pure
// logic over the bytes and the times they came at; the host reads the bytes
// (reading.h).
//
// Two timing rules and one of sorting live here:
// - A key whose sequence has begun but not ended (a lone ESC, a sequence
//   cut short) counts as a keystroke of its own once UnfinishedKeyMs have
//   passed with nothing more.
// - Bytes that come PasteBytes or more at a time are a paste: more than
//   anyone types while keys wait unread (under 7 s). Its later parts come
//   as the terminal's input queue is read, each a moment after the last;
//   until UnfinishedKeyMs pass with nothing more, the paste is still
//   coming, so that its middle does not count as a key typed after it.
// - An answer is never a keystroke, however late it comes while one may
//   still come, and an answer cut at a read waits for its rest with no time
//   limit, however long that takes to come (a slow link): a terminal may
//   answer twice, or late, or an earlier program may have left an answer
//   queued. What waits before the first question is read and sorted
//   before it is asked, and an answer among it counts for nothing (not as
//   the answer to our first fence). Until the last fence is answered
//   (AnswersOutstanding), whatever waits in the terminal is read and
//   sorted before a keyboard test answers, and the keystrokes the program
//   so read and leaves unread are given back to the terminal's input queue
//   at the end, as they came, for whatever runs next. Once it is answered
//   every byte is a key, and the host leaves it unread in the terminal's
//   queue.
//
// The program sees the BIOS's ring of KeyBufferKeys keystrokes: a key typed
// into a full ring is dropped for it. Its bytes are kept aside all the same
// (up to OverflowRoom), since before we read it, it was waiting in the
// terminal's own queue, which keeps far more: given back after the ring's,
// they reach the shell in the order typed. A key read from the ring makes
// room for keys typed later, so the keys kept aside, typed before that read,
// are thrown away with it: the program has read past them, and on a PC they
// were gone. So while any are kept aside the ring is full, and every one of
// them was typed after every key in it.
#ifndef KESTRAVO_PC_TERMINAL_SORTING_H
#define KESTRAVO_PC_TERMINAL_SORTING_H

#include <stddef.h>
#include <stdint.h>

#include "pc/keyboard.h"
#include "pc/terminal/tokenizer.h"

namespace term {

constexpr int UnfinishedKeyMs = 50;
constexpr size_t PasteBytes = 1024;

// The bytes of keystrokes kept aside once the ring is full. What is given
// back stays below the 4096 bytes the kernel's input queue holds (it drops
// the rest). From the first keystroke that does not fit on, none is kept
// aside any more until the program reads a key: the shell gets the keys
// from the first typed on, with no gap, and loses the rest.
constexpr size_t OverflowRoom = 3584;

struct Incoming {
  Tokenizer tokenizer;
  pc::KeyBuffer keys{};
  // The bytes each keystroke in keys came as, at the same place of the ring.
  uint8_t key_lengths[pc::KeyBufferKeys + 1] = {};
  uint8_t key_bytes[pc::KeyBufferKeys + 1][Token::KeyBytes] = {};
  // The bytes of the keys a full ring dropped, in the order typed.
  uint8_t overflow[OverflowRoom] = {};
  size_t overflow_length = 0;
  bool overflow_closed = false;  // a key did not fit: later ones are not kept either
  bool awaiting_fence = false;  // an answer to a fence (terminals.h) is still to come
  // What waited in the terminal before the first question is being read:
  // an answer among it is an earlier program's, and counts for nothing.
  bool earlier_answers = false;
  // Fences sent since the answers began to be collected, and, for each one
  // answered, how many answers had been collected with its own.
  static constexpr int MostFences = 2;
  int fences_sent = 0;
  int fences_answered = 0;
  int fence_ends[MostFences] = {};
  // Answers to the fence's request that came at all, asked for or not, and
  // answers of any kind.
  uint32_t attributes_seen = 0;
  uint32_t answers_seen = 0;
  // The count of device-attributes answers that answers the request the
  // pace of writes has on its way (pacing.h); none while it is reached.
  uint32_t ping_answer = 0;
  int64_t unfinished_since_ns = 0;  // when the unfinished token's first byte came
  int64_t last_byte_ns = 0;         // and its latest
  bool pasting = false;
  int64_t paste_read_ns = 0;
  // Where the answers go while a round of queries waits for them.
  Token* replies = nullptr;
  int reply_count = 0;
  int reply_room = 0;
};

// Takes bytes read in one go at now_ns.
void TakeBytes(Incoming& in, const uint8_t* bytes, size_t length, int64_t now_ns);

// The oldest keystroke in the buffer, read by the program (only when
// KeysWaiting); the keys a full ring dropped go with it.
uint16_t ReadKey(Incoming& in);

// An unfinished key becomes a keystroke once UnfinishedKeyMs have passed
// with nothing more of it: a sequence still coming, a byte at a time over a
// slow line, may yet grow into an answer (a CSI longer than any key's). The
// wait for the rest of a key counts from its first byte instead
// (RestOfKeyLeftNs), so that a trickle cannot hold the program up. An
// answer is never ended by time: it goes on to its terminator, however late
// that comes.
void FinishStaleKey(Incoming& in, int64_t now_ns);

// Whether an answer may still come: an earlier program's, left queued, or
// a question's fence, or the pace's request, not answered yet.
// Until then what comes is read and sorted; after it, every byte is a key.
inline bool AnswersOutstanding(const Incoming& in) {
  return in.earlier_answers || in.awaiting_fence || in.attributes_seen < in.ping_answer;
}

// How long an unfinished key may still take to come whole (0: not waiting
// for one; an answer that has begun is no key to wait for), and how long
// the paste may still be coming.
int64_t RestOfKeyLeftNs(const Incoming& in, int64_t now_ns);
int64_t RestOfPasteLeftNs(const Incoming& in, int64_t now_ns);

// The bytes of the keystrokes still in the buffer, of those a full ring
// dropped, and of an unfinished key, in the order typed, into out (room for
// UnreadRoom); returns how many. Half an answer is never among them.
constexpr size_t UnreadRoom = (pc::KeyBufferKeys + 2) * Token::KeyBytes + OverflowRoom + Tokenizer::Kept;
size_t UnreadBytes(const Incoming& in, uint8_t* out);

// Answers collected while asking. Where fences were sent, the answers up
// to each fence's own are that round's.
void CollectReplies(Incoming& in, Token* replies, int room);
int StopCollecting(Incoming& in);  // returns how many came

}  // namespace term

#endif
