#include <gtest/gtest.h>

#include "pc/vga/vga.h"

namespace {

TEST(Vga, DacTakesIndexThenRedGreenBlueAndStepsOn) {
  vga::Machine m;
  vga::PowerOn(m);
  vga::OutPort(m, 0x3C8, 2);
  vga::OutPort(m, 0x3C9, 10);
  vga::OutPort(m, 0x3C9, 20);
  EXPECT_EQ(m.dac[2], (vga::Rgb{0, 42, 0})) << "nothing is stored before blue";
  vga::OutPort(m, 0x3C9, 30);
  EXPECT_EQ(m.dac[2], (vga::Rgb{10, 20, 30}));
  vga::OutPort(m, 0x3C9, 0xFF);  // the next entry, six bits kept
  vga::OutPort(m, 0x3C9, 1);
  vga::OutPort(m, 0x3C9, 2);
  EXPECT_EQ(m.dac[3], (vga::Rgb{63, 1, 2}));
  vga::OutPort(m, 0x3C8, 255);
  for (int i = 0; i < 6; ++i) vga::OutPort(m, 0x3C9, 5);
  EXPECT_EQ(m.dac[255], (vga::Rgb{5, 5, 5}));
  EXPECT_EQ(m.dac[0], (vga::Rgb{5, 5, 5})) << "the index wraps to 0";
}

TEST(Vga, IndexWriteRestartsTheComponentCount) {
  vga::Machine m;
  vga::PowerOn(m);
  vga::OutPort(m, 0x3C8, 2);
  vga::OutPort(m, 0x3C9, 9);
  vga::OutPort(m, 0x3C8, 2);
  vga::OutPort(m, 0x3C9, 1);
  vga::OutPort(m, 0x3C9, 2);
  vga::OutPort(m, 0x3C9, 3);
  EXPECT_EQ(m.dac[2], (vga::Rgb{1, 2, 3}));
}

TEST(Vga, TextColoursShowTheStandardPalette) {
  vga::Machine m;
  vga::PowerOn(m);
  const vga::Rgb want[16] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(vga::ColourOf(m, c), want[c]) << "colour " << int(c);
}

TEST(Vga, ModeSetRestoresCellsDacAndCursor) {
  vga::Machine m;
  vga::PowerOn(m);
  m.cells[3][4] = pc::Cell{'x', 0x1E};
  m.cursor_column = 9;
  m.cursor_row = 9;
  m.cursor_type = 0x2607;
  vga::OutPort(m, 0x3C8, 2);
  for (int i = 0; i < 3; ++i) vga::OutPort(m, 0x3C9, 63);
  vga::SetMode(m, 3);
  EXPECT_EQ(m.cells[3][4].ch, ' ');
  EXPECT_EQ(m.cells[3][4].attr, 0x07);
  EXPECT_EQ(m.cursor_column, 0);
  EXPECT_EQ(m.cursor_row, 0);
  EXPECT_EQ(m.cursor_type, 0x0607);
  EXPECT_EQ(m.dac[2], (vga::Rgb{0, 42, 0}));
}

}  // namespace
