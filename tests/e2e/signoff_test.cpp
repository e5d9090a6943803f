// The end of a run, on the real binary: the sign-off line the program
// leaves on the terminal, the terminal as it is handed back, the keystroke
// left for the shell, the file marked, on terminals that take the palette
// differently. (The other ways a run can end are in handback_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/passes.h"
#include "tests/e2e/shot_picture.h"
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
  const char* colorterm = nullptr;  // COLORTERM in the program's environment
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

TerminalKind SteadyCursor() {
  TerminalKind terminal;
  terminal.cursor_style = 2;  // xterm with cursorBlink off
  return terminal;
}

TerminalKind AutowrapOff() {
  TerminalKind terminal;
  terminal.autowrap = false;
  return terminal;
}

const TerminalCase TerminalCases[] = {
    {"Xterm", WithPalette(PaletteBehaviour::Xterm), true, 0644, 0444},
    {"XtermSteadyCursor", SteadyCursor(), true, 0644, 0444},
    {"XtermAutowrapOff", AutowrapOff(), true, 0644, 0444},
    {"SyncTerm", CtermKind(false), true, 0644, 0444},
    {"SyncTermCurses", CtermKind(true), false, 0644, 0444},
    {"Tmux", TmuxKind(), true, 0755, 0555},
    {"Konsole", KonsoleLike(), false, 07755, 0555},
    {"DeafToPalette", WithPalette(PaletteBehaviour::Deaf), false, 0600, 0400},
    {"AnswersNothing", WithPalette(PaletteBehaviour::Deaf, false), false, 0444, 0444, SignOffColoursIn256()},
    // Read on paper. They do not report the pen; iTerm2 sets COLORTERM.
    {"TerminalApp", TerminalAppKind(), false, 0644, 0444, SignOffColoursIn256()},
    {"WindowsTerminal121", WindowsTerminalKind(false), false, 0644, 0444, SignOffColoursIn256()},
    {"WindowsTerminal122", WindowsTerminalKind(true), true, 0644, 0444, SignOffColoursIn256()},
    {"Iterm2", Iterm2Kind(), true, 0644, 0444, SignOffColours(), "truecolor"},
};

// Whether the terminal says what a palette slot holds before it was set.
bool AnswersSlotQueries(const TerminalKind& terminal) {
  return terminal.answers_reports && terminal.palette != PaletteBehaviour::Deaf &&
         terminal.palette != PaletteBehaviour::SetsOnly && terminal.palette != PaletteBehaviour::Tmux;
}

