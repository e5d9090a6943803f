// The advertisement picture, drawn on the simulated PC as the run draws it.
#include "screen/advert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "pc/simulated/record.h"
#include "pc/simulated/sim.h"
#include "tests/support/vga_picture.h"
#include "run/run.h"
#include "screen/keyed.h"
#include "tests/support/screens.h"
#include "tests/support/program.h"

namespace {

using namespace kestravo;

// The screen the run hands over: light gray on black, cleared, cursor home.
void DrawOnClearedScreen() {
  support::StartOnClearedScreen();
  DrawAdvert();
  pc::Exit(0);
}

const vga::Machine& DrawnScreen() {
  sim::Reset();
  sim::Run(DrawOnClearedScreen);
  return sim::Vga();
}

bool IsBlock(uint8_t ch) { return ch == 0xDB || ch == 0xDD || ch == 0xDE; }

std::vector<std::string> AdvertRows(int first, int last, const std::vector<std::string>& picture) {
  return std::vector<std::string>(picture.begin() + (first - 1), picture.begin() + last);
}

TEST(Advert, PanelAndFrameBelowTheBanner) {
  const vga::Machine& vga = DrawnScreen();
  // The frame and the lines in it, and below them nothing drawn.
  picture::ExpectRows(vga, 6, AdvertRows(6, 25, support::AdvertText()), AdvertRows(6, 25, support::AdvertColours()));

  for (int row = 1; row <= pc::Rows; ++row)
    EXPECT_EQ(picture::Backgrounds(vga, row), std::string(80, '0')) << "row " << row;
}

// Where the drawing writes: on a screen cleared in blue, each cell it writes
// takes the black background it writes in, and the rest stay blue. The
// banner's rows fill columns 1 to 78; each line about the board starts and
// ends where the frame leaves room for it (columns 10-72, 8-73, 13-69,
// 14-68 and 15-62), and the sides touch none of them.
TEST(Advert, WritesTheBannerAndEachLineInItsOwnCells) {
  constexpr uint8_t Blue = 1;
  sim::Reset();
  sim::Run([] {
    console::Start();
    console::SetForeground(colour::LightGray);
    console::SetBackground(Blue);
    console::ClearScreen();
    console::SetBackground(colour::Black);
    DrawAdvert();
    pc::Exit(0);
  });
  std::vector<std::string> written = {
      "00000000000000000000000000000000000000000000000000000000000000000000000000000011",
      "00000000000000000000000000000000000000000000000000000000000000000000000000000011",
      "00000000000000000000000000000000000000000000000000000000000000000000000000000011",
      "00000000000000000000000000000000000000000000000000000000000000000000000000000011",
      "00000000000000000000000000000000000000000000000000000000000000000000000000000011",
      "11111100000000000000000000000000000000000000000000000000000000000000000000111111",
      "11111101100000000000000000000000000000000000000000000000000000000000000010111111",
      "11111100000000000000000000000000000000000000000000000000000000000000000000111111",
      "11111101111100000000000000000000000000000000000000000000000000000000011110111111",
      "11111101111110000000000000000000000000000000000000000000000000000000111110111111",
      "11111101111111000000000000000000000000000000000000000000000000111111111110111111",
      "00000000000000000000000000000000000000000000000000000000000000000000000000111111",
  };
  written.resize(pc::Rows, std::string(80, '1'));
  std::string want, got;
  for (int row = 1; row <= pc::Rows; ++row) {
    want += written[row - 1] + "\n";
    got += picture::Backgrounds(sim::Vga(), row) + "\n";
  }
  EXPECT_EQ(want, got) << "backgrounds: 0 where the drawing wrote, 1 where it did not";
}

// On the screen the banner fills columns 1 to 78 of rows 1 to 5, its glyphs
// green and its spaces light gray; green is nowhere else, so the colour
// cycle moves the banner and nothing but the banner.
TEST(Advert, BannerIsTheOnlyGreen) {
  const vga::Machine& vga = DrawnScreen();
  picture::ExpectRows(vga, 1, AdvertRows(1, 5, support::AdvertText()), AdvertRows(1, 5, support::AdvertColours()));
  for (int row = 0; row < pc::Rows; ++row)
    for (int column = 0; column < pc::Columns; ++column) {
      const pc::Cell& cell = vga.cells[row][column];
      bool banner_glyph = row < 5 && IsBlock(cell.ch);
      EXPECT_EQ((cell.attr & 0x0F) == colour::Green, banner_glyph)
          << "column " << column + 1 << ", row " << row + 1;
    }
}

TEST(Advert, LeavesTheCursorAfterTheBottomRightCornerInRed) {
  const vga::Machine& vga = DrawnScreen();
  EXPECT_EQ(console::CursorColumn(), 75);
  EXPECT_EQ(console::CursorRow(), 12);
  EXPECT_EQ(vga.cursor_column, 74);  // the BIOS counts from 0
  EXPECT_EQ(vga.cursor_row, 11);
  EXPECT_EQ(console::CurrentAttribute(), colour::Red);  // red on black
}

// The program itself draws the picture before the cycle's first pause.
TEST(Advert, RunShowsItBeforeTheCycle) {
  sim::Recording run;
  std::string error;
  ASSERT_TRUE(sim::Record(sim::RecordOptions{}, run, error)) << error;
  ASSERT_FALSE(run.steps.empty());
  const vga::Machine& at_first_pause = run.steps.front();

  const vga::Machine& drawn = DrawnScreen();
  std::vector<std::string> text, colours;
  for (int row = 1; row <= pc::Rows; ++row) {
    text.push_back(picture::Text(drawn, row));
    colours.push_back(picture::Foregrounds(drawn, row));
  }
  picture::ExpectRows(at_first_pause, 1, text, colours);
}

}  // namespace
