// The terminal's input, cut into tokens: keystrokes, and the answers no
// keyboard sends. Bytes in, tokens out; what a token means (which answer,
// from which terminal) is for the one that asked (terminals.h), and where
// it goes is for the sorting (sorting.h).
//
// A keystroke is what one key sends: a byte, a UTF-8 character, or an
// escape sequence (ESC x and ESC with a UTF-8 character: a key with Alt;
// CSI ... final, and CSI digits $, which some terminals send for a shifted
// key; SS3 x, with or without a parameter: ESC O 2 P). The terminal's
// answers come in on the same line, mixed with what the user types, and at
// any time, even long after they were asked for: OSC and DCS strings, and
// CSI sequences with a private marker (? = > <) right after the [, and a
// cursor position report on a row below the first (CSI row ; column R). No
// keyboard sends those, so they are always answers.
#ifndef KESTRAVO_PC_TERMINAL_TOKENIZER_H
#define KESTRAVO_PC_TERMINAL_TOKENIZER_H

#include <limits.h>
#include <stdint.h>

namespace term {

enum class TokenKind {
  Key,
  Report,  // CSI, a private marker (0 for a cursor position), parameters, intermediate bytes, a final
  String,  // ESC ] (OSC) or ESC P (DCS), a body, and BEL or ST
  Cut,     // an answer cut short: no key, and nothing to read in it
};

struct Token {
  TokenKind kind;
  uint16_t key;  // Key: the character for a plain byte, else E000h
  // Report: CSI marker parameters intermediate final.
  uint8_t marker;        // ? = > <
  uint8_t intermediate;  // the byte before the final, where it is one (20h-2Fh), else 0
  uint8_t final_byte;
  static constexpr int Parameters = 8;
  int parameter_count;   // as many as came; the first Parameters are kept, 0 where left empty
  int parameters[Parameters];
  // String: its introducer and its body, what came between the introducer
  // and the terminator.
  uint8_t introducer;    // ']' OSC, 'P' DCS
  static constexpr int BodyKept = 94;
  int body_length;       // -1: longer than BodyKept, so not kept
  uint8_t body[BodyKept];
  // Key: the bytes it came as (none for a key longer than KeyBytes), to
  // give back to the terminal what the program never read.
  static constexpr int KeyBytes = 16;
  uint8_t byte_count;
  uint8_t bytes[KeyBytes];
};

struct Tokenizer {
  enum class State { Ground, Escape, Csi, Ss3, String, StringEscape, Utf8 };
  bool utf8 = true;  // the locale's bytes above 7Fh make up UTF-8 characters
  State state = State::Ground;
  bool string_is_osc = false;
  int length = 0;           // bytes of the unfinished token
  int utf8_missing = 0;
  bool csi_digits_only = true;  // the CSI so far has only digits after the [
  static constexpr int Kept = 2 + Token::BodyKept;
  uint8_t kept[Kept];       // its first bytes
};

// Feeds one byte; returns how many tokens it completed (0, 1 or 2) into out.
int Feed(Tokenizer& tokenizer, uint8_t byte, Token out[2]);

// Ends an unfinished token (a lone ESC, a cut-off sequence or character) as
// one keystroke, or a string cut short as an answer; returns whether there
// was one.
bool Finish(Tokenizer& tokenizer, Token& out);

inline bool Unfinished(const Tokenizer& tokenizer) { return tokenizer.state != Tokenizer::State::Ground; }

// Whether what has begun is an answer, not a key: an OSC or DCS string
// past its introducer, or a CSI with a private marker (? = > <), which no
// keyboard sends (a device-attributes answer cut at a read).
bool UnfinishedAnswer(const Tokenizer& tokenizer);

// A decimal digit more of a number. Nothing bounds how many digits a
// terminal or a paste sends, so the number stops at the largest int: too
// large for any slot or terminal type, and never wrapped round to a small one.
inline int AppendDigit(int value, int digit) { return value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit; }


}  // namespace term

#endif
