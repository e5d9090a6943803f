// The user's terminal, as the end-to-end tests see it: libvterm for the
// screen, plus what libvterm 0.1.4 leaves out, a model of the terminal's
// sixteen palette slots with the replies real terminals give to palette
// and default-colour queries (doc/terminals.md has the measurements these
// kinds are taken from), each terminal's own device attributes and
// reports, CTerm's character set, a terminal that takes direct colour
// apart, and checks of the stream (autowrap, glyphs in the bottom-right
// cell, how OSCs end).
//
// Not thread-safe; the session guards it with its lock.
#ifndef KESTRAVO_TESTS_E2E_EMULATOR_H
#define KESTRAVO_TESTS_E2E_EMULATOR_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
};
inline bool operator==(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }
std::string ToString(Rgb colour);  // "#rrggbb"

using Palette = std::array<Rgb, 16>;

// xterm's own sixteen (slot 2 is #00cd00).
Palette XtermPalette();

// The sixteen text colours of the PC as the program sends them: a 6-bit DAC
// component v becomes round(v * 255 / 63), so 0, 21, 42, 63 are 00, 55, aa, ff.
const Palette& PcColours();

// How the terminal takes OSC 4 (set or query a palette slot) and OSC 104
// (reset slots).
enum class PaletteBehaviour {
  Xterm,    // applies sets and resets; answers each query with the slot and
            // 16-bit components, ESC ] 4 ; 2 ; rgb:RRRR/GGGG/BBBB ESC backslash
  Tmux,     // applies them; answers only for a slot set since the start (or
            // since its last reset), and leaves the slot out of the reply
  Rxvt,     // applies sets, ignores resets (OSC 104), and answers with each
            // byte padded to 16 bits: rgb:RR00/GG00/BB00, as rxvt-unicode does
  Konsole,  // ignores sets and resets, yet answers with its built-in colour
  Deaf,     // ignores them all and answers nothing
  Cterm,    // applies sets and resets; answers with two hex digits a component,
            // ESC ] 4 ; 2 ; rgb:RR/GG/BB ESC backslash, as SyncTERM does
  SetsOnly,  // applies sets, answers no query and ignores resets, as Windows
             // Terminal 1.21 and earlier and the console of Windows 10 do
  NoResets,  // answers as xterm and applies sets, but ignores resets, as
             // Windows Terminal 1.22 and 1.23 do
};

// How the terminal answers a request for one of its settings (DECRQSS,
// DCS $ q ... ST): as libvterm does, DCS 1 $ r ... ST with the setting;
// DCS 0 $ r ST, the answer for a setting it does not report; or not at all.
enum class SettingReport { Answered, Invalid, Silent };

struct TerminalKind {
  PaletteBehaviour palette = PaletteBehaviour::Xterm;
  // Device attributes (CSI c, CSI > c) and every other report libvterm
  // makes; false is a terminal that answers nothing at all.
  bool answers_reports = true;
  // Its answers to CSI c and CSI > c, whole; empty: no answer. libvterm's
  // own are those of a VT100 with advanced video.
  std::string primary_attributes = "\x1b[?1;2c";
  std::string secondary_attributes = "\x1b[>0;100;0c";
  SettingReport cursor_style_report = SettingReport::Answered;  // DCS $ q SP q ST
  // DCS $ q m ST, the pen (SGR), answered as xterm does: DCS 1 $ r 0 ;
  // 38:2::r:g:b m ST for a direct colour (libvterm 0.1.4 reports no pen)
  SettingReport pen_report = SettingReport::Answered;
  bool answers_modes = true;  // DECRQM (CSI ? n $ p)
  // Whether it draws direct colour (SGR 38;2;r;g;b, 48;2;r;g;b); a
  // terminal without takes the sequence apart, drops the 38 or 48 and
  // applies every other number as an attribute of its own: 2;0;170;0
  // resets the pen, 5 blinks, 4 underlines.
  bool direct_colour = true;
  Palette colours = XtermPalette();  // the slots at start, and what a reset restores
  Rgb default_foreground{0xe5, 0xe5, 0xe5};
  Rgb default_background{0x00, 0x00, 0x00};
  bool utf8 = true;
  // The cursor style (DECSCUSR's Ps) the terminal starts with, which it
  // reports to DECRQSS: 1 a blinking block, 2 a steady one, 3 and 4 an
  // underline, 5 and 6 a bar.
  int cursor_style = 1;
  bool autowrap = true;  // at the start; it reports it to DECRQM (CSI ? 7 $ p)
  // CTerm (SyncTERM; its device attributes are set by CtermKind): it takes CP437
  // on the line (no UTF-8), shows bold as bright, and wraps at once when
  // the last column is written, so that a glyph in the bottom-right cell
  // scrolls the screen.
  bool cterm = false;
  // Set to send 8-bit controls (S8C1T): its answers begin with 9Bh for
  // ESC [, 9Dh for ESC ], 90h for ESC P, and end with 9Ch for ESC \; in
  // UTF-8 those controls are the characters U+009B and so on (C2h 9Bh).
  bool eight_bit_controls = false;
};

