// Rows of a picture: UTF-8 text a cell a character, as the tests write
// screens, and CP437 turned into it.
#ifndef KESTRAVO_TESTS_SUPPORT_ROWS_H
#define KESTRAVO_TESTS_SUPPORT_ROWS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace support {

// The character a CP437 code shows, in UTF-8.
std::string Utf8(uint8_t code);

// A text of CP437 bytes as the pictures show it.
std::string FromCp437(const std::string& bytes);

// The characters of a UTF-8 row, one a cell.
std::vector<std::string> Cells(const std::string& utf8);

// Padded with fill out to the given number of cells (a longer row stays
// as long as it is).
std::string PadRow(const std::string& utf8, int columns, const char* fill = " ");

// As a screen of the given width shows the row: cut there, or padded with
// blanks to it.
std::string ClipRow(const std::string& utf8, int columns);

}  // namespace support

#endif
