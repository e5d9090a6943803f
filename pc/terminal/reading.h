// Reading the terminal: what it has sent, read and sorted (sorting.h).
#ifndef KESTRAVO_PC_TERMINAL_READING_H
#define KESTRAVO_PC_TERMINAL_READING_H

#include "pc/terminal/sorting.h"

namespace term {

// Reads what the terminal has sent so far into in, without waiting. When
// the program is ending, a terminal that has hung up just has nothing more.
void ReadInput(Incoming& in, bool ending = false);

}  // namespace term

#endif
