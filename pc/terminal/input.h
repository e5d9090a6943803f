// The terminal's input, cut into keystrokes and replies.
//
// A keystroke is what one key sends: a byte, a UTF-8 character, or an
// escape sequence (ESC x and ESC with a UTF-8 character: a key with Alt;
// CSI ... final, and rxvt-unicode's CSI digits $ for a shifted key; SS3 x,
// with or without a parameter: ESC O 2 P). The terminal's answers come in
// on the same line, mixed with what the user types, and at any time, even
// long after they were asked for: OSC and DCS strings, and the device
// attributes CSI ? ... c, CSI = ... c (CTerm's primary answer), CSI > ... c
// and CSI < ... c. No keyboard sends those, so they are always replies.
#ifndef KESTRAVO_PC_TERMINAL_INPUT_H
#define KESTRAVO_PC_TERMINAL_INPUT_H

#include <stdint.h>

#include "pc/colour.h"

namespace term {

using pc::Rgb8;

enum class TokenKind {
  Key,
  ColourReply,           // OSC 4 ; slot ; rgb:... (tmux leaves the slot out)
  DefaultColourReply,    // OSC 10 or 11 ; rgb:...: the default foreground (slot 10)
                         // or background (slot 11)
  CursorStyleReply,      // DCS 1 $ r Ps SP q ST: the cursor style (DECSCUSR) is Ps
  ModeReport,            // CSI ? Pd ; Ps $ y: DEC mode Pd (slot) is in state Ps
  DeviceAttributes,      // CSI ? ... c, or CSI = ... c from CTerm
  SecondaryAttributes,   // CSI > ... c
  OtherReply,            // any other OSC or DCS string, CSI < ... c
};

struct Token {
  TokenKind kind;
  uint16_t key;        // Key: the character for a plain byte, else E000h
  int slot;            // ColourReply: -1 where the reply leaves it out
  bool colour_valid;   // ColourReply: the colour could be read
  Rgb8 colour;
  int first_parameter; // SecondaryAttributes: the terminal's type;
                       // CursorStyleReply: the style; ModeReport: the state
  bool cterm;          // DeviceAttributes: CSI = 67;84;101;114;109;... c ("CTerm")
  // Key: the bytes it came as (none for a key longer than KeyBytes), to
  // give back to the terminal what the program never read.
  static constexpr int KeyBytes = 16;
  uint8_t byte_count;
  uint8_t bytes[KeyBytes];
};

struct InputParser {
  enum class State { Ground, Escape, Csi, Ss3, String, StringEscape, Utf8 };
  bool utf8 = true;  // the locale's bytes above 7Fh make up UTF-8 characters
  State state = State::Ground;
  bool string_is_osc = false;
  int length = 0;           // bytes of the unfinished token
  int utf8_missing = 0;
  bool csi_digits_only = true;  // the CSI so far has only digits after the [
  static constexpr int Kept = 96;
  uint8_t kept[Kept];       // its first bytes
};

// Feeds one byte; returns how many tokens it completed (0, 1 or 2) into out.
int Feed(InputParser& parser, uint8_t byte, Token out[2]);

// Ends an unfinished token (a lone ESC, a cut-off sequence or character) as
// one keystroke, or a string cut short as an answer; returns whether there
// was one.
bool Finish(InputParser& parser, Token& out);

inline bool Unfinished(const InputParser& parser) { return parser.state != InputParser::State::Ground; }

// Whether what has begun is an answer, not a key: an OSC or DCS string
// past its introducer, or a CSI with a private marker (? = > <), which no
// keyboard sends (a device-attributes answer cut at a read).
bool UnfinishedAnswer(const InputParser& parser);

// Reads "rgb:R/G/B" with 1 to 4 hex digits a component, into 8 bits each.
bool ParseColour(const char* text, int length, Rgb8& colour);

}  // namespace term

#endif
