// The end-to-end tests' terminal itself, fed bytes directly: what each kind
// of terminal answers and applies, and that a write cut anywhere shows the
// same as a whole one.
#include "tests/e2e/emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

TerminalKind Kind(PaletteBehaviour palette, bool answers_reports = true) {
  TerminalKind kind;
  kind.palette = palette;
  kind.answers_reports = answers_reports;
  return kind;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (char c : bytes) text += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return text;
}

struct ReplyCase {
  const char* name;
  TerminalKind kind;
  std::string input;
  std::string replies;
  Rgb slot2_after;
};

const Rgb XtermGreen{0x00, 0xcd, 0x00};
const Rgb PcGreen{0x00, 0xaa, 0x00};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AnswersAndAppliesAsThatTerminal) {
  const ReplyCase& c = GetParam();
  Emulator emulator(80, 25, c.kind);
  std::string replies = emulator.Take(c.input);
  EXPECT_EQ(Printable(c.replies), Printable(replies));
  EXPECT_EQ(ToString(c.slot2_after), ToString(emulator.Slot(2)));
}

const std::string Query2 = "\x1b]4;2;?\x1b\\";
const std::string SetPcGreen = "\x1b]4;2;rgb:00/aa/00\x1b\\";
const std::string XtermGreenReply = "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\";
const std::string PcGreenReply = "\x1b]4;2;rgb:0000/aaaa/0000\x1b\\";
// What the program asks in its first round, and what it may ask of the pen.
const std::string Everything = Query2 + "\x1b]11;?\x1b\\\x1bP$q q\x1b\\\x1bP$qm\x1b\\\x1b[?7$p\x1b[>c\x1b[c";

