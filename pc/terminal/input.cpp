#include "pc/terminal/input.h"

#include <limits.h>

#include "pc/machine.h"

namespace term {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint16_t SequenceKey = 0xE000;
// An OSC or DCS string longer than this is nothing we asked for.
constexpr int LongestString = 512;
constexpr int LongestCsi = 64;
constexpr int LongestSs3 = 8;

using State = InputParser::State;

void Keep(InputParser& p, uint8_t byte) {
  if (p.length < InputParser::Kept) p.kept[p.length] = byte;
  ++p.length;
}

void Start(InputParser& p, State state, uint8_t byte) {
  p.state = state;
  p.length = 0;
  Keep(p, byte);
}

Token KeyToken(uint16_t key) {
  Token token{};
  token.kind = TokenKind::Key;
  token.key = key;
  token.slot = -1;
  return token;
}

// A key made of the bytes kept so far; the parser starts afresh. A key
// longer than Token can hold keeps none, so that no part of a sequence is
// ever given back.
Token KeptKey(InputParser& p, uint16_t key) {
  Token token = KeyToken(key);
  int n = p.length <= Token::KeyBytes ? p.length : 0;
  for (int i = 0; i < n; ++i) token.bytes[i] = p.kept[i];
  token.byte_count = static_cast<uint8_t>(n);
  p.state = State::Ground;
  p.length = 0;
  return token;
}

Token Unfinished(InputParser& p) { return KeptKey(p, p.length == 1 ? p.kept[0] : SequenceKey); }

// A decimal digit more of a number. Nothing bounds how many digits a
// terminal or a paste sends, so the number stops at the largest int: too
// large for any slot or terminal type, and never wrapped round to a small one.
int AppendDigit(int value, int digit) { return value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The parameters as numbers, from the given index of kept on.
int Parameters(const InputParser& p, int from, int n, int* values, int room) {
  int count = 0, value = 0;
  bool any = false;
  for (int i = from; i < n; ++i) {
    uint8_t b = p.kept[i];
    if (b >= '0' && b <= '9') {
      value = AppendDigit(value, b - '0');
      any = true;
    } else if (b == ';') {
      if (count < room) values[count] = value;
      ++count;
      value = 0;
      any = false;
    } else {
      break;
    }
  }
  if (any || count > 0) {
    if (count < room) values[count] = value;
    ++count;
  }
  return count;
}

// What CTerm (SyncTERM) says for itself in its primary device attributes:
// the name, a character a parameter, then its revision.
constexpr int CtermName[] = {'C', 'T', 'e', 'r', 'm'};

bool IsPrivateMarker(uint8_t byte) { return byte == '?' || byte == '=' || byte == '>' || byte == '<'; }

// A keyboard sends CSI with digits and semicolons only; a private marker
// (? = > <) right after the [ begins a report: device attributes, mode
// reports, a mouse report. None is a key.
Token CsiToken(InputParser& p) {
  int n = p.length < InputParser::Kept ? p.length : InputParser::Kept;
  uint8_t marker = n >= 4 ? p.kept[2] : 0;
  if (!IsPrivateMarker(marker)) return KeptKey(p, SequenceKey);
  Token token = KeyToken(0);
  token.kind = TokenKind::OtherReply;
  if (p.kept[n - 1] == 'c') {
    int values[8] = {};
    int count = Parameters(p, 3, n - 1, values, 8);
    token.first_parameter = values[0];
    if (marker == '?') token.kind = TokenKind::DeviceAttributes;
    if (marker == '>') token.kind = TokenKind::SecondaryAttributes;
    if (marker == '=') {
      token.kind = TokenKind::DeviceAttributes;
      token.cterm = count >= 5;
      for (int i = 0; i < 5 && token.cterm; ++i) token.cterm = values[i] == CtermName[i];
    }
  }
  if (marker == '?' && n >= 6 && p.kept[n - 1] == 'y' && p.kept[n - 2] == '$') {
    int values[2] = {};
    if (Parameters(p, 3, n - 2, values, 2) == 2) {
      token.kind = TokenKind::ModeReport;
      token.slot = values[0];
      token.first_parameter = values[1];
    }
  }
  p.state = State::Ground;
  p.length = 0;
  return token;
}

// DECRQSS's answer for the cursor style: 1 $ r Ps SP q, and 0 $ r where
// the terminal does not know. Older xterms put the 0 and 1 the other way
// round; a style given is taken either way.
bool CursorStyle(const uint8_t* body, int length, int& style) {
  if (length < 5 || (body[0] != '1' && body[0] != '0') || body[1] != '$' || body[2] != 'r') return false;
  int i = 3;
  style = 0;
  while (i < length && body[i] >= '0' && body[i] <= '9') style = AppendDigit(style, body[i++] - '0');
  return i > 3 && i + 2 == length && body[i] == ' ' && body[i + 1] == 'q';
}

// The string's body is what follows ESC ] up to the terminator.
Token StringToken(InputParser& p, int terminator_length) {
  Token token = KeyToken(0);
  token.kind = TokenKind::OtherReply;
  int end = p.length - terminator_length;
  bool whole = p.length <= InputParser::Kept;
  if (!p.string_is_osc && whole && CursorStyle(p.kept + 2, end - 2, token.first_parameter))
    token.kind = TokenKind::CursorStyleReply;
  if (p.string_is_osc && whole && end >= 5 && p.kept[2] == '1' && (p.kept[3] == '0' || p.kept[3] == '1') &&
      p.kept[4] == ';') {
    token.kind = TokenKind::DefaultColourReply;
    token.slot = 10 + (p.kept[3] - '0');
    token.colour_valid = ParseColour(reinterpret_cast<const char*>(p.kept) + 5, end - 5, token.colour);
  }
  if (p.string_is_osc && whole && end >= 4 && p.kept[2] == '4' && p.kept[3] == ';') {
    const char* body = reinterpret_cast<const char*>(p.kept) + 4;
    int length = end - 4;
    int slot = -1;
    if (length > 0 && body[0] != 'r') {  // "2;rgb:..." rather than tmux's "rgb:..."
      slot = 0;
      int i = 0;
      while (i < length && body[i] >= '0' && body[i] <= '9') slot = AppendDigit(slot, body[i++] - '0');
      if (i == 0 || i >= length || body[i] != ';') slot = -2;
      body += i + 1;
      length -= i + 1;
    }
    if (slot != -2) {
      token.kind = TokenKind::ColourReply;
      token.slot = slot;
      token.colour_valid = ParseColour(body, length, token.colour);
    }
  }
  p.state = State::Ground;
  p.length = 0;
  return token;
}

int FeedGround(InputParser& p, uint8_t byte, Token out[2]) {
  if (byte == Esc) {
    Start(p, State::Escape, byte);
    return 0;
  }
  if (p.utf8 && byte >= 0xC2 && byte <= 0xF4) {
    Start(p, State::Utf8, byte);
    p.utf8_missing = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    return 0;
  }
  // A byte on its own, a stray continuation or an invalid lead among them.
  out[0] = KeyToken(byte == '\r' ? pc::EnterKeystroke : byte);
  out[0].bytes[0] = byte;
  out[0].byte_count = 1;
  return 1;
}

// A sequence or character cut off by a byte that cannot belong to it:
// what came so far is one key, and the byte begins afresh.
int CutOff(InputParser& p, uint8_t byte, Token out[2]) {
  out[0] = Unfinished(p);
  return 1 + FeedGround(p, byte, out + 1);
}

// The byte ends the key, which is one keystroke.
int Complete(InputParser& p, uint8_t byte, Token out[2]) {
  Keep(p, byte);
  out[0] = KeptKey(p, SequenceKey);
  return 1;
}

int FeedEscape(InputParser& p, uint8_t byte, Token out[2]) {
  if (byte == '[' || byte == ']' || byte == 'P' || byte == 'O') {
    Keep(p, byte);
    p.state = byte == '[' ? State::Csi : byte == 'O' ? State::Ss3 : State::String;
    p.string_is_osc = byte == ']';
    p.csi_digits_only = true;
    return 0;
  }
  if (p.utf8 && byte >= 0xC2 && byte <= 0xF4) {  // Alt and a character of several bytes
    Keep(p, byte);
    p.state = State::Utf8;
    p.utf8_missing = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    return 0;
  }
  if (byte == Esc) {  // a lone ESC, and another begins
    out[0] = Unfinished(p);
    Start(p, State::Escape, byte);
    return 1;
  }
  return Complete(p, byte, out);  // ESC x: x with Alt
}

int FeedCsi(InputParser& p, uint8_t byte, Token out[2]) {
  // rxvt-unicode ends a shifted key's sequence with $ (ESC [ 7 $ is
  // Shift+Home), where $ would otherwise be an intermediate byte.
  if (byte == '$' && p.csi_digits_only && p.length > 2) return Complete(p, byte, out);
  if (byte >= 0x20 && byte <= 0x3F && p.length < LongestCsi) {
    if (byte < '0' || byte > '9') p.csi_digits_only = false;
    Keep(p, byte);
    return 0;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Keep(p, byte);
    out[0] = CsiToken(p);
    return 1;
  }
  return CutOff(p, byte, out);
}

int FeedString(InputParser& p, uint8_t byte, Token out[2]) {
  if (byte == 0x07) {  // BEL ends an OSC, as xterm and st answer
    Keep(p, byte);
    out[0] = StringToken(p, 1);
    return 1;
  }
  if (byte == Esc) {
    Keep(p, byte);
    p.state = State::StringEscape;
    return 0;
  }
  if (p.length >= LongestString) return CutOff(p, byte, out);
  Keep(p, byte);
  return 0;
}

int FeedUtf8(InputParser& p, uint8_t byte, Token out[2]) {
  if (byte < 0x80 || byte > 0xBF) return CutOff(p, byte, out);
  if (--p.utf8_missing > 0) {
    Keep(p, byte);
    return 0;
  }
  return Complete(p, byte, out);
}

// SS3 and its final, with a modifier as parameter on some terminals
// (ESC O 2 P: Shift+F1).
int FeedSs3(InputParser& p, uint8_t byte, Token out[2]) {
  if (byte >= 0x40 && byte <= 0x7E) return Complete(p, byte, out);
  if (((byte >= '0' && byte <= '9') || byte == ';') && p.length < LongestSs3) {
    Keep(p, byte);
    return 0;
  }
  return CutOff(p, byte, out);
}

}  // namespace

int Feed(InputParser& p, uint8_t byte, Token out[2]) {
  switch (p.state) {
    case State::Ground: return FeedGround(p, byte, out);
    case State::Escape: return FeedEscape(p, byte, out);
    case State::Csi: return FeedCsi(p, byte, out);
    case State::Ss3: return FeedSs3(p, byte, out);
    case State::String: return FeedString(p, byte, out);
    case State::StringEscape:
      if (byte == '\\') {  // ST
        Keep(p, byte);
        out[0] = StringToken(p, 2);
        return 1;
      }
      // Any other ESC also ends the string, and begins a sequence of its own.
      --p.length;
      out[0] = StringToken(p, 0);
      Start(p, State::Escape, Esc);
      return 1 + Feed(p, byte, out + 1);
    case State::Utf8: return FeedUtf8(p, byte, out);
  }
  return 0;
}

bool UnfinishedAnswer(const InputParser& p) {
  // ESC ] or ESC P alone is Alt with a key, and ESC [ alone Alt with [.
  if ((p.state == State::String || p.state == State::StringEscape) && p.length > 2) return true;
  return p.state == State::Csi && p.length > 2 && IsPrivateMarker(p.kept[2]);
}

bool Finish(InputParser& p, Token& out) {
  if (p.state == State::Ground) return false;
  // An answer cut short is no key.
  bool answer = UnfinishedAnswer(p);
  out = Unfinished(p);
  if (answer) out.kind = TokenKind::OtherReply;
  return true;
}

bool ParseColour(const char* text, int length, Rgb8& colour) {
  if (length < 4 || text[0] != 'r' || text[1] != 'g' || text[2] != 'b' || text[3] != ':') return false;
  int i = 4;
  uint8_t parts[3];
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= length || text[i] != '/') return false;
      ++i;
    }
    long value = 0, top = 0;
    int digits = 0;
    while (i < length && HexValue(text[i]) >= 0 && digits < 5) {
      value = value * 16 + HexValue(text[i++]);
      top = top * 16 + 15;
      ++digits;
    }
    if (digits == 0 || digits > 4) return false;
    // Terminals widen an 8-bit colour to four digits by repeating the byte
    // (xterm: cdcd) or by padding it with zeros (rxvt-unicode: cd00); the
    // high byte is the colour in both, where scaling as X11 does would read
    // cd00 one unit low. Fewer digits are scaled as X11 scales them.
    parts[part] = static_cast<uint8_t>(digits == 4 ? value >> 8 : (value * 255 + top / 2) / top);
  }
  if (i != length) return false;
  colour = Rgb8{parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace term
