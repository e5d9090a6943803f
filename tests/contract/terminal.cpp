// The terminal host: pc::Start powers on its VGA, once a process, on the
// terminal the test runs in (tests/e2e/contract_test.cpp gives it one);
// pc::Exit hands the terminal back and ends the process.
#include "pc/pc.h"
#include "tests/contract/host.h"

namespace contract {

void PowerUp() {
  static bool started = false;
  if (!started) pc::Start();
  started = true;
  pc::SetVideoMode(pc::ColourTextMode);
}

int RunOnHost(void (*program)()) {
  program();
  return -1;  // pc::Exit never returns
}

}  // namespace contract
