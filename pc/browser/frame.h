// The picture on the page's canvas: the screen drawn by the shared
// rasteriser into 720 x 400 pixels, kept as the canvas takes them (RGBA),
// and redrawn only where what a cell shows has changed: its character, its
// two colours as the DAC now holds them, the cursor on it and the cursor's
// blink. A frame in which nothing changed costs a comparison of 2000 cells
// and nothing more.
#ifndef KESTRAVO_PC_BROWSER_FRAME_H
#define KESTRAVO_PC_BROWSER_FRAME_H

#include <stdint.h>

#include "pc/raster/raster.h"

namespace browser {

// What a cell showed when it was last drawn.
struct ShownCell {
  uint8_t ch;
  pc::Rgb6 fg;
  pc::Rgb6 bg;
  uint16_t cursor_type;  // the cursor's type on this cell, 0 for none
  bool cursor;           // the cursor is drawn on this cell
};

struct Frame {
  pc::Rgb8 pixels[raster::Width * raster::Height];
  uint8_t rgba[raster::Width * raster::Height * 4];
  ShownCell shown[pc::Rows][pc::Columns];
  bool drawn;  // every cell has been drawn once
};

// Rows of cells redrawn, from first_row up to end_row; none when equal.
struct Redrawn {
  int first_row;
  int end_row;
};

// Brings the frame up to date with the screen, the cursor drawn when
// cursor_shown (the blink's phase, raster::CursorShownAt).
Redrawn UpdateFrame(Frame& frame, const vga::Machine& vga, const raster::Font& font, bool cursor_shown);

}  // namespace browser

#endif
