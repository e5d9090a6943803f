// The keys of a run, on the real binary, where a user's system differs:
// a kernel that refuses TIOCSTI, keys typed during a pass, a script that
// reads a line after the program, and a terminal that trickles its bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/passes.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::PadRow;
using support::TempDir;

bool CursorHidden(const Shot& shot) { return !shot.cursor.visible; }

bool SignOffShown(const Shot& shot) {
  return shot.cursor.visible && shot.Text(1) == PadRow(SignOffText, shot.columns);
}

TerminalKind AnswersNothing() {
  TerminalKind terminal;
  terminal.palette = PaletteBehaviour::Deaf;
  terminal.answers_reports = false;
  return terminal;
}

Options OptionsFor(const TempDir& dir, const TerminalKind& terminal, bool tiocsti_refused) {
  Options options;
  options.directory = dir.Path();
  options.terminal = terminal;
  options.tiocsti_refused = tiocsti_refused;
  return options;
}

// Typed during the cycle, then the last key at the hold; what the shell
// finds in the input queue after the run.
std::string PlayToTheEnd(Session& session, const std::string& during_cycle, const std::string& last) {
  EXPECT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type(during_cycle);
  EXPECT_TRUE(session.WaitUntil(SignOffShown)) << "the cycle never ended\n" << session.Snapshot().Describe();
  EXPECT_TRUE(session.WaitUntilIdle()) << session.Snapshot().Describe();
  session.Type(last);
  std::optional<ExitStatus> status = session.WaitForExit();
  EXPECT_TRUE(status) << "still running";
  if (status) {
    EXPECT_EQ("exit code 0", status->ToString());
  }
  return session.UnreadInput();
}

// Where TIOCSTI is refused, the last key stays for the shell wherever the
// program never had to read it: once the terminal has answered every
// question, the hold tests for a key without reading it. Where the
// terminal answered nothing, what comes might still be an answer and had to
// be read to be sorted; that key is lost there, as the manual page says.
TEST(LastKey, StaysInTheQueueWhereTiocstiIsRefused) {
  struct Case {
    const char* name;
    TerminalKind terminal;
    const char* left;
  } cases[] = {
      {"a terminal that answers", TerminalKind(), "q"},
      {"several keys at once", TerminalKind(), "q\x1b[Aabc\r"},
      {"a terminal that answers nothing", AnswersNothing(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session session(OptionsFor(dir, c.terminal, true));
    std::string last = c.left[0] ? c.left : "q";
    EXPECT_EQ(c.left, PlayToTheEnd(session, "x", last));
    ExpectTerminalHandedBack(session, c.terminal);
  }
}

// "Alt-P, h, i" typed during a pass, each a moment apart: ESC P is also the
// start of a DCS answer, but once every question has been answered nothing
// but keys can come, so the three are keys and end the cycle at the end of
// the pass; the last key still stays for the shell.
TEST(KeysTypedDuringAPass, EndTheCycle) {
  TempDir dir;
  Session session(OptionsFor(dir, TerminalKind(), true));
  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  for (const char* key : {"\x1bP", "h", "i"}) {
    session.Type(key);
    std::this_thread::sleep_for(Milliseconds(100));
  }
  EXPECT_EQ("q", PlayToTheEnd(session, "", "q"));
}

// `sh -c 'kestravo; read line'`: the keys the program had to read go back
// through the user's own input flags, so the Enter among them ends the
// line, as typed, and the line is what was typed.
TEST(ReadLine, AfterTheProgramGetsTheLineAsTyped) {
  if (LeftForTheShell("q").empty()) GTEST_SKIP() << "the kernel refuses TIOCSTI here, so no key is given back";
  TempDir dir;
  Options options = OptionsFor(dir, AnswersNothing(), false);
  options.arguments = {"-c", "\"$0\"; IFS= read -r line; printf '<%s>' \"$line\"", options.program};
  options.program = "/bin/sh";
  Session session(options);
  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << session.Snapshot().Describe();
  ASSERT_TRUE(session.WaitUntilIdle()) << session.Snapshot().Describe();
  session.Type("abc\r");
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "the shell's read is still waiting for its line\n" << session.Snapshot().Describe();
  EXPECT_EQ("exit code 0", status->ToString());
  std::string output = session.Output();
  EXPECT_NE(std::string::npos, output.find("<abc>")) << output.substr(output.size() > 80 ? output.size() - 80 : 0);
}

// A terminal whose answer trickles in, begun as a terminal writes it (ESC ]
// and its first byte together), then a byte every 40 ms, never pausing
// long enough to count as done: the cycle goes on meanwhile, past the
// keyboard test at the end of its first pass, and a signal to end or the
// break takes effect while the answer still comes. The answer stays within
// the longest one the program takes (512 bytes); it is ended only after the
// signal. Judged by what the program does, not by the clock.
TEST(Trickle, NeitherFreezesTheCycleNorHoldsOffTheEnd) {
  struct Case {
    const char* name;
    bool by_break;
  } cases[] = {{"SIGTERM", false}, {"Ctrl-C", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TerminalKind terminal = AnswersNothing();
    Session session(OptionsFor(dir, terminal, false));
    ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
    std::atomic<bool> ended{false}, all_sent{false};
    std::thread trickle([&] {
      session.Type("\x1b]1");
      for (int i = 0; i < 480 && !ended; ++i) {
        std::this_thread::sleep_for(Milliseconds(40));
        session.Type("x");
      }
      all_sent = true;
      while (!ended) std::this_thread::sleep_for(Milliseconds(40));
      session.Type("\x1b\\");
    });
    // The yellow corner of ramp 1 comes round a second time, while the
    // answer still trickles in.
    PassCounter counter;
    int passes = 0;
    auto second_pass = [&](const Shot& shot) {
      if (all_sent) return true;
      passes = counter.Passes(shot);
      return passes >= 2;
    };
    session.WaitUntil(second_pass);
    EXPECT_GE(passes, 2) << "the cycle froze at the end of its first pass";
    if (c.by_break)
      session.Type(key::CtrlC);
    else
      session.SendSignal(SIGTERM);
    std::optional<ExitStatus> status = session.WaitForExit();
    ended = true;
    trickle.join();
    ASSERT_TRUE(status) << "still running while the trickle went on";
    std::string ending = c.by_break ? "exit code 255" : ExitStatus{true, -1, SIGTERM}.ToString();
    EXPECT_EQ(ending, status->ToString());
    ExpectTerminalHandedBack(session, terminal);
  }
}

}  // namespace
}  // namespace e2e
