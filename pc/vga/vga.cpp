#include "pc/vga/vga.h"

namespace vga {

namespace {

void BlankRows(Machine& vga, int from_row, int to_row) {
  for (int row = from_row; row < to_row; ++row)
    for (auto& cell : vga.cells[row]) cell = pc::Cell{' ', DefaultAttribute};
}

}  // namespace

void SetMode(Machine& vga, uint8_t mode) {
  vga.mode = mode;
  if (!pc::IsTextMode(mode)) return;
  vga.rows = pc::ModeRows;
  BlankRows(vga, 0, pc::MostRows);
  vga.cursor_column = 0;
  vga.cursor_row = 0;
  vga.cursor_type = pc::CursorTypeOfMode(mode);
  for (int colour = 0; colour < 16; ++colour)
    vga.palette[colour] = pc::PaletteRegister(mode, static_cast<uint8_t>(colour));
  for (int entry = 0; entry < 256; ++entry) vga.dac[entry] = pc::DefaultDac(mode, static_cast<uint8_t>(entry));
  vga.dac_index = 0;
  vga.dac_component = 0;
}

void PowerOn(Machine& vga) {
  vga = Machine{};
  vga.powered = true;
  SetMode(vga, pc::ColourTextMode);
}

void LoadSmallFont(Machine& vga) { vga.rows = pc::MostRows; }

void OutPort(Machine& vga, uint16_t port, uint8_t value) {
  if (port == pc::DacWriteIndexPort) {
    vga.dac_index = value;
    vga.dac_component = 0;
  } else if (port == pc::DacDataPort) {
    vga.dac_latch[vga.dac_component] = value & 0x3F;  // the DAC keeps 6 bits
    if (++vga.dac_component == 3) {
      vga.dac[vga.dac_index] = Rgb{vga.dac_latch[0], vga.dac_latch[1], vga.dac_latch[2]};
      vga.dac_component = 0;
      ++vga.dac_index;  // wraps from 255 to 0, as the hardware does
    }
  }
}

}  // namespace vga
