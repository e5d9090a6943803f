// Text mode as a VGA monitor shows it, in pixels: what kestravo-export
// writes of the recorded run and the browser host paints.
//
// The VGA draws 80 x 25 text as 720 x 400 pixels: cells 9 pixels wide and
// 16 high, each glyph 8 pixels wide from the loaded 8 x 16 font. The ninth
// column is the background, except for the line-drawing codes C0h to DFh,
// where it repeats the eighth, so that frames and blocks join without
// seams. Each pixel takes its colour from the DAC entry that the text
// colour shows, widened from 6 to 8 bits. The pixels are square here; a 4:3
// monitor stretched them to 1.35 times their width in height.
#ifndef KESTRAVO_PC_RASTER_RASTER_H
#define KESTRAVO_PC_RASTER_RASTER_H

#include <stdint.h>

#include "pc/colour.h"
#include "pc/vga/vga.h"

namespace raster {

constexpr int CellWidth = 9;
constexpr int CellHeight = 16;
constexpr int Width = pc::Columns * CellWidth;   // 720
constexpr int Height = pc::Rows * CellHeight;    // 400

// An 8 x 16 font in CP437 order: 16 bytes a glyph, top row first, bit 7
// the leftmost pixel.
struct Font {
  uint8_t glyphs[256][CellHeight];
};

// Whether the ninth pixel column of a character repeats its eighth.
constexpr bool ExtendsToNinthColumn(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// The cursor, as the VGA draws it: the cursor type's start and end lines
// count in the 8-line cell of the colour BIOS, and each of those lines is
// two of the 16-line cell, so 0607h (the default) lights lines 12 to 15 and
// 0506h lines 10 to 13; with bit 5 of the start set, or a start after the
// end, there is no cursor. The cursor is drawn in the foreground colour of
// its cell. It blinks at 1/16 of the 70 Hz frame rate: shown for 8 frames,
// hidden for 8.
bool CursorLine(uint16_t cursor_type, int line);
bool CursorShownAt(uint32_t ms);

// Whether the cursor type lights any line of the cell.
bool CursorShows(uint16_t cursor_type);

// Draws the first 25 rows of the screen into pixels (Width x Height, rows
// top to bottom), with the cursor when draw_cursor is set.
void DrawScreen(const vga::Machine& vga, const Font& font, bool draw_cursor, pc::Rgb8* pixels);

// Draws one cell at its place in 32-bit pixels (Width x Height), in the
// foreground and background colours the caller gives, in whatever form its
// pixels take them: the browser keeps the canvas's own bytes, and redraws
// only the cells that changed.
void DrawCell(const vga::Machine& vga, const Font& font, int column, int row, bool with_cursor, uint32_t fg,
              uint32_t bg, uint32_t* pixels);

}  // namespace raster

#endif
