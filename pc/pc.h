// The PC's services, as the console and the program's procedures see them.
//
// This is the one seam between the program and the machine it runs on. Each
// host (the Linux terminal, the simulated PC of the tests and the pictures,
// real DOS, the web page) defines every procedure below, and the build
// links exactly one host into each executable. The three that keep a
// virtual VGA share the video and keyboard services (pc/vga/services.h).
// Nothing here may need a heap, exceptions or a library that needs an
// operating system: the same declarations serve a DOS build.
//
// Positions are 0-based here, as the BIOS counts them: column 0 to 79,
// row 0 to 24.
#ifndef KESTRAVO_PC_PC_H
#define KESTRAVO_PC_PC_H

#include <stdint.h>

#include "pc/machine.h"

namespace pc {

// The screen the program lays out: mode 3's 80 columns and 25 rows.
constexpr int Columns = 80;
constexpr int Rows = ModeRows;

// One cell of text-mode video memory: the CP437 character and its attribute
// byte (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch;
  uint8_t attr;
};

// Take over the machine. On the terminal host this opens and prepares the
// controlling terminal; a host that cannot start ends the program itself.
void Start();

// Video BIOS (INT 10h).
uint8_t VideoMode();                  // AH=0Fh, the current mode
void SetVideoMode(uint8_t mode);      // AH=00h: clears cells, reloads the DAC,
                                      // resets the cursor type and position
void SetCursorType(uint16_t cx);      // AH=01h: CH start line (bit 5: hidden),
                                      // CL end line
void SetCursorPosition(int column, int row);  // AH=02h, page 0
void CursorPosition(int& column, int& row);   // AH=03h, page 0
int ScreenColumns();                  // 40 in modes 0 and 1, else 80
int ScreenRows();                     // 25, or 43 or 50 with the 8 x 8 font

// Video memory of page 0.
Cell ReadCell(int column, int row);
void WriteCell(int column, int row, Cell cell);

// I/O ports; the program writes only the VGA DAC (3C8h index, 3C9h data).
void OutPort(uint16_t port, uint8_t value);

// Keyboard BIOS (INT 16h), over a buffer of 15 keystrokes in the order
// typed (pc/keyboard.h). KeyPending reads nothing; ReadKey removes the
// oldest keystroke and returns it as scan code * 256 + character, waiting
// for one if there is none. KeyPending asked again with nothing else done
// in between, and nothing pending, may wait a little for a key first: the
// rule is in pc/keyboard.h, the same in every host.
bool KeyPending();
uint16_t ReadKey();

// The break flag, raised by Ctrl-Break (INT 1Bh) on the PC, Ctrl-C on a
// terminal. A host that queues a keystroke for a break does so itself.
bool BreakPending();
void ClearBreak();

// Timer: wait this long, keeping to the pace of earlier waits.
void Pause(uint16_t delay_ms);

// DOS (INT 21h AX=4301h): set the attribute word of a file named in the
// current directory. Returns 0, or the DOS error code.
uint16_t SetFileAttributes(const char* name, uint16_t attributes);

// DOS (INT 21h AH=4Ch): end the program with this exit code.
[[noreturn]] void Exit(uint8_t code);

}  // namespace pc

#endif
