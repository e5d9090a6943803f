// A VGA in text mode, as plain state: what the terminal, the simulated PC
// and the browser keep in place of the real adapter.
//
// The DAC is taken through its ports as the hardware takes it (pc/machine.h
// says how). Text colours reach the DAC through the attribute controller's
// palette registers, as the current mode set them.
#ifndef KESTRAVO_PC_VGA_VGA_H
#define KESTRAVO_PC_VGA_VGA_H

#include <stdint.h>

#include "pc/colour.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace vga {

using Rgb = pc::Rgb6;

constexpr uint8_t DefaultAttribute = 0x07;  // light gray on black

struct Machine {
  bool powered;  // by PowerOn; until then there is no mode, no screen
  uint8_t mode;
  int rows;  // 25, or 43/50 with the 8 x 8 font
  pc::Cell cells[pc::MostRows][pc::Columns];
  int cursor_column;
  int cursor_row;
  uint16_t cursor_type;
  uint8_t palette[16];     // the attribute controller's palette registers
  Rgb dac[256];
  uint8_t dac_index;       // entry the next complete write goes to
  uint8_t dac_component;   // 0 red, 1 green, 2 blue
  uint8_t dac_latch[3];
};

// Power on: mode 3, as the BIOS leaves it.
void PowerOn(Machine& vga);

// INT 10h AH=00h for the text modes: 25 rows of blank cells in light gray
// on black, the mode's palette registers and DAC, its cursor type, the
// cursor at the top left. A graphics mode is recorded as the mode but
// changes nothing else here.
void SetMode(Machine& vga, uint8_t mode);

// The 8 x 8 font loaded into a text mode (INT 10h AX=1112h): 50 rows, the
// cells beyond the old 25 as the mode set left them.
void LoadSmallFont(Machine& vga);

void OutPort(Machine& vga, uint16_t port, uint8_t value);

// The DAC entry a text colour (0 to 15) shows now.
inline uint8_t DacEntryOfColour(const Machine& vga, uint8_t colour) { return vga.palette[colour & 0x0F]; }

inline Rgb ColourOf(const Machine& vga, uint8_t colour) { return vga.dac[DacEntryOfColour(vga, colour)]; }

}  // namespace vga

#endif
