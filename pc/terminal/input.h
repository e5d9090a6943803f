// The terminal's input, cut into keystrokes and replies.
//
// A keystroke is what one key sends: a byte, a UTF-8 character, or an
// escape sequence (ESC x, CSI ... final, SS3 x). The terminal's answers to
// our queries come in on the same line, mixed with what the user types:
// OSC and DCS strings, and the device attributes CSI ? ... c and CSI > ... c.
// Nobody types those, so they are taken as replies.
#ifndef KESTRAVO_PC_TERMINAL_INPUT_H
#define KESTRAVO_PC_TERMINAL_INPUT_H

#include <stdint.h>

#include "pc/colour.h"

namespace term {

using pc::Rgb8;

enum class TokenKind {
  Key,
  ColourReply,           // OSC 4 ; slot ; rgb:... (tmux leaves the slot out)
  DeviceAttributes,      // CSI ? ... c
  SecondaryAttributes,   // CSI > ... c
  OtherReply,            // any other OSC or DCS string
};

struct Token {
  TokenKind kind;
  uint16_t key;        // Key: the character for a plain byte, else E000h
  int slot;            // ColourReply: -1 where the reply leaves it out
  bool colour_valid;   // ColourReply: the colour could be read
  Rgb8 colour;
  int first_parameter; // SecondaryAttributes: the terminal's type
};

struct InputParser {
  enum class State { Ground, Escape, Csi, Ss3, String, StringEscape, Utf8 };
  bool utf8 = true;  // the locale's bytes above 7Fh make up UTF-8 characters
  State state = State::Ground;
  bool string_is_osc = false;
  int length = 0;           // bytes of the unfinished token
  int utf8_missing = 0;
  static constexpr int Kept = 96;
  uint8_t kept[Kept];       // its first bytes
};

// Feeds one byte; returns how many tokens it completed (0, 1 or 2) into out.
int Feed(InputParser& parser, uint8_t byte, Token out[2]);

// Ends an unfinished token (a lone ESC, a cut-off sequence or character) as
// one keystroke; returns whether there was one.
bool Finish(InputParser& parser, Token& out);

inline bool Unfinished(const InputParser& parser) { return parser.state != InputParser::State::Ground; }

// Reads "rgb:R/G/B" with 1 to 4 hex digits a component, into 8 bits each.
bool ParseColour(const char* text, int length, Rgb8& colour);

}  // namespace term

#endif
