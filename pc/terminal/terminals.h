// What we know of terminals, in one place: what is asked, how the answers
// are read into facts, and what the terminal can do, decided from them.
// Pure functions, so that every kind of terminal we have met is one row of
// a test; doc/terminals.md has the measurements behind each rule. The
// asking itself (asking.h) writes the questions and collects the answers,
// and knows no terminal by name.
//
// The host asks in two rounds, each fenced by a device-attributes request
// (CSI c), which nearly every terminal answers, so a wait ends as soon as
// the answers are in:
//   1. OSC 4;2;? (what slot 2 holds: the colour to give back), OSC 11;?
//      (the default background: a light theme; the default foreground is
//      not asked, since the cells drawn in it are the terminal's own on its
//      own background, readable whatever the theme),
//      DECRQSS for DECSCUSR, DCS $ q SP q ST (the cursor's own style, to
//      give back), the pen set to a direct colour and asked for with
//      DECRQSS for SGR, DCS $ q m ST, then reset (whether the terminal
//      keeps a direct colour as it was given), DECRQM for autowrap,
//      CSI ? 7 $ p (to give it back as it was) and CSI > c (the terminal's
//      type);
//   2. only where slot 2 can be given back exactly (round 1 read what it
//      held, or the terminal is tmux, whose OSC 104;2 restores it): slot 2
//      set to the green of text colour 2, then read back.
// Every OSC is ended by ST: CTerm abandons one ended by BEL, and shows the BEL.
// The Linux console is told by an ioctl and asked nothing, since an OSC it
// does not know shows as text; a terminal that answers not even round 1's
// fence is asked nothing more.
#ifndef KESTRAVO_PC_TERMINAL_TERMINALS_H
#define KESTRAVO_PC_TERMINAL_TERMINALS_H

#include <stddef.h>

#include "pc/colour.h"
#include "pc/machine.h"
#include "pc/terminal/tokenizer.h"

