// Reading the terminal: what it has sent, read and sorted (sorting.h).
#ifndef KESTRAVO_PC_TERMINAL_READING_H
#define KESTRAVO_PC_TERMINAL_READING_H

#include "pc/terminal/sorting.h"

namespace term {

// Reads what the terminal has sent so far into in, without waiting: while
// an answer may still come, sorted from keys; after, every byte a key.
// quiet: a terminal that has hung up just has nothing more (the program is
// ending, or the next keyboard test acts on it); otherwise it ends the
// program.
void ReadInput(Incoming& in, bool quiet = false);

}  // namespace term

#endif
