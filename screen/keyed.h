// The colour rule: a character chooses its own colour, so the display texts
// carry no colour codes.
#ifndef KESTRAVO_SCREEN_KEYED_H
#define KESTRAVO_SCREEN_KEYED_H

#include <stdint.h>

#include "screen/glyphs.h"

namespace kestravo {

// Text colours by their PC numbers.
namespace colour {
constexpr uint8_t Black = 0;
constexpr uint8_t Green = 2;
constexpr uint8_t Red = 4;
constexpr uint8_t LightGray = 7;
constexpr uint8_t DarkGray = 8;
constexpr uint8_t LightRed = 12;
constexpr uint8_t Yellow = 14;
constexpr uint8_t White = 15;
}  // namespace colour

uint8_t KeyedColour(char ch);

// Writes the text at the cursor, each character in its own colour; ends the
// line afterwards when end_line is set. The foreground of the last character
// stays in force; the background is never touched.
void WriteKeyed(const char* text, bool end_line);

}  // namespace kestravo

#endif