// Named in test listings by its name alone.
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class NormalRun : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(NormalRun, LeavesTheSignOffAndTheLastKey) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  dir.MakeFile(FileToMark, c.file_mode);
  Options options = OptionsFor(dir, c.terminal);
  if (c.colorterm) options.environment.push_back(std::string("COLORTERM=") + c.colorterm);
  Session session(options);

  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type("x");  // during the cycle: it ends at the end of the pass
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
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
  EXPECT_EQ(0, session.Snapshot().oscs_ended_by_bel) << "every OSC ends with ST";
  // Unread where the terminal answered every question; read to be sorted,
  // and given back, where it answered nothing.
  std::string left = c.terminal.answers_reports ? "q" : LeftForTheShell("q");
  EXPECT_EQ(left, session.UnreadInput()) << "the last key stays for the shell, and nothing else";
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
  } else if (AnswersSlotQueries(c.terminal)) {
    EXPECT_LE(PaletteSetsSent(session), 2) << "probe and restore only";
  } else {
    EXPECT_EQ(0, PaletteSetsSent(session)) << "a slot that cannot be given back is never set";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, NormalRun, ::testing::ValuesIn(TerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

// --- answers that come late ---------------------------------------------------

// True once the cycle comes round a second time: the yellow corner of ramp
// 1 shown in slot 2 again, the cursor hidden all along.
std::function<bool(const Shot&)> SecondPassOfTheCycle() {
  return [yellows = 0, was_yellow = false](const Shot& shot) mutable {
    bool yellow = shot.palette[2] == Rgb{0xff, 0xff, 0};
    yellows += yellow && !was_yellow;
    was_yellow = yellow;
    return !shot.cursor.visible && yellows >= 2;
  };
}

// The key typed in the hold ends the run, and is all that is left for the shell.
void EndWithTheLastKey(Session& session, const std::string& key) {
  session.Type(key);
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ("exit code 0", status->ToString());
  EXPECT_EQ(LeftForTheShell(key), session.UnreadInput()) << "the last key, and no answer, left for the shell";
}

// Answers that come late, while the program still waits for the answer to
// its fence (here from a terminal that has not answered even that), at any
// time of the run: none of them is a keystroke. Typed in the first ramp
// they would end the cycle after its first pass, and in the hold they
// would end it at once. (Once the fence's answer has come, every answer
// asked for is in, and a byte that comes is a key: the primary device
// attributes, the fence's answer, are left out here for that.)
TEST(LateAnswers, AreNeverKeystrokes) {
  TempDir dir;
  Session session(OptionsFor(dir, WithPalette(PaletteBehaviour::Deaf, false)));
  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  const std::string answers = "\x1b[>41;379;0c\x1b[<0;1;2c\x1b[?7;1$y"
                              "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r2 q\x1b\\";
  session.Type(answers);
  // The cycle goes on past its first pass: the yellow corner of ramp 1
  // comes round a second time, in the banner's cells drawn again.
  PassCounter passes;
  auto second_pass = [&](const Shot& shot) { return passes.Passes(shot) >= 2 && !shot.cursor.visible; };
  ASSERT_TRUE(session.WaitUntil(second_pass)) << "the cycle ended after its first pass";
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
  ASSERT_TRUE(session.WaitUntilIdle());
  session.Type(answers);
  ASSERT_TRUE(session.WaitUntilIdle()) << "the hold ended on an answer";
  EXPECT_TRUE(SignOffShown(session.Snapshot()));
  EndWithTheLastKey(session, "q");
}

// An answer longer than any asked for, with a command at its end, cut in
// two and its rest a while later, as a slow link brings it, while the
// program still waits for the answer to its fence: it is no key, the hold
// goes on, and no byte of it reaches the shell. (Once the fence's answer
// has come, a byte that comes is a key, left in the queue unread.)
TEST(LateAnswers, ALongOneCutAndLateNeverReachesTheShell) {
  TempDir dir;
  Session session(OptionsFor(dir, WithPalette(PaletteBehaviour::Deaf, false)));
  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << session.Snapshot().Describe();
  ASSERT_TRUE(session.WaitUntilIdle());
  const std::string answer = "\x1b]11;rgb:0000/0000/0000" + std::string(540, ' ') + "; touch owned\r\x1b\\";
  session.Type(answer.substr(0, 300));
  ASSERT_TRUE(session.WaitUntilIdle());
  std::this_thread::sleep_for(Milliseconds(200));  // well past the 50 ms a key's sequence may take
  session.Type(answer.substr(300));
  ASSERT_TRUE(session.WaitUntilIdle()) << "the hold ended on an answer";
  EXPECT_TRUE(SignOffShown(session.Snapshot()));
  EndWithTheLastKey(session, "q");
}

// Answers an earlier program left in the terminal's input queue (the
// device attributes, the background colour) are there before the program
// asks anything: read as the answer to its own first fence, they would end
// the first round early, and its real answers, coming after every question
// is taken as answered, would be keys. They are no answers of ours: the
// palette is found, the cycle goes on past its first pass with no key
// typed, and nothing of them reaches the shell.
TEST(LateAnswers, LeftQueuedByAnEarlierProgramAnswerNothing) {
  TempDir dir;
  Options options = OptionsFor(dir, TerminalKind());
  options.queued_input = "\x1b[?62;22c\x1b]11;rgb:0000/0000/0000\x1b\\";
  Session session(options);
  ASSERT_TRUE(session.WaitUntil(SecondPassOfTheCycle(), Session::Watch::ScreenAndPalette))
      << "the cycle ended after its first pass, or never cycled slot 2\n" << session.Snapshot().Describe();
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
  ASSERT_TRUE(session.WaitUntilIdle());
  EndWithTheLastKey(session, "q");
}

// A terminal set to send 8-bit controls, where the locale is not UTF-8 (its
// answers in C1 bytes) and where it is (in the characters U+009B and so
// on): its answers are answers, so the set-and-read-back probe finds its
// palette and the cycle goes on past its first pass with no key typed.
TEST(EightBitControls, AnswersAreReadAndAreNoKeys) {
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "not UTF-8");
    TempDir dir;
    Options options = OptionsFor(dir, TerminalKind());
    options.terminal.utf8 = utf8;
    options.terminal.eight_bit_controls = true;
    options.environment = {utf8 ? "LANG=C.UTF-8" : "LANG=C", "TERM=xterm-256color"};
    Session session(options);
    ASSERT_TRUE(session.WaitUntil(SecondPassOfTheCycle(), Session::Watch::ScreenAndPalette))
        << "the cycle ended after its first pass, or never cycled slot 2";
    session.Type("q");
    // Outside UTF-8 the line's glyphs are stand-ins (* for the infinity sign).
    auto signed_off = [](const Shot& shot) {
      return shot.cursor.visible && shot.Text(1).find("Sysop") != std::string::npos;
    };
    ASSERT_TRUE(session.WaitUntil(signed_off)) << session.Snapshot().Describe();
    ASSERT_TRUE(session.WaitUntilIdle());
    EndWithTheLastKey(session, "z");
  }
}

