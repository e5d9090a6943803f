// The terminal host's drawing, where the bytes are the point: what is sent
// for a change, and how little.
#include <gtest/gtest.h>

#include <string>

#include "pc/terminal/terminals.h"
#include "pc/terminal/render.h"

namespace term {
namespace {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vga::PowerOn(vga_);
    ClearTerminal(shown_, out_);
    out_.clear();
  }
  std::string Draw() {
    std::string out;
    Render(View{&vga_, handed_back_}, profile_, shown_, out);
    return out;
  }
  void SetEntry2(uint8_t r, uint8_t g, uint8_t b) {
    vga::OutPort(vga_, 0x3C8, 2);
    for (uint8_t v : {r, g, b}) vga::OutPort(vga_, 0x3C9, v);
  }
  void Paint(int row, int from, int to, uint8_t ch, uint8_t attr) {
    for (int c = from; c <= to; ++c) vga_.cells[row][c] = pc::Cell{ch, attr};
  }

  vga::Machine vga_;
  Profile profile_;
  Shown shown_;
  std::string out_;
  bool handed_back_ = false;
};

TEST(Scale6To8, RoundsTheSixBitsOntoEight) {
  struct Case {
    uint8_t six, eight;
  } cases[] = {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  for (const Case& c : cases) EXPECT_EQ(Scale6To8(c.six), c.eight) << int(c.six);
}

TEST_F(RenderTest, ColoursAreTheVgaColoursExactly) {
  vga_.cells[0][0] = pc::Cell{'A', 0x0C};  // light red on black
  vga_.cells[0][1] = pc::Cell{'B', 0x16};  // brown on blue
  std::string out = Draw();
  EXPECT_NE(out.find("38;2;255;85;85;48;2;0;0;0mA"), std::string::npos) << out;
  EXPECT_NE(out.find("38;2;170;85;0;48;2;0;0;170mB"), std::string::npos) << out;
}

TEST_F(RenderTest, NothingIsSentWhenNothingChanged) {
  Paint(3, 0, 79, 0xDB, 0x02);
  Draw();
  EXPECT_EQ(Draw(), "");
}

TEST_F(RenderTest, HandedBackScreenUsesTheTerminalsOwnColours) {
  handed_back_ = true;
  vga_.cells[0][0] = pc::Cell{'a', 0x07};
  vga_.cells[0][1] = pc::Cell{'1', 0x0F};
  // Light gray on black is the terminal's default pen, which a clear leaves.
  EXPECT_EQ(Draw(), "a\x1b[38;2;255;255;255m1\x1b[H\x1b[?25h\x1b[0 q");
}

TEST_F(RenderTest, PaletteStepIsOneSlotChangeAndANudge) {
  profile_.palette = Palette::Osc4;
  Paint(0, 0, 77, 0xDB, 0x02);
  vga_.cursor_type = 0x2607;
  Draw();
  SetEntry2(63, 0, 0);
  std::string step = Draw();
  // The whole screen was drawn, so where the cursor was left is not known.
  EXPECT_EQ(step, "\x1b]4;2;rgb:ff/00/00\x1b\\\x1b[H");
  EXPECT_LE(step.size(), 32u);
}

TEST_F(RenderTest, WithoutAPaletteOnlyTheCellsOfColour2AreDrawnAgain) {
  Paint(0, 0, 9, 0xDB, 0x02);
  Paint(0, 10, 19, 'x', 0x07);
  Paint(1, 0, 9, 0xDB, 0x02);
  vga_.cursor_type = 0x2607;
  Draw();
  SetEntry2(0, 0, 63);
  std::string step = Draw();
  EXPECT_EQ(step, "\x1b[H\x1b[38;2;0;0;255m██████████\x1b[2;1H██████████");
}

TEST_F(RenderTest, NothingGoesPastTheTerminalsEdge) {
  shown_.columns = 60;
  shown_.rows = 20;
  Paint(0, 0, 79, 'x', 0x07);
  Paint(24, 0, 79, 'y', 0x07);
  vga_.cursor_column = 70;
  vga_.cursor_row = 24;
  std::string out = Draw();
  EXPECT_EQ(out.find('y'), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 60);
  EXPECT_NE(out.find("\x1b[20;60H"), std::string::npos) << "the cursor is kept inside";
}

TEST_F(RenderTest, HandBackRestoresTheSlotAndTheColourReadAtStart) {
  profile_.palette = Palette::Osc4;
  profile_.slot2_original_known = true;
  profile_.slot2_original = Rgb8{0x18, 0xb2, 0x18};
  Draw();
  std::string out;
  HandBack(profile_, shown_, out);
  EXPECT_EQ(out, "\x1b]104;2\x1b\\\x1b]4;2;rgb:18/b2/18\x1b\\\x1b[0m\x1b[?7h");
}

// Autowrap is off from the moment the screen is taken: a terminal without
// deferred wrap (CTerm) scrolls as soon as the bottom-right cell is
// written. Every hand-back turns it on again.
TEST_F(RenderTest, AutowrapIsOffWhileTheScreenIsOursAndOnWhenHandedBack) {
  std::string taken;
  ClearTerminal(shown_, taken);
  EXPECT_EQ(taken.rfind("\x1b[?7l", 0), 0u) << "before anything is drawn";
  std::string back;
  HandBack(profile_, shown_, back);
  EXPECT_NE(back.find("\x1b[?7h"), std::string::npos);
  // A terminal that reported autowrap off at the start gets it back off.
  profile_.autowrap_was_off = true;
  back.clear();
  HandBack(profile_, shown_, back);
  EXPECT_EQ(back.find("\x1b[?7h"), std::string::npos) << back;
}

// The cursor goes back to the style the terminal reported; only where it
// said nothing is it the style most terminals start with.
TEST_F(RenderTest, HandBackGivesTheCursorItsOwnStyle) {
  struct Case {
    int reported;
    const char* sent;
  } cases[] = {{2, "\x1b[2 q"}, {3, "\x1b[3 q"}, {0, "\x1b[0 q"}, {-1, "\x1b[0 q"}};
  for (const Case& c : cases) {
    profile_.cursor_style = c.reported;
    shown_.shape = Shape::Underline;
    std::string back;
    HandBack(profile_, shown_, back);
    EXPECT_NE(back.find(c.sent), std::string::npos) << c.reported << ": " << back;
  }
}

// CTerm draws the sixteen of SGR, bright ones as bold; colour 2 goes
// through slot 2 where it takes OSC 4, and is drawn again in the nearest
// of the sixteen where it does not.
TEST_F(RenderTest, CtermGetsTheSixteenColoursOfSgr) {
  profile_.colours = Colours::Pc16;
  profile_.palette = Palette::Osc4;
  profile_.glyphs = Glyphs::Cp437;
  vga_.cells[0][0] = pc::Cell{'a', 0x0C};  // light red on black
  vga_.cells[0][1] = pc::Cell{'b', 0x16};  // brown on blue
  vga_.cells[0][2] = pc::Cell{0xDB, 0x02};
  std::string out = Draw();
  EXPECT_NE(out.find("\x1b[1;31;40ma"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[22;33;44mb"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[32;40m\xdb"), std::string::npos) << out;

  profile_.palette = Palette::Redraw;
  ClearTerminal(shown_, out_);
  SetEntry2(63, 0, 0);
  out = Draw();
  EXPECT_NE(out.find("22;31;40m\xdb"), std::string::npos) << "pure red is nearest red: " << out;
  SetEntry2(63, 63, 0);
  EXPECT_NE(Draw().find("1;33m\xdb"), std::string::npos) << "pure yellow is yellow";
  EXPECT_EQ(out.find("38;"), std::string::npos) << "no other colour form: " << out;
}

// On a light terminal the rows the program wrote after handing the screen
// back keep the PC's black behind their glyphs, up to the last glyph; the
// rest is the terminal's own.
TEST_F(RenderTest, OnALightBackgroundTheWrittenRowsKeepTheirBlack) {
  profile_.light_background = true;
  handed_back_ = true;
  vga_.cursor_type = 0x2607;
  Paint(0, 2, 2, 'a', 0x07);
  Paint(0, 3, 3, ' ', 0x07);
  Paint(0, 4, 4, '1', 0x0F);
  Paint(0, 5, 5, 0xEC, 0x08);
  std::string out = Draw();
  EXPECT_EQ(out,
            "\x1b[48;2;0;0;0m  "                // the blanks before the first glyph
            "\x1b[38;2;170;170;170ma "           // light gray, as the PC shows it
            "\x1b[38;2;255;255;255m1"
            "\x1b[38;2;98;98;98m\xe2\x88\x9e"  // dark gray, lifted to stand out
            "\x1b[?25l")
      << out;
}

// The Linux console's own palette is the PC's, in the terminals' order of
// red, green, blue; it takes its palette through ESC ] P and ESC ] R.
TEST_F(RenderTest, LinuxConsoleGetsItsSixteenColoursAndItsPaletteSequences) {
  profile_.colours = Colours::LinuxConsole16;
  profile_.palette = Palette::LinuxConsole;
  profile_.cursor_shapes = CursorShapes::LinuxConsole;
  vga_.cells[0][0] = pc::Cell{'a', 0x0C};  // light red on black
  vga_.cells[0][1] = pc::Cell{'b', 0x61};  // blue on brown
  vga_.cells[0][2] = pc::Cell{0xDB, 0x02};
  vga_.cursor_type = 0x0506;
  SetEntry2(63, 0, 0);
  std::string out = Draw();
  EXPECT_EQ(out.rfind("\x1b]P2ff0000", 0), 0u) << out;
  EXPECT_NE(out.find("38;5;9;48;5;0ma"), std::string::npos) << out;
  EXPECT_NE(out.find("38;5;4;48;5;3mb"), std::string::npos) << out;
  EXPECT_NE(out.find("32;48;5;0m█"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos) << "an underline cursor: " << out;
  EXPECT_EQ(out.find("\x1b]4"), std::string::npos) << "no OSC 4, which the console would print";
  std::string back;
  HandBack(profile_, shown_, back);
  EXPECT_EQ(back, "\x1b]R\x1b[0m\x1b[?7h\x1b[?0c");
}

// Most framebuffer consoles show a palette change only in what is drawn
// after it, so each step draws the cells of colour 2 again, and only those.
TEST_F(RenderTest, LinuxConsoleDrawsTheCellsOfColour2AgainAfterEachPaletteChange) {
  profile_.colours = Colours::LinuxConsole16;
  profile_.palette = Palette::LinuxConsole;
  profile_.cursor_shapes = CursorShapes::LinuxConsole;
  Paint(0, 0, 9, 0xDB, 0x02);
  Paint(0, 10, 19, 'x', 0x07);
  Paint(1, 2, 3, 0xDB, 0x02);
  Paint(2, 5, 6, ' ', 0x20);   // blanks on a green ground
  Paint(3, 0, 3, 0xDB, 0x04);  // red blocks stay as they are
  vga_.cursor_type = 0x2607;
  Draw();
  // The pen the cells are drawn in is whatever is cheapest from the last
  // one; what is drawn, and where, is the point.
  auto without_pen = [](const std::string& bytes) {
    std::string rest;
    for (size_t at = 0; at < bytes.size(); ++at) {
      size_t end = bytes.compare(at, 2, "\x1b[") == 0 ? bytes.find_first_not_of("0123456789;", at + 2) : at;
      if (end != at && end != std::string::npos && bytes[end] == 'm')
        at = end;
      else
        rest += bytes[at];
    }
    return rest;
  };
  for (uint8_t blue : {21, 63}) {
    SetEntry2(0, 0, blue);
    std::string step = Draw();
    char palette[16];
    snprintf(palette, sizeof palette, "\x1b]P20000%02x", Scale6To8(blue));
    EXPECT_EQ(without_pen(step), std::string(palette) +
                                     "\x1b[H██████████"
                                     "\x1b[2;3H██"
                                     "\x1b[3;6H  ")
        << step;
  }
  EXPECT_EQ(Draw(), "") << "no palette change, nothing drawn";
}

}  // namespace
}  // namespace term
