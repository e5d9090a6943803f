// The two screens the program leaves standing, as every test expects them:
// the advertisement while its banner cycles, and the sign-off line. They
// are kept once, in tests/support/screens.txt, which the tiers of other
// languages read as well, and remade from the program by the build's
// target `pictures`.
//
// Text rows are UTF-8, trailing blanks left out. Colour rows give the text
// colour (0-F) that the program sets for each cell, blanks included: the
// tests of a terminal show them their own way (a blank's foreground is not
// seen there, and the start-up light gray is the terminal's own colour).
#ifndef KESTRAVO_TESTS_SUPPORT_SCREENS_H
#define KESTRAVO_TESTS_SUPPORT_SCREENS_H

#include <string>
#include <vector>

namespace support {

// The whole 80 x 25 screen of the advertisement, a row a line: the banner,
// then the frame with the five lines about the board, then blank rows.
const std::vector<std::string>& AdvertText();

// Its colours, 80 a row: the banner's glyphs in text colour 2 (the colour
// the cycle changes) and its blanks light gray; the frame light red on top
// and left and red below and right (the six blanks before └ are written
// light red); the lines about the board light gray with white digits,
// yellow signs and dark gray ∞.
const std::vector<std::string>& AdvertColours();

// The sign-off line at the top left of the cleared screen, 72 cells: light
// gray, each ∞ dark gray, the digits white, the hyphens yellow.
extern const char* const SignOffText;
extern const char* const SignOffColours;

}  // namespace support

#endif
