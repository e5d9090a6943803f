// The terminal's answers are never keystrokes: however long an answer is,
// wherever the reads of the terminal cut it, however long its rest takes to
// come, and in whichever form of its controls it comes (ESC and a letter,
// the 8-bit C1 byte, or that byte as a UTF-8 character). Keys typed just
// before and just after it stay keys, in the order typed, and are what is
// given back to the shell, with no byte of the answer among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/sorting.h"
#include "tests/support/keys.h"

namespace term {
namespace {

constexpr int64_t Ms = 1000000;

enum class Line { SevenBit, EightBit, Utf8 };

struct Answer {
  const char* name;
  std::string bytes;
  // The forms of the line it may come on: 7-bit controls in any locale;
  // the C1 bytes alone where the locale is not UTF-8; C1 as a UTF-8
  // character where it is.
  bool seven_bit, eight_bit, utf8;
};

std::string Repeated(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// What a hostile or careless party can have a terminal send back: a long
// default colour with a command at its end (the reply that once reached a
// shell), a clipboard read, a title report, the device attributes of a
// terminal with many features.
std::vector<Answer> Answers() {
  const std::string padding(540, 'A');
  const std::string clipboard = Repeated("dG91Y2ggL3RtcC9vd25lZAo=", 48);  // base64, 1152 bytes
  const std::string parameters = Repeated("1;", 60) + "2";
  return {
      {"a long default background, ST", "\x1b]11;rgb:ffff/ffff/ffff" + padding + "; touch owned\r\x1b\\", 1, 0, 0},
      {"a long default background, BEL", "\x1b]11;" + padding + "; touch owned\r\x07", 1, 0, 0},
      {"a colour, ST", "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\", 1, 0, 0},
      {"a colour, BEL", "\x1b]4;2;rgb:0000/cdcd/0000\x07", 1, 0, 0},
      {"the default foreground", "\x1b]10;rgb:e5e5/e5e5/e5e5\x1b\\", 1, 0, 0},
      {"a clipboard read", "\x1b]52;c;" + clipboard + "\x07", 1, 0, 0},
      {"a title report with a command", "\x1b]lmake; rm -rf ~\rok\x1b\\", 1, 0, 0},
      {"a title in UTF-8 whose characters hold C1 bytes", "\x1b]l\xe2\x9c\x93 \xc2\x9b" "A \xe2\x80\x9c" "done\x1b\\",
       0, 0, 1},
      {"the cursor style", "\x1bP1$r2 q\x1b\\", 1, 0, 0},
      {"a long DCS", "\x1bP>|" + Repeated("xterm(379) ", 80) + "\x1b\\", 1, 0, 0},
      {"device attributes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 1, 0, 0},
      {"device attributes with many parameters", "\x1b[?" + parameters + "c", 1, 0, 0},
      {"secondary attributes", "\x1b[>41;379;0c", 1, 0, 0},
      {"a mode report", "\x1b[?7;2$y", 1, 0, 0},
      {"CTerm's attributes", "\x1b[=67;84;101;114;109;1;332c", 1, 0, 0},
      {"a sequence too long for any key", "\x1b[" + parameters + "~", 1, 0, 0},
      {"8-bit device attributes", "\x9b?64;1;2;6;9;15;22c", 0, 1, 0},
      {"8-bit device attributes with many parameters", "\x9b?" + parameters + "c", 0, 1, 0},
      {"8-bit secondary attributes", "\x9b>41;379;0c", 0, 1, 0},
      {"an 8-bit colour", "\x9d" "4;2;rgb:0000/cdcd/0000\x9c", 0, 1, 0},
      {"an 8-bit long default background", "\x9d" "11;" + padding + "; touch owned\r\x9c", 0, 1, 0},
      {"an 8-bit colour, BEL", "\x9d" "11;rgb:0000/0000/0000\x07", 0, 1, 0},
      {"the 8-bit cursor style", "\x90" "1$r2 q\x9c", 0, 1, 0},
      {"an 8-bit clipboard read", "\x9d" "52;c;" + clipboard + "\x9c", 0, 1, 0},
      {"device attributes as UTF-8 C1", "\xc2\x9b?64;1;2;6;9;15;22c", 0, 0, 1},
      {"a colour as UTF-8 C1", "\xc2\x9d" "4;2;rgb:0000/cdcd/0000\xc2\x9c", 0, 0, 1},
      {"a long background as UTF-8 C1", "\xc2\x9d" "11;" + padding + "; touch owned\r\xc2\x9c", 0, 0, 1},
      {"the cursor style as UTF-8 C1", "\xc2\x90" "1$r2 q\xc2\x9c", 0, 0, 1},
  };
}

// Keys of every kind: a letter, an arrow, Enter, a function key by SS3.
const std::string TypedBefore = "q\x1b[A";
const std::string TypedAfter = "z\r\x1bOP";

std::string Unread(const Incoming& in) {
  static uint8_t bytes[UnreadRoom];
  return std::string(reinterpret_cast<char*>(bytes), UnreadBytes(in, bytes));
}

void Take(Incoming& in, const std::string& bytes, int64_t at_ms) {
  TakeBytes(in, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at_ms * Ms);
}

Incoming OnLine(Line line) {
  Incoming in;
  in.tokenizer.utf8 = line == Line::Utf8;
  return in;
}

// The keys the typed bytes make with no answer among them.
std::vector<uint16_t> TypedKeys(Line line) {
  Incoming in = OnLine(line);
  Take(in, TypedBefore + TypedAfter, 0);
  FinishStaleKey(in, 1000 * Ms);
  return support::Drain(in.keys);
}

const char* Name(Line line) {
  return line == Line::SevenBit ? "7-bit, not UTF-8" : line == Line::EightBit ? "8-bit" : "UTF-8";
}

// How many of an answer's first bytes may still be a key's: its introducer
// alone (ESC ] is Alt and ], ESC [ may begin an arrow's sequence), and with
// a control sequence its marker too; a sequence with none is a key's until
// it is longer than any key's.
size_t KeyLike(const std::string& answer) {
  size_t introducer = static_cast<uint8_t>(answer[0]) == 0x1B || static_cast<uint8_t>(answer[0]) == 0xC2 ? 2 : 1;
  uint8_t control = static_cast<uint8_t>(answer[introducer - 1]);
  if (control != '[' && control != 0x9B) return introducer;
  uint8_t marker = static_cast<uint8_t>(answer[introducer]);
  return marker == '?' || marker == '>' || marker == '=' || marker == '<' ? introducer : 64;
}

// The answer is cut at every place. Where what came so far may still be a
// key, its rest comes within the keys' timer; past that, a second later, as
// a slow link brings it, and the keys' timer runs out in between: until the
// rest comes, only the keys typed before it would go back to the shell.
testing::AssertionResult CutAnywhereAndContinuedLater(const std::string& answer, Line line) {
  std::vector<uint16_t> typed = TypedKeys(line);
  if (typed.size() != 5) return testing::AssertionFailure() << typed.size() << " keys typed, not 5";
  for (size_t cut = 0; cut <= answer.size(); ++cut) {
    Incoming in = OnLine(line);
    Take(in, TypedBefore + answer.substr(0, cut), 0);
    int64_t rest_ms = cut <= KeyLike(answer) ? UnfinishedKeyMs / 2 : 1000;
    FinishStaleKey(in, rest_ms * Ms);
    std::string unread = Unread(in);
    if (cut > KeyLike(answer) && unread != TypedBefore)
      return testing::AssertionFailure() << "cut after " << cut << " bytes, before its rest came, "
                                         << testing::PrintToString(unread) << " would go back";
    Take(in, answer.substr(cut) + TypedAfter, rest_ms);
    FinishStaleKey(in, (rest_ms + 1000) * Ms);
    unread = Unread(in);
    if (unread != TypedBefore + TypedAfter)
      return testing::AssertionFailure() << "cut after " << cut << " bytes, " << testing::PrintToString(unread)
                                         << " would go back";
    std::vector<uint16_t> keys = support::Drain(in.keys);
    if (keys != typed)
      return testing::AssertionFailure() << "cut after " << cut << " bytes, " << keys.size()
                                         << " keys, not the 5 typed";
  }
  return testing::AssertionSuccess();
}

TEST(AnswersNeverKeys, CutAnywhereAndContinuedLater) {
  for (const Answer& answer : Answers()) {
    std::vector<Line> lines;
    if (answer.seven_bit) lines = {Line::SevenBit, Line::Utf8};
    if (answer.eight_bit) lines.push_back(Line::EightBit);
    if (answer.utf8 && !answer.seven_bit) lines.push_back(Line::Utf8);
    for (Line line : lines)
      EXPECT_TRUE(CutAnywhereAndContinuedLater(answer.bytes, line)) << answer.name << ", " << Name(line);
  }
}

// Answers one after the other in one read, with keys between them: each
// ends where it ends, and the keys between them are keys.
TEST(AnswersNeverKeys, KeysBetweenAnswers) {
  for (Line line : {Line::SevenBit, Line::EightBit, Line::Utf8}) {
    SCOPED_TRACE(Name(line));
    std::string bytes;
    std::string typed;
    int answers = 0;
    for (const Answer& answer : Answers()) {
      bool fits = line == Line::SevenBit ? answer.seven_bit
                  : line == Line::EightBit ? answer.eight_bit
                                           : answer.seven_bit || answer.utf8;
      if (!fits) continue;
      char key = static_cast<char>('a' + answers++ % 26);
      bytes += answer.bytes;
      bytes += key;
      typed += key;
    }
    Incoming in = OnLine(line);
    Take(in, bytes, 0);
    FinishStaleKey(in, 1000 * Ms);
    ASSERT_EQ(Unread(in), typed);
  }
}

// A control sequence with a private marker begins an answer: cut short by
// a byte that cannot belong to it, it is dropped, and that byte is what it
// is on its own.
TEST(AnswersNeverKeys, ACutAnswerIsDroppedAndTheByteThatCutItCounts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"by Enter", "\x1b[?64;1;\r", "\r"},
      {"by an arrow", "\x1b[>41;3\x1b[A", "\x1b[A"},
      {"by a letter of two bytes", "\x1b[?6\xc3\xa9", "\xc3\xa9"},
      {"by Ctrl-A", "\x1b[=67;84\x01", "\x01"},
  };
  for (const Case& c : cases) {
    Incoming in;
    Take(in, c.bytes, 0);
    FinishStaleKey(in, 1000 * Ms);
    EXPECT_EQ(Unread(in), c.keys) << c.name;
  }
}

// While an answer's rest is still to come, nothing waits for it as for a
// key's: the host need not wake every 50 ms, and the rest is no key when
// it comes. A key's sequence still has its 50 ms.
TEST(AnswersNeverKeys, AnUnfinishedAnswerIsNotWaitedForAsAKey) {
  const std::string answers[] = {"\x1b]11;rgb:00", "\x1bP1$r", "\x1b[?64;1", "\x1b[" + Repeated("1;", 40)};
  for (const std::string& answer : answers) {
    Incoming in;
    Take(in, answer, 0);
    EXPECT_TRUE(Unfinished(in.tokenizer)) << answer.substr(1, 8);
    EXPECT_FALSE(UnfinishedKey(in.tokenizer)) << answer.substr(1, 8);
    EXPECT_EQ(RestOfKeyLeftNs(in, 10 * Ms), 0) << answer.substr(1, 8);
  }
  Incoming in;
  Take(in, "\x1b[1;", 0);
  EXPECT_TRUE(UnfinishedKey(in.tokenizer));
  EXPECT_EQ(RestOfKeyLeftNs(in, 10 * Ms), (UnfinishedKeyMs - 10) * Ms);
}

}  // namespace
}  // namespace term
