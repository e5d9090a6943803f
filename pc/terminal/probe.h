// Asking the terminal what it can do, in the two rounds that profile.h
// describes, and reading what it sends meanwhile.
#ifndef KESTRAVO_PC_TERMINAL_PROBE_H
#define KESTRAVO_PC_TERMINAL_PROBE_H

#include "pc/terminal/incoming.h"
#include "pc/terminal/profile.h"

namespace term {

// How long the terminal may take to answer a round of queries. Every
// terminal we know answers the device-attributes request at once; over a
// slow link this still leaves room.
constexpr int ReplyWaitMs = 500;

// Reads what the terminal has sent so far into in, without waiting. When
// the program is ending, a terminal that has hung up just has nothing more.
void ReadInput(Incoming& in, bool ending = false);

struct Asked {
  Answers answers;
  bool slot2_set;  // round 2 was asked: slot 2 may have changed, and must be given back
  bool cut;        // a query went out only in part (a signal to end or stop came)
};

// Asks and returns the answers. Keys typed meanwhile go to the keyboard
// buffer as usual.
Asked AskTerminal(Incoming& in);

}  // namespace term

#endif
