// Callers far away and on slow lines: the line (link.h) between the program
// and the terminal delays each direction and limits the rate, as a telnet
// service across the world or a modem does. What is judged is what the
// program did: the form it drew in, the path its cycle took, and how many
// bytes it had put on the line ahead of each colour, which the line's own
// model turns into the time the colour reached the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/shot_picture.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::TempDir;

// Long enough for the first frame on the slowest line a test has, on a
// loaded machine; only a guard against a hang.
constexpr Milliseconds SlowLineTimeout{90000};

// A run in a folder of its own, on this terminal, environment and line.
Options OptionsFor(const TempDir& dir, const TerminalKind& terminal, std::vector<std::string> environment,
                   LinkSettings link = {}) {
  Options options;
  options.directory = dir.Path();
  options.terminal = terminal;
  options.environment = std::move(environment);
  options.link = link;
  return options;
}

bool SignOffShown(const Shot& shot) {
  return shot.cursor.visible && shot.Text(1) == PadRow(SignOffText, shot.columns);
}

// The whole advertisement as the PC shows it, nothing scrolled: a glyph in
// the wrong character set shows as two or three others and pushes the rest
// of its row, or the rows below, out of place.
bool AdvertWhole(const Shot& shot) {
  if (shot.cursor.visible || shot.scrolled_lines != 0) return false;
  for (int row = 1; row <= shot.rows; ++row) {
    size_t at = static_cast<size_t>(row - 1);
    if (shot.Text(row) != PadRow(at < AdvertRows().size() ? AdvertRows()[at] : "", shot.columns)) return false;
  }
  return true;
}

// The six hues of the cycle, as the terminal shows them in slot 2.
const char* const Hues[] = {"#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff"};

struct FarCase {
  const char* name;
  TerminalKind terminal;
  const char* term;  // what the caller's telnet passes on
  int round_trip_ms;
  // Times the screen is cleared and drawn whole before the cycle: once
  // where the answers come within the program's wait (twice the round trip
  // here, as the server holds the first one), and once more where they come
  // later and change the character set.
  int most_draws;
};

const FarCase FarCases[] = {
    {"SyncTermAt100ms", CtermKind(false), "TERM=syncterm", 100, 1},
    {"SyncTermAt300ms", CtermKind(false), "TERM=syncterm", 300, 2},
    {"SyncTermAt600ms", CtermKind(false), "TERM=syncterm", 600, 2},
    {"SyncTermAt2s", CtermKind(false), "TERM=syncterm", 2000, 2},
    {"XtermAt100ms", TerminalKind(), "TERM=xterm-256color", 100, 1},
    {"XtermAt300ms", TerminalKind(), "TERM=xterm-256color", 300, 2},
    {"XtermAt2s", TerminalKind(), "TERM=xterm-256color", 2000, 2},
};

void PrintTo(const FarCase& c, std::ostream* out) { *out << c.name; }

class FarCaller : public ::testing::TestWithParam<FarCase> {};

// Behind a telnet service with this round trip (its first output held one
// round trip more, as telnet servers do): the advertisement whole, in the
// character set of the terminal (CP437 for SyncTERM, although the door's
// locale is UTF-8), and the banner cycling through slot 2, which both
// terminals take; then the sign-off and the terminal handed back.
TEST_P(FarCaller, GetsTheFormOfItsTerminal) {
  const FarCase& c = GetParam();
  TempDir dir;
  Session session(OptionsFor(dir, c.terminal, {"LANG=C.UTF-8", c.term}, TelnetLink(c.round_trip_ms)));

  std::set<std::string> hues;
  auto cycling = [&](const Shot& shot) {
    if (!AdvertWhole(shot)) return false;
    if (shot.Cell(4, 1).fg.index == 2) hues.insert(ToString(shot.palette[2]));
    for (const char* hue : Hues)
      if (!hues.count(hue)) return false;
    return true;
  };
  ASSERT_TRUE(session.WaitUntil(cycling)) << session.Snapshot().Describe();
  Shot shot = session.Snapshot();
  ExpectRows(shot, 6, {AdvertRows()[5], AdvertRows()[6]}, {AdvertForegrounds()[5], AdvertForegrounds()[6]},
             {std::string(80, '0'), std::string(80, '0')});

  std::string sent = session.Line().Sent();
  size_t first_frame = sent.find("\x1b[2J");
  int draws = 0;
  for (size_t at = first_frame; at != std::string::npos; at = sent.find("\x1b[2J", at + 1)) ++draws;
  EXPECT_LE(draws, c.most_draws);

  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << session.Snapshot().Describe();
  ASSERT_TRUE(session.WaitUntilIdle());
  session.Type("q");
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ("exit code 0", status->ToString());
  ExpectTerminalHandedBack(session, c.terminal);
  EXPECT_EQ(0, session.Snapshot().oscs_ended_by_bel);
  EXPECT_EQ(LeftForTheShell("q"), session.UnreadInput());
}

