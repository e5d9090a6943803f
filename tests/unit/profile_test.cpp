// What the terminal host decides from what real terminals answer. The
// answers are the ones measured in each terminal under Xvfb: see the
// README's table of terminals.
#include <gtest/gtest.h>

#include "pc/terminal/profile.h"

namespace term {
namespace {

constexpr Rgb8 Probe = ProbeColour;  // #00aa00: what round 2 sets

// What a terminal answered, built up from nothing: a terminal that said
// nothing at all in the C locale.
struct Said {
  Answers answers{};
  Said() { answers.codeset = "C"; }
  Said& Codeset(const char* codeset) { answers.codeset = codeset; return *this; }
  Said& LinuxConsole() { answers.linux_console = true; return *this; }
  Said& Fence() { answers.fenced = true; return *this; }
  Said& Cterm() { answers.cterm = true; return *this; }
  Said& Type(int type) { answers.secondary_known = true; answers.terminal_type = type; return *this; }
  Said& Slot2(Rgb8 colour) { answers.slot2_known = true; answers.slot2 = colour; return *this; }
  Said& ReadBack(Rgb8 colour) { answers.readback_known = true; answers.readback = colour; return *this; }
  Said& CursorStyle(int style) { answers.cursor_style_known = true; answers.cursor_style = style; return *this; }
  Said& Background(Rgb8 colour) { answers.background_known = true; answers.background = colour; return *this; }
  Said& Autowrap(int state) { answers.autowrap_reported = true; answers.autowrap_state = state; return *this; }
  // An xterm-like terminal in a UTF-8 locale that answers the fence.
  static Said Utf8() { return Said().Codeset("UTF-8").Fence(); }
};

struct Case {
  const char* terminal;
  Answers answers;
  Colours colours;
  Palette palette;
  bool original_known;
  Glyphs glyphs = Glyphs::Unicode;
};

// As measured (terminals.md); SyncTERM's shell gives its program no LANG.
const Case Cases[] = {
    {"xterm 379", Said::Utf8().Type(41).Slot2({0, 0xcd, 0}).ReadBack(Probe).CursorStyle(2).answers,
     Colours::Direct, Palette::Osc4, true},
    {"VTE (xfce4-terminal)", Said::Utf8().Type(65).Slot2({0x4e, 0x9a, 0x06}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"kitty", Said::Utf8().Type(1).Slot2({0x19, 0xcb, 0x00}).ReadBack(Probe).CursorStyle(1).answers,
     Colours::Direct, Palette::Osc4, true},
    {"alacritty", Said::Utf8().Type(0).Slot2({0x98, 0xc3, 0x79}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"st, which answers no DA2", Said::Utf8().Slot2({0xcd, 0, 0}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"rxvt-unicode, padded answers read right", Said::Utf8().Type(85).Slot2({0, 0xcd, 0}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"mlterm", Said::Utf8().Type(24).Slot2({0, 0xcd, 0}).ReadBack(Probe).CursorStyle(2).answers,
     Colours::Direct, Palette::Osc4, true},
    {"tmux: nothing for a slot never set", Said::Utf8().Type(84).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, false},
    {"konsole: its built-in colour, the set ignored",
     Said::Utf8().Type(1).Slot2({0x18, 0xb2, 0x18}).ReadBack({0x18, 0xb2, 0x18}).answers,
     Colours::Direct, Palette::Redraw, true},
    {"qterminal: no colour answer", Said::Utf8().Type(0).answers, Colours::Direct, Palette::Redraw, false},
    {"GNU screen", Said::Utf8().Type(GnuScreenType).answers, Colours::Nearest256, Palette::Redraw, false},
    {"Eterm: nothing at all", Said().answers, Colours::Nearest256, Palette::Redraw, false, Glyphs::StandIns},
    {"the Linux console, asked nothing", Said().Codeset("UTF-8").LinuxConsole().answers,
     Colours::LinuxConsole16, Palette::LinuxConsole, false},
    // SyncTERM in its own window: OSC 4 read back exactly, CP437 whatever
    // the locale, the sixteen of SGR (it drops a direct #ffffff).
    {"SyncTERM (X11)", Said().Fence().Cterm().Slot2({0, 0xa8, 0}).ReadBack(Probe).CursorStyle(3).answers,
     Colours::Pc16, Palette::Osc4, true, Glyphs::Cp437},
    {"SyncTERM (X11) in a UTF-8 locale", Said::Utf8().Cterm().Slot2({0, 0xa8, 0}).ReadBack(Probe).answers,
     Colours::Pc16, Palette::Osc4, true, Glyphs::Cp437},
    // SyncTERM inside another terminal: no OSC 4 at all, 256 and direct
    // colours gray; the banner is drawn again in the nearest of the sixteen.
    {"SyncTERM (curses)", Said().Fence().Cterm().CursorStyle(3).answers, Colours::Pc16, Palette::Redraw, false,
     Glyphs::Cp437},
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
    EXPECT_EQ(p.glyphs, c.glyphs) << c.terminal;
    EXPECT_EQ(p.cursor_style, c.answers.cursor_style_known ? c.answers.cursor_style : -1)
        << c.terminal << ": the cursor's own style, to give back";
    EXPECT_FALSE(p.light_background) << c.terminal;
  }
}

// Autowrap is given back on, unless the terminal reported it off (DECRQM:
// 2 reset, 4 permanently reset).
TEST(Profile, AutowrapIsGivenBackAsReported) {
  EXPECT_FALSE(DecideProfile(Said::Utf8().answers).autowrap_was_off) << "not reported: on, as terminals start";
  for (int state : {0, 1, 3}) EXPECT_FALSE(DecideProfile(Said::Utf8().Autowrap(state).answers).autowrap_was_off);
  for (int state : {2, 4}) EXPECT_TRUE(DecideProfile(Said::Utf8().Autowrap(state).answers).autowrap_was_off);
}

// A light theme is told by the background the terminal reported.
TEST(Profile, ALightBackgroundIsOneBlackStandsOutOnMore) {
  struct LightCase {
    Rgb8 background;
    bool light;
  } cases[] = {{{0xff, 0xff, 0xff}, true},  {{0xfd, 0xf6, 0xe3}, true},  {{0xc0, 0xc0, 0xc0}, true},
               {{0x00, 0x00, 0x00}, false}, {{0x00, 0x2b, 0x36}, false}, {{0x55, 0x55, 0x55}, false}};
  for (const LightCase& c : cases) {
    EXPECT_EQ(DecideProfile(Said::Utf8().Background(c.background).answers).light_background, c.light)
        << int{c.background.red} << "," << int{c.background.green} << "," << int{c.background.blue};
  }
  EXPECT_FALSE(DecideProfile(Said::Utf8().answers).light_background) << "no answer: as dark as the PC";
  EXPECT_NEAR(Contrast({0, 0, 0}, {0xff, 0xff, 0xff}), 21.0, 1e-9);
  EXPECT_NEAR(Contrast({0x55, 0x55, 0x55}, {0, 0, 0}), 2.81, 0.01);
  EXPECT_GE(Contrast(DarkGrayOnBlack, {0, 0, 0}), 3.0);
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
