#include "pc/raster/raster.h"

namespace raster {

bool CursorLine(uint16_t cursor_type, int line) {
  if (pc::CursorHidden(cursor_type)) return false;
  int start = (cursor_type >> 8) & 0x1F;
  int end = cursor_type & 0x1F;
  int bios_line = line / 2;
  return start <= bios_line && bios_line <= end;
}

bool CursorShownAt(uint32_t ms) {
  // 16 frames of 1/70.086 s: 228.3 ms, the first half of it shown.
  uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(ms) * 70086) % (16u * 1000000u));
  return phase < 8u * 1000000u;
}

void DrawCell(const vga::Machine& vga, const Font& font, int column, int row, bool with_cursor,
              pc::Rgb8* pixels) {
  pc::Cell cell = vga.cells[row][column];
  pc::Rgb8 fg = pc::Scale6To8(vga::ColourOf(vga, cell.attr & 0x0F));
  pc::Rgb8 bg = pc::Scale6To8(vga::ColourOf(vga, (cell.attr >> 4) & 0x07));  // bit 7 blinks
  bool cursor_here = with_cursor && column == vga.cursor_column && row == vga.cursor_row;
  bool ninth = ExtendsToNinthColumn(cell.ch);
  for (int line = 0; line < CellHeight; ++line) {
    uint8_t bits = font.glyphs[cell.ch][line];
    bool cursor_line = cursor_here && CursorLine(vga.cursor_type, line);
    pc::Rgb8* out = pixels + (row * CellHeight + line) * Width + column * CellWidth;
    for (int x = 0; x < 8; ++x) out[x] = (cursor_line || (bits & (0x80 >> x))) ? fg : bg;
    out[8] = (cursor_line || (ninth && (bits & 0x01))) ? fg : bg;
  }
}

void DrawScreen(const vga::Machine& vga, const Font& font, bool draw_cursor, pc::Rgb8* pixels) {
  for (int row = 0; row < pc::Rows; ++row)
    for (int column = 0; column < pc::Columns; ++column) DrawCell(vga, font, column, row, draw_cursor, pixels);
}

}  // namespace raster
