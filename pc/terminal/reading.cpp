#include "pc/terminal/reading.h"

#include "pc/terminal/tty.h"

namespace term {

void ReadInput(Incoming& in, bool quiet) {
  in.tokenizer.answers = AnswersOutstanding(in);
  uint8_t bytes[4096];
  while (size_t n = tty::ReadWaiting(bytes, sizeof bytes, quiet)) {
    TakeBytes(in, bytes, n, tty::NowNs());
    if (n < sizeof bytes) break;
  }
}

}  // namespace term
