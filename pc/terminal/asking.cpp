#include "pc/terminal/asking.h"

#include <langinfo.h>
#include <stdlib.h>
#include <string.h>

#include "pc/terminal/reading.h"
#include "pc/terminal/tty.h"

namespace term {

namespace {

// Writes a round's questions, fenced; false when the round asks nothing.
bool Send(Incoming& in, Asking& asking, int round, const Answers& answers) {
  Asking::Sent& sent = asking.sent[asking.in_flight];
  sent.length = Questions(round, answers, sent.questions);
  if (sent.length == 0) return false;
  sent.round = round;
  sent.passed_over = false;
  char bytes[QuestionsRoom + FenceBytes];
  memcpy(bytes, sent.questions, sent.length);
  memcpy(bytes + sent.length, Fence, FenceBytes);
  if (!tty::Write(bytes, sent.length + FenceBytes, false)) asking.cut = true;
  ++asking.in_flight;
  ++in.fences_sent;
  in.awaiting_fence = true;
  return true;
}

// Asks the next round, and with it the one after, as it would be asked
// were this one answered in time: the questions of a round that depend on
// the answers before it are checked against them once they come.
void AskNext(Incoming& in, Asking& asking) {
  CollectReplies(in, asking.replies, Asking::ReplyRoom);
  asking.read_up_to = 0;
  int round = asking.next_round;
  if (!Send(in, asking, round, asking.answers)) {
    asking.done = true;
    StopCollecting(in);
    return;
  }
  asking.next_round = round + 1;
  Answers expected = asking.answers;
  ReadAnswers(round, nullptr, 0, true, expected);
  if (Send(in, asking, round + 1, expected)) asking.next_round = round + 2;
}

bool SameQuestions(const Asking::Sent& sent, const Answers& answers) {
  char questions[QuestionsRoom];
  size_t length = Questions(sent.round, answers, questions);
  return length == sent.length && memcmp(questions, sent.questions, length) == 0;
}

// Reads the rounds whose fences have been answered, oldest first, and asks
// on once every round sent has been read; true when a round was read.
bool ReadAnswered(Incoming& in, Asking& asking) {
  bool read = false;
  int answered = in.fences_answered - (in.fences_sent - asking.in_flight);
  while (!asking.done && answered > 0) {
    Asking::Sent oldest = asking.sent[0];
    int end = in.fence_ends[in.fences_sent - asking.in_flight];
    for (int i = 1; i < asking.in_flight; ++i) asking.sent[i - 1] = asking.sent[i];
    --asking.in_flight;
    --answered;
    if (!oldest.passed_over) {
      ReadAnswers(oldest.round, asking.replies + asking.read_up_to, end - asking.read_up_to, true, asking.answers);
      if (asking.answered_ns == 0) asking.answered_ns = tty::NowNs();
      in.tokenizer.utf8 = KeysInUtf8(asking.answers);
      in.tokenizer.c1_controls = C1ControlsOnTheLine(asking.answers);
      read = true;
      // The round sent with it, asked as if it had been answered: asked
      // again where its answers call for other questions.
      if (asking.in_flight > 0 && !SameQuestions(asking.sent[0], asking.answers)) {
        asking.sent[0].passed_over = true;
        asking.next_round = asking.sent[0].round;
      }
    }
    asking.read_up_to = end;
    if (asking.in_flight == 0) AskNext(in, asking);
    answered = in.fences_answered - (in.fences_sent - asking.in_flight);
  }
  return read;
}

}  // namespace

void StartAsking(Incoming& in, Asking& asking) {
  asking = Asking{};
  Answers& answers = asking.answers;
  answers.codeset = nl_langinfo(CODESET);
  answers.term = getenv("TERM");
  answers.colorterm = getenv("COLORTERM");
  answers.linux_console = tty::IsLinuxConsole();
  in.tokenizer.utf8 = KeysInUtf8(answers);
  in.tokenizer.c1_controls = C1ControlsOnTheLine(answers);
  // What an earlier program left in the terminal's input queue (an answer
  // that came once it had stopped reading) is read first and put aside:
  // taken for the answer to our first fence, it would end the round before
  // its own answers came. Keys typed before the start stay keys.
  in.earlier_answers = true;
  ReadInput(in);
  in.earlier_answers = false;
  asking.asked_ns = tty::NowNs();
  AskNext(in, asking);
  int64_t give_up = tty::NowNs() + int64_t{ReplyWaitMs} * 1000000;
  while (!asking.done) {
    int64_t left = give_up - tty::NowNs();
    if (left <= 0) break;
    tty::WaitForInputOrSignal(tty::CeilMs(left));
    ReadInput(in);
    ReadAnswered(in, asking);
  }
}

bool TakeLateAnswers(Incoming& in, Asking& asking) {
  if (asking.done) return false;
  return ReadAnswered(in, asking);
}

Answers AnswersSoFar(const Incoming& in, const Asking& asking) {
  Answers answers = asking.answers;
  for (int i = 0; i < asking.in_flight; ++i) {
    const Asking::Sent& sent = asking.sent[i];
    if (sent.passed_over) continue;
    // What has come of the oldest round so far, without its fence.
    const Token* replies = i == 0 ? asking.replies + asking.read_up_to : nullptr;
    int count = i == 0 && in.replies ? in.reply_count - asking.read_up_to : 0;
    ReadAnswers(sent.round, replies, count, false, answers);
  }
  return answers;
}

}  // namespace term
