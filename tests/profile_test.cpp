// What the terminal host decides from what real terminals answer. The
// answers are the ones measured in each terminal under Xvfb: see the
// README's table of terminals.
#include <gtest/gtest.h>

#include "pc/terminal/profile.h"

namespace term {
namespace {

constexpr Rgb8 Probe = ProbeColour;  // #00aa00: what round 2 sets

struct Case {
  const char* terminal;
  Answers answers;
  Colours colours;
  Palette palette;
  bool original_known;
};

// codeset, linux console, fenced, DA2 known, DA2 type, slot 2 known, slot 2, read back known, read back
const Case Cases[] = {
    {"xterm 379", {"UTF-8", false, true, true, 41, true, {0, 0xcd, 0}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"VTE (xfce4-terminal)", {"UTF-8", false, true, true, 65, true, {0x4e, 0x9a, 0x06}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"kitty", {"UTF-8", false, true, true, 1, true, {0x19, 0xcb, 0x00}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"alacritty", {"UTF-8", false, true, true, 0, true, {0x98, 0xc3, 0x79}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"st, which answers no DA2", {"UTF-8", false, true, false, 0, true, {0xcd, 0, 0}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"rxvt-unicode, padded answers read right", {"UTF-8", false, true, true, 85, true, {0, 0xcd, 0}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"mlterm", {"UTF-8", false, true, true, 24, true, {0, 0xcd, 0}, true, Probe},
     Colours::Direct, Palette::Osc4, true},
    {"tmux: nothing for a slot never set", {"UTF-8", false, true, true, 84, false, {}, true, Probe},
     Colours::Direct, Palette::Osc4, false},
    {"konsole: its built-in colour, the set ignored",
     {"UTF-8", false, true, true, 1, true, {0x18, 0xb2, 0x18}, true, {0x18, 0xb2, 0x18}},
     Colours::Direct, Palette::Redraw, true},
    {"qterminal: no colour answer", {"UTF-8", false, true, true, 0, false, {}, false, {}},
     Colours::Direct, Palette::Redraw, false},
    {"GNU screen", {"UTF-8", false, true, true, GnuScreenType, false, {}, false, {}},
     Colours::Nearest256, Palette::Redraw, false},
    {"Eterm: nothing at all", {"C", false, false, false, 0, false, {}, false, {}},
     Colours::Nearest256, Palette::Redraw, false},
    {"the Linux console, asked nothing", {"UTF-8", true, false, false, 0, false, {}, false, {}},
     Colours::LinuxConsole16, Palette::LinuxConsole, false},
};

TEST(Profile, EachTerminalGetsThePathItsAnswersProve) {
  for (const Case& c : Cases) {
    Profile p = DecideProfile(c.answers);
    EXPECT_EQ(p.colours, c.colours) << c.terminal;
    EXPECT_EQ(p.palette, c.palette) << c.terminal;
    EXPECT_EQ(p.slot2_original_known, c.original_known) << c.terminal;
    if (c.original_known) {
      EXPECT_EQ(p.slot2_original, c.answers.slot2) << c.terminal;
    }
    EXPECT_EQ(p.cursor_shapes, c.answers.linux_console ? CursorShapes::LinuxConsole : CursorShapes::Decscusr)
        << c.terminal;
  }
}

// Round 2 sets slot 2: never on the Linux console, where an OSC shows as
// text, nor on a terminal that answered nothing, which would only make us
// wait its 500 ms again.
TEST(Profile, OnlyATerminalThatAnsweredIsAskedRoundTwo) {
  Answers answered{};
  answered.codeset = "UTF-8";
  answered.fenced = true;
  Answers silent = answered;
  silent.fenced = false;
  Answers console = answered;
  console.linux_console = true;
  console.fenced = false;
  EXPECT_TRUE(AsksRoundTwo(answered));
  EXPECT_FALSE(AsksRoundTwo(silent));
  EXPECT_FALSE(AsksRoundTwo(console));
}

TEST(Profile, GlyphsFollowTheLocalesCharacterSet) {
  struct GlyphCase {
    const char* codeset;
    Glyphs glyphs;
  } cases[] = {{"UTF-8", Glyphs::Unicode}, {"IBM437", Glyphs::Cp437}, {"CP437", Glyphs::Cp437},
               {"ANSI_X3.4-1968", Glyphs::StandIns}, {"ISO-8859-1", Glyphs::StandIns}};
  for (const GlyphCase& c : cases) {
    Answers answers{};
    answers.codeset = c.codeset;
    answers.fenced = true;
    EXPECT_EQ(DecideProfile(answers).glyphs, c.glyphs) << c.codeset;
  }
}

}  // namespace
}  // namespace term
