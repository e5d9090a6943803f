// The program on PCs that start it on a screen other than mode 3's 25 rows:
// a 50-row screen (the 8 x 8 font) and the monochrome mode 7.
#include <gtest/gtest.h>

#include "console/console.h"
#include "pc/simulated/sim.h"
#include "tests/support/vga_picture.h"
#include "run/run.h"

namespace kestravo {
namespace {

// A DOS prompt left on a 50-row screen: every row full of text.
void StartOnFiftyRows() {
  sim::Reset();
  sim::FiftyRowsOfText();
}

TEST(FiftyRows, TheConsoleClearsAndScrollsTheWholeScreen) {
  StartOnFiftyRows();
  sim::Run([] {
    console::Start();
    console::SetBackground(1);
    console::ClearScreen();
    for (int row = 0; row < pc::MostRows; ++row)
      for (const pc::Cell& cell : sim::Vga().cells[row]) ASSERT_EQ(cell.ch, ' ') << "row " << row + 1;
    console::MoveCursor(1, 25);
    console::LineEnd();
    EXPECT_EQ(console::CursorRow(), 26) << "row 25 is not the bottom of this screen";
    console::MoveCursor(80, 50);
    console::WriteChar('z');
    EXPECT_EQ(picture::Text(sim::Vga(), 49).substr(79), "z") << "the last cell scrolls the 50 rows";
    pc::Exit(0);
  });
}

TEST(FiftyRows, OnlyTheAdvertisementShowsDuringTheCycleAndTheModeSetGoesBackTo25) {
  StartOnFiftyRows();
  sim::KeyAt(1000);
  sim::KeyAt(9000);
  int blank_checks = 0;
  sim::OnPause([&blank_checks] {
    if (sim::Pauses().size() != 200) return;  // once, in the middle of the first pass
    ++blank_checks;
    for (int row = 26; row <= pc::MostRows; ++row)
      EXPECT_EQ(picture::Text(sim::Vga(), row), picture::Row("")) << "row " << row;
    EXPECT_EQ(picture::Text(sim::Vga(), 13), picture::Row(""));
  });
  EXPECT_EQ(sim::Run(kestravo::Run), 0);
  EXPECT_EQ(blank_checks, 1);
  EXPECT_EQ(sim::Vga().rows, 25);
}

TEST(MonochromeMode, ShowsTheThreeGrayLevelsThroughItsPaletteRegisters) {
  vga::Machine m;
  vga::PowerOn(m);
  vga::SetMode(m, pc::MonochromeTextMode);
  // Black; the normal level for 1 to 7 and for 8 (entry 10h); bright for 9 to 15.
  const uint8_t gray[16] = {0x00, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A,
                            0x2A, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
  for (uint8_t colour = 0; colour < 16; ++colour) {
    uint8_t g = gray[colour];
    EXPECT_EQ(vga::ColourOf(m, colour), (vga::Rgb{g, g, g})) << "colour " << int(colour);
    EXPECT_NE(vga::DacEntryOfColour(m, colour), 2) << "no colour shows entry 2";
  }
  EXPECT_EQ(m.cursor_type, 0x0B0C);
}

TEST(MonochromeMode, TheBannerStaysGrayThroughTheCycleAndTheModeSetBringsColourBack) {
  sim::Reset(pc::MonochromeTextMode);
  sim::KeyAt(1000);
  sim::KeyAt(9000);
  bool changed = false;
  sim::OnPause([&changed] { changed |= vga::ColourOf(sim::Vga(), 2) != (vga::Rgb{0x2A, 0x2A, 0x2A}); });
  EXPECT_EQ(sim::Run(kestravo::Run), 0);
  EXPECT_FALSE(changed) << "in mode 7 the banner's colour 2 shows entry 08h, which the cycle never writes";
  EXPECT_GE(sim::Pauses().size(), 448u);
  EXPECT_EQ(sim::Vga().mode, 3);
  EXPECT_EQ(vga::ColourOf(sim::Vga(), 2), (vga::Rgb{0, 42, 0}));
}

}  // namespace
}  // namespace kestravo
