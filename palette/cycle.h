// The banner's colours, changed without redrawing a character: every cell
// of text colour 2 shows DAC entry 2, and only the entry is rewritten.
#ifndef KESTRAVO_PALETTE_CYCLE_H
#define KESTRAVO_PALETTE_CYCLE_H

#include <stdint.h>

namespace kestravo {

constexpr uint8_t BannerDacEntry = 2;  // what text colour 2 shows in mode 3
constexpr uint16_t StepDelay = 15;     // milliseconds after every DAC write
constexpr int RampSteps = 64;          // s = 0 to 63, both ends included
constexpr int PassRamps = 6;           // red, yellow, green, cyan, blue, magenta, red

// The steps of the fade in from black (one ramp) and of one pass.
constexpr int FadeInSteps = RampSteps;
constexpr int PassSteps = PassRamps * RampSteps;

// Ports 3C8h (write index) and 3C9h (data): the index, then red, green and
// blue, each 0 to 63. No wait for retrace, nothing read back.
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Fades the banner in from black to red, then runs passes through yellow,
// green, cyan, blue, magenta and back to red until a keystroke is pending at
// the end of a pass. The keystroke is left unread.
void CycleBanner();

}  // namespace kestravo

#endif
