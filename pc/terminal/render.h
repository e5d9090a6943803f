// What the user's terminal shows, as a pure function of the virtual VGA.
//
// The renderer keeps a copy of what the terminal already shows and sends
// only the difference. Sequences it sends (ECMA-48 and the xterm family):
//   CSI row ; col H      cursor position          CSI n C   cursor forward
//   CSI 2 J              erase the display         CSI ... m colours (SGR):
//     0 reset, 39/49 default, 32/42 palette slot 2, 38;2;r;g;b / 48;2;r;g;b
//     direct colour, 38;5;n / 48;5;n one of 256
//     22;30-37 / 1;30-37 / 40-47 the sixteen colours of a BBS terminal
//   CSI ? 25 l / h       cursor hidden / shown
//   CSI ? 7 l / h        autowrap off while we hold the screen / back on (unless
//                        the terminal reported it off, CSI ? 7 $ p): a
//                        terminal that wraps at once when the last column is
//                        written would scroll at the bottom-right cell
//   CSI n SP q           cursor shape: 1 block, 3 underline, or the
//                        terminal's own style as it reported it (0 where it did not)
//   CSI ? n c            cursor shape on the Linux console: 0 default, 2 underline,
//                        6 block
//   OSC 4 ; 2 ; rgb:RR/GG/BB ST   palette slot 2 redefined
//   OSC 104 ; 2 ST                palette slot 2 back to the terminal's own
//   ESC ] P 2 RRGGBB / ESC ] R    the same on the Linux console
#ifndef KESTRAVO_PC_TERMINAL_RENDER_H
#define KESTRAVO_PC_TERMINAL_RENDER_H

#include <stdint.h>

#include <string>

#include "pc/terminal/terminals.h"
#include "pc/vga/vga.h"

namespace term {

// A terminal colour: the default, a palette slot, a direct colour, or one
// of 256; a blank's foreground is Any, since nothing of it shows.
using Colour = uint32_t;
constexpr Colour DefaultColour = 0;
constexpr Colour AnyColour = 0xFFFFFFFF;
constexpr Colour SlotColour(int slot) { return 0x1000000u | static_cast<Colour>(slot); }
constexpr Colour DirectColour(Rgb8 c) {
  return 0x2000000u | (static_cast<Colour>(c.red) << 16) | (static_cast<Colour>(c.green) << 8) | c.blue;
}
constexpr Colour IndexedColour(int index) { return 0x3000000u | static_cast<Colour>(index); }
constexpr Colour SgrColour(int ansi_index) { return 0x4000000u | static_cast<Colour>(ansi_index); }

// The gray a dark-gray glyph is lifted to where it stands on the PC's black
// on a light terminal: #555555 reaches only 2.8:1 against black, #626262
// (one of the 256 as well) 3.4:1.
constexpr Rgb8 DarkGrayOnBlack{0x62, 0x62, 0x62};

struct Look {
  uint8_t ch;
  Colour fg, bg;
};
inline bool operator==(Look a, Look b) { return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg; }

enum class Shape { Unknown, Hidden, Default, Underline, Block };

// What the terminal shows now, as far as we know.
struct Shown {
  int columns = 80, rows = 25;  // the terminal's size
  Look cells[pc::Rows][pc::Columns];
  bool cells_known = false;
  bool pen_known = false;
  Colour pen_fg = DefaultColour, pen_bg = DefaultColour;
  bool cursor_known = false;
  int cursor_column = 0, cursor_row = 0;
  Shape shape = Shape::Unknown;
  bool slot2_ours = false;  // slot 2 holds slot2 below, not the terminal's own
  Rgb8 slot2{0, 0, 0};
};

// The view of the machine to draw. Once the program has set the video mode
// the screen is the user's again: the start-up attribute's light gray and
// black show as the terminal's own default colours, and slot 2 is its own.
struct View {
  const vga::Machine* vga;
  bool handed_back;
};

Look LookOf(const View& view, const Profile& profile, pc::Cell cell);

// Sends what differs between the view and the terminal, and records it.
void Render(const View& view, const Profile& profile, Shown& shown, std::string& out);

// Puts the terminal's cursor where the machine's is (inside the terminal),
// shown or not: where the shell will go on after the program.
void PlaceCursor(const View& view, const Profile& profile, Shown& shown, std::string& out);

// Takes the screen: autowrap off, and the terminal cleared whole in its
// default colours; the next Render then draws every cell that is not a
// default blank.
void ClearTerminal(Shown& shown, std::string& out);

// Hands the terminal back: slot 2, colours, autowrap, cursor shape and
// visibility as the terminal had them. The cursor stays where it is.
void HandBack(const Profile& profile, Shown& shown, std::string& out);

}  // namespace term

#endif
