// CP437, the PC's character set, in the forms a terminal, a picture or a
// test can take it.
#ifndef KESTRAVO_PC_CP437_CP437_H
#define KESTRAVO_PC_CP437_CP437_H

#include <stdint.h>

namespace pc {

// The Unicode character a CP437 code shows as; the NUL cell shows as a blank.
char32_t Cp437ToUnicode(uint8_t code);

// A plain ASCII character that stands in for it, where the terminal's
// character set has neither CP437 nor Unicode.
char Cp437StandIn(uint8_t code);

// UTF-8 bytes of a character into out (room for 4); returns their number.
int EncodeUtf8(char32_t ch, char* out);

}  // namespace pc

#endif
