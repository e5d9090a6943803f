// The advertisement and its colour cycle on a real pseudo-terminal, held
// against the simulated PC: the screen shows the same cells in the same
// colours, the banner follows DAC entry 2 step by step (through palette
// slot 2, or drawn again where the terminal has no palette to change), and
// no other cell changes colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/simulated/record.h"
#include "pc/terminal/render.h"
#include "run/run.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"
#include "tests/support/rows.h"

namespace e2e {
namespace {

using support::TempDir;
using support::Utf8;

// The program on the simulated PC: the screen as the cycle starts, and
// DAC entry 2 at each step until a key at the end of the first pass.
struct Simulated {
  vga::Machine advert;
  std::vector<Rgb> steps;  // in the terminal's 8 bits, a change a step
};

const Simulated& SimulatedRun() {
  static Simulated simulated = [] {
    Simulated s;
    sim::RecordOptions options;
    options.stop_key_ms = 100;
    options.last_key_ms = 9000;
    sim::Recording run;
    std::string error;
    EXPECT_TRUE(sim::Record(options, run, error)) << error;
    if (!run.steps.empty()) s.advert = run.steps.front();
    for (const vga::Machine& step : run.steps) {
      term::Rgb8 c = term::Scale6To8(step.dac[2]);
      Rgb rgb{c.red, c.green, c.blue};
      if (s.steps.empty() || s.steps.back() != rgb) s.steps.push_back(rgb);
    }
    return s;
  }();
  return simulated;
}

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Each cell as "text fg bg" codes, with the banner's colour 2 written as
// 'P' where the terminal shows it through palette slot 2.
std::string SimulatedRow(const vga::Machine& vga, int row) {
  std::string text, fg, bg;
  for (const pc::Cell& cell : vga.cells[row - 1]) {
    text += IsBlank(cell.ch) ? " " : Utf8(cell.ch);
    fg += IsBlank(cell.ch) ? ' ' : (cell.attr & 0x0F) == 2 ? 'P' : "0123456789ABCDEF"[cell.attr & 0x0F];
    bg += "0123456789ABCDEF"[(cell.attr >> 4) & 0x07];
  }
  return text + " | " + fg + " | " + bg;
}

std::string TerminalRow(const Shot& shot, int row) {
  std::string fg;
  for (int column = 1; column <= shot.columns; ++column) {
    const CellLook& cell = shot.Cell(column, row);
    fg += cell.text == " " ? ' ' : cell.fg.index == 2 ? 'P' : ColourCode(cell.fg);
  }
  return shot.Text(row) + " | " + fg + " | " + shot.Backgrounds(row);
}

// The PC colour a cell shows as the nearest of 256: each component within
// 12 of the PC's (the nearest of the cube or the gray ramp is at most 10
// off; two PC colours differ by 85 in some component); '?' for any other.
char NearestCode(const Colour& colour) {
  if (colour.is_default) return '.';
  const Palette& pc = PcColours();
  auto near = [](int a, int b) { return a - b <= 12 && b - a <= 12; };
  for (size_t i = 0; i < pc.size(); ++i)
    if (near(pc[i].red, colour.rgb.red) && near(pc[i].green, colour.rgb.green) && near(pc[i].blue, colour.rgb.blue))
      return "0123456789ABCDEF"[i];
  return '?';
}

// As TerminalRow, with the colours of the nearest of 256 taken for the PC's,
// and a cell that blinks or is underlined shown as '!'.
std::string TerminalRowIn256(const Shot& shot, int row) {
  std::string text, fg, bg;
  for (int column = 1; column <= shot.columns; ++column) {
    const CellLook& cell = shot.Cell(column, row);
    bool marked = cell.blink || cell.underline;
    text += marked ? "!" : cell.text;
    fg += cell.text == " " ? ' ' : NearestCode(cell.fg);
    bg += NearestCode(cell.bg);
  }
  return text + " | " + fg + " | " + bg;
}

bool AdvertShown(const Shot& shot) { return !shot.cursor.visible && shot.Cell(7, 6).text == "┌"; }

// Every cell of the advertisement drawn, as the simulated PC has it.
bool AdvertComplete(const Shot& shot) {
  static const std::vector<std::string> text = [] {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      std::string whole = SimulatedRow(SimulatedRun().advert, row);
      rows.push_back(whole.substr(0, whole.find(" | ")));
    }
    return rows;
  }();
  if (!AdvertShown(shot)) return false;
  for (int row = 1; row <= 25; ++row)
    if (shot.Text(row) != text[static_cast<size_t>(row - 1)]) return false;
  return true;
}
bool SignOffShown(const Shot& shot) { return shot.cursor.visible && !shot.RowBlank(1) && shot.RowBlank(6); }

Options OptionsFor(const TempDir& dir, const TerminalKind& terminal) {
  Options options;
  options.directory = dir.Path();
  options.terminal = terminal;
  return options;
}

Options OptionsFor(const TempDir& dir, PaletteBehaviour palette) {
  TerminalKind terminal;
  terminal.palette = palette;
  return OptionsFor(dir, terminal);
}

TEST(Advertisement, ShowsTheSameCellsAsTheSimulatedScreen) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Session session(OptionsFor(dir, PaletteBehaviour::Xterm));
  ASSERT_TRUE(session.WaitUntil(AdvertShown)) << session.Snapshot().Describe();
  Shot shot = session.Snapshot();
  std::string want, got;
  for (int row = 1; row <= 25; ++row) {
    want += SimulatedRow(SimulatedRun().advert, row) + "\n";
    got += TerminalRow(shot, row) + "\n";
  }
  EXPECT_EQ(want, got) << "text | foregrounds (P: palette slot 2) | backgrounds";
  session.Type(" ");
  ASSERT_TRUE(session.WaitUntil(SignOffShown));
  ASSERT_TRUE(session.WaitUntilIdle()) << "the program never waited for the last key";
  session.Type(" ");
  EXPECT_TRUE(session.WaitForExit());
}