INSTANTIATE_TEST_SUITE_P(
    Terminals, Replies,
    ::testing::Values(
        ReplyCase{"XtermQuery", Kind(PaletteBehaviour::Xterm), Query2, XtermGreenReply, XtermGreen},
        ReplyCase{"XtermSetThenQuery", Kind(PaletteBehaviour::Xterm), SetPcGreen + Query2, PcGreenReply, PcGreen},
        ReplyCase{"XtermFourDigits", Kind(PaletteBehaviour::Xterm), "\x1b]4;2;rgb:1212/5656/9a9a\x07", "",
                  Rgb{0x12, 0x56, 0x9a}},
        ReplyCase{"XtermHash", Kind(PaletteBehaviour::Xterm), "\x1b]4;2;#102030\x1b\\", "", Rgb{0x10, 0x20, 0x30}},
        ReplyCase{"XtermSeveralPairs", Kind(PaletteBehaviour::Xterm), "\x1b]4;1;?;2;rgb:00/aa/00;2;?\x1b\\",
                  "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\" + PcGreenReply, PcGreen},
        ReplyCase{"XtermResetOne", Kind(PaletteBehaviour::Xterm), SetPcGreen + "\x1b]104;2\x1b\\" + Query2,
                  XtermGreenReply, XtermGreen},
        ReplyCase{"XtermResetAll", Kind(PaletteBehaviour::Xterm), SetPcGreen + "\x1b]104\x1b\\", "", XtermGreen},
        ReplyCase{"XtermResetOther", Kind(PaletteBehaviour::Xterm), SetPcGreen + "\x1b]104;3\x1b\\", "", PcGreen},
        ReplyCase{"TmuxUnsetSlot", Kind(PaletteBehaviour::Tmux), Query2, "", XtermGreen},
        ReplyCase{"TmuxSetSlot", Kind(PaletteBehaviour::Tmux), SetPcGreen + Query2,
                  "\x1b]4;rgb:0000/aaaa/0000\x1b\\", PcGreen},
        ReplyCase{"TmuxAfterReset", Kind(PaletteBehaviour::Tmux), SetPcGreen + "\x1b]104;2\x1b\\" + Query2, "",
                  XtermGreen},
        ReplyCase{"RxvtPadsItsAnswers", Kind(PaletteBehaviour::Rxvt), SetPcGreen + Query2,
                  "\x1b]4;2;rgb:0000/aa00/0000\x1b\\", PcGreen},
        ReplyCase{"RxvtIgnoresResets", Kind(PaletteBehaviour::Rxvt), SetPcGreen + "\x1b]104;2\x1b\\", "", PcGreen},
        ReplyCase{"KonsoleIgnoresSets", Kind(PaletteBehaviour::Konsole), SetPcGreen + Query2, XtermGreenReply,
                  XtermGreen},
        ReplyCase{"DeafTerminal", Kind(PaletteBehaviour::Deaf), SetPcGreen + Query2, "", XtermGreen},
        ReplyCase{"DeviceAttributes", Kind(PaletteBehaviour::Deaf), "\x1b[>c\x1b[c",
                  "\x1b[>0;100;0c\x1b[?1;2c", XtermGreen},
        ReplyCase{"SilentTerminal", Kind(PaletteBehaviour::Deaf, false), Query2 + "\x1b[>c\x1b[c\x1b[6n", "",
                  XtermGreen},
        ReplyCase{"XtermDefaultColoursAndCursorStyle", Kind(PaletteBehaviour::Xterm),
                  "\x1b]10;?\x1b\\\x1b]11;?\x1b\\\x1bP$q q\x1b\\",
                  "\x1b]10;rgb:e5e5/e5e5/e5e5\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1bP1$r1 q\x1b\\", XtermGreen},
        // SyncTERM in its window, as measured: CTerm's DA1, no DA2, two hex
        // digits a component, its blinking underline.
        ReplyCase{"Cterm", CtermKind(false),
                  Query2 + "\x1b]11;?\x1b\\\x1bP$q q\x1b\\\x1b[>c\x1b[c" + SetPcGreen + Query2,
                  "\x1b]4;2;rgb:00/aa/00\x1b\\\x1b]11;rgb:00/00/00\x1b\\\x1bP1$r3 q\x1b\\"
                  "\x1b[=67;84;101;114;109;1;332c\x1b]4;2;rgb:00/aa/00\x1b\\",
                  PcGreen},
        ReplyCase{"CtermInsideAnotherTerminal", CtermKind(true), Query2 + "\x1b[>c\x1b[c",
                  "\x1b[=67;84;101;114;109;1;332c", PcGreen},
        // Read on paper: each terminal's answers to the program's questions.
        ReplyCase{"TerminalApp", TerminalAppKind(), Everything + SetPcGreen + Query2, "\x1b[?1;2c", XtermGreen},
        ReplyCase{"WindowsTerminal121", WindowsTerminalKind(false), Everything + SetPcGreen + Query2,
                  "\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1b[?7;1$y\x1b[>0;10;1c\x1b[?61;6;7;14;21;22;23;24;28;32;42c",
                  PcGreen},
        ReplyCase{"WindowsTerminal121IgnoresResets", WindowsTerminalKind(false),
                  SetPcGreen + "\x1b]104;2\x1b\\\x1b]104\x1b\\", "", PcGreen},
        ReplyCase{"WindowsTerminal122", WindowsTerminalKind(true), Query2 + SetPcGreen + "\x1b]104;2\x1b\\" + Query2,
                  "\x1b]4;2;rgb:1313/a1a1/0e0e\x1b\\" + PcGreenReply, PcGreen},
        ReplyCase{"Iterm2", Iterm2Kind(), "\x1b[>c\x1b[c\x1bP$q q\x1b\\", "\x1b[>64;2500;0c\x1b[?64;1;2;4;6;17;18;21;22c\x1bP1$r1 q\x1b\\",
                  XtermGreen},
        ReplyCase{"TmuxSaysItIsTmux", TmuxKind(), Everything,
                  "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[>84;0;0c\x1b[?1;2c", XtermGreen}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The program's probe, a line in keyed colours through palette slot 2 and
// direct colours, and the cursor's changes.
const std::string Sample =
    "\x1b]4;2;?\x1b\\\x1b[>c\x1b[c" + SetPcGreen +
    "\x1b[0m\x1b[H\x1b[2J\x1b[?25l"
    "\x1b[0;32;49m\xe2\x96\x88\x1b[38;2;85;85;85m\xe2\x88\x9e\x1b[39m\xce\x98\x1b[38;2;255;255;255m1"
    "\x1b]4;2;rgb:ff/55/55\x1b\\\x1b[1;5H\x1b[?25h\x1b[3 q";

TEST(Emulator, ShowsCellsThroughItsPaletteAndTheCursor) {
  Emulator emulator(80, 25, TerminalKind{});
  emulator.Take(Sample);
  Shot shot = emulator.Snapshot();
  EXPECT_EQ("█∞Θ1", shot.Text(1).substr(0, 3 + 3 + 2 + 1));
  // Slot 2 ended light red: the block shows through it.
  EXPECT_EQ("C8.F", shot.Foregrounds(1).substr(0, 4));
  EXPECT_EQ(2, shot.Cell(1, 1).fg.index);
  EXPECT_TRUE(shot.Cell(3, 1).fg.is_default);
  EXPECT_TRUE(shot.Cell(1, 1).bg.is_default);
  EXPECT_EQ(5, shot.cursor.column);
  EXPECT_EQ(1, shot.cursor.row);
  EXPECT_TRUE(shot.cursor.visible);
  EXPECT_EQ(CursorShape::Underline, shot.cursor.shape);
  ASSERT_EQ(2u, emulator.PaletteEvents().size());
  EXPECT_EQ(Rgb({0xff, 0x55, 0x55}), emulator.PaletteEvents()[1].colour);
}

// A terminal that sends 8-bit controls answers the same, with C1 controls
// as bytes, or as characters in UTF-8.
TEST(Emulator, AnswersWithEightBitControls) {
  Emulator seven(80, 25, TerminalKind{});
  std::string want = Printable(seven.Take(Sample));
  for (bool utf8 : {false, true}) {
    TerminalKind kind;
    kind.utf8 = utf8;
    kind.eight_bit_controls = true;
    Emulator eight(80, 25, kind);
    std::string got = eight.Take(Sample);
    EXPECT_EQ(got.find('\x1b'), std::string::npos) << Printable(got);
    for (const char* c1 : {"\x9b", "\x9d", "\x9c"}) {
      std::string seven_bit = std::string("\x1b") + (c1[0] == '\x9b' ? '[' : c1[0] == '\x9d' ? ']' : '\\');
      std::string form = utf8 ? std::string("\xc2") + c1 : std::string(c1);
      for (size_t at = got.find(form); at != std::string::npos; at = got.find(form, at + seven_bit.size()))
        got.replace(at, form.size(), seven_bit);
    }
    EXPECT_EQ(Printable(got), want) << (utf8 ? "UTF-8" : "8-bit");
  }
}

TEST(Emulator, AWriteCutAnywhereShowsAsTheWhole) {
  Emulator whole(80, 25, TerminalKind{});
  std::string whole_replies = whole.Take(Sample);
  Shot want = whole.Snapshot();
  for (size_t cut = 1; cut < Sample.size(); ++cut) {
    Emulator cut_up(80, 25, TerminalKind{});
    std::string replies = cut_up.Take(Sample.substr(0, cut));
    replies += cut_up.Take(Sample.substr(cut));
    Shot got = cut_up.Snapshot();
    ASSERT_EQ(Printable(whole_replies), Printable(replies)) << "cut at " << cut;
    ASSERT_EQ(want.Describe(), got.Describe()) << "cut at " << cut;
    ASSERT_EQ(want.Foregrounds(1), got.Foregrounds(1)) << "cut at " << cut;
    ASSERT_EQ(Sample, cut_up.Output()) << "cut at " << cut;
  }
}

// The stream is checked for a glyph written into the bottom-right cell (or
// past it) while autowrap is on, which scrolls a terminal that wraps at
// once, and for OSC strings ended by BEL.
TEST(Emulator, CountsWhatWouldScrollATerminalThatWrapsAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    long bottom_right;
    bool autowrap;
  } cases[] = {
      {"the last cell written", "\x1b[25;80HX", 1, true},
      {"the row before it", "\x1b[24;80HX\x1b[25;79HX", 0, true},
      {"past the last cell", "\x1b[25;79HXYZ", 2, true},
      {"with autowrap off", "\x1b[?7l\x1b[25;80HXY", 0, false},
      {"on again", "\x1b[?7l\x1b[25;80HX\x1b[?25;7h\x1b[25;80HX", 1, true},
      {"a blank is a glyph too", "\x1b[25;80H ", 1, true},
  };
  for (const Case& c : cases) {
    Emulator emulator(80, 25, TerminalKind{});
    emulator.Take(c.bytes);
    Shot shot = emulator.Snapshot();
    EXPECT_EQ(c.bottom_right, shot.bottom_right_glyphs) << c.name;
    EXPECT_EQ(c.autowrap, shot.autowrap) << c.name;
  }
  Emulator emulator(80, 25, TerminalKind{});
  emulator.Take("\x1b]4;2;?\x07\x1b]4;2;?\x1b\\\x1bP$q q\x07");
  EXPECT_EQ(1, emulator.Snapshot().oscs_ended_by_bel);
}

// CTerm takes CP437 bytes, each one character, and shows bold as bright.
TEST(Emulator, CtermShowsCp437AndBoldAsBright) {
  Emulator emulator(80, 25, CtermKind(false));
  emulator.Take("\x1b[1;31m\xdb\x1b[22;31m\xdb\xe2\x96\x88");
  Shot shot = emulator.Snapshot();
  EXPECT_EQ("██Γûê", shot.Text(1).substr(0, 3 * 2 + 2 * 3));
  EXPECT_EQ("C444", shot.Foregrounds(1).substr(0, 4)) << "UTF-8 shows as three characters of CP437";
}

// A terminal with direct colour reports the pen it was given, in xterm's
// form; one without takes 38;2 apart: the 0 of a component resets the pen,
// a 5 blinks, a 4 underlines, and the 256 colours are still its own.
TEST(Emulator, ATerminalWithoutDirectColourTakesItApart) {
  Emulator direct(80, 25, TerminalKind{});
  EXPECT_EQ(Printable("\x1bP1$r0;38:2::1:2:3m\x1b\\\x1bP1$r0;38:5:34m\x1b\\\x1bP1$r0m\x1b\\"),
            Printable(direct.Take("\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[38;5;34m\x1bP$qm\x1b\\\x1b[m\x1bP$qm\x1b\\")));
  Emulator apart(80, 25, TerminalAppKind());
  EXPECT_EQ("", apart.Take("\x1b[38;2;1;2;3m\x1bP$qm\x1b\\")) << "no report of the pen";
  apart.Take("\x1b[0;38;5;34mA\x1b[38;2;0;170;0mB\x1b[0;38;2;85;5;4mC\x1b[0;48;2;0;0;170mD");
  Shot shot = apart.Snapshot();
  EXPECT_EQ(34, shot.Cell(1, 1).fg.index) << "one of 256, as sent";
  EXPECT_TRUE(shot.Cell(2, 1).fg.is_default) << "its 0 reset the pen";
  EXPECT_FALSE(shot.Cell(2, 1).blink);
  EXPECT_TRUE(shot.Cell(3, 1).blink);
  EXPECT_TRUE(shot.Cell(3, 1).underline);
  EXPECT_TRUE(shot.Cell(3, 1).fg.is_default);
  EXPECT_TRUE(shot.Cell(4, 1).bg.is_default);
  EXPECT_NE(std::string::npos, apart.Output().find("\x1b[38;2;0;170;0mB")) << "what the program wrote is kept";
}

TEST(Emulator, CompletePrefixStopsBeforeWhatIsOpen) {
  struct Case {
    std::string bytes;
    size_t complete;
  };
  const std::vector<Case> cases = {
      {"ab", 2},
      {"a\x1b", 1},
      {"a\x1b[1;2", 1},
      {"a\x1b[1;2H", 7},
      {"a\x1b]4;2;?", 1},
      {"a\x1b]4;2;?\x1b", 1},
      {"a\x1b]4;2;?\x1b\\", 10},
      {"a\x1b]4;2;?\x07", 9},
      {"a\xe2\x88", 1},
      {"a\xe2\x88\x9e", 4},
      {"a\x1b(B", 4},
      {"a\x1b[1\x18", 5},  // CAN ends it
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.complete, CompletePrefix(c.bytes, true)) << Printable(c.bytes);
  EXPECT_EQ(3u, CompletePrefix("a\xe2\x88", false));
}

}  // namespace
}  // namespace e2e
