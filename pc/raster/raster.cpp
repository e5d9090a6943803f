/*
 * Turns the text cells of a virtual VGA into pixels and works out where and when the cursor is
 * lit. DrawScreen and DrawCell share DrawIn, which asks CursorLine about each line of the cursor's
 * cell. Blinking is left to the caller, since no drawing code here consults CursorShownAt.
 */
#include "pc/raster/raster.h"

namespace raster {

bool CursorLine(uint16_t cursor_type, int line) {
  if (pc::CursorHidden(cursor_type)) return false;
  int start = (cursor_type >> 8) & 0x1F;
  int end = cursor_type & 0x1F;
  int bios_line = line / 2;
  return start <= bios_line && bios_line <= end;
}

bool CursorShows(uint16_t cursor_type) {
  for (int line = 0; line < CellHeight; ++line)
    if (CursorLine(cursor_type, line)) return true;
  return false;
}

// The phase counts millionths of a frame: 114 ms gives 7989804, still shown, and 115 ms gives
// 8059890, hidden. The product needs 64 bits, as it passes 32 bits after about 61 seconds.
bool CursorShownAt(uint32_t ms) {
  // 16 frames of 1/70.086 s: 228.3 ms, the first half of it shown.
  uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(ms) * 70086) % (16u * 1000000u));
  return phase < 8u * 1000000u;
}

namespace {

// A cell in its two colours, of whichever kind of pixel.
template <typename Pixel>
void DrawIn(const vga::Machine& vga, const Font& font, int column, int row, bool with_cursor, Pixel fg, Pixel bg,
            Pixel* pixels) {
  uint8_t ch = vga.cells[row][column].ch;
  bool cursor_here = with_cursor && column == vga.cursor_column && row == vga.cursor_row;
  bool ninth = ExtendsToNinthColumn(ch);
  for (int line = 0; line < CellHeight; ++line) {
    uint8_t bits = font.glyphs[ch][line];
    bool cursor_line = cursor_here && CursorLine(vga.cursor_type, line);
    Pixel* out = pixels + (row * CellHeight + line) * Width + column * CellWidth;
    for (int x = 0; x < 8; ++x) out[x] = (cursor_line || (bits & (0x80 >> x))) ? fg : bg;
    // The cursor fills the ninth column for every character, not just the line-drawing codes.
    out[8] = (cursor_line || (ninth && (bits & 0x01))) ? fg : bg;
  }
}

}  // namespace

void DrawCell(const vga::Machine& vga, const Font& font, int column, int row, bool with_cursor, uint32_t fg,
              uint32_t bg, uint32_t* pixels) {
  DrawIn(vga, font, column, row, with_cursor, fg, bg, pixels);
}

void DrawScreen(const vga::Machine& vga, const Font& font, bool draw_cursor, pc::Rgb8* pixels) {
  for (int row = 0; row < pc::Rows; ++row) {
    for (int column = 0; column < pc::Columns; ++column) {
      uint8_t attr = vga.cells[row][column].attr;
      pc::Rgb8 fg = pc::Scale6To8(vga::ColourOf(vga, attr & 0x0F));
      pc::Rgb8 bg = pc::Scale6To8(vga::ColourOf(vga, (attr >> 4) & 0x07));  // bit 7 blinks
      DrawIn(vga, font, column, row, draw_cursor, fg, bg, pixels);
    }
  }
}

}  // namespace raster
