#include "pc/terminal/tokenizer.h"

#include "pc/machine.h"

namespace term {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint16_t SequenceKey = 0xE000;
// An OSC or DCS string longer than this is nothing we asked for.
constexpr int LongestString = 512;
constexpr int LongestCsi = 64;
constexpr int LongestSs3 = 8;

using State = Tokenizer::State;

void Keep(Tokenizer& p, uint8_t byte) {
  if (p.length < Tokenizer::Kept) p.kept[p.length] = byte;
  ++p.length;
}

void Start(Tokenizer& p, State state, uint8_t byte) {
  p.state = state;
  p.length = 0;
  Keep(p, byte);
}

Token KeyToken(uint16_t key) {
  Token token{};
  token.kind = TokenKind::Key;
  token.key = key;
  return token;
}

// A key made of the bytes kept so far; the parser starts afresh. A key
// longer than Token can hold keeps none, so that no part of a sequence is
// ever given back.
Token KeptKey(Tokenizer& p, uint16_t key) {
  Token token = KeyToken(key);
  int n = p.length <= Token::KeyBytes ? p.length : 0;
  for (int i = 0; i < n; ++i) token.bytes[i] = p.kept[i];
  token.byte_count = static_cast<uint8_t>(n);
  p.state = State::Ground;
  p.length = 0;
  return token;
}

Token Unfinished(Tokenizer& p) { return KeptKey(p, p.length == 1 ? p.kept[0] : SequenceKey); }

// The parameters as numbers, from the given index of kept on.
int Parameters(const Tokenizer& p, int from, int n, int* values, int room) {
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

bool IsPrivateMarker(uint8_t byte) { return byte == '?' || byte == '=' || byte == '>' || byte == '<'; }

// A keyboard sends CSI with digits and semicolons only; a private marker
// (? = > <) right after the [ begins a report: device attributes, mode
// reports, a mouse report. None is a key.
// The one report without a marker: the cursor position, CSI row ; column
// R. A keyboard sends CSI 1 ; m R for F3 with modifiers, so a position is
// taken for one only on a row below the first.
bool IsPositionReport(const Tokenizer& p, int n) {
  if (n < 6 || p.kept[n - 1] != 'R') return false;
  int values[3] = {};
  for (int i = 2; i < n - 1; ++i)
    if ((p.kept[i] < '0' || p.kept[i] > '9') && p.kept[i] != ';') return false;
  return Parameters(p, 2, n - 1, values, 3) == 2 && values[0] > 1;
}

Token CsiToken(Tokenizer& p) {
  int n = p.length < Tokenizer::Kept ? p.length : Tokenizer::Kept;
  uint8_t marker = n >= 4 ? p.kept[2] : 0;
  bool position = !IsPrivateMarker(marker) && IsPositionReport(p, n);
  if (!IsPrivateMarker(marker) && !position) return KeptKey(p, SequenceKey);
  if (position) marker = 0;
  Token token = KeyToken(0);
  token.kind = TokenKind::Report;
  token.marker = marker;
  token.final_byte = p.kept[n - 1];
  uint8_t before = p.kept[n - 2];
  if (n >= 5 && before >= 0x20 && before <= 0x2F) token.intermediate = before;
  token.parameter_count = Parameters(p, position ? 2 : 3, n - 1, token.parameters, Token::Parameters);
  p.state = State::Ground;
  p.length = 0;
  return token;
}

// The string's body is what follows ESC ] or ESC P up to the terminator.
Token StringToken(Tokenizer& p, int terminator_length) {
  Token token = KeyToken(0);
  token.kind = TokenKind::String;
  token.introducer = p.string_is_osc ? ']' : 'P';
  int end = p.length - terminator_length;
  token.body_length = p.length <= Tokenizer::Kept ? end - 2 : -1;
  for (int i = 0; i < token.body_length; ++i) token.body[i] = p.kept[2 + i];
  p.state = State::Ground;
  p.length = 0;
  return token;
}

int FeedGround(Tokenizer& p, uint8_t byte, Token out[2]) {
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
int CutOff(Tokenizer& p, uint8_t byte, Token out[2]) {
  out[0] = Unfinished(p);
  return 1 + FeedGround(p, byte, out + 1);
}

// The byte ends the key, which is one keystroke.
int Complete(Tokenizer& p, uint8_t byte, Token out[2]) {
  Keep(p, byte);
  out[0] = KeptKey(p, SequenceKey);
  return 1;
}

int FeedEscape(Tokenizer& p, uint8_t byte, Token out[2]) {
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

int FeedCsi(Tokenizer& p, uint8_t byte, Token out[2]) {
  // Some terminals end a shifted key's sequence with $ (ESC [ 7 $ is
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

int FeedString(Tokenizer& p, uint8_t byte, Token out[2]) {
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

int FeedUtf8(Tokenizer& p, uint8_t byte, Token out[2]) {
  if (byte < 0x80 || byte > 0xBF) return CutOff(p, byte, out);
  if (--p.utf8_missing > 0) {
    Keep(p, byte);
    return 0;
  }
  return Complete(p, byte, out);
}

// SS3 and its final, with a modifier as parameter on some terminals
// (ESC O 2 P: Shift+F1).
int FeedSs3(Tokenizer& p, uint8_t byte, Token out[2]) {
  if (byte >= 0x40 && byte <= 0x7E) return Complete(p, byte, out);
  if (((byte >= '0' && byte <= '9') || byte == ';') && p.length < LongestSs3) {
    Keep(p, byte);
    return 0;
  }
  return CutOff(p, byte, out);
}

}  // namespace

int Feed(Tokenizer& p, uint8_t byte, Token out[2]) {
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

bool UnfinishedAnswer(const Tokenizer& p) {
  // ESC ] or ESC P alone is Alt with a key, and ESC [ alone Alt with [.
  if ((p.state == State::String || p.state == State::StringEscape) && p.length > 2) return true;
  return p.state == State::Csi && p.length > 2 && IsPrivateMarker(p.kept[2]);
}

bool Finish(Tokenizer& p, Token& out) {
  if (p.state == State::Ground) return false;
  // An answer cut short is no key.
  bool answer = UnfinishedAnswer(p);
  out = Unfinished(p);
  if (answer) out.kind = TokenKind::Cut;
  return true;
}

}  // namespace term
