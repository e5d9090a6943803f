// Facts of the PC with VGA that the program was made for, written once: the
// console, the virtual VGA and every host take them from here. Plain
// constants and constexpr functions, so the DOS build can use them too.
#ifndef KESTRAVO_PC_MACHINE_H
#define KESTRAVO_PC_MACHINE_H

#include <stdint.h>

#include "pc/colour.h"

namespace pc {

// --- Video modes -----------------------------------------------------------
// The text modes of the video BIOS: 0 and 1 are 40 columns, 2 and 3 are 80
// columns (2 in shades of gray on a colour monitor), 7 is the monochrome
// adapter's 80 columns. Every other mode is graphics.
constexpr uint8_t ColourTextMode = 3;
constexpr uint8_t MonochromeTextMode = 7;
constexpr bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == MonochromeTextMode; }
constexpr int ColumnsOfMode(uint8_t mode) { return mode <= 1 ? 40 : 80; }

// Rows a text mode set leaves: 25. With the 8 x 8 font loaded afterwards
// (INT 10h AX=1112h, as MODE CON LINES=50 does) the same mode shows 50 rows
// on a VGA, 43 on an EGA.
constexpr int ModeRows = 25;
constexpr int MostRows = 50;

// The cursor type a mode set leaves, in the 8-line cell the BIOS counts in
// for colour modes (the VGA scales it to its 16 lines) and the 14-line cell
// of mode 7. Bit 5 of CH hides the cursor.
constexpr uint16_t CursorTypeOfMode(uint8_t mode) { return mode == MonochromeTextMode ? 0x0B0C : 0x0607; }
constexpr bool CursorHidden(uint16_t cursor_type) { return (cursor_type & 0x2000) != 0; }

// --- The BIOS data area, segment 0040h -------------------------------------
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t BiosModeOffset = 0x49;      // byte: current video mode
constexpr uint16_t BiosColumnsOffset = 0x4A;   // word: columns a row
constexpr uint16_t BiosTicksOffset = 0x6C;     // dword: timer ticks since midnight
constexpr uint16_t BiosRowsOffset = 0x84;      // byte: rows less one (EGA and later;
                                               // 0 on older adapters, which have 25)

// --- The keyboard ----------------------------------------------------------
// The BIOS keeps keystrokes in a ring of 16 words at 0040:001Eh; one word
// always stays free to tell a full ring from an empty one, so it holds 15
// keystrokes, and a key pressed into a full ring is dropped (with a beep).
// A keystroke is the scan code * 256 + the character.
constexpr int KeyBufferKeys = 15;
// What the BIOS stores for Ctrl-Break, before it calls INT 1Bh.
constexpr uint16_t CtrlBreakKeystroke = 0x0000;
// The Enter key of the main block: scan code 1Ch, carriage return.
constexpr uint16_t EnterKeystroke = 0x1C0D;

// --- The VGA DAC -----------------------------------------------------------
// A write to 3C8h selects the entry to write and restarts the component
// count; each write to 3C9h gives the next 6-bit component, red, green,
// blue, after which the entry is stored and the index steps on.
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;

// --- Text colours to DAC entries -------------------------------------------
// A text colour (0 to 15) picks one of the attribute controller's sixteen
// palette registers, and that register's value is the DAC entry shown.
// After a colour text mode set they hold the EGA's sixteen colours: colour 6
// shows entry 14h (brown, not dark yellow), 8 to 15 the bright half.
constexpr uint8_t ColourPaletteRegisters[16] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};
// After a mode 7 set: black, normal, bright, for the monochrome monitor's
// three levels. No colour shows entry 2 in this mode.
constexpr uint8_t MonochromePaletteRegisters[16] = {
    0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
    0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
};

constexpr uint8_t PaletteRegister(uint8_t mode, uint8_t colour) {
  return mode == MonochromeTextMode ? MonochromePaletteRegisters[colour & 0x0F]
                                    : ColourPaletteRegisters[colour & 0x0F];
}