// A terminal that answers the device attributes yet has no direct colour
// (macOS Terminal.app before macOS 26 takes 38;2 apart into attributes of
// its own: blink, underline): the advertisement in the nearest of 256, no
// direct colour sent, no cell blinking or underlined.
TEST(Advertisement, WithoutDirectColourInTheNearestOf256) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Options options = OptionsFor(dir, TerminalAppKind());
  Session session(options);
  ASSERT_TRUE(session.WaitUntil(AdvertComplete)) << session.Snapshot().Describe();
  Shot shot = session.Snapshot();
  std::string want, got;
  for (int row = 6; row <= 25; ++row) {  // below the banner, whose colour cycles
    want += SimulatedRow(SimulatedRun().advert, row) + "\n";
    got += TerminalRowIn256(shot, row) + "\n";
  }
  EXPECT_EQ(want, got) << "text | foregrounds | backgrounds";
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(std::string::npos, TerminalRowIn256(shot, row).find('!')) << "a banner cell blinks, row " << row;
  std::string drawn = DrawnOutput(session.Output());
  EXPECT_NE(session.Output(), drawn) << "the pen was asked for";
  EXPECT_EQ(std::string::npos, drawn.find("38;2;")) << "direct colour drawn";
  EXPECT_EQ(std::string::npos, drawn.find("48;2;")) << "direct colour drawn";
  session.Type(" ");
  ASSERT_TRUE(session.WaitUntil(SignOffShown));
  ASSERT_TRUE(session.WaitUntilIdle());
  session.Type(" ");
  EXPECT_TRUE(session.WaitForExit());
}

// Whether the escape sequence at the start of bytes may change what colour
// a cell shows: a change of the pen (SGR, CSI ... m) or of the palette (OSC).
// Between two of them a cell takes at most one new colour, the pen's.
bool ChangesColours(std::string_view bytes) {
  if (bytes.size() < 2) return true;
  if (bytes[1] == ']') return true;
  if (bytes[1] != '[') return false;
  for (size_t i = 2; i < bytes.size(); ++i)
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return bytes[i] == 'm';
  return true;
}

