// What the pictures are held against: the program's screens as the plain
// simulated PC of the tests holds them, and a VGA's way of showing a cell,
// written out here on its own, glyph row by glyph row, so that a fault of
// the rasteriser cannot hide behind itself.
#ifndef KESTRAVO_TESTS_EXPORT_REFERENCE_H
#define KESTRAVO_TESTS_EXPORT_REFERENCE_H

#include <string>

#include "decoded.h"
#include "pc/raster/raster.h"
#include "pc/vga/vga.h"

namespace reference {

// The advertisement as DrawAdvert leaves it on a cleared screen.
vga::Machine Advert();
// The whole run, keys at 0 ms and well after the first pass: the screen at
// the pause of this step (0 the first of the fade in, 64 the first of the
// pass), and the screen the run ends on.
vga::Machine AtStep(int step);
vga::Machine SignOff();

// The default font; false when console-data is not installed.
bool DefaultFont(raster::Font& font);

// Compares every cell's 9 x 16 block (scale x scale pixels each) with the
// cell's glyph in its DAC colours: the first eight columns from the font's
// bits, the ninth the eighth's for C0h to DFh and the background for the
// rest. Returns "" or a description of the first cells that differ.
std::string CellsDiffer(const decoded::Image& image, const vga::Machine& screen, const raster::Font& font,
                        int scale = 1);

// The 8-bit colour a text colour shows on this screen.
pc::Rgb8 Shown(const vga::Machine& screen, uint8_t colour);

}  // namespace reference

#endif
