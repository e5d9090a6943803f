#include "pc/vga/vga.h"

namespace vga {

namespace {

// The attribute controller's palette registers after a colour text mode set:
// colour 6 shows entry 14h (brown, not dark yellow), 8 to 15 the bright half.
constexpr uint8_t PaletteRegisters[16] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

}  // namespace

Rgb DefaultDac(uint8_t entry) {
  if (entry >= 64) return Rgb{0, 0, 0};
  // An EGA colour number is rgbRGB: bits 0-2 blue, green, red at two thirds,
  // bits 3-5 the same at one third.
  auto level = [entry](int high_bit, int low_bit) {
    return static_cast<uint8_t>(((entry >> high_bit) & 1) * 42 + ((entry >> low_bit) & 1) * 21);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

uint8_t DacEntryOfColour(uint8_t colour) { return PaletteRegisters[colour & 0x0F]; }

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void SetMode(Machine& vga, uint8_t mode) {
  vga.mode = mode;
  if (!IsTextMode(mode)) return;
  for (auto& row : vga.cells)
    for (auto& cell : row) cell = pc::Cell{' ', DefaultAttribute};
  vga.cursor_column = 0;
  vga.cursor_row = 0;
  vga.cursor_type = DefaultCursorType;
  for (int entry = 0; entry < 256; ++entry) vga.dac[entry] = DefaultDac(static_cast<uint8_t>(entry));
  vga.dac_index = 0;
  vga.dac_component = 0;
}

void PowerOn(Machine& vga) { SetMode(vga, 3); }

void OutPort(Machine& vga, uint16_t port, uint8_t value) {
  if (port == DacWriteIndexPort) {
    vga.dac_index = value;
    vga.dac_component = 0;
  } else if (port == DacDataPort) {
    vga.dac_latch[vga.dac_component] = value & 0x3F;  // the DAC keeps 6 bits
    if (++vga.dac_component == 3) {
      vga.dac[vga.dac_index] = Rgb{vga.dac_latch[0], vga.dac_latch[1], vga.dac_latch[2]};
      vga.dac_component = 0;
      ++vga.dac_index;  // wraps from 255 to 0, as the hardware does
    }
  }
}

}  // namespace vga
