#include "pc/terminal/asking.h"

#include <langinfo.h>
#include <string.h>

#include "pc/terminal/reading.h"
#include "pc/terminal/tty.h"

namespace term {

namespace {

// The fence: the primary device-attributes request.
constexpr char Fence[] = "\x1b[c";

// Sends queries fenced by a device-attributes request and waits for the
// fence (or for the time to run out); returns the answers that came.
int Ask(Incoming& in, const char* queries, size_t length, Token* replies, int room, bool& cut) {
  char bytes[QuestionsRoom + sizeof Fence];
  memcpy(bytes, queries, length);
  memcpy(bytes + length, Fence, sizeof Fence - 1);
  if (!tty::Write(bytes, length + sizeof Fence - 1, false)) cut = true;
  in.awaiting_fence = true;
  CollectReplies(in, replies, room);
  int64_t give_up = tty::NowNs() + int64_t{ReplyWaitMs} * 1000000;
  while (in.awaiting_fence) {
    int64_t left = give_up - tty::NowNs();
    if (left <= 0) break;
    tty::WaitForInputOrSignal(tty::CeilMs(left));
    ReadInput(in);
  }
  return StopCollecting(in);
}

}  // namespace

Asked AskTerminal(Incoming& in) {
  Asked asked{};
  Answers& answers = asked.answers;
  answers.codeset = nl_langinfo(CODESET);
  answers.linux_console = tty::IsLinuxConsole();
  char questions[QuestionsRoom];
  for (int round = 0;; ++round) {
    in.tokenizer.utf8 = KeysInUtf8(answers);
    size_t length = Questions(round, answers, questions);
    if (length == 0) break;
    Token replies[12];
    int count = Ask(in, questions, length, replies, 12, asked.cut);
    ReadAnswers(round, replies, count, !in.awaiting_fence, answers);
  }
  return asked;
}

}  // namespace term
