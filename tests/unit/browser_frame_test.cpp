#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/browser/frame.h"

namespace {

// A font whose every glyph lights its top row only, so that a cursor on
// the lower lines stands out against the background.
raster::Font TopRowFont() {
  raster::Font font{};
  for (auto& glyph : font.glyphs) glyph[0] = 0xFF;
  return font;
}

struct Page {
  vga::Machine vga;
  raster::Font font = TopRowFont();
  std::unique_ptr<browser::Frame> frame = std::make_unique<browser::Frame>();
  Page() {
    vga::PowerOn(vga);
    *frame = browser::Frame{};
  }
  browser::Redrawn Update(bool cursor_shown) { return browser::UpdateFrame(*frame, vga, font, cursor_shown); }

  // The frame's pixels as the canvas reads them: red, green, blue, alpha.
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(frame->pixels); }

  // The frame as the canvas holds it equals the screen as the rasteriser
  // draws it whole.
  void ExpectWholeScreen(bool cursor_shown, const std::string& what) const {
    std::vector<pc::Rgb8> whole(raster::Width * raster::Height);
    raster::DrawScreen(vga, font, cursor_shown, whole.data());
    int wrong = 0;
    for (int i = 0; i < raster::Width * raster::Height; ++i) {
      const uint8_t* p = Bytes() + i * 4;
      if (p[0] != whole[i].red || p[1] != whole[i].green || p[2] != whole[i].blue || p[3] != 0xFF) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << what << ": pixels that differ from the whole screen drawn at once";
  }

  // The rows of the cursor's cell (column, row) that are lit in its
  // foreground colour, as a string of 16 '#' and '.'.
  std::string CellColumn(int column, int row, int x) const {
    std::string lines;
    for (int line = 0; line < raster::CellHeight; ++line) {
      const uint8_t* p =
          Bytes() + ((row * raster::CellHeight + line) * raster::Width + column * raster::CellWidth + x) * 4;
      lines += p[0] == 0xAA ? '#' : '.';  // light gray's red component
    }
    return lines;
  }
};

TEST(BrowserFrame, TheFirstFrameIsTheWholeScreenAndAnUnchangedOneDrawsNothing) {
  Page page;
  page.vga.cells[3][5] = pc::Cell{'A', 0x1E};
  browser::Redrawn first = page.Update(true);
  EXPECT_EQ(first.first_row, 0);
  EXPECT_EQ(first.end_row, pc::Rows);
  EXPECT_EQ(first.first_column, 0);
  EXPECT_EQ(first.end_column, pc::Columns);
  page.ExpectWholeScreen(true, "first frame");
  for (int i = 0; i < 3; ++i) {
    browser::Redrawn again = page.Update(true);
    EXPECT_EQ(again.first_row, again.end_row) << "frame " << i << " after the first";
  }
}

TEST(BrowserFrame, ADacChangeRedrawsTheCellsWithThatColourAndOnlyThem) {
  Page page;
  page.vga.cells[4][10] = pc::Cell{0xDB, 0x02};
  page.vga.cells[6][70] = pc::Cell{0xDB, 0x20};  // colour 2 as a background
  page.vga.cells[9][0] = pc::Cell{'x', 0x07};
  page.Update(false);
  vga::OutPort(page.vga, pc::DacWriteIndexPort, 2);
  for (uint8_t v : {63, 0, 0}) vga::OutPort(page.vga, pc::DacDataPort, v);
  browser::Redrawn redrawn = page.Update(false);
  EXPECT_EQ(redrawn.first_row, 4);
  EXPECT_EQ(redrawn.end_row, 7);
  EXPECT_EQ(redrawn.first_column, 10);
  EXPECT_EQ(redrawn.end_column, 71);
  page.ExpectWholeScreen(false, "after entry 2 turned red");
  vga::OutPort(page.vga, pc::DacWriteIndexPort, 9);
  for (uint8_t v : {1, 2, 3}) vga::OutPort(page.vga, pc::DacDataPort, v);
  redrawn = page.Update(false);
  EXPECT_EQ(redrawn.first_row, redrawn.end_row) << "an entry no colour shows";
}

// The cursor: its type's lines of the 8-line BIOS cell are two lines each
// of the 16-line cell, lit in the cell's foreground; the blink takes it
// away and brings it back, redrawing its cell's row alone.
TEST(BrowserFrame, TheCursorLightsTheLinesOfItsTypeAndBlinks) {
  struct Case {
    uint16_t cursor_type;
    const char* lit;    // the first pixel column: the glyph's top row, the cursor
    const char* ninth;  // the ninth: a blank's is background, but for the cursor
  } cases[] = {
      {0x0607, "#...........####", "............####"},  // the mode's default
      {0x0506, "#.........####..", "..........####.."},  // the sign-off's cursor
      {0x0007, "################", "################"},
      {0x2607, "#...............", "................"},  // hidden
      {0x0705, "#...............", "................"},  // a start after the end: none
  };
  for (const Case& c : cases) {
    Page page;
    page.vga.cursor_column = 0;
    page.vga.cursor_row = 1;
    page.vga.cursor_type = c.cursor_type;
    page.Update(true);
    std::string what = "cursor type " + std::to_string(c.cursor_type);
    EXPECT_EQ(page.CellColumn(0, 1, 0), c.lit) << what;
    EXPECT_EQ(page.CellColumn(0, 1, 8), c.ninth) << what << ", the ninth column";
    EXPECT_EQ(page.CellColumn(1, 1, 0), "#...............") << what << ": the next cell";
    page.ExpectWholeScreen(true, what);

    browser::Redrawn off = page.Update(false);
    EXPECT_EQ(page.CellColumn(0, 1, 0), "#...............") << what << ", blinked off";
    bool shows = std::string(c.lit) != "#...............";
    EXPECT_EQ(off.first_row, shows ? 1 : 0) << what;
    EXPECT_EQ(off.end_row, shows ? 2 : 0) << what;
    page.ExpectWholeScreen(false, what + ", blinked off");
  }
}

TEST(BrowserFrame, TheCursorMovingRedrawsWhereItWasAndWhereItIs) {
  Page page;
  page.vga.cursor_row = 2;
  page.Update(true);
  page.vga.cursor_row = 20;
  browser::Redrawn redrawn = page.Update(true);
  EXPECT_EQ(redrawn.first_row, 2);
  EXPECT_EQ(redrawn.end_row, 21);
  EXPECT_EQ(redrawn.first_column, 0);
  EXPECT_EQ(redrawn.end_column, 1);
  page.ExpectWholeScreen(true, "cursor moved");
}

}  // namespace
