// The simulated PC: powered on by sim::Reset, as its tests do; pc::Exit
// ends a run that sim::Run started.
#include "pc/simulated/sim.h"
#include "tests/contract/host.h"

namespace contract {

void PowerUp() {
  sim::Reset();
  pc::Start();
}

int RunOnHost(void (*program)()) { return sim::Run(program); }

}  // namespace contract