// SyncTERM as a model: in its own window (X11), and inside another
// terminal (curses: no OSC 4 at all). Its primary device attributes are
// CSI = 67;84;101;114;109;1;332 c; it answers no CSI > c.
TerminalKind CtermKind(bool curses);

// Terminals read on paper (terminals.md), each as its sources describe it:
// macOS Terminal.app before macOS 26, with no palette to set or ask, no
// setting or mode reports, no direct colour; Windows Terminal 1.21 and
// earlier (or the console of Windows 10) and 1.22 or 1.23, in its Campbell
// scheme (slot 2 #13a10e); iTerm2 3.6. Neither of the last two is known to
// report the pen: they answer its request DCS 0 $ r ST.
TerminalKind TerminalAppKind();
TerminalKind WindowsTerminalKind(bool answers_slot_queries);
TerminalKind Iterm2Kind();

// tmux as measured: its palette answers (PaletteBehaviour::Tmux) and its
// secondary device attributes, CSI > 84 ; 0 ; 0 c; it answers no DECRQSS,
// neither for the cursor's style nor for the pen, and no DECRQM (tmux 3.3a
// in a detached session, which answered no OSC 11 either: an attached one
// may, from its client's colours, so the model still answers it).
TerminalKind TmuxKind();

struct Colour {
  bool is_default = false;  // SGR 39 / 49: the terminal's own colour
  int index = -1;           // the palette index for an indexed colour, else -1
  Rgb rgb;                  // as shown; slots 0-15 through the modelled palette
};

struct CellLook {
  std::string text;  // UTF-8; a blank is " "
  Colour fg, bg;
  bool blink = false, underline = false;
};

enum class CursorShape { Block, Underline, BarLeft };

struct CursorLook {
  int column = 1, row = 1;  // 1-based
  bool visible = true;
  CursorShape shape = CursorShape::Block;
  bool blink = true;
};

// A change of a palette slot that the terminal applied.
struct PaletteEvent {
  int slot;
  Rgb colour;
  size_t by_byte;  // it had taken effect once this many output bytes were read
};

// One hex digit for each of the PC's sixteen colours, as the pictures show
// them; '.' is the terminal's default colour, '?' anything else.
char ColourCode(const Colour& colour);

// A still of the terminal. Positions are 1-based, as the screen counts.
struct Shot {
  int columns = 0, rows = 0;
  std::vector<CellLook> cells;  // row by row
  CursorLook cursor;
  Palette palette{};
  long scrolled_lines = 0;  // lines pushed off the top by what the program wrote
  size_t output_bytes = 0;
  // Checks of the stream: glyphs written into the bottom-right cell (or past
  // it) while autowrap was on, which scroll a terminal that wraps at once;
  // OSC strings ended by BEL, which CTerm abandons and shows the BEL of.
  long bottom_right_glyphs = 0;
  long oscs_ended_by_bel = 0;
  bool autowrap = true;

  const CellLook& Cell(int column, int row) const;
  std::string Text(int row) const;         // the row's cells, UTF-8
  std::string Foregrounds(int row) const;  // ColourCode per cell, ' ' for a blank
  std::string Backgrounds(int row) const;
  bool RowBlank(int row) const;
  std::string Describe() const;  // every row (trailing blanks cut) and the cursor
};

class Emulator {
 public:
  Emulator(int columns, int rows, const TerminalKind& kind);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Takes bytes the program wrote; returns what the terminal answers.
  // libvterm 0.1.4 garbles an OSC string or a UTF-8 character cut between
  // two of its writes, so only complete pieces go in; an unfinished tail
  // waits for the next call.
  std::string Take(std::string_view bytes);
  // Feeds whatever waits, finished or not.
  std::string Flush();
  size_t Waiting() const { return held_.size(); }

  void Resize(int columns, int rows);

  Shot Snapshot() const;
  Rgb Slot(int slot) const { return palette_[static_cast<size_t>(slot)]; }
  const std::string& Output() const { return output_; }
  const std::vector<std::string>& Oscs() const { return oscs_; }
  const std::vector<PaletteEvent>& PaletteEvents() const { return palette_events_; }

 private:
  friend struct EmulatorCallbacks;

  void Feed(std::string_view bytes);
  bool Osc(std::string_view command);
  void SetSlot(int slot, Rgb colour);
  void AnswerQuery(int slot);
  std::string Reword(std::string_view replies) const;
  void ReportPen();

  TerminalKind kind_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  Palette palette_;
  std::array<bool, 16> set_since_reset_{};
  std::string held_;     // an unfinished tail, not yet fed
  std::string output_;   // every byte fed
  std::string replies_;  // answers gathered during one feed
  std::vector<std::string> oscs_;
  std::vector<PaletteEvent> palette_events_;
  CursorLook cursor_;
  long scrolled_lines_ = 0;
  // What the stream scan knows (see Feed).
  enum class Scan { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };
  Scan scan_ = Scan::Ground;
  std::string csi_;
  bool string_is_osc_ = false;
  bool autowrap_ = true;
  long bottom_right_glyphs_ = 0;
  long oscs_ended_by_bel_ = 0;
};

// The length of the longest prefix of bytes that ends outside every escape
// sequence, control string and (in UTF-8) multi-byte character.
size_t CompletePrefix(std::string_view bytes, bool utf8);

}  // namespace e2e

#endif
