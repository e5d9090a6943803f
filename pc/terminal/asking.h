// Asking the terminal: the rounds of questions that terminals.h writes,
// each fenced by a device-attributes request, written out, and the answers
// collected until the fence's comes or the time runs out. Keys typed
// meanwhile go to the keyboard buffer as usual.
#ifndef KESTRAVO_PC_TERMINAL_ASKING_H
#define KESTRAVO_PC_TERMINAL_ASKING_H

#include "pc/terminal/sorting.h"
#include "pc/terminal/terminals.h"

namespace term {

// How long the terminal may take to answer a round of queries. Every
// terminal we know answers the device-attributes request at once; over a
// slow link this still leaves room.
constexpr int ReplyWaitMs = 500;

struct Asked {
  Answers answers;
  bool cut;  // a query went out only in part (a signal to end or stop came)
};

// Asks and returns the answers.
Asked AskTerminal(Incoming& in);

}  // namespace term

#endif
