#include <gtest/gtest.h>

#include "console/console.h"
#include "pc/simulated/sim.h"
#include "tests/support/vga_picture.h"
#include "tests/support/program.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    support::StartOnClearedScreen();
  }
};

TEST_F(ConsoleTest, ColoursKeepTheOtherHalfAndClearTheBlinkBit) {
  sim::Reset(3, 0x9E);  // blinking yellow on blue under the cursor
  console::Start();
  EXPECT_EQ(console::CurrentAttribute(), 0x1E);
  console::SetForeground(12);
  EXPECT_EQ(console::CurrentAttribute(), 0x1C);
  console::SetBackground(4);
  EXPECT_EQ(console::CurrentAttribute(), 0x4C);
}

TEST_F(ConsoleTest, ClearFillsBlanksInTheCurrentAttributeAndHomesTheCursor) {
  console::MoveCursor(40, 12);
  console::WriteText("abc");
  console::SetBackground(1);
  console::ClearScreen();
  for (int row = 0; row < sim::Vga().rows; ++row)
    for (const pc::Cell& cell : sim::Vga().cells[row]) {
      EXPECT_EQ(cell.ch, ' ');
      EXPECT_EQ(cell.attr, 0x17);
    }
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
  EXPECT_EQ(sim::Vga().cursor_column, 0);
  EXPECT_EQ(sim::Vga().cursor_row, 0);
}

TEST_F(ConsoleTest, WritesGoOnAtTheStartOfTheNextRowAndScrollAtTheBottom) {
  console::MoveCursor(79, 1);
  console::WriteText("abcd");
  picture::ExpectRows(sim::Vga(), 1, {picture::Row("") .replace(78, 2, "ab"), "cd"}, {});
  EXPECT_EQ(console::CursorColumn(), 3);
  EXPECT_EQ(console::CursorRow(), 2);

  console::MoveCursor(1, 1);
  console::WriteText("top");
  console::MoveCursor(1, 25);
  console::WriteText("bottom");
  console::LineEnd();  // on the bottom row: everything moves up one
  EXPECT_EQ(picture::Text(sim::Vga(), 1).substr(0, 2), "cd") << "row 1 scrolled away, row 2 moved up";
  EXPECT_EQ(picture::Text(sim::Vga(), 24).substr(0, 6), "bottom");
  EXPECT_EQ(picture::Text(sim::Vga(), 25), picture::Row(""));
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 25);

  console::MoveCursor(80, 25);
  console::WriteChar('z');  // the last cell: the screen scrolls
  EXPECT_EQ(picture::Text(sim::Vga(), 24).substr(79), "z");
  EXPECT_EQ(console::CursorRow(), 25);
  EXPECT_EQ(console::CursorColumn(), 1);
}

TEST(ConsoleStart, KeepsTextModesAndSwitchesOthersToMode3) {
  struct Case {
    uint8_t mode, expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 7}, {4, 3}, {0x12, 3}, {0x13, 3}};
  for (const Case& c : cases) {
    sim::Reset(c.mode);
    console::Start();
    EXPECT_EQ(sim::Vga().mode, c.expected) << "started in mode " << int(c.mode);
  }
}

TEST(ConsoleModeSet, MakesTheStartUpAttributeCurrentAgain) {
  sim::Reset(3, 0x1F);
  console::Start();
  console::SetForeground(4);
  console::SetBackground(0);
  console::SetVideoMode(3);
  EXPECT_EQ(console::CurrentAttribute(), 0x1F);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
}

// A break is acted on at the next write or keystroke read: the keystrokes
// waiting are thrown away, "^C" and a line end are written, the run ends
// with 255.
TEST(ConsoleBreak, NoticedAtTheNextWrite) {
  sim::Reset();
  sim::KeyAt(0);
  sim::KeyAt(0);
  sim::BreakAt(5);
  int status = sim::Run([] {
    console::Start();
    console::ClearScreen();
    console::WriteText("ab");
    console::Pause(10);
    EXPECT_TRUE(console::KeyPending());
    console::WriteText("cd");
    ADD_FAILURE() << "the write after the break went on";
  });
  EXPECT_EQ(status, 255);
  picture::ExpectRows(sim::Vga(), 1, {"abc^C", ""}, {"77777"});
  EXPECT_EQ(console::CursorRow(), 2);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(sim::KeysPending(), 0);
}

TEST(ConsoleBreak, NoticedAtTheNextKeystrokeRead) {
  sim::Reset();
  sim::BreakAt(5);
  int status = sim::Run([] {
    console::Start();
    console::ClearScreen();
    console::Pause(10);
    EXPECT_TRUE(console::KeyPending());
    console::ReadKey();
    ADD_FAILURE() << "the read after the break went on";
  });
  EXPECT_EQ(status, 255);
  picture::ExpectRows(sim::Vga(), 1, {"^C"}, {"77"});
}

}  // namespace
