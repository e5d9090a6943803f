// The text console: colours, clearing, cursor moves, writes that wrap and
// scroll, line ends, the mode set, the keyboard and the pause, with break
// checking on. Everything the program's procedures do to the screen goes
// through here or, for the few BIOS, DOS and port services, through pc.h.
//
// Positions are 1-based here: column 1 to 80, row 1 to 25.
#ifndef KESTRAVO_CONSOLE_CONSOLE_H
#define KESTRAVO_CONSOLE_CONSOLE_H

#include <stdint.h>

#include "pc/pc.h"

namespace console {

// Exit code of a run ended by a break.
constexpr uint8_t BreakExitCode = 255;

// Take over the machine: a text mode is kept, any other mode becomes mode 3;
// the attribute under the cursor (blink cleared) becomes the start-up
// attribute and the current one; the window is the whole screen.
void Start();

void SetForeground(uint8_t colour);   // 0 to 15; keeps the background
void SetBackground(uint8_t colour);   // 0 to 7; keeps the foreground
uint8_t CurrentAttribute();

// Every cell of the window a blank in the current attribute; cursor home.
void ClearScreen();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

// Writes at the cursor in the current attribute. The cursor steps one
// column per character; past the right edge of the window the text goes on
// at the left of the next row, scrolling the window on its bottom row.
void WriteChar(char ch);
void WriteText(const char* text);  // zero-terminated

// Cursor to the left of the next row; on the bottom row the window scrolls
// up one row instead.
void LineEnd();

// INT 10h mode set. Afterwards the whole screen is the window and the
// start-up attribute is the current attribute again.
void SetVideoMode(uint8_t mode);

bool KeyPending();   // true while a keystroke, or a break, is waiting
uint16_t ReadKey();  // removes one keystroke

void Pause(uint16_t delay_ms);

}  // namespace console

#endif
