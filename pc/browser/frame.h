// The picture on the page's canvas: the screen drawn by the shared
// rasteriser into 720 x 400 pixels, kept as the canvas takes them (red,
// green, blue and alpha bytes, in that order in memory), and redrawn only
// where what a cell shows has changed: its character, its two colours as
// the DAC now holds them, the cursor on it and the cursor's blink. A frame
// in which nothing changed costs a comparison of 2000 cells, each against
// the sixteen colours worked out once a frame, and nothing more.
#ifndef KESTRAVO_PC_BROWSER_FRAME_H
#define KESTRAVO_PC_BROWSER_FRAME_H

#include <stdint.h>

#include "pc/raster/raster.h"

namespace browser {

// A colour as the canvas's four bytes of a pixel, read as one word.
uint32_t CanvasPixel(pc::Rgb8 colour);

// What a cell showed when it was last drawn.
struct ShownCell {
  uint8_t ch;
  uint32_t fg;           // as CanvasPixel
  uint32_t bg;
  uint16_t cursor_type;  // the cursor's type on this cell, 0 for none
  bool cursor;           // the cursor is drawn on this cell
};

struct Frame {
  uint32_t pixels[raster::Width * raster::Height];  // as CanvasPixel
  ShownCell shown[pc::Rows][pc::Columns];
  bool drawn;  // every cell has been drawn once
};

// The cells redrawn: rows first_row up to end_row, columns first_column up
// to end_column; none when the rows are equal.
struct Redrawn {
  int first_row;
  int end_row;
  int first_column;
  int end_column;
};

// Brings the frame up to date with the screen, the cursor drawn when
// cursor_shown (the blink's phase, raster::CursorShownAt).
Redrawn UpdateFrame(Frame& frame, const vga::Machine& vga, const raster::Font& font, bool cursor_shown);

}  // namespace browser

#endif
