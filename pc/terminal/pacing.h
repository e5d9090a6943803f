// The pace of writes on a line slower than the cycle: a pure function of
// the bytes written and the times the terminal's answers came, so that a
// line of any speed is one row of a test.
//
// The cycle writes 23 bytes every 15 ms, 1.5 kB/s. A modem line or a slow
// link carries less, and writes never block: the bytes would queue in the
// server's socket, out of the program's reach, and the screen would fall
// minutes behind. The one measure that reaches through every server is the
// terminal's own answer to a question: once it answers, it has taken every
// byte sent before it. So the host keeps what it has drawn and not sent,
// and sends it in pieces, each followed by a device-attributes request
// (CSI c, 3 bytes) while none is on its way:
//   - the first piece is at most FirstPieceBytes. Answered within the
//     start-up questions' round trip and SlowQueueMs more, the line carries
//     the cycle: the rest goes at once, and nothing is paced or asked again;
//   - answered later, the line is slow, and that piece gives its rate. From
//     then on no more is sent while what is on the line would take longer
//     than LagBudgetMs to arrive. The model goes on meanwhile and is drawn
//     again only once what was drawn has gone, so the next piece holds its
//     newest state: the steps in between are dropped, as a PC shows the
//     colour of the moment. What is still unsent when the screen is drawn
//     again whole, or handed back, is dropped with them.
// A terminal that has answered nothing at all by the first piece is one
// that never answers, or one so far away that the line's speed does not
// show yet: nothing is paced, as before. One that answers nothing more for
// SilentMs after it has gone quiet: the rest goes unpaced.
#ifndef KESTRAVO_PC_TERMINAL_PACING_H
#define KESTRAVO_PC_TERMINAL_PACING_H

#include <stddef.h>
#include <stdint.h>

#include "pc/terminal/terminals.h"

namespace term {

constexpr size_t FirstPieceBytes = 1536;
constexpr int64_t SlowQueueMs = 300;
constexpr int64_t LagBudgetMs = 300;
// The least a slow line is given: a step of the cycle and its request.
constexpr size_t LeastWindowBytes = 32;
constexpr int64_t SilentMs = 1500;
// An answer that never comes (a line gone quiet): the rest goes unpaced.
constexpr int64_t GiveUpMs = 60000;

enum class Line { Unknown, Fast, Slow };

struct Pacing {
  Line line = Line::Unknown;
  int64_t round_trip_ns = 0;  // of the start-up questions, where they were answered
  bool ping_out = false;
  int64_t ping_sent_ns = 0;
  uint64_t ping_offset = 0;  // bytes written up to the request's end
  uint64_t written = 0;
  uint64_t delivered = 0;    // up to the last request answered
  double bytes_per_s = 0;    // Slow: the rate measured
};

// Before the first piece; answered_any: the terminal has answered something.
void Starting(Pacing& pacing, bool answered_any);

// How many bytes may go now (SIZE_MAX: all).
size_t Allowed(const Pacing& pacing);

// Counts a write of this many bytes.
void Written(Pacing& pacing, size_t bytes);

// Whether a request is to go now: none is on its way, and something sent
// has not been answered for. The caller sends the fence (Fence, terminals.h), then calls Asked.
bool WantsPing(const Pacing& pacing);
void Asked(Pacing& pacing, int64_t now_ns);

// The terminal answered the request.
void Answered(Pacing& pacing, int64_t now_ns);

// Called at every flush: gives up on a request that will never be
// answered; answered_any: the terminal has answered something, ever.
void GiveUpOnSilence(Pacing& pacing, bool answered_any, int64_t now_ns);

// Where to cut a piece of at most room bytes off what waits: between two
// sequences or characters, so that none is cut in two; at least the first.
size_t PieceLength(const char* bytes, size_t length, size_t room);

}  // namespace term

#endif
