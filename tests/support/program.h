// The program's own pieces as the tests run them on the simulated PC.
#ifndef KESTRAVO_TESTS_SUPPORT_PROGRAM_H
#define KESTRAVO_TESTS_SUPPORT_PROGRAM_H

#include "console/console.h"
#include "run/run.h"

namespace support {

// The screen the run hands over to the drawing: the console started, light
// gray on black, cleared, the cursor home.
inline void StartOnClearedScreen() {
  console::Start();
  kestravo::ClearToLightGrayOnBlack();
}

}  // namespace support

#endif
