// What the terminal answers, fuzzed, all the way to what the program then
// does: the rounds of questions as the host asks them, the answers cut into
// tokens and sorted from keys, read into facts, and the profile decided from
// them. The answers are the fuzzer's bytes, and the replies terminals give
// with the fuzzer's numbers and colours in them, so that every reading is
// reached. Nothing may crash, overflow or read out of bounds, and what is
// decided stays within what the program can do.
//
// By hand, from the top of the tree (one command):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/profile.cpp
//     pc/terminal/tokenizer.cpp pc/terminal/sorting.cpp pc/terminal/terminals.cpp -o profile
// then, with a folder of its own for what it finds, seeded from the corpus:
//   mkdir found && ./profile -max_total_time=300 found tests/fuzz/corpus/profile
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "pc/terminal/sorting.h"
#include "pc/terminal/terminals.h"

namespace {

using namespace term;

const char* const Codesets[] = {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "IBM437", "CP437", "KOI8-R", ""};

// A number as a terminal may send it: small, a slot or a type, or absurd.
std::string Number(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return std::to_string(data.ConsumeIntegralInRange(0, 9));
    case 1: return std::to_string(data.ConsumeIntegralInRange(0, 400));
    case 2: return std::string(data.ConsumeIntegralInRange<size_t>(1, 40), '9');
    default: return "";
  }
}

std::string Component(FuzzedDataProvider& data) {
  static const char Hex[] = "0123456789abcdefABCDEFxg/";
  std::string c;
  for (size_t n = data.ConsumeIntegralInRange<size_t>(0, 6); n > 0; --n)
    c += Hex[data.ConsumeIntegralInRange<size_t>(0, sizeof Hex - 2)];
  return c;
}

std::string Colour(FuzzedDataProvider& data) {
  return (data.ConsumeBool() ? "rgb:" : "") + Component(data) + "/" + Component(data) + "/" + Component(data);
}

std::string End(FuzzedDataProvider& data) { return data.ConsumeBool() ? "\x1b\\" : "\x07"; }

// Whole answers of terminals met, to either round.
const char* const Known[] = {
    "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1bP1$r2 q\x1b\\",
    "\x1b[?7;1$y\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
    "\x1b]4;2;rgb:0000/aaaa/0000\x1b\\\x1b[?64;1c",
    "\x1b]4;2;rgb:0000/aa00/0000\x1b\\\x1b[?62;22c",
    "\x1b]4;rgb:0000/aaaa/0000\x1b\\\x1b[>84;0;0c\x1b[?1;2;4c",
    "\x1b]4;2;rgb:00/a8/00\x1b\\\x1b]11;rgb:00/00/00\x1b\\\x1b[=67;84;101;114;109;1;332c",
    "\x1b[>83;40903;0c\x1b[?1;2c",
    "\x1bP0$r\x1b\\\x1b[?7;2$y\x1b[?6c",
};

// One answer as terminals send them, or bytes of any kind.
std::string AnAnswer(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 10)) {
    case 10: return Known[data.ConsumeIntegralInRange<size_t>(0, sizeof Known / sizeof *Known - 1)];
    case 0: return "\x1b]4;" + Number(data) + ";" + Colour(data) + End(data);
    case 1: return "\x1b]4;" + Colour(data) + End(data);  // tmux leaves the slot out
    case 2: return "\x1b]1" + Number(data) + ";" + Colour(data) + End(data);
    case 3: return "\x1b[?" + Number(data) + ";" + Number(data) + "c";
    case 4: return "\x1b[=67;84;101;114;109;" + Number(data) + ";" + Number(data) + "c";
    case 5: return "\x1b[>" + Number(data) + ";" + Number(data) + ";" + Number(data) + "c";
    case 6: return "\x1bP" + Number(data) + "$r" + Number(data) + " q\x1b\\";
    case 7: return "\x1b[?" + Number(data) + ";" + Number(data) + "$y";
    case 8: {
      std::string s = "\x1b[" + std::string(1, "?=><"[data.ConsumeIntegralInRange(0, 3)]);
      for (int i = data.ConsumeIntegralInRange(0, 30); i > 0; --i) s += Number(data) + ";";
      return s + static_cast<char>(data.ConsumeIntegralInRange(0x20, 0x7E));
    }
    default: return data.ConsumeRandomLengthString(64);
  }
}

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Answers answers{};
  answers.codeset = Codesets[data.ConsumeIntegralInRange<size_t>(0, sizeof Codesets / sizeof *Codesets - 1)];
  answers.linux_console = data.ConsumeIntegralInRange(0, 7) == 0;

  Incoming in;
  char questions[QuestionsRoom];
  for (int round = 0; round < 4; ++round) {
    in.tokenizer.utf8 = KeysInUtf8(answers);
    in.tokenizer.c1_controls = C1ControlsOnTheLine(answers);
    size_t length = Questions(round, answers, questions);
    if (length > QuestionsRoom) Fail("questions longer than their room");
    if (length == 0) break;
    in.awaiting_fence = true;
    Token replies[12];
    CollectReplies(in, replies, 12);
    std::string line;
    for (int n = data.ConsumeIntegralInRange(0, 16); n > 0; --n) line += AnAnswer(data);
    // The answers as the reads of the terminal cut them.
    for (size_t at = 0; at < line.size();) {
      size_t n = data.ConsumeIntegralInRange<size_t>(1, line.size() - at);
      TakeBytes(in, reinterpret_cast<const uint8_t*>(line.data()) + at, n, 0);
      at += n;
    }
    int count = StopCollecting(in);
    if (count < 0 || count > 12) Fail("more answers than their room");
    for (int i = 0; i < count; ++i) {
      Reply reply = ReadReply(replies[i]);
      if (reply.kind == ReplyKind::CursorStyle && reply.first_parameter < 0) Fail("a negative cursor style");
    }
    ReadAnswers(round, replies, count, !in.awaiting_fence, answers);
  }

  Profile profile = DecideProfile(answers);
  if (profile.cursor_style < -1 || profile.cursor_style > 6) Fail("a cursor style DECSCUSR has not");
  if (answers.background_known) {
    double contrast = Contrast(answers.background, Rgb8{0, 0, 0});
    if (!(contrast >= 1 && contrast <= 21.0001)) Fail("a contrast out of its range");
  }
  return 0;
}
