// What the terminal host asks, how it reads the answers, and what it
// decides from what real terminals answer. The answers are the ones
// measured in each terminal under Xvfb: see doc/terminals.md.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "pc/terminal/render.h"
#include "pc/terminal/terminals.h"
#include "tests/unit/tokens.h"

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
  Said& Slot2EndedByBel() { answers.slot2_ended_by_bel = true; return *this; }
  Said& Colorterm(const char* value) { answers.colorterm = value; return *this; }
  Said& PenReadBack() { answers.pen_direct = true; return *this; }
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

// As measured (doc/terminals.md); SyncTERM's shell gives its program no LANG.
// Direct colour only where the terminal proved it: COLORTERM where it sets
// it (VTE, kitty, alacritty, konsole, qterminal), its type where it does
// not (xterm, rxvt-unicode, tmux), st by the BEL it ends its answers with.
const Case Cases[] = {
    {"xterm 379", Said::Utf8().Type(41).Slot2({0, 0xcd, 0}).ReadBack(Probe).CursorStyle(2).answers,
     Colours::Direct, Palette::Osc4, true},
    {"VTE (xfce4-terminal)",
     Said::Utf8().Type(65).Colorterm("truecolor").Slot2({0x4e, 0x9a, 0x06}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"kitty",
     Said::Utf8().Type(1).Colorterm("truecolor").Slot2({0x19, 0xcb, 0x00}).ReadBack(Probe).CursorStyle(1).answers,
     Colours::Direct, Palette::Osc4, true},
    {"alacritty", Said::Utf8().Type(0).Colorterm("truecolor").Slot2({0x98, 0xc3, 0x79}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    {"st, which answers no DA2 and ends its answers by BEL",
     Said::Utf8().Slot2({0xcd, 0, 0}).Slot2EndedByBel().ReadBack(Probe).answers, Colours::Direct, Palette::Osc4,
     true},
    {"rxvt-unicode, padded answers read right", Said::Utf8().Type(85).Slot2({0, 0xcd, 0}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    // It rounds direct colours to its palette, as near as the 256 or nearer.
    {"mlterm", Said::Utf8().Type(24).Slot2({0, 0xcd, 0}).ReadBack(Probe).CursorStyle(2).answers, Colours::Direct,
     Palette::Osc4, true},
    {"tmux: nothing for a slot never set", Said::Utf8().Type(TmuxType).ReadBack(Probe).answers, Colours::Direct,
     Palette::Osc4, false},
    {"konsole: its built-in colour, the set ignored",
     Said::Utf8().Type(1).Colorterm("truecolor").Slot2({0x18, 0xb2, 0x18}).ReadBack({0x18, 0xb2, 0x18}).answers,
     Colours::Direct, Palette::Redraw, true},
    {"qterminal: no colour answer", Said::Utf8().Type(0).Colorterm("truecolor").answers, Colours::Direct,
     Palette::Redraw, false},
    {"GNU screen", Said::Utf8().Type(GnuScreenType).answers, Colours::Nearest256, Palette::Redraw, false},
    {"GNU screen in a terminal that set COLORTERM", Said::Utf8().Type(GnuScreenType).Colorterm("truecolor").answers,
     Colours::Nearest256, Palette::Redraw, false},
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
    // Read on paper (doc/terminals.md). macOS Terminal.app before macOS 26:
    // DA1 only, no OSC 4, no DECRQSS, no DECRQM, and 38;2 taken apart.
    {"Terminal.app", Said::Utf8().answers, Colours::Nearest256, Palette::Redraw, false},
    // Windows Terminal 1.21 and earlier: a set applied, no query answered,
    // OSC 104 ignored, DECRQSS answered DCS 0 $ r ST. Its slot 2 cannot be
    // given back, so it is never set: no round 2, the redraw path.
    {"Windows Terminal 1.21", Said::Utf8().Type(0).Autowrap(1).answers, Colours::Nearest256, Palette::Redraw,
     false},
    // The Windows 10 console (conhost, WSL's): as 1.21, without even DECRQM.
    {"conhost (Windows 10)", Said::Utf8().answers, Colours::Nearest256, Palette::Redraw, false},
    // 1.22 and later: the query answered with the theme's colour, the cursor
    // style reported; OSC 104 only from 1.24, so slot 2 goes back by the
    // explicit OSC 4. Direct colour where COLORTERM is set for it.
    {"Windows Terminal 1.22",
     Said::Utf8().Type(0).Slot2({0x13, 0xa1, 0x0e}).ReadBack(Probe).CursorStyle(1).Autowrap(1).answers,
     Colours::Nearest256, Palette::Osc4, true},
    {"Windows Terminal 1.22 with COLORTERM=truecolor",
     Said::Utf8().Type(0).Colorterm("truecolor").Slot2({0x13, 0xa1, 0x0e}).ReadBack(Probe).answers,
     Colours::Direct, Palette::Osc4, true},
    // iTerm2 sets COLORTERM=truecolor; over ssh it is not passed on by default.
    {"iTerm2", Said::Utf8().Type(64).Colorterm("truecolor").Slot2({0x1f, 0xad, 0x2c}).ReadBack(Probe).CursorStyle(2)
                   .Autowrap(1).answers,
     Colours::Direct, Palette::Osc4, true},
    {"iTerm2 over ssh", Said::Utf8().Type(64).Slot2({0x1f, 0xad, 0x2c}).ReadBack(Probe).CursorStyle(2).answers,
     Colours::Nearest256, Palette::Osc4, true},
    {"iTerm2 3.4, which ends its answers by BEL", Said::Utf8().Type(64).Slot2({0x1f, 0xad, 0x2c}).Slot2EndedByBel()
                                                      .ReadBack(Probe).answers,
     Colours::Nearest256, Palette::Osc4, true},
    // Measured since: PuTTY's pterm 0.78 (DA2 0;136;0, an OSC 4 answer
    // ended by BEL, sets ignored, no DECRQSS, no COLORTERM) and zutty 0.14
    // (DA2 64;0;0, DECRQSS answered DCS 0 $ r ST, no COLORTERM) draw direct
    // colour, but nothing they answer proves it: PuTTY's DA2 is the same in
    // its versions from before it had direct colour.
    {"pterm (PuTTY) 0.78", Said::Utf8().Type(0).Slot2({0, 0xbb, 0}).Slot2EndedByBel().ReadBack({0, 0xbb, 0}).answers,
     Colours::Nearest256, Palette::Redraw, true},
    {"zutty 0.14", Said::Utf8().Type(64).Slot2({0, 0xcd, 0}).ReadBack({0, 0xcd, 0}).answers, Colours::Nearest256,
     Palette::Redraw, true},
    // terminology 1.13 draws direct colour as the nearest of 256 anyway; it
    // answers no slot query, so it is not set one.
    {"terminology 1.13", Said::Utf8().Type(61).Background({0x20, 0x20, 0x20}).answers, Colours::Nearest256,
     Palette::Redraw, false},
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

// Round 2 sets slot 2, so it is asked only where the slot's colour can be
// given back exactly: where round 1 read it, or in tmux, which answers for
// a slot only once it was set and restores it by OSC 104;2. Never on the
// Linux console, where an OSC shows as text, nor on a terminal that
// answered nothing, which would only make us wait its 500 ms again.
TEST(Profile, RoundTwoOnlyWhereSlot2CanBeGivenBack) {
  struct RoundCase {
    const char* terminal;
    Answers answers;
    bool asked;
  } cases[] = {
      {"slot 2 read", Said::Utf8().Slot2({0, 0xcd, 0}).answers, true},
      {"tmux, slot 2 never set", Said::Utf8().Type(TmuxType).answers, true},
      {"no slot answer (Windows Terminal 1.21, Terminal.app)", Said::Utf8().Type(0).answers, false},
      {"no slot answer and no type", Said::Utf8().answers, false},
      {"GNU screen", Said::Utf8().Type(GnuScreenType).answers, false},
      {"silent", Said().Codeset("UTF-8").Slot2({0, 0xcd, 0}).answers, false},
      {"the Linux console", Said().Codeset("UTF-8").LinuxConsole().answers, false},
  };
  for (const RoundCase& c : cases) EXPECT_EQ(AsksRoundTwo(c.answers), c.asked) << c.terminal;
}

// Direct colour by proof: the pen read back as it was set, COLORTERM, or a
// terminal known by its answers; else the 256 colours.
TEST(Profile, DirectColourOnlyWhereProven) {
  struct ProofCase {
    const char* how;
    Answers answers;
    bool direct;
  } cases[] = {
      {"nothing proves it", Said::Utf8().Type(0).answers, false},
      {"the pen read back", Said::Utf8().Type(0).PenReadBack().answers, true},
      {"COLORTERM=truecolor", Said::Utf8().Colorterm("truecolor").answers, true},
      {"COLORTERM=24bit", Said::Utf8().Colorterm("24bit").answers, true},
      {"COLORTERM of another meaning", Said::Utf8().Colorterm("rxvt-xpm").answers, false},
      {"COLORTERM empty", Said::Utf8().Colorterm("").answers, false},
      {"xterm's type", Said::Utf8().Type(41).answers, true},
      {"VTE's type", Said::Utf8().Type(65).answers, true},
      {"rxvt-unicode's type", Said::Utf8().Type(85).answers, true},
      {"tmux's type", Said::Utf8().Type(TmuxType).answers, true},
      {"a BEL-ended colour answer and no type (st)", Said::Utf8().Slot2({0, 0, 0}).Slot2EndedByBel().answers, true},
      {"GNU screen, whatever it reported", Said::Utf8().Type(GnuScreenType).PenReadBack().answers, false},
      {"mlterm's type, though its pen came back as one of 256", Said::Utf8().Type(24).answers, true},
  };
  for (const ProofCase& c : cases) {
    EXPECT_EQ(TakesDirectColour(c.answers), c.direct) << c.how;
    EXPECT_EQ(DecideProfile(c.answers).colours, c.direct ? Colours::Direct : Colours::Nearest256) << c.how;
  }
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

// The keys come in UTF-8 where the locale's character set is UTF-8; outside
// it, bytes 80h-9Fh are the C1 controls (of a terminal that sends 8-bit
// controls) where the character set has no characters there.
TEST(Profile, TheLinesControlsFollowTheLocalesCharacterSet) {
  struct Case {
    const char* codeset;
    bool utf8, c1_controls;
  } cases[] = {{"UTF-8", true, false},         {"ANSI_X3.4-1968", false, true}, {"ISO-8859-1", false, true},
               {"ISO-8859-15", false, true},   {"IBM437", false, false},        {"KOI8-R", false, false},
               {"CP1252", false, false},       {"SHIFT_JIS", false, false},     {"EUC-JP", false, false}};
  for (const Case& c : cases) {
    Answers answers{};
    answers.codeset = c.codeset;
    EXPECT_EQ(KeysInUtf8(answers), c.utf8) << c.codeset;
    EXPECT_EQ(C1ControlsOnTheLine(answers), c.c1_controls) << c.codeset;
  }
}

// What the terminal sent, cut into tokens and each read as an answer.
std::vector<Reply> Replies(const std::string& bytes) {
  std::vector<Reply> replies;
  for (const Token& token : Tokens(bytes)) replies.push_back(ReadReply(token));
  return replies;
}

TEST(ReadReply, DefaultColoursAndCtermAreRead) {
  std::vector<Reply> tokens = Replies("\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]10;rgb:00/00/00\x1b\\");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].slot, 11);
  EXPECT_TRUE(tokens[0].colour_valid);
  EXPECT_TRUE(tokens[0].colour == (Rgb8{255, 255, 255}));
  EXPECT_EQ(tokens[1].slot, 10);
  EXPECT_TRUE(Replies("\x1b[=67;84;101;114;109;1;332c")[0].cterm);
  EXPECT_FALSE(Replies("\x1b[=1;2c")[0].cterm);
  EXPECT_FALSE(Replies("\x1b[?62;22c")[0].cterm);
}

TEST(ReadReply, ColourRepliesInEveryFormSeen) {
  struct Case {
    const char* name;
    std::string bytes;
    int slot;
    Rgb8 colour;
  } cases[] = {
      {"xterm, ST", "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\", 2, {0, 0xcd, 0}},
      {"xterm, BEL", "\x1b]4;2;rgb:0000/aaaa/0000\x07", 2, {0, 0xaa, 0}},
      {"two digits (SyncTERM)", "\x1b]4;2;rgb:00/aa/00\x1b\\", 2, {0, 0xaa, 0}},
      {"one and three digits", "\x1b]4;2;rgb:f/800/0\x1b\\", 2, {255, 128, 0}},
      {"tmux leaves the slot out", "\x1b]4;rgb:1818/b2b2/1818\x1b\\", -1, {0x18, 0xb2, 0x18}},
      {"another slot", "\x1b]4;12;rgb:ffff/5555/5555\x1b\\", 12, {255, 0x55, 0x55}},
  };
  for (const Case& c : cases) {
    std::vector<Reply> tokens = Replies(c.bytes);
    ASSERT_EQ(tokens.size(), 1u) << c.name;
    EXPECT_EQ(tokens[0].kind, ReplyKind::Colour) << c.name;
    EXPECT_TRUE(tokens[0].colour_valid) << c.name;
    EXPECT_EQ(tokens[0].slot, c.slot) << c.name;
    EXPECT_TRUE(tokens[0].colour == c.colour) << c.name;
  }
}

TEST(ReadReply, OtherRepliesAreNeverKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    ReplyKind kind;
    int first_parameter;
  } cases[] = {
      {"device attributes", "\x1b[?62;22c", ReplyKind::DeviceAttributes, 62},
      {"Linux console attributes", "\x1b[?6c", ReplyKind::DeviceAttributes, 6},
      {"secondary attributes of GNU screen", "\x1b[>83;40903;0c", ReplyKind::SecondaryAttributes, 83},
      {"a colour that cannot be read", "\x1b]4;2;#00aa00\x1b\\", ReplyKind::Colour, 0},
      {"a garbled colour reply", "\x1b]4;x;rgb:00/00/00\x07", ReplyKind::Other, 0},
      {"another OSC", "\x1b]12;rgb:0000/0000/0000\x1b\\", ReplyKind::Other, 0},
      {"a DCS", "\x1bP1$r2;25r\x1b\\", ReplyKind::Other, 0},
      {"the pen", "\x1bP1$r0m\x1b\\", ReplyKind::Pen, 0},
      {"the pen unknown", "\x1bP0$r\x1b\\", ReplyKind::Other, 0},
      {"CTerm's device attributes", "\x1b[=67;84;101;114;109;1;332c", ReplyKind::DeviceAttributes, 67},
      {"CTerm's extended attributes", "\x1b[<0;1;2;3;4;5;6;7;8c", ReplyKind::Other, 0},
      {"tertiary attributes", "\x1bP!|00000000\x1b\\", ReplyKind::Other, 0},
      {"the cursor style", "\x1bP1$r2 q\x1b\\", ReplyKind::CursorStyle, 2},
      {"the cursor style unknown", "\x1bP0$r\x1b\\", ReplyKind::Other, 0},
      {"the cursor style, 0 and 1 swapped", "\x1bP0$r4 q\x1b\\", ReplyKind::CursorStyle, 4},
      {"the default background", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", ReplyKind::DefaultColour, 0},
      {"the default foreground, BEL", "\x1b]10;rgb:00/00/00\x07", ReplyKind::DefaultColour, 0},
      {"a mode report", "\x1b[?7;2$y", ReplyKind::ModeReport, 2},
      {"the cursor's position", "\x1b[2;2R", ReplyKind::CursorPosition, 2},
      {"a mouse report left on by another program", "\x1b[<0;12;5M", ReplyKind::Other, 0},
  };
  for (const Case& c : cases) {
    std::vector<Reply> tokens = Replies(c.bytes);
    ASSERT_EQ(tokens.size(), 1u) << c.name;
    EXPECT_EQ(tokens[0].kind, c.kind) << c.name;
    if (c.first_parameter) {
      EXPECT_EQ(tokens[0].first_parameter, c.first_parameter) << c.name;
    }
  }
  std::vector<Reply> garbled = Replies("\x1b]4;2;rgb:00/zz/00\x1b\\");
  ASSERT_EQ(garbled.size(), 1u);
  EXPECT_FALSE(garbled[0].colour_valid);
}

// DECRQSS's answer for the pen, in the forms terminals write a direct
// colour, and the forms that are none.
TEST(ReadReply, ThePensDirectColourInEveryForm) {
  struct Case {
    const char* name;
    std::string bytes;
    bool direct;
    Rgb8 colour;
  } cases[] = {
      {"xterm: a colon and an empty colour space", "\x1bP1$r0;38:2::1:2:3m\x1b\\", true, {1, 2, 3}},
      {"colons, no colour space", "\x1bP1$r38:2:1:2:3m\x1b\\", true, {1, 2, 3}},
      {"colons and a colour space", "\x1bP1$r0;38:2:0:1:2:3m\x1b\\", true, {1, 2, 3}},
      {"semicolons", "\x1bP1$r0;38;2;1;2;3m\x1b\\", true, {1, 2, 3}},
      {"after a direct background", "\x1bP1$r0;48;2;9;9;9;38;2;1;2;3m\x1b\\", true, {1, 2, 3}},
      {"the background only", "\x1bP1$r0;48:2::1:2:3m\x1b\\", false, {}},
      {"reduced to one of 256", "\x1bP1$r0;38:5:16m\x1b\\", false, {}},
      {"reduced to one of the sixteen", "\x1bP1$r0;30m\x1b\\", false, {}},
      {"cut short", "\x1bP1$r0;38;2;1;2m\x1b\\", false, {}},
      {"a component too large", "\x1bP1$r38;2;1;2;300m\x1b\\", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<Reply> tokens = Replies(c.bytes);
    ASSERT_EQ(tokens.size(), 1u) << c.name;
    EXPECT_EQ(tokens[0].kind, ReplyKind::Pen) << c.name;
    EXPECT_EQ(tokens[0].colour_valid, c.direct) << c.name;
    if (c.direct) {
      EXPECT_TRUE(tokens[0].colour == c.colour) << c.name;
    }
  }
}

std::string Asked(int round, const Answers& answers) {
  char out[QuestionsRoom];
  return std::string(out, Questions(round, answers, out));
}

// The questions of each round, byte for byte, and nothing asked where an
// OSC would show as text or where round 1 went unanswered.
TEST(Questions, EachRoundAsksWhatItNeeds) {
  Answers console{};
  console.codeset = "UTF-8";
  console.linux_console = true;
  EXPECT_EQ(Asked(0, console), "");
  Answers answered{};
  answered.codeset = "UTF-8";
  EXPECT_EQ(Asked(0, answered),
            "\x1b]4;2;?\x1b\\\x1b]11;?\x1b\\\x1bP$q q\x1b\\\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m\x1b[?7$p\x1b[>c");
  answered.slot2_known = true;
  EXPECT_EQ(Asked(1, answered), "") << "round 1 unanswered";
  answered.fenced = true;
  EXPECT_EQ(Asked(1, answered), "\x1b]4;2;rgb:00/aa/00\x1b\\\x1b]4;2;?\x1b\\");
  EXPECT_EQ(Asked(2, answered), "");
  answered.slot2_known = false;
  EXPECT_EQ(Asked(1, answered), "") << "slot 2's colour unknown: it could not be given back";
}

// Round 1's answers as xterm and CTerm gave them, read into the facts.
TEST(Questions, TheAnswersOfARoundAreReadIntoFacts) {
  std::vector<Token> xterm = Tokens("\x1b]4;2;rgb:0000/cdcd/0000\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\"
                                    "\x1bP1$r2 q\x1b\\\x1bP1$r0;38:2::1:2:3m\x1b\\"
                                    "\x1b[?7;1$y\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c");
  Answers a{};
  a.codeset = "UTF-8";
  ReadAnswers(0, xterm.data(), static_cast<int>(xterm.size()), true, a);
  EXPECT_TRUE(a.fenced);
  EXPECT_TRUE(a.slot2_known && a.slot2 == (Rgb8{0, 0xcd, 0}));
  EXPECT_FALSE(a.slot2_ended_by_bel);
  EXPECT_TRUE(a.pen_direct) << "the pen's direct colour reported as it was set";
  EXPECT_TRUE(a.background_known && a.background == (Rgb8{255, 255, 255}));
  EXPECT_TRUE(a.cursor_style_known);
  EXPECT_EQ(a.cursor_style, 2);
  EXPECT_TRUE(a.autowrap_reported);
  EXPECT_EQ(a.autowrap_state, 1);
  EXPECT_TRUE(a.secondary_known);
  EXPECT_EQ(a.terminal_type, 41);
  EXPECT_FALSE(a.cterm);
  EXPECT_TRUE(KeysInUtf8(a));
  EXPECT_TRUE(AnswersFence(xterm.back()));
  EXPECT_FALSE(AnswersFence(xterm[5])) << "the secondary attributes are no fence";

  std::vector<Token> readback = Tokens("\x1b]4;2;rgb:0000/aaaa/0000\x1b\\\x1b[?64;1c");
  ReadAnswers(1, readback.data(), static_cast<int>(readback.size()), true, a);
  EXPECT_TRUE(a.slot2_set);
  EXPECT_TRUE(a.readback_known && a.readback == ProbeColour);

  std::vector<Token> cterm = Tokens("\x1b]4;2;rgb:00/a8/00\x1b\\\x1b]11;rgb:00/00/00\x1b\\\x1b[=67;84;101;114;109;1;332c");
  Answers c{};
  c.codeset = "UTF-8";
  ReadAnswers(0, cterm.data(), static_cast<int>(cterm.size()), true, c);
  EXPECT_TRUE(c.cterm);
  EXPECT_FALSE(c.secondary_known);
  EXPECT_FALSE(KeysInUtf8(c)) << "CTerm's keys come in CP437";
  EXPECT_FALSE(C1ControlsOnTheLine(c)) << "in CP437, 80h-9Fh are letters";
  EXPECT_TRUE(AnswersFence(cterm.back()));

  // st: its colour answer ended by BEL, though asked with ST; no DA2, no
  // DECRQSS. A pen reduced to 256 colours proves nothing.
  std::vector<Token> st = Tokens("\x1b]4;2;rgb:cdcd/0000/0000\x07\x1b[?6c");
  Answers t{};
  t.codeset = "UTF-8";
  ReadAnswers(0, st.data(), static_cast<int>(st.size()), true, t);
  EXPECT_TRUE(t.slot2_known && t.slot2_ended_by_bel);
  EXPECT_FALSE(t.pen_direct);
  std::vector<Token> reduced = Tokens("\x1bP1$r0;38:5:16m\x1b\\\x1b[?62c");
  Answers r{};
  r.codeset = "UTF-8";
  ReadAnswers(0, reduced.data(), static_cast<int>(reduced.size()), true, r);
  EXPECT_FALSE(r.pen_direct);
}

// Where the locale names no character set of ours, round 1 writes a test
// character and asks where the cursor went; its answer, then TERM, decide.
TEST(Questions, TheCharacterSetIsAskedWhereTheLocaleNamesNone) {
  Answers utf8{};
  utf8.codeset = "UTF-8";
  Answers c{};
  c.codeset = "ANSI_X3.4-1968";
  const std::string probe = "\x1b[2;1H\xc3\xa9\x1b[6n\x1b[2;1H\x1b[K";
  EXPECT_EQ(Asked(0, utf8).find(probe), std::string::npos);
  EXPECT_NE(Asked(0, c).find(probe), std::string::npos);
  std::vector<Token> one_column = Tokens("\x1b[2;2R\x1b[?64;1c");
  ReadAnswers(0, one_column.data(), static_cast<int>(one_column.size()), true, c);
  EXPECT_TRUE(c.advance_known);
  EXPECT_EQ(c.advance, 1);
  EXPECT_TRUE(KeysInUtf8(c)) << "a UTF-8 terminal's keys";
}

TEST(GlyphsOfTerminal, Table) {
  struct Case {
    const char* codeset;
    const char* term;
    int advance;  // columns the test character took; 0: no answer
    Glyphs glyphs;
  } cases[] = {
      {"UTF-8", "ansi", 2, Glyphs::Unicode},  // the locale names one: it decides
      {"IBM437", "xterm", 1, Glyphs::Cp437},
      {"ANSI_X3.4-1968", "xterm-256color", 1, Glyphs::Unicode},
      {"ANSI_X3.4-1968", "syncterm", 1, Glyphs::Unicode},  // proof before the name
      {"ANSI_X3.4-1968", "xterm", 2, Glyphs::StandIns},
      {"ANSI_X3.4-1968", "xterm", 0, Glyphs::StandIns},
      {"ANSI_X3.4-1968", nullptr, 0, Glyphs::StandIns},
      {"ANSI_X3.4-1968", "ansi", 2, Glyphs::Cp437},
      {"ANSI_X3.4-1968", "ansi-bbs", 0, Glyphs::Cp437},
      {"ISO-8859-1", "pcansi", 2, Glyphs::Cp437},
      {"ANSI_X3.4-1968", "syncterm", 0, Glyphs::Cp437},
      {"ANSI_X3.4-1968", "ansi-m", 2, Glyphs::StandIns},
  };
  for (const Case& t : cases) {
    Answers a{};
    a.codeset = t.codeset;
    a.term = t.term;
    a.advance_known = t.advance > 0;
    a.advance = t.advance;
    EXPECT_EQ(GlyphsOfTerminal(a), t.glyphs) << t.codeset << " " << (t.term ? t.term : "(no TERM)") << " " << t.advance;
    EXPECT_EQ(DecideProfile(a).glyphs, t.glyphs);
  }
}

TEST(ParseColour, Table) {
  struct Case {
    const char* text;
    bool ok;
    Rgb8 colour;
  } cases[] = {
      {"rgb:ff/00/80", true, {255, 0, 128}},
      {"rgb:FFFF/0000/8080", true, {255, 0, 128}},
      {"rgb:aaa/555/000", true, {170, 85, 0}},
      {"rgb:1/2/3", true, {17, 34, 51}},
      {"rgb:ff/00", false, {}},
      {"rgb:ff/00/00/00", false, {}},
      {"rgb:fffff/0/0", false, {}},
      {"rgb:/00/00", false, {}},
      {"#ff0000", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    Rgb8 colour{1, 2, 3};
    std::string text = c.text;
    EXPECT_EQ(ParseColour(text.data(), static_cast<int>(text.size()), colour), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(colour == c.colour) << c.text;
    }
  }
}

// A terminal widens an 8-bit colour to the four digits of a 16-bit
// component either by repeating the byte (xterm: cdcd) or by padding it
// with zeros (rxvt-unicode: cd00); both must read back as the byte, or the
// set-and-read-back probe sees another colour than it set. One to three
// digits are scaled as X11 scales them.
TEST(ParseColour, ComponentForms) {
  struct Case {
    const char* name;
    const char* text;
    Rgb8 colour;
  } cases[] = {
      {"xterm repeats the byte", "rgb:0000/cdcd/0000", {0, 0xcd, 0}},
      {"rxvt-unicode pads it", "rgb:0000/aa00/0000", {0, 0xaa, 0}},
      {"rxvt-unicode, white", "rgb:ff00/ff00/ff00", {0xff, 0xff, 0xff}},
      {"four digits of neither form", "rgb:12ff/80c0/0001", {0x12, 0x80, 0x00}},
      {"one digit", "rgb:f/8/1", {0xff, 0x88, 0x11}},
      {"two digits", "rgb:ff/aa/01", {0xff, 0xaa, 0x01}},
      {"three digits", "rgb:fff/800/aaa", {0xff, 0x80, 0xaa}},
      {"three digits, scaled not cut", "rgb:7ff/001/ffe", {0x7f, 0x00, 0xff}},
  };
  for (const Case& c : cases) {
    Rgb8 colour{1, 2, 3};
    std::string text = c.text;
    ASSERT_TRUE(ParseColour(text.data(), static_cast<int>(text.size()), colour)) << c.name;
    EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue}),
              (std::vector<int>{c.colour.red, c.colour.green, c.colour.blue}))
        << c.name << ": " << c.text;
  }
}

TEST(ParseColour, EveryEightBitValueReadsBackInBothForms) {
  for (int value = 0; value < 256; ++value) {
    char repeated[32], padded[32];
    snprintf(repeated, sizeof repeated, "rgb:%02x%02x/%02x%02x/%02x%02x", value, value, value, value, value, value);
    snprintf(padded, sizeof padded, "rgb:%02x00/%02x00/%02x00", value, value, value);
    for (const char* text : {repeated, padded}) {
      Rgb8 colour{};
      ASSERT_TRUE(ParseColour(text, static_cast<int>(strlen(text)), colour)) << text;
      EXPECT_TRUE(colour == (Rgb8{static_cast<uint8_t>(value), static_cast<uint8_t>(value),
                                  static_cast<uint8_t>(value)}))
          << text << " read as " << +colour.red << ", " << +colour.green << ", " << +colour.blue;
    }
  }
}

}  // namespace
}  // namespace term