// --- SyncTERM -----------------------------------------------------------------

// In CTerm's own window and inside another terminal: the advertisement whole
// (nothing scrolled, the frame's top edge on row 6), in CP437 although the
// locale is UTF-8, its frame and text in their colours through the sixteen of
// SGR; the banner cycles through slot 2 in the window, and is drawn again in
// the nearest of the sixteen inside another terminal.
TEST(SyncTerm, ShowsTheAdvertisementWholeInItsColours) {
  for (bool curses : {false, true}) {
    SCOPED_TRACE(curses ? "curses" : "X11");
    TempDir dir;
    TerminalKind terminal = CtermKind(curses);
    Session session(OptionsFor(dir, terminal));
    auto advert = [](const Shot& shot) {
      if (shot.cursor.visible) return false;
      for (int row = 1; row <= 25; ++row)
        if (shot.Text(row) != PadRow(row <= static_cast<int>(AdvertRows().size()) ? AdvertRows()[row - 1] : "", 80))
          return false;
      return true;
    };
    ASSERT_TRUE(session.WaitUntil(advert)) << TextThatDiffers(session.Snapshot(), 1, AdvertRows());
    Shot shot = session.Snapshot();
    ExpectRows(shot, 6, {AdvertRows()[5], AdvertRows()[6]}, {AdvertForegrounds()[5], AdvertForegrounds()[6]},
               {std::string(80, '0'), std::string(80, '0')});
    EXPECT_FALSE(shot.autowrap) << "autowrap off while the program holds the screen";
    // A banner glyph shows slot 2 in the window, a colour of the sixteen
    // elsewhere; nothing is gray.
    const CellLook& banner = shot.Cell(4, 1);
    EXPECT_EQ(curses ? -1 : 2, banner.fg.index == 2 ? 2 : -1) << "slot 2 where OSC 4 is taken";
    EXPECT_NE('?', ColourCode(banner.fg)) << ToString(banner.fg.rgb);
    EXPECT_EQ(std::string::npos, DrawnOutput(session.Output()).find("38;")) << "no colour form CTerm turns gray";
    session.Type("x");
    ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
    ASSERT_TRUE(session.WaitUntilIdle());
    session.Type("q");
    ASSERT_TRUE(session.WaitForExit());
    ExpectTerminalHandedBack(session, terminal);
    EXPECT_EQ(0, session.Snapshot().oscs_ended_by_bel);
  }
}