// Every colour the screen's cells took, in order: what the program wrote,
// played again through a terminal of the same kind and looked at before
// each sequence that may change colours, and at the end. Reads of the pty
// lump the program's writes together, the more so the busier the machine,
// so a screen looked at once a read would miss steps.
void Replay(const std::string& output, const TerminalKind& kind, const std::function<void(const Shot&)>& each) {
  Emulator emulator(80, 25, kind);
  std::string_view rest(output);
  size_t cut = 0;
  while (!rest.empty()) {
    cut = rest.find('\x1b', cut + 1);
    if (cut != std::string_view::npos && !ChangesColours(rest.substr(cut))) continue;
    cut = std::min(cut, rest.size());
    emulator.Take(rest.substr(0, cut));
    each(emulator.Snapshot());
    rest.remove_prefix(cut);
    cut = 0;
  }
}

// Watches a run from the picture to the sign-off: the banner's first glyph
// as it changes, and whether any cell not of the banner changed.
struct Watch {
  std::vector<Rgb> banner;
  std::string first_change;
  Shot first;
  bool started = false;
};

// The first banner glyph of the top row.
void FirstBannerGlyph(int& column, int& row) {
  for (row = 1; row <= 5; ++row)
    for (column = 1; column <= 80; ++column)
      if (SimulatedRun().advert.cells[row - 1][column - 1].attr == 0x02 &&
          !IsBlank(SimulatedRun().advert.cells[row - 1][column - 1].ch))
        return;
}

void WatchCycle(const Session& session, const TerminalKind& kind, Watch& watch, int banner_column, int banner_row) {
  bool ended = false;
  Replay(session.Output(), kind, [&](const Shot& shot) {
    if (ended || (!watch.started && !AdvertComplete(shot))) return;
    if (!AdvertShown(shot)) {  // the sign-off ends it
      ended = true;
      return;
    }
    if (!watch.started) watch.first = shot, watch.started = true;
    Rgb colour = shot.Cell(banner_column, banner_row).fg.rgb;
    if (watch.banner.empty() || watch.banner.back() != colour) watch.banner.push_back(colour);
    if (watch.first_change.empty())
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          const CellLook& now = shot.Cell(column, row);
          const CellLook& then = watch.first.Cell(column, row);
          bool banner = SimulatedRun().advert.cells[row - 1][column - 1].attr == 0x02;
          if (now.text != then.text || now.bg.rgb != then.bg.rgb ||
              (!banner && now.text != " " && now.fg.rgb != then.fg.rgb))
            watch.first_change = "column " + std::to_string(column) + ", row " + std::to_string(row);
        }
  });
  ASSERT_TRUE(watch.started) << "the advertisement was never drawn whole";
  ASSERT_TRUE(ended) << "the cycle never ended";
}

// Types a key as the picture shows, so the cycle stops after its first
// pass, waits in the hold until that key has been thrown away (the next
// one is then the last), and watches the cycle again as it ran.
void RunFirstPass(Session& session, const TerminalKind& kind, Watch& watch) {
  int column, row;
  FirstBannerGlyph(column, row);
  ASSERT_TRUE(session.WaitUntil(AdvertShown));
  session.Type(" ");
  ASSERT_TRUE(session.WaitUntil(SignOffShown)) << session.Snapshot().Describe();
  ASSERT_TRUE(session.WaitUntilIdle()) << "the program never waited for the last key";
  WatchCycle(session, kind, watch, column, row);
  EXPECT_EQ("", watch.first_change) << "a cell other than the banner's changed";
}

// The colours palette slot 2 took, in order.
std::vector<Rgb> Slot2Colours(const Session& session) {
  std::vector<Rgb> slot2;
  for (const PaletteEvent& event : session.PaletteEvents())
    if (event.slot == 2) slot2.push_back(event.colour);
  return slot2;
}

