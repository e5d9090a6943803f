// A VGA in colour text mode, as plain state: what the terminal and the
// simulated hosts both keep in place of the real adapter.
//
// The DAC is taken through its ports as the hardware takes it: a write to
// 3C8h selects the entry and restarts the component count, each write to
// 3C9h stores the next 6-bit component (red, green, blue), and after blue the
// entry is stored and the index steps on to the next entry.
#ifndef KESTRAVO_PC_VGA_VGA_H
#define KESTRAVO_PC_VGA_VGA_H

#include <stdint.h>

#include "pc/pc.h"

namespace vga {

constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;

// The cursor type word a colour text mode set leaves: scan lines 6 to 7 of
// the 8-line cell the BIOS counts in (the VGA scales it to its 16 lines).
constexpr uint16_t DefaultCursorType = 0x0607;
constexpr uint8_t DefaultAttribute = 0x07;  // light gray on black

struct Rgb {  // 6-bit components, 0 to 63
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline bool operator==(Rgb a, Rgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }

struct Machine {
  uint8_t mode;
  pc::Cell cells[pc::Rows][pc::Columns];
  int cursor_column;
  int cursor_row;
  uint16_t cursor_type;
  Rgb dac[256];
  uint8_t dac_index;       // entry the next complete write goes to
  uint8_t dac_component;   // 0 red, 1 green, 2 blue
  uint8_t dac_latch[3];
};

// Power on: mode 3, as the BIOS leaves it.
void PowerOn(Machine& vga);

// INT 10h AH=00h for the text modes: blank cells in light gray on black,
// the DAC reloaded with its defaults, cursor type and position reset.
// A graphics mode is recorded as the mode but changes nothing else here.
void SetMode(Machine& vga, uint8_t mode);

bool IsTextMode(uint8_t mode);  // 0, 1, 2, 3, 7

void OutPort(Machine& vga, uint16_t port, uint8_t value);

// The DAC entry a text colour (0 to 15) is shown through: the attribute
// controller's default palette registers 00h-05h, 14h, 07h, 38h-3Fh.
uint8_t DacEntryOfColour(uint8_t colour);

// The DAC's contents after a text mode set: the 64 colours of the EGA in
// entries 0 to 63, black above.
Rgb DefaultDac(uint8_t entry);

inline Rgb ColourOf(const Machine& vga, uint8_t colour) {
  return vga.dac[DacEntryOfColour(colour)];
}

inline bool CursorHidden(uint16_t cursor_type) {
  return (cursor_type & 0x2000) != 0;  // bit 5 of CH
}

}  // namespace vga

#endif
