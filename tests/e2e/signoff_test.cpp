// The end of a run, on the real binary: the sign-off line the program
// leaves on the terminal, the terminal as it is handed back, the keystroke
// left for the shell, the file marked, on terminals that take the palette
// differently. (The other ways a run can end are in handback_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/picture.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::ModeString;
using support::TempDir;

constexpr char FileToMark[] = "KESTRAVO.COM";

bool CursorHidden(const Shot& shot) { return !shot.cursor.visible; }

bool SignOffShown(const Shot& shot) {
  return shot.cursor.visible && shot.Text(1) == PadRow(SignOffText, shot.columns);
}

Options OptionsFor(const TempDir& dir, const TerminalKind& terminal) {
  Options options;
  options.directory = dir.Path();
  options.terminal = terminal;
  return options;
}

int PaletteSetsSent(const Session& session) {
  int sets = 0;
  for (const std::string& osc : session.Oscs())
    if (osc.rfind("4;", 0) == 0 && osc.find('?') == std::string::npos) ++sets;
  return sets;
}

// --- a normal run, on terminals that take the palette differently -----------

struct TerminalCase {
  const char* name;
  TerminalKind terminal;
  bool takes_palette;  // the program can show the cycle in slot 2 there
  // Each run also marks a file of another mode: write bits and the
  // set-user-ID, set-group-ID and sticky bits go, read and execute stay.
  mode_t file_mode;
  mode_t marked_mode;
  const char* signoff_colours = SignOffColours();
};

// A terminal that answers nothing gets the nearest of 256 colours: white
// is among them, dark gray and yellow come out as #585858 and #ffff5f.
const char* SignOffColoursIn256() {
  static const std::string colours = [] {
    std::string shown = SignOffColours();
    for (char& code : shown)
      if (code == '8' || code == 'E') code = '?';
    return shown;
  }();
  return colours.c_str();
}

TerminalKind WithPalette(PaletteBehaviour palette, bool answers_reports = true) {
  TerminalKind terminal;
  terminal.palette = palette;
  terminal.answers_reports = answers_reports;
  return terminal;
}

TerminalKind KonsoleLike() {
  TerminalKind terminal = WithPalette(PaletteBehaviour::Konsole);
  terminal.colours[2] = Rgb{0x18, 0xb2, 0x18};  // a built-in green of its own
  return terminal;
}

const TerminalCase TerminalCases[] = {
    {"Xterm", WithPalette(PaletteBehaviour::Xterm), true, 0644, 0444},
    {"Tmux", WithPalette(PaletteBehaviour::Tmux), true, 0755, 0555},
    {"Konsole", KonsoleLike(), false, 07755, 0555},
    {"DeafToPalette", WithPalette(PaletteBehaviour::Deaf), false, 0600, 0400},
    {"AnswersNothing", WithPalette(PaletteBehaviour::Deaf, false), false, 0444, 0444, SignOffColoursIn256()},
};

// Named in test listings by its name alone.
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class NormalRun : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(NormalRun, LeavesTheSignOffAndTheLastKey) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  dir.MakeFile(FileToMark, c.file_mode);
  Session session(OptionsFor(dir, c.terminal));

  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type("x");  // during the cycle: it ends at the end of the pass
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << session.Snapshot().Describe();
  // Only once the "x" has been thrown away is the next key the last one.
  ASSERT_TRUE(session.WaitUntilIdle()) << session.Snapshot().Describe();

  Shot shot = session.Snapshot();
  ExpectRows(shot, 1, {SignOffText}, {c.signoff_colours}, {});
  ExpectRows(shot, 2, std::vector<std::string>(24), {}, {});
  EXPECT_EQ(1, shot.cursor.column);
  EXPECT_EQ(2, shot.cursor.row);
  EXPECT_EQ(CursorShape::Underline, shot.cursor.shape);

  session.Type("q");
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ("exit code 0", status->ToString());

  ExpectTerminalHandedBack(session, c.terminal);
  EXPECT_EQ("q", session.UnreadInput()) << "the last key stays for the shell, and nothing else";
  EXPECT_EQ(ModeString(c.marked_mode), ModeString(dir.ModeOf(FileToMark)));
  Shot after = session.Snapshot();
  EXPECT_EQ(shot.Text(1), after.Text(1)) << "the sign-off stays on the screen";
  EXPECT_EQ(shot.Foregrounds(1), after.Foregrounds(1));

  // The cycle went round the hues in slot 2 where the terminal takes it;
  // elsewhere the program stopped sending palette changes after its probe.
  std::set<std::string> colours;
  for (const PaletteEvent& event : session.PaletteEvents())
    if (event.slot == 2) colours.insert(ToString(event.colour));
  if (c.takes_palette) {
    for (const char* hue : {"#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff"})
      EXPECT_EQ(1u, colours.count(hue)) << hue << " never shown in slot 2";
  } else {
    EXPECT_LE(PaletteSetsSent(session), 2) << "probe and restore only";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, NormalRun, ::testing::ValuesIn(TerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
