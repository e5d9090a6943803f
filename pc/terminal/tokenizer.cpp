#include "pc/terminal/tokenizer.h"

#include "pc/machine.h"

namespace term {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint16_t SequenceKey = 0xE000;
// A key's CSI is no longer than this; a longer one is nothing a keyboard sends.
constexpr int LongestCsi = 64;
constexpr int LongestSs3 = 8;
constexpr uint8_t C1St = 0x9C;
constexpr uint8_t Utf8C1Lead = 0xC2;  // U+0080-U+009F, the C1 controls, are C2h 80h-9Fh

using State = Tokenizer::State;

void Keep(Tokenizer& p, uint8_t byte) {
  if (p.length < Tokenizer::Kept) p.kept[p.length] = byte;
  if (p.length <= Tokenizer::Kept) ++p.length;
}

bool Whole(const Tokenizer& p) { return p.length <= Tokenizer::Kept; }

int Utf8Continuations(uint8_t lead) { return lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1; }

// The letter of the 7-bit form (ESC and the letter) of a C1 control that
// begins a sequence or a string; 0 for any other byte.
uint8_t SevenBitForm(uint8_t byte) {
  switch (byte) {
    case 0x9B: return '[';  // CSI
    case 0x9D: return ']';  // OSC
    case 0x90: return 'P';  // DCS
    case 0x8F: return 'O';  // SS3
    default: return 0;
  }
}

// Outside UTF-8, where the character set leaves them to it, a byte
// 80h-9Fh is a C1 control. In UTF-8 a C1 control is a character (C2h 9Bh),
// and a lone byte 80h-9Fh a stray part of one.
bool C1Bytes(const Tokenizer& p) { return !p.utf8 && p.c1_controls; }

// The C1 control's 7-bit letter where it begins something here: once no
// answer can come, OSC and DCS begin nothing (as ESC ] and ESC P are Alt
// with a key then), so that no key is ever swallowed by a string.
uint8_t Introducer(const Tokenizer& p, uint8_t byte) {
  uint8_t letter = SevenBitForm(byte);
  return !p.answers && (letter == ']' || letter == 'P') ? 0 : letter;
}

// What has been kept is the introducer, 7-bit or C1: the sequence or the
// string begins.
void Begin(Tokenizer& p, uint8_t letter) {
  p.introducer = p.length;
  p.state = letter == '[' ? State::Csi : letter == 'O' ? State::Ss3 : State::String;
  p.string_is_osc = letter == ']';
  p.csi_digits_only = true;
  p.utf8_missing = 0;
  p.lead = 0;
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

// An answer cut short, or too long to be one we asked for: no key, and
// nothing to give back.
Token Dropped(Tokenizer& p) {
  Token token = KeyToken(0);
  token.kind = TokenKind::Cut;
  p.state = State::Ground;
  p.length = 0;
  return token;
}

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

bool HasPrivateMarker(const Tokenizer& p) { return p.length > p.introducer && IsPrivateMarker(p.kept[p.introducer]); }

// The one report without a marker: the cursor position, CSI row ; column
// R. A keyboard sends CSI 1 ; m R for F3 with modifiers, so a position is
// taken for one only on a row below the first.
bool IsPositionReport(const Tokenizer& p, uint8_t final_byte) {
  if (final_byte != 'R' || !Whole(p) || HasPrivateMarker(p)) return false;
  int end = p.length - 1;
  for (int i = p.introducer; i < end; ++i)
    if ((p.kept[i] < '0' || p.kept[i] > '9') && p.kept[i] != ';') return false;
  int values[3] = {};
  return Parameters(p, p.introducer, end, values, 3) == 2 && values[0] > 1;
}

// A keyboard sends CSI with digits and semicolons only, and not many; a
// private marker (? = > <) right after the [ begins a report: device
// attributes, mode reports, a mouse report. None is a key, nor is a CSI
// longer than any key's. The final byte came last; what came before it is
// read as far as it was kept.
Token CsiToken(Tokenizer& p, uint8_t final_byte, bool too_long) {
  bool position = p.answers && IsPositionReport(p, final_byte);
  if (!position && (!HasPrivateMarker(p) || !p.answers)) return too_long ? Dropped(p) : KeptKey(p, SequenceKey);
  int first = position ? p.introducer : p.introducer + 1;
  int end = Whole(p) ? p.length - 1 : Tokenizer::Kept;  // past the last byte kept before the final
  Token token = KeyToken(0);
  token.kind = TokenKind::Report;
  token.marker = position ? 0 : p.kept[p.introducer];
  token.final_byte = final_byte;
  uint8_t before = p.kept[end - 1];
  if (Whole(p) && end > first && before >= 0x20 && before <= 0x2F) token.intermediate = before;
  token.parameter_count = Parameters(p, first, end, token.parameters, Token::Parameters);
  p.state = State::Ground;
  p.length = 0;
  return token;
}

// The string's body is what follows its introducer up to the terminator.
Token StringToken(Tokenizer& p, int terminator_length) {
  Token token = KeyToken(0);
  token.kind = TokenKind::String;
  token.introducer = p.string_is_osc ? ']' : 'P';
  token.body_length = Whole(p) ? p.length - terminator_length - p.introducer : -1;
  for (int i = 0; i < token.body_length; ++i) token.body[i] = p.kept[p.introducer + i];
  p.state = State::Ground;
  p.length = 0;
  return token;
}

int FeedGround(Tokenizer& p, uint8_t byte, Token out[2]) {
  if (byte == Esc) {
    Start(p, State::Escape, byte);
    return 0;
  }
  if (C1Bytes(p) && Introducer(p, byte)) {
    Start(p, State::Ground, byte);
    Begin(p, Introducer(p, byte));
    return 0;
  }
  if (p.utf8 && byte >= 0xC2 && byte <= 0xF4) {
    Start(p, State::Utf8, byte);
    p.utf8_missing = Utf8Continuations(byte);
    return 0;
  }
  // A byte on its own, a stray continuation or an invalid lead among them.
  out[0] = KeyToken(byte == '\r' ? pc::EnterKeystroke : byte);
  out[0].bytes[0] = byte;
  out[0].byte_count = 1;
  return 1;
}

// A sequence or character cut off by a byte that cannot belong to it:
// what came so far is one key, or an answer dropped, and the byte begins
// afresh.
int CutOff(Tokenizer& p, uint8_t byte, Token out[2]) {
  out[0] = UnfinishedAnswer(p) ? Dropped(p) : Unfinished(p);
  return 1 + FeedGround(p, byte, out + 1);
}

// The byte ends the key, which is one keystroke.
int Complete(Tokenizer& p, uint8_t byte, Token out[2]) {
  Keep(p, byte);
  out[0] = KeptKey(p, SequenceKey);
  return 1;
}

int FeedEscape(Tokenizer& p, uint8_t byte, Token out[2]) {
  if (byte == '[' || byte == 'O' || (p.answers && (byte == ']' || byte == 'P'))) {
    Keep(p, byte);
    Begin(p, byte);
    return 0;
  }
  if (C1Bytes(p) && Introducer(p, byte)) return CutOff(p, byte, out);  // a lone ESC, and a sequence begins
  if (p.utf8 && byte >= 0xC2 && byte <= 0xF4) {  // Alt and a character of several bytes
    Keep(p, byte);
    p.state = State::Utf8;
    p.utf8_missing = Utf8Continuations(byte);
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
  bool too_long = p.length > LongestCsi;
  // Some terminals end a shifted key's sequence with $ (ESC [ 7 $ is
  // Shift+Home), where $ would otherwise be an intermediate byte.
  if (byte == '$' && p.csi_digits_only && p.length > p.introducer && !too_long) return Complete(p, byte, out);
  if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates, however many
    if (byte < '0' || byte > '9') p.csi_digits_only = false;
    Keep(p, byte);
    return 0;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Keep(p, byte);
    out[0] = CsiToken(p, byte, too_long);
    return 1;
  }
  return CutOff(p, byte, out);
}

// A string goes on to its terminator: BEL (as some terminals end an OSC),
// ST (ESC \, 9Ch where that is a C1 control, U+009C in UTF-8), or an ESC
// that begins anything else; however long it is, and whatever other
// control characters it holds. In UTF-8 a 9Ch inside a character is that
// character's.
int FeedString(Tokenizer& p, uint8_t byte, Token out[2]) {
  Keep(p, byte);
  if (byte == 0x07) {
    out[0] = StringToken(p, 1);
    out[0].ended_by_bel = true;
    return 1;
  }
  if (byte == Esc) {
    p.state = State::StringEscape;
    return 0;
  }
  if (p.utf8 && byte >= 0x80 && byte <= 0xBF && p.utf8_missing > 0) {
    --p.utf8_missing;
    if (p.lead == Utf8C1Lead && byte == C1St) {
      out[0] = StringToken(p, 2);
      return 1;
    }
    return 0;
  }
  p.utf8_missing = 0;
  if (p.utf8 && byte >= 0xC2 && byte <= 0xF4) {
    p.lead = byte;
    p.utf8_missing = Utf8Continuations(byte);
    return 0;
  }
  if (byte == C1St && C1Bytes(p)) {
    out[0] = StringToken(p, 1);
    return 1;
  }
  return 0;
}

int FeedUtf8(Tokenizer& p, uint8_t byte, Token out[2]) {
  // A C1 control as a UTF-8 character: U+009B is CSI, and so on.
  if (p.length == 1 && p.kept[0] == Utf8C1Lead && Introducer(p, byte)) {
    Keep(p, byte);
    Begin(p, Introducer(p, byte));
    return 0;
  }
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
      if (Whole(p)) --p.length;
      out[0] = StringToken(p, 0);
      Start(p, State::Escape, Esc);
      return 1 + Feed(p, byte, out + 1);
    case State::Utf8: return FeedUtf8(p, byte, out);
  }
  return 0;
}

bool UnfinishedAnswer(const Tokenizer& p) {
  if (!p.answers) return false;
  // ESC ] or ESC P alone is Alt with a key, and ESC [ alone Alt with [.
  if (p.state == State::String || p.state == State::StringEscape) return p.length > p.introducer;
  return p.state == State::Csi && (HasPrivateMarker(p) || p.length > LongestCsi);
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