INSTANTIATE_TEST_SUITE_P(Links, FarCaller, ::testing::ValuesIn(FarCases),
                         [](const ::testing::TestParamInfo<FarCase>& info) { return std::string(info.param.name); });

// A key typed at once, before the late answers come: they are read all the
// same, and the advertisement is whole in CP437 before the sign-off.
TEST(FarCaller, AKeyWaitingDoesNotKeepTheAnswersUnread) {
  TempDir dir;
  Session session(OptionsFor(dir, CtermKind(false), {"LANG=C.UTF-8", "TERM=syncterm"}, TelnetLink(600)));
  session.Type("x");
  bool whole = false;
  auto signoff = [&](const Shot& shot) {
    whole = whole || AdvertWhole(shot);
    return SignOffShown(shot);
  };
  ASSERT_TRUE(session.WaitUntil(signoff)) << session.Snapshot().Describe();
  EXPECT_TRUE(whole) << "the advertisement never whole before the sign-off";
}

// --- a line slower than the cycle ----------------------------------------------

using Seconds = std::chrono::duration<double>;

// How far the colour on the screen fell behind the program's own, at worst,
// from the moment the first frame had come whole (at offset `from` of what
// the program sent) up to now. Each write of the program is its colour of
// the moment it wrote it (through slot 2 or the banner drawn again); it
// stands on the screen from its arrival until the next write's.
Seconds WorstLag(const Link& line, size_t from) {
  auto now = Link::Clock::now();
  std::vector<Link::Passage> passages = line.Passages();
  // Just before a write's first byte arrives, the screen still shows the
  // one before it; and now, the last write that has begun to arrive.
  Seconds worst{0};
  for (size_t i = 1; i < passages.size(); ++i) {
    auto begins = line.Arrives(passages[i - 1].end);
    if (passages[i].end <= from) continue;
    if (begins > now) return std::max(worst, Seconds(now - passages[i - 1].entered));
    if (passages[i - 1].end > from) worst = std::max(worst, Seconds(begins - passages[i - 1].entered));
  }
  return passages.empty() ? worst : std::max(worst, Seconds(now - passages.back().entered));
}

// At 2400 bit/s, 50 ms of round trip, an xterm caller: once the first frame
// has come whole, the colour on the screen stays within a second of the
// program's own; the sign-off comes at most 3 s after the pass that the key
// fell in has ended, which is when the program writes it.
TEST(SlowLine, KeepsTheColourOnTime) {
  TempDir dir;
  Session session(OptionsFor(dir, TerminalKind(), Options().environment, TelnetLink(50, 2400)));

  size_t frame_end = 0;
  auto whole = [&](const Shot& shot) {
    frame_end = shot.output_bytes;
    return AdvertWhole(shot);
  };
  ASSERT_TRUE(session.WaitUntil(whole, SlowLineTimeout)) << session.Snapshot().Describe();
  // Two seconds of the line's bytes more.
  size_t later = frame_end + 2 * 240;
  ASSERT_TRUE(session.WaitUntil([&](const Shot& shot) { return shot.output_bytes >= later; }, SlowLineTimeout));
  Seconds lag = WorstLag(session.Line(), frame_end);
  EXPECT_LE(lag.count(), 1.0) << "the colour on the screen behind the program's";

  session.Type("x");
  // What the program writes is judged as it goes on the line: the sign-off
  // is found among it (the cursor shown again), and the line's model says
  // when it comes.
  size_t signoff = std::string::npos;
  auto deadline = std::chrono::steady_clock::now() + SlowLineTimeout;
  while (signoff == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    signoff = session.Line().Sent().find("\x1b[?25h", frame_end);
    if (signoff == std::string::npos) std::this_thread::sleep_for(Milliseconds(20));
  }
  ASSERT_NE(std::string::npos, signoff) << "no sign-off written";
  Seconds signoff_after = session.Line().Arrives(signoff) - session.Line().Entered(signoff);
  EXPECT_LE(signoff_after.count(), 3.0) << "the sign-off after the program wrote it";
}