TEST(ColourCycle, PaletteSlot2FollowsTheDacEntryStepByStep) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Options options = OptionsFor(dir, PaletteBehaviour::Xterm);
  Session session(options);
  Watch watch;
  RunFirstPass(session, options.terminal, watch);

  std::vector<Rgb> slot2 = Slot2Colours(session);
  // The probe's green first, then every step, then the terminal's own.
  const std::vector<Rgb>& steps = SimulatedRun().steps;
  ASSERT_GT(slot2.size(), steps.size());
  std::vector<Rgb> cycle(slot2.begin() + 1, slot2.begin() + 1 + static_cast<long>(steps.size()));
  for (size_t i = 0; i < steps.size(); ++i)
    ASSERT_EQ(ToString(steps[i]), ToString(cycle[i])) << "step " << i;
  EXPECT_EQ("#00cd00", ToString(slot2.back())) << "xterm's own green at the end";
  session.Type(" ");
  EXPECT_TRUE(session.WaitForExit());
}

// Terminals that answer palette queries each in their own way: every step
// still goes through slot 2, and the slot comes back to the very colour it
// had. rxvt-unicode answers with each byte padded to 16 bits and ignores
// the reset: the probe's read-back must still prove the palette, and an
// explicit set gives the slot back to the unit. tmux answers for slot 2
// only once it was set, and says it is tmux: its reset gives the slot back.
TEST(ColourCycle, ThePaletteIsUsedAndSlot2GivenBackExactly) {
  TerminalKind rxvt;
  rxvt.palette = PaletteBehaviour::Rxvt;
  rxvt.colours[2] = Rgb{0x00, 0xcd, 0x01};  // odd bytes, so a unit off shows
  const struct {
    const char* name;
    TerminalKind terminal;
  } cases[] = {{"rxvt-unicode", rxvt}, {"tmux", TmuxKind()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.MakeFile("KESTRAVO.COM", 0644);
    Options options = OptionsFor(dir, c.terminal);
    Session session(options);
    Watch watch;
    RunFirstPass(session, options.terminal, watch);

    std::vector<Rgb> slot2 = Slot2Colours(session);
    EXPECT_GT(slot2.size(), SimulatedRun().steps.size()) << "every step went through the palette";
    ASSERT_FALSE(slot2.empty());
    EXPECT_EQ(ToString(c.terminal.colours[2]), ToString(slot2.back())) << "slot 2 given back to the unit";
    session.Type(" ");
    EXPECT_TRUE(session.WaitForExit());
  }
}

// A terminal with no palette to change: the banner's cells are drawn again
// in the entry's colour at each step.
TEST(ColourCycle, WithoutAPaletteTheBannerIsDrawnInEachStepsColour) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Options options = OptionsFor(dir, PaletteBehaviour::Deaf);
  Session session(options);
  Watch watch;
  RunFirstPass(session, options.terminal, watch);

  // The banner showed every step's colour, in order, from the first.
  const std::vector<Rgb>& steps = SimulatedRun().steps;
  ASSERT_GE(watch.banner.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    ASSERT_EQ(ToString(steps[i]), ToString(watch.banner[i])) << "step " << i;
  EXPECT_EQ("#ff0000", ToString(watch.banner.back()));
  EXPECT_EQ(0u, session.PaletteEvents().size()) << "a deaf terminal's palette is never touched";
  session.Type(" ");
  EXPECT_TRUE(session.WaitForExit());
}

// Windows Terminal 1.21 applies a set of slot 2 but never says what the
// slot held, and ignores the reset: the program cannot give the user's own
// green back, so it never sets the slot. The banner is drawn again at each
// step, and the theme's green (Campbell's #13a10e) is still there after.
TEST(ColourCycle, ASlotThatCannotBeGivenBackIsNeverSet) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Options options = OptionsFor(dir, WindowsTerminalKind(false));
  Session session(options);
  Watch watch;
  RunFirstPass(session, options.terminal, watch);
  EXPECT_GT(watch.banner.size(), 12u) << "the banner was drawn again as the entry changed";
  EXPECT_EQ(0u, session.PaletteEvents().size()) << "the palette is never touched";
  session.Type(" ");
  EXPECT_TRUE(session.WaitForExit());
  EXPECT_EQ("#13a10e", ToString(session.Snapshot().palette[2]));
}

}  // namespace
}  // namespace e2e
