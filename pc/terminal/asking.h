// Asking the terminal: the rounds of questions that terminals.h writes,
// each fenced by a device-attributes request, written out, and the answers
// collected as they come. Keys typed meanwhile go to the keyboard buffer as
// usual.
//
// A round whose questions come out the same whether or not the round
// before it is answered goes out together with it, so both are answered in
// one round trip; the answers of each round are those before its fence's.
// The start waits for them at most ReplyWaitMs. Over a link across the
// world (a telnet server holds the first bytes a round trip or more, and a
// round trip may take seconds) they come later: the asking goes on, the
// answers are read whenever they come, and the rounds still to be asked
// are asked then, until the program gives the screen back.
#ifndef KESTRAVO_PC_TERMINAL_ASKING_H
#define KESTRAVO_PC_TERMINAL_ASKING_H

#include "pc/terminal/sorting.h"
#include "pc/terminal/terminals.h"

namespace term {

// How long the start waits for the answers. Every terminal we know answers
// the device-attributes request at once; a terminal that answers nothing
// is not waited for longer.
constexpr int ReplyWaitMs = 500;

struct Asking {
  Answers answers;  // what the rounds read so far told
  static constexpr int RoundsAtOnce = Incoming::MostFences;
  struct Sent {
    int round;
    // Sent together with the round before it, whose answers then called
    // for other questions: its answers are passed over, and it is asked
    // again.
    bool passed_over;
    size_t length;
    char questions[QuestionsRoom];
  };
  Sent sent[RoundsAtOnce];  // the rounds on their way, oldest first
  int in_flight;
  int next_round;  // the first round not asked yet
  int read_up_to;  // the answers collected that belong to rounds read already
  bool done;  // nothing more to ask or to read
  // When the first questions went out, and when the first round's answers
  // were read: the round trip of the line, as far as the start tells.
  int64_t asked_ns, answered_ns;
  bool cut;   // a query went out only in part (a signal to end or stop came)
  static constexpr int ReplyRoom = 24;
  Token replies[ReplyRoom];
};

// Asks, and waits up to ReplyWaitMs for the answers.
void StartAsking(Incoming& in, Asking& asking);

inline bool StillAsking(const Asking& asking) { return !asking.done; }

// Reads the answers that have come since, asking the next rounds where they
// call for it; true when a round's answers were read.
bool TakeLateAnswers(Incoming& in, Asking& asking);

// The answers as far as they go: the rounds still on their way count as
// unanswered, as those of a terminal that answers nothing.
Answers AnswersSoFar(const Incoming& in, const Asking& asking);

// Nothing more is read into the answers: what comes later is still no key.
inline void StopAsking(Asking& asking) { asking.done = true; }

}  // namespace term

#endif