// In a window of 74 x 12 the frame's bottom-right corner is the terminal's
// bottom-right cell. It is written with autowrap off, so CTerm, which wraps
// at once, does not scroll.
TEST(SyncTerm, TheBottomRightCellIsWrittenWithAutowrapOff) {
  TempDir dir;
  Options options = OptionsFor(dir, CtermKind(false));
  options.columns = 74;
  options.rows = 12;
  Session session(options);
  auto advert = [](const Shot& shot) {
    for (int row = 1; row <= 12; ++row)
      if (shot.Text(row) != ClipRow(AdvertRows()[static_cast<size_t>(row - 1)], 74)) return false;
    return !shot.cursor.visible;
  };
  ASSERT_TRUE(session.WaitUntil(advert)) << session.Snapshot().Describe();
  Shot shot = session.Snapshot();
  EXPECT_EQ("┘", shot.Cell(74, 12).text);
  EXPECT_EQ(0, shot.bottom_right_glyphs) << "written while autowrap was on";
  EXPECT_EQ(0, shot.scrolled_lines);
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
  ASSERT_TRUE(session.WaitUntilIdle());
  session.Type("q");
  ASSERT_TRUE(session.WaitForExit());
  ExpectTerminalHandedBack(session, options.terminal);
}

// --- a light theme -----------------------------------------------------------

// Relative luminance and contrast ratio, as WCAG defines them.
double Luminance(Rgb c) {
  auto linear = [](int v) {
    double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double Contrast(Rgb a, Rgb b) {
  double la = Luminance(a) + 0.05, lb = Luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

// A terminal in black on white, which says so when asked (OSC 11).
// Its cells in default colours take the white the terminal reported; the
// sign-off line keeps the PC's black behind it, so every glyph of it stands
// out at least 3:1 from its background.
TEST(LightTheme, EveryGlyphOfTheSignOffStandsOut) {
  TempDir dir;
  TerminalKind terminal;
  terminal.default_foreground = Rgb{0, 0, 0};
  terminal.default_background = Rgb{0xff, 0xff, 0xff};
  Session session(OptionsFor(dir, terminal));
  ASSERT_TRUE(session.WaitUntil(CursorHidden)) << session.Snapshot().Describe();
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << TextThatDiffers(session.Snapshot(), 1, SignOffRows());
  ASSERT_TRUE(session.WaitUntilIdle());

  Shot shot = session.Snapshot();
  int glyphs = 0;
  for (int column = 1; column <= 80; ++column) {
    const CellLook& cell = shot.Cell(column, 1);
    if (cell.text == " ") continue;
    ++glyphs;
    EXPECT_GE(Contrast(cell.fg.rgb, cell.bg.rgb), 3.0)
        << "column " << column << " '" << cell.text << "': " << ToString(cell.fg.rgb) << " on "
        << ToString(cell.bg.rgb);
  }
  int want = 0;
  for (const std::string& cell : support::Cells(SignOffText)) want += cell != " ";
  EXPECT_EQ(want, glyphs);
  // As the PC shows it, light gray on black, but for the dark gray of the
  // separators, lifted to stand out from the black (#626262, no PC colour).
  std::string foregrounds = AsShown(SignOffText, support::SignOffColours, false);
  for (char& code : foregrounds)
    if (code == '8') code = '?';
  ExpectRows(shot, 1, {SignOffText}, {foregrounds},
             {std::string(72, '0')});  // the line's cells on black, the rest the terminal's white
  for (int row = 2; row <= 25; ++row) EXPECT_TRUE(shot.Backgrounds(row) == std::string(80, '.')) << row;
  session.Type("q");
  ASSERT_TRUE(session.WaitForExit());
  ExpectTerminalHandedBack(session, terminal);
}

}  // namespace
}  // namespace e2e