// --- the character set where the locale names none --------------------------

enum class Sent { Unicode, Cp437, StandIns };

struct CharsetCase {
  const char* name;
  TerminalKind terminal;
  std::vector<std::string> environment;
  Sent glyphs;
};

TerminalKind Cp437Terminal() {
  TerminalKind terminal;
  terminal.utf8 = false;
  return terminal;
}

TerminalKind Silent() {
  TerminalKind terminal;
  terminal.answers_reports = false;
  terminal.palette = PaletteBehaviour::Deaf;
  return terminal;
}

// Over telnet no LANG reaches the program: what the terminal does decides,
// then TERM. A locale that names a character set still decides.
const CharsetCase CharsetCases[] = {
    {"Utf8TerminalNoLocale", TerminalKind(), {"TERM=xterm-256color"}, Sent::Unicode},
    {"Utf8TerminalCLocale", TerminalKind(), {"LANG=C", "TERM=ansi"}, Sent::Unicode},
    {"BbsTerminalNoLocale", Cp437Terminal(), {"TERM=ansi"}, Sent::Cp437},
    {"PcAnsiNoLocale", Cp437Terminal(), {"TERM=pcansi"}, Sent::Cp437},
    {"SyncTermNoLocale", CtermKind(false), {"TERM=syncterm"}, Sent::Cp437},
    {"OtherTerminalNoLocale", Cp437Terminal(), {"TERM=vt220"}, Sent::StandIns},
    {"SilentTerminalNoLocale", Silent(), {"TERM=xterm"}, Sent::StandIns},
    {"LocaleSaysUtf8", Cp437Terminal(), {"LANG=C.UTF-8", "TERM=ansi"}, Sent::Unicode},
};

void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

class CharacterSet : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharacterSet, IsTheTerminalsWhereTheLocaleNamesNone) {
  const CharsetCase& c = GetParam();
  TempDir dir;
  Session session(OptionsFor(dir, c.terminal, c.environment));
  // The frame's bottom edge drawn: the whole advertisement has been sent.
  ASSERT_TRUE(session.WaitUntil([](const Shot& shot) { return !shot.cursor.visible && !shot.RowBlank(12); }))
      << session.Snapshot().Describe();
  std::string output = session.Output();
  size_t frame = output.find("\x1b[2J");
  ASSERT_NE(std::string::npos, frame);
  std::string drawn = output.substr(frame);
  bool utf8 = drawn.find("\xe2\x96\x88") != std::string::npos;  // █ in UTF-8
  bool cp437 = !utf8 && drawn.find('\xdb') != std::string::npos;
  bool high = false;
  for (char byte : drawn) high |= static_cast<unsigned char>(byte) >= 0x80;
  EXPECT_EQ(c.glyphs == Sent::Unicode, utf8);
  EXPECT_EQ(c.glyphs == Sent::Cp437, cp437);
  EXPECT_EQ(c.glyphs != Sent::StandIns, high) << "stand-ins are ASCII";
  if (c.glyphs != Sent::StandIns && (c.terminal.utf8 || c.terminal.cterm)) {
    ASSERT_TRUE(session.WaitUntil(AdvertWhole)) << session.Snapshot().Describe();
  }
  // The sign-off, in whatever form the terminal shows its glyphs.
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil([](const Shot& shot) { return shot.cursor.visible && shot.RowBlank(12); }))
      << session.Snapshot().Describe();
  ASSERT_TRUE(session.WaitUntilIdle());
  session.Type("q");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(0, session.Snapshot().scrolled_lines);
}

INSTANTIATE_TEST_SUITE_P(Locales, CharacterSet, ::testing::ValuesIn(CharsetCases),
                         [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
