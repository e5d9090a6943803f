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
// keyboard sends those, so they are answers wherever one may still come
// (Tokenizer::answers); after that they are keys (ESC ] and ESC P Alt with
// a key).
//
// As a terminal parses, the tokenizer stays inside a string or a control
// sequence until its end, however long it is: it keeps the first bytes
// (Kept) and drops the rest, so that no byte of an answer is ever a key.
// The controls that begin and end them come as ESC and a letter, or from a
// terminal that sends 8-bit controls as one C1 control (9Bh CSI, 9Dh OSC,
// 90h DCS, 8Fh SS3, 9Ch ST): a byte of its own where the line's character
// set leaves 80h-9Fh to the C1 controls, and in UTF-8 the character U+009B
// and so on (C2h 9Bh), which nobody types.
#ifndef KESTRAVO_PC_TERMINAL_TOKENIZER_H
#define KESTRAVO_PC_TERMINAL_TOKENIZER_H

#include <limits.h>
#include <stdint.h>

namespace term {

enum class TokenKind {
  Key,
  Report,  // CSI, a private marker (0 for a cursor position), parameters, intermediate bytes, a final
  String,  // ESC ] (OSC) or ESC P (DCS), a body, and BEL or ST
  Cut,     // an answer cut short, or too long to be one we asked for: no key,
           // and nothing to read in it
};

struct Token {
  TokenKind kind;
  uint16_t key;  // Key: the character for a plain byte, else E000h
  // Report: CSI marker parameters intermediate final (CSI is ESC [, 9Bh
  // or C2h 9Bh, and so for the others).
  uint8_t marker;        // ? = > <
  uint8_t intermediate;  // the byte before the final, where it is one (20h-2Fh), else 0
  uint8_t final_byte;
  static constexpr int Parameters = 8;
  int parameter_count;   // as many as came; the first Parameters are kept, 0 where left empty
  int parameters[Parameters];
  // String: its introducer and its body, what came between the introducer
  // and the terminator.
  uint8_t introducer;    // ']' OSC, 'P' DCS, in whichever form it came
  bool ended_by_bel;     // BEL ended it, not ST (in any of its forms)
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
  // Answers may come: a CSI with a private marker, an OSC and a DCS are
  // answers. Once every question has been answered, nothing but keys can
  // come, and ESC ] and ESC P are Alt with a key like any other.
  bool answers = true;
  // Not UTF-8: bytes 80h-9Fh are the C1 controls (as in ISO 8859 and
  // ASCII), not characters (as in CP437 or KOI8-R).
  bool c1_controls = true;
  State state = State::Ground;
  bool string_is_osc = false;
  static constexpr int Kept = 2 + Token::BodyKept;
  // Bytes of the unfinished token, counted up to Kept + 1: past what is
  // kept, all that matters is that there were more.
  int length = 0;
  int introducer = 0;       // of them, the introducer's: 2 for ESC [ or C2h 9Bh, 1 for 9Bh
  int utf8_missing = 0;     // bytes still to come of a UTF-8 character, in a string too
  uint8_t lead = 0;         // in a string, the first byte of that character
  bool csi_digits_only = true;  // the CSI so far has only digits after the [
  uint8_t kept[Kept];       // its first bytes
};

// Feeds one byte; returns how many tokens it completed (0, 1 or 2) into out.
int Feed(Tokenizer& tokenizer, uint8_t byte, Token out[2]);

// Ends an unfinished token (a lone ESC, a cut-off sequence or character) as
// one keystroke, or an answer cut short as Cut; returns whether there was
// one.
bool Finish(Tokenizer& tokenizer, Token& out);

inline bool Unfinished(const Tokenizer& tokenizer) { return tokenizer.state != Tokenizer::State::Ground; }

// Whether what has begun is an answer, not a key: an OSC or DCS string
// past its introducer, or a CSI with a private marker (? = > <) or longer
// than any key's, which no keyboard sends (an answer cut at a read). It
// stays one however long its rest takes to come.
bool UnfinishedAnswer(const Tokenizer& tokenizer);

// Whether what has begun may still be a key, to count once its time is up.
inline bool UnfinishedKey(const Tokenizer& tokenizer) { return Unfinished(tokenizer) && !UnfinishedAnswer(tokenizer); }

// A decimal digit more of a number. Nothing bounds how many digits a
// terminal or a paste sends, so the number stops at the largest int: too
// large for any slot or terminal type, and never wrapped round to a small one.
inline int AppendDigit(int value, int digit) { return value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit; }


}  // namespace term

#endif
