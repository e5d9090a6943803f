#include "pc/browser/frame.h"

namespace browser {

namespace {

// Whether the cursor type lights any line of the cell (a hidden cursor, or
// one whose start comes after its end, lights none).
bool CursorShows(uint16_t cursor_type) {
  for (int line = 0; line < raster::CellHeight; ++line)
    if (raster::CursorLine(cursor_type, line)) return true;
  return false;
}

ShownCell WhatCellShows(const vga::Machine& vga, int column, int row, bool cursor_shown) {
  pc::Cell cell = vga.cells[row][column];
  bool cursor = cursor_shown && column == vga.cursor_column && row == vga.cursor_row &&
                CursorShows(vga.cursor_type);
  return ShownCell{cell.ch, vga::ColourOf(vga, cell.attr & 0x0F), vga::ColourOf(vga, (cell.attr >> 4) & 0x07),
                   cursor ? vga.cursor_type : uint16_t{0}, cursor};
}

bool Same(const ShownCell& a, const ShownCell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.cursor == b.cursor && a.cursor_type == b.cursor_type;
}

void CopyToRgba(Frame& frame, int column, int row) {
  for (int line = 0; line < raster::CellHeight; ++line) {
    int at = (row * raster::CellHeight + line) * raster::Width + column * raster::CellWidth;
    for (int x = 0; x < raster::CellWidth; ++x) {
      const pc::Rgb8& p = frame.pixels[at + x];
      uint8_t* out = frame.rgba + (at + x) * 4;
      out[0] = p.red;
      out[1] = p.green;
      out[2] = p.blue;
      out[3] = 0xFF;
    }
  }
}

}  // namespace

Redrawn UpdateFrame(Frame& frame, const vga::Machine& vga, const raster::Font& font, bool cursor_shown) {
  Redrawn redrawn{0, 0};
  for (int row = 0; row < pc::Rows; ++row) {
    for (int column = 0; column < pc::Columns; ++column) {
      ShownCell now = WhatCellShows(vga, column, row, cursor_shown);
      if (frame.drawn && Same(now, frame.shown[row][column])) continue;
      frame.shown[row][column] = now;
      raster::DrawCell(vga, font, column, row, now.cursor, frame.pixels);
      CopyToRgba(frame, column, row);
      if (redrawn.first_row == redrawn.end_row) redrawn.first_row = row;
      redrawn.end_row = row + 1;
    }
  }
  frame.drawn = true;
  return redrawn;
}

}  // namespace browser
