#include <gtest/gtest.h>

#include "console/console.h"
#include "pc/simulated/sim.h"
#include "tests/support/vga_picture.h"
#include "screen/keyed.h"
#include "tests/support/program.h"

namespace kestravo {
namespace {

TEST(KeyedColour, EachCharacterChoosesItsColour) {
  struct Case {
    char ch;
    uint8_t colour;
  } cases[] = {
      {'\xEC', 8},                                   // the separator
      {'0', 15}, {'5', 15}, {'9', 15},               // digits
      {'+', 14}, {'-', 14}, {'|', 14},               // plus, minus, bar
      {'\xDB', 2}, {'\xDD', 2}, {'\xDE', 2},         // the three banner glyphs
      {'\xE9', 7},                                   // Theta stands for zero, yet stays gray
      {'\xDC', 7}, {'\xDF', 7}, {'\xB0', 7},         // other block glyphs
      {'\xDA', 7}, {'\xC4', 7}, {'\xB3', 7},         // frame glyphs
      {'A', 7}, {'z', 7}, {' ', 7}, {'/', 7}, {',', 7}, {'@', 7}, {'(', 7}, {'.', 7},
      {'\x00', 7}, {'\xFF', 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyedColour(c.ch), c.colour) << "character " << std::hex << (int)(unsigned char)c.ch;
}

class WriteKeyedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    support::StartOnClearedScreen();
  }
};

TEST_F(WriteKeyedTest, WritesEachCharacterInItsColour) {
  struct Case {
    std::string text, colours;
  } cases[] = {
      {"12\xE9\xE9/24\xE9\xE9", "FF777FF77"},
      {"CD-ROM", "77E777"},
      {"V2.\xE9" "2+", "7F77FE"},
      {"\xEC 520+ Users \xEC", "87FFFE77777778"},
  };
  for (const Case& c : cases) {
    console::SetForeground(colour::LightGray);
    console::ClearScreen();
    WriteKeyed(c.text.c_str(), false);
    picture::ExpectRows(sim::Vga(), 1, {picture::FromCp437(c.text)}, {c.colours});
    EXPECT_EQ(console::CursorColumn(), static_cast<int>(c.text.size()) + 1);
    EXPECT_EQ(console::CursorRow(), 1);
  }
}

TEST_F(WriteKeyedTest, ForegroundOfTheLastCharacterStays) {
  console::SetBackground(1);
  WriteKeyed("ab \xEC", false);
  EXPECT_EQ(console::CurrentAttribute(), 0x18);  // dark gray on the blue it found
  WriteKeyed("x9 ", false);
  EXPECT_EQ(console::CurrentAttribute(), 0x17);
}

TEST_F(WriteKeyedTest, SpaceOverwritesInTheCurrentBackground) {
  console::WriteText("XX");
  console::MoveCursor(1, 1);
  console::SetBackground(4);
  WriteKeyed(" ", false);
  EXPECT_EQ(sim::Vga().cells[0][0].ch, ' ');
  EXPECT_EQ(sim::Vga().cells[0][0].attr, 0x47);
  EXPECT_EQ(sim::Vga().cells[0][1].ch, 'X');
}

TEST_F(WriteKeyedTest, EmptyTextOnlyEndsTheLineWhenAsked) {
  console::SetForeground(colour::Yellow);
  console::MoveCursor(5, 3);
  WriteKeyed("", false);
  EXPECT_EQ(console::CursorColumn(), 5);
  EXPECT_EQ(console::CursorRow(), 3);
  EXPECT_EQ(console::CurrentAttribute(), 0x0E);
  WriteKeyed("", true);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 4);
  EXPECT_EQ(console::CurrentAttribute(), 0x0E);
}

TEST_F(WriteKeyedTest, WritesAtMost255Characters) {
  std::string text(300, 'a');
  WriteKeyed(text.c_str(), false);
  EXPECT_EQ(console::CursorRow(), 4);  // 255 = 3 rows of 80 and 15 more
  EXPECT_EQ(console::CursorColumn(), 16);
}

}  // namespace
}  // namespace kestravo
