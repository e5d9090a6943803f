#include "pc/terminal/reading.h"

#include "pc/terminal/tty.h"

namespace term {

void ReadInput(Incoming& in, bool ending) {
  uint8_t bytes[4096];
  while (size_t n = tty::ReadWaiting(bytes, sizeof bytes, ending)) {
    TakeBytes(in, bytes, n, tty::NowNs());
    if (n < sizeof bytes) break;
  }
}

}  // namespace term
