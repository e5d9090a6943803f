// Colours as the PC and a terminal count them: the DAC's 6-bit components
// and the 8 bits a component that terminals, pictures and pages take.
#ifndef KESTRAVO_PC_COLOUR_H
#define KESTRAVO_PC_COLOUR_H

#include <stdint.h>

namespace pc {

struct Rgb6 {  // a DAC entry: 0 to 63 a component
  uint8_t red, green, blue;
};

struct Rgb8 {  // 0 to 255 a component
  uint8_t red, green, blue;
};

constexpr bool operator==(Rgb6 a, Rgb6 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
constexpr bool operator!=(Rgb6 a, Rgb6 b) { return !(a == b); }
constexpr bool operator==(Rgb8 a, Rgb8 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
constexpr bool operator!=(Rgb8 a, Rgb8 b) { return !(a == b); }

// The DAC drives its outputs at v/63 of full scale: round(v * 255 / 63).
constexpr uint8_t Scale6To8(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63); }
constexpr Rgb8 Scale6To8(Rgb6 rgb) { return Rgb8{Scale6To8(rgb.red), Scale6To8(rgb.green), Scale6To8(rgb.blue)}; }

}  // namespace pc

#endif