namespace term {

using pc::Rgb8;
using pc::Scale6To8;

// --- What the terminal can do ------------------------------------------------

enum class Glyphs { Unicode, Cp437, StandIns };
// Direct colour; the nearest of 256; the Linux console's sixteen, which are
// the PC's; the sixteen SGR colours of CTerm, the PC's too, the only
// colours it draws everywhere (inside another terminal it turns every other
// form into gray, and in its own window it drops a direct #ffffff).
enum class Colours { Direct, Nearest256, LinuxConsole16, Pc16 };
// How DAC entry 2 reaches the terminal: through its palette slot 2, or by
// drawing the cells of colour 2 again in the entry's colour.
enum class Palette { Redraw, Osc4, LinuxConsole };
enum class CursorShapes { Decscusr, LinuxConsole };

struct Profile {
  Glyphs glyphs = Glyphs::Unicode;
  Colours colours = Colours::Direct;
  Palette palette = Palette::Redraw;
  CursorShapes cursor_shapes = CursorShapes::Decscusr;
  bool slot2_original_known = false;  // what slot 2 held before we came
  Rgb8 slot2_original{0, 0, 0};
  int cursor_style = -1;  // the terminal's own DECSCUSR style; -1: it did not say
  bool autowrap_was_off = false;  // as the terminal reported it; on where it did not say
  // The terminal's background is light: the screen handed back is drawn
  // on it, except the rows the program wrote, which keep the PC's black
  // behind the keyed colours.
  bool light_background = false;
};

// --- What it answered ----------------------------------------------------------

struct Answers {
  const char* codeset;   // the locale's character set (nl_langinfo(CODESET))
  const char* colorterm;  // the environment's COLORTERM; null where it has none
  bool linux_console;    // the virtual console answered its keyboard ioctl
  bool fenced;           // round 1's device attributes came in time
  bool secondary_known;  // CSI > c was answered
  int terminal_type;     // its first parameter
  bool slot2_known;      // round 1's colour answer
  Rgb8 slot2;
  bool slot2_ended_by_bel;  // it came ended by BEL, though asked with ST
  bool pen_direct;       // round 1's report of the pen held its direct colour exactly
  bool slot2_set;        // round 2 was asked: slot 2 may have changed, and must be given back
  bool readback_known;   // round 2's colour answer
  Rgb8 readback;
  bool cterm;            // the primary device attributes were CTerm's (SyncTERM)
  bool cursor_style_known;
  int cursor_style;      // DECSCUSR's Ps as the terminal reported it
  bool background_known;  // OSC 11 answered
  Rgb8 background;
  bool autowrap_reported;  // DECRQM for mode 7 answered
  int autowrap_state;      // 1 set, 2 reset, 3 always set, 4 always reset
  // Where the locale names no character set of ours: TERM, and how many
  // columns the test character (two bytes of UTF-8) took, by the cursor's
  // position before and after.
  const char* term;        // null where it is not set
  bool advance_known;
  int advance;
};

// The questions of a round (0, 1, ...), given what the rounds before it
// told, into out (room for QuestionsRoom), without the fence, which the
// asking adds; returns their length, 0 once nothing more is asked.
constexpr size_t QuestionsRoom = 96;
size_t Questions(int round, const Answers& answers, char* out);

// What a round's answers tell; fenced: its fence was answered in time.
void ReadAnswers(int round, const Token* replies, int count, bool fenced, Answers& answers);

// The fence after each round of questions, and the pace's request on a
// slow line: the primary device-attributes request, which nearly every
// terminal answers, and answers after everything asked before it.
constexpr char Fence[] = "\x1b[c";
constexpr size_t FenceBytes = sizeof Fence - 1;

// Whether a token is the answer to the fence, CSI c: the primary device
// attributes, CSI ? ... c, or CSI = ... c from CTerm.
bool AnswersFence(const Token& token);

// Whether the keys the terminal sends are UTF-8 (else a byte a character).
bool KeysInUtf8(const Answers& answers);

// Not UTF-8: whether bytes 80h-9Fh on the line are the C1 controls, which a
// terminal set to send 8-bit controls answers with (9Bh for ESC [), or
// characters of the line's character set.
bool C1ControlsOnTheLine(const Answers& answers);

// One answer, read.
enum class ReplyKind {
  Colour,               // OSC 4 ; slot ; rgb:... (tmux leaves the slot out)
  CursorPosition,       // CSI row ; column R: the column is first_parameter
  DefaultColour,        // OSC 10 or 11 ; rgb:...: the default foreground (slot 10)
                        // or background (slot 11)
  CursorStyle,          // DCS 1 $ r Ps SP q ST: the cursor style (DECSCUSR) is Ps
  Pen,                  // DCS 1 $ r ... m ST: the pen (SGR); colour_valid where its
                        // foreground is a direct colour (38;2;r;g;b, 38:2::r:g:b, 38:2:r:g:b)
  ModeReport,           // CSI ? Pd ; Ps $ y: DEC mode Pd (slot) is in state Ps
  DeviceAttributes,     // CSI ? ... c, or CSI = ... c from CTerm
  SecondaryAttributes,  // CSI > ... c
  Other,                // any other OSC or DCS string, CSI < ... c, an answer cut short
};

struct Reply {
  ReplyKind kind;
  int slot;             // Colour: -1 where the reply leaves it out
  bool colour_valid;    // Colour, DefaultColour: the colour could be read
  Rgb8 colour;
  int first_parameter;  // SecondaryAttributes: the terminal's type; DeviceAttributes:
                        // the first parameter; CursorStyle: the style; ModeReport: the state
  bool cterm;           // DeviceAttributes: CSI = 67;84;101;114;109;... c ("CTerm")
  bool ended_by_bel;    // an OSC or DCS answer ended by BEL
};

Reply ReadReply(const Token& token);

// Reads "rgb:R/G/B" with 1 to 4 hex digits a component, into 8 bits each.
bool ParseColour(const char* text, int length, Rgb8& colour);

// --- The decision ----------------------------------------------------------------

// Relative luminance (WCAG) of a colour, 0 to 1, and the contrast ratio of
// two colours, 1 to 21.
double Luminance(Rgb8 colour);
double Contrast(Rgb8 a, Rgb8 b);

// A background is light where black text stands out more than white.
bool IsLight(Rgb8 background);

// The colour round 2 sets slot 2 to: text colour 2's green.
constexpr Rgb8 ProbeColour = pc::Scale6To8(pc::StandardColour(2));

// The colour round 1 sets the pen to, to ask for it back: one that no
// terminal that reduces direct colours to a palette keeps.
constexpr Rgb8 PenProbeColour{1, 2, 3};

// The secondary device attributes' first parameter of GNU screen and of
// tmux.
constexpr int GnuScreenType = 83;
constexpr int TmuxType = 84;

// Whether the terminal has shown that it takes direct colour: it reported
// the pen's direct colour back, or COLORTERM says so (truecolor or 24bit),
// or its answers show it to be one measured to take it; never GNU screen,
// whatever COLORTERM a shell passed on to it.
bool TakesDirectColour(const Answers& answers);

Glyphs GlyphsOfCodeset(const char* codeset);

// The character set where the locale names none of ours: UTF-8 where the
// test character took one column, else CP437 where TERM is a BBS
// terminal's, else stand-ins.
Glyphs GlyphsOfTerminal(const Answers& answers);

Profile DecideProfile(const Answers& answers);

// Whether round 2 is asked at all: it changes slot 2, so only where the
// slot's colour can be given back exactly afterwards. That is where round 1
// read it, and in tmux, which answers for a slot only once it was set and
// restores it by OSC 104;2. Never on the Linux console, nor on a terminal
// that answered nothing, which would only make us wait again.
inline bool AsksRoundTwo(const Answers& answers) {
  return !answers.linux_console && answers.fenced &&
         (answers.slot2_known || (answers.secondary_known && answers.terminal_type == TmuxType));
}

}  // namespace term

#endif
