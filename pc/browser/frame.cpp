/*
 * Compares each cell of the screen, its colours already resolved, with what the frame last showed,
 * and redraws those that differ. Frame carries that memory from call to call, so the same one must
 * be passed each time. The rectangle returned encloses the redrawn cells and may take in unchanged
 * ones.
 */
#include "pc/browser/frame.h"

#include <string.h>

namespace browser {

uint32_t CanvasPixel(pc::Rgb8 colour) {
  // Copied as bytes, so red comes first in memory whatever the machine's byte order.
  const uint8_t bytes[4] = {colour.red, colour.green, colour.blue, 0xFF};
  uint32_t pixel;
  memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

namespace {

bool Same(const ShownCell& a, const ShownCell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.cursor == b.cursor && a.cursor_type == b.cursor_type;
}

}  // namespace

Redrawn UpdateFrame(Frame& frame, const vga::Machine& vga, const raster::Font& font, bool cursor_shown) {
  // The sixteen text colours as the palette and the DAC show them now.
  uint32_t colours[16];
  for (int colour = 0; colour < 16; ++colour)
    colours[colour] = CanvasPixel(pc::Scale6To8(vga::ColourOf(vga, static_cast<uint8_t>(colour))));
  bool cursor_on = cursor_shown && raster::CursorShows(vga.cursor_type);

  Redrawn redrawn{0, 0, pc::Columns, 0};
  for (int row = 0; row < pc::Rows; ++row) {
    for (int column = 0; column < pc::Columns; ++column) {
      pc::Cell cell = vga.cells[row][column];
      bool cursor = cursor_on && column == vga.cursor_column && row == vga.cursor_row;
      // Cells without the cursor record type 0, so a new cursor type does not redraw them.
      ShownCell now{cell.ch, colours[cell.attr & 0x0F], colours[(cell.attr >> 4) & 0x07],  // bit 7 blinks
                    cursor ? vga.cursor_type : uint16_t{0}, cursor};
      if (frame.drawn && Same(now, frame.shown[row][column])) continue;
      frame.shown[row][column] = now;
      raster::DrawCell(vga, font, column, row, cursor, now.fg, now.bg, frame.pixels);
      // Redrawing row 3, column 10 and row 5, column 7 gives rows 3 to 6 and columns 7 to 11, ends
      // excluded.
      if (redrawn.first_row == redrawn.end_row) redrawn.first_row = row;
      redrawn.end_row = row + 1;
      if (column < redrawn.first_column) redrawn.first_column = column;
      if (column + 1 > redrawn.end_column) redrawn.end_column = column + 1;
    }
  }
  if (redrawn.first_row == redrawn.end_row) redrawn.first_column = redrawn.end_column = 0;
  frame.drawn = true;
  return redrawn;
}

}  // namespace browser