// The DAC a text mode set loads, in entries 0 to 63; the entries above are
// black. For the colour modes, the 64 colours of the EGA: an entry number
// is rgbRGB, bits 2-0 red, green, blue at two thirds, bits 5-3 the same at
// one third. For mode 7, gray levels by bits 4 and 3 of the entry: black,
// 2Ah, 2Ah and 3Fh (as the VGA BIOS of the machines DOSBox models loads
// them).
constexpr uint8_t EgaLevel(uint8_t entry, int two_thirds_bit, int one_third_bit) {
  return static_cast<uint8_t>(((entry >> two_thirds_bit) & 1) * 42 + ((entry >> one_third_bit) & 1) * 21);
}
constexpr uint8_t MonochromeLevels[4] = {0x00, 0x2A, 0x2A, 0x3F};

constexpr Rgb6 DefaultDac(uint8_t mode, uint8_t entry) {
  if (entry >= 64) return Rgb6{0, 0, 0};
  if (mode == MonochromeTextMode) {
    uint8_t level = MonochromeLevels[(entry >> 3) & 3];
    return Rgb6{level, level, level};
  }
  return Rgb6{EgaLevel(entry, 2, 5), EgaLevel(entry, 1, 4), EgaLevel(entry, 0, 3)};
}

// The colour a text colour shows right after a mode set.
constexpr Rgb6 StandardColour(uint8_t colour, uint8_t mode = ColourTextMode) {
  return DefaultDac(mode, PaletteRegister(mode, colour));
}

// --- DOS -------------------------------------------------------------------
// Error codes INT 21h returns in AX, with the carry flag set.
constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosAccessDenied = 5;
// Bit 0 of a file's attribute word (INT 21h AX=4300h/4301h): read-only.
// The others: 1 hidden, 2 system, 5 archive.
constexpr uint16_t DosReadOnly = 0x01;

// --- Text cells and ANSI terminals ---------------------------------------
// The codes whose glyph in the PC's fonts is empty, so that the cell shows
// its background alone: NUL, the space and FFh (a second space in CP437).
constexpr bool IsBlankCode(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// The PC numbers its text colours blue, green, red from bit 0 up, with
// bit 3 the bright half; the SGR colours of ANSI terminals (30-37, and the
// eight after them) go red, green, blue. The same colours in another order:
// bits 0 and 2 change places.
constexpr int AnsiOfPcColour(uint8_t colour) {
  return (colour & 0x0A) | ((colour & 1) << 2) | ((colour >> 2) & 1);
}

// --- The timer -------------------------------------------------------------
// PIT channel 0 counts its 1193182 Hz input clock down from 65536 and
// interrupts at every wrap: the BIOS tick, 18.2 times a second.
constexpr uint32_t PitInputHz = 1193182;
constexpr uint16_t PitCommandPort = 0x43;
constexpr uint16_t PitChannel0Port = 0x40;
// Commands to port 43h. Latching the count holds it for two reads of port
// 40h, low byte first. The read-back command (8254 and later) with the
// count bit set and the status bit clear holds channel 0's status byte for
// one read instead: bit 7 the output, bits 5-4 how the count is read and
// written (3: low byte, then high byte), bits 3-1 the mode. A mode command
// sets the mode and waits for a new count, low byte then high byte.
constexpr uint8_t PitLatchChannel0 = 0x00;
constexpr uint8_t PitReadBackStatusChannel0 = 0xE2;
constexpr uint8_t PitSetChannel0Mode(int mode) { return static_cast<uint8_t>(0x30 | (mode << 1)); }
// The mode in a status byte: 6 and 7 are other names of modes 2 and 3.
constexpr int PitModeOfStatus(uint8_t status) {
  return ((status >> 1) & 7) >= 6 ? ((status >> 1) & 7) - 4 : (status >> 1) & 7;
}
constexpr bool PitOutputHigh(uint8_t status) { return (status & 0x80) != 0; }
// The BIOS runs channel 0 in mode 3 (square wave), where the count steps
// down by two per input clock and runs through its range twice per
// interrupt; some leave it in mode 2 (rate generator), where it steps down
// by one and runs through once. Either way the interrupt comes once every
// 65536 input clocks.
constexpr int PitSquareWaveMode = 3;
constexpr int PitRateGeneratorMode = 2;
constexpr int PitCountStep(int mode) { return mode == PitSquareWaveMode ? 2 : 1; }

}  // namespace pc

#endif
