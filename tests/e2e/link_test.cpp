// Callers far away and on slow lines: the line (link.h) between the program
// and the terminal delays each direction and limits the rate, as a telnet
// service across the world or a modem does. What is judged is what the
// program did: the form it drew in, the path its cycle took, and how many
// bytes it had put on the line ahead of each colour, which the line's own
// model turns into the time the colour reached the screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/picture.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::TempDir;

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
  // Times the screen is drawn whole before the cycle: once where the
  // answers come within the program's wait (twice the round trip here, as
  // the server holds the first one), and once more where they come later
  // and change the form.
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
  Options options;
  options.directory = dir.Path();
  options.terminal = c.terminal;
  options.environment = {"LANG=C.UTF-8", c.term};
  options.link = TelnetLink(c.round_trip_ms);
  Session session(options);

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

  // Every question went out in one round, before the first frame.
  std::string sent = session.Line().Sent();
  size_t first_frame = sent.find("\x1b[2J");
  EXPECT_LT(sent.rfind("\x1b[c"), first_frame) << "asked after the first frame";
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
  Options options;
  options.directory = dir.Path();
  options.terminal = CtermKind(false);
  options.environment = {"LANG=C.UTF-8", "TERM=syncterm"};
  options.link = TelnetLink(600);
  Session session(options);
  session.Type("x");
  bool whole = false;
  auto signoff = [&](const Shot& shot) {
    whole = whole || AdvertWhole(shot);
    return SignOffShown(shot);
  };
  ASSERT_TRUE(session.WaitUntil(signoff)) << session.Snapshot().Describe();
  EXPECT_TRUE(whole) << "the advertisement never whole before the sign-off";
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
  Options options;
  options.directory = dir.Path();
  options.terminal = c.terminal;
  options.environment = c.environment;
  Session session(options);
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
