// The advertisement picture, drawn on the simulated PC as the run draws it.
#include "screen/advert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/simulated/sim.h"
#include "picture.h"
#include "run/run.h"
#include "screen/advert_texts.h"
#include "screen/keyed.h"

namespace {

using namespace kestravo;

// The screen the run hands over: light gray on black, cleared, cursor home.
void DrawOnClearedScreen() {
  console::Start();
  console::SetForeground(colour::LightGray);
  console::SetBackground(colour::Black);
  console::ClearScreen();
  DrawAdvert();
  pc::Exit(0);
}

const vga::Machine& DrawnScreen() {
  sim::Reset();
  sim::Run(DrawOnClearedScreen);
  return sim::Vga();
}

bool IsBlock(uint8_t ch) { return ch == 0xDB || ch == 0xDD || ch == 0xDE; }

TEST(Advert, PanelAndFrameBelowTheBanner) {
  const vga::Machine& vga = DrawnScreen();
  picture::ExpectRows(vga, 6,
      {
          "      ┌──────────────────────────────────────────────────────────────────┐",
          "      │  ∞ (5Θ3) 555 Θ173 ∞ By Tavin Orleskow ∞ CD-ROM ∞ 3.3 Gigabytes ∞ │",
          "      │∞ 12ΘΘ/24ΘΘ/96ΘΘ/14,4ΘΘ/16,8ΘΘ/19,2ΘΘ/21,6ΘΘ/24,ΘΘΘ/26,4ΘΘ/28,8ΘΘ∞│",
          "      │     ∞ Remote Access V2.Θ2+ ∞ FidoNet@1:2Θ7/31Θ ∞ 520+ Users ∞    │",
          "      │      ∞ 17,0ΘΘ+ Calls Since May 1st, 1992! ∞ 68 Conferences ∞     │",
          "      │            ∞ Orrindale Gap's LARGEST and FASTEST BBS ∞           │",
          "      └──────────────────────────────────────────────────────────────────┘",
      },
      {
          "777777CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC777777",
          "777777C77877F7F77FFF77FFF7877777777777777777778777E777787F7F77777777777874777777",
          "777777C87FF777FF777FF777FF7F777FF7F777FF7F777FF7F777FF77777FF7F777FF7F7784777777",
          "777777C7777787777777777777777F77FE78777777777F7F7F7FF7787FFFE7777777877774777777",
          "777777C77777787FF7F77E77777777777777777F7777FFFF7787FF77777777777778777774777777",
          "777777C7777777777778777777777777777777777777777777777777777778777777777774777777",
          "CCCCCCC4444444444444444444444444444444444444444444444444444444444444444444777777",
      });

  // Below the frame nothing is drawn.
  std::vector<std::string> blank_text(13, ""), blank_colours(13, std::string(80, '7'));
  picture::ExpectRows(vga, 13, blank_text, blank_colours);

  for (int row = 1; row <= pc::Rows; ++row)
    EXPECT_EQ(picture::Backgrounds(vga, row), std::string(80, '0')) << "row " << row;
}

TEST(Advert, BannerRowsAreFourGlyphsAcrossSeventyEightColumns) {
  for (const auto& row : BannerRows) {
    ASSERT_EQ(std::strlen(row.c_str()), 78u);
    for (char ch : std::string(row.c_str()))
      EXPECT_TRUE(ch == ' ' || IsBlock(static_cast<uint8_t>(ch))) << "code " << +static_cast<uint8_t>(ch);
  }
}

// On the screen the banner fills columns 1 to 78 of rows 1 to 5, its glyphs
// green and its spaces light gray; green is nowhere else, so the colour
// cycle moves the banner and nothing but the banner.
TEST(Advert, BannerIsTheOnlyGreen) {
  const vga::Machine& vga = DrawnScreen();
  for (int row = 1; row <= 5; ++row) {
    std::string text = BannerRows[row - 1].c_str();
    std::string colours;
    for (char ch : text) colours += IsBlock(static_cast<uint8_t>(ch)) ? '2' : '7';
    picture::ExpectRows(vga, row, {picture::FromCp437(text)}, {colours + "77"});
  }
  for (int row = 0; row < pc::Rows; ++row)
    for (int column = 0; column < pc::Columns; ++column) {
      const pc::Cell& cell = vga.cells[row][column];
      bool banner_glyph = row < 5 && IsBlock(cell.ch);
      EXPECT_EQ((cell.attr & 0x0F) == colour::Green, banner_glyph)
          << "column " << column + 1 << ", row " << row + 1;
    }
}

TEST(Advert, InfoLinesEndInsideTheFrame) {
  struct Case {
    int column, row, length, end_column;
  };
  const Case cases[] = {
      {10, 7, 63, 72}, {8, 8, 66, 73}, {13, 9, 57, 69}, {14, 10, 55, 68}, {15, 11, 48, 62},
  };
  ASSERT_EQ(std::size(InfoLines), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const InfoLine& line = InfoLines[i];
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(line.column, cases[i].column);
    EXPECT_EQ(line.row, cases[i].row);
    EXPECT_EQ(static_cast<int>(std::strlen(line.text)), cases[i].length);
    EXPECT_EQ(line.column + static_cast<int>(std::strlen(line.text)) - 1, cases[i].end_column);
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
  sim::Reset();
  vga::Machine at_first_pause{};
  bool seen = false;
  sim::OnPause([&] {
    if (!seen) at_first_pause = sim::Vga();
    seen = true;
  });
  sim::KeyAt(0);       // stops the cycle after its first pass
  sim::KeyAt(10'000);  // ends the hold
  sim::Run(kestravo::Run);
  ASSERT_TRUE(seen);

  const vga::Machine& drawn = DrawnScreen();
  std::vector<std::string> text, colours;
  for (int row = 1; row <= pc::Rows; ++row) {
    text.push_back(picture::Text(drawn, row));
    colours.push_back(picture::Foregrounds(drawn, row));
  }
  picture::ExpectRows(at_first_pause, 1, text, colours);
}

}  // namespace
