// The terminal's input, fuzzed: keys typed among answers of any length,
// in every form of their controls, cut into reads anywhere, the reads a
// moment or a second apart. Whatever the fuzzer makes of it, no byte of an
// answer ever becomes a key: the bytes the program would give back to the
// shell are exactly the keys' bytes, in the order typed.
//
// The input drives a script: a line (UTF-8, 8-bit with C1 controls, 8-bit
// where 80h-9Fh are characters), then steps, each a key from a table or an
// answer built from the fuzzer's bytes (an OSC or DCS string of any body
// and length, to 3 kB and more, a control sequence with a private marker,
// or one longer than any key's), and where the reads cut it. A cut where an
// answer may still be a key's beginning (its introducer alone, ESC [ 1 ...
// of up to 64 bytes) is given its rest within the keys' timer, as the
// tokenizer cannot tell them apart either; any other cut may wait a second.
//
// By hand, from the top of the tree (one command):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/tokenizer.cpp
//     pc/terminal/tokenizer.cpp pc/terminal/sorting.cpp pc/terminal/terminals.cpp -o tokenizer
// then, with a folder of its own for what it finds, seeded from the corpus:
//   mkdir found && ./tokenizer -max_total_time=300 found tests/fuzz/corpus/tokenizer
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/terminal/sorting.h"

namespace {

using term::Incoming;

enum class Line { Utf8, EightBitC1, EightBitCharacters };

constexpr int64_t Ms = 1000000;
constexpr int64_t MomentMs = term::UnfinishedKeyMs / 5;
constexpr int64_t LateMs = 1000;
constexpr size_t LongestCsiKey = 64;

// Keys as keyboards send them, each whole.
const char* const CommonKeys[] = {"a", "Z", "0", " ", "\r", "\t", "\x01", "\x7f", "\x1b[A", "\x1bOP", "\x1b[15~",
                                  "\x1b[1;5A", "\x1bx", "\x1b[7$", "\x1bO2P"};
const char* const Utf8Keys[] = {"\xc3\xa9", "\xe2\x9c\x93", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x1b\xc3\xa9",
                                "\xc2\xa9"};
const char* const C1Keys[] = {"\xe9", "\xff", "\x9b" "A", "\x8f" "P", "\x9b" "15~"};
const char* const CharacterKeys[] = {"\x82", "\x9b", "\x90", "\x9c", "\x9d", "\x8f"};  // CP437: e, cent, E, pound...

struct Script {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> keys;  // where each key typed is in bytes: [from, to)
  // Where a cut leaves what may still be a key's beginning: (from, to).
  std::vector<std::pair<size_t, size_t>> key_like;
};

// The bytes of the keys typed, of those that have come by the byte at.
std::string TypedBy(const Script& script, size_t at) {
  std::string typed;
  for (const auto& key : script.keys)
    if (key.first < at) typed += script.bytes.substr(key.first, std::min(key.second, at) - key.first);
  return typed;
}

void AddKey(FuzzedDataProvider& data, Line line, Script& script) {
  std::vector<const char*> keys(std::begin(CommonKeys), std::end(CommonKeys));
  if (line == Line::Utf8) keys.insert(keys.end(), std::begin(Utf8Keys), std::end(Utf8Keys));
  if (line == Line::EightBitC1) keys.insert(keys.end(), std::begin(C1Keys), std::end(C1Keys));
  if (line == Line::EightBitCharacters) keys.insert(keys.end(), std::begin(CharacterKeys), std::end(CharacterKeys));
  std::string key = keys[data.ConsumeIntegralInRange<size_t>(0, keys.size() - 1)];
  script.keys.push_back({script.bytes.size(), script.bytes.size() + key.size()});
  script.bytes += key;
}

// The introducer of a control, in one of the forms the line carries.
std::string Introducer(FuzzedDataProvider& data, Line line, char letter) {
  int form = data.ConsumeIntegralInRange(0, 1);
  if (form == 0 || line == Line::EightBitCharacters) return std::string("\x1b") + letter;
  char c1 = letter == '[' ? '\x9b' : letter == ']' ? '\x9d' : '\x90';
  if (line == Line::Utf8) return std::string("\xc2") + c1;
  return std::string(1, c1);
}

std::string Terminator(FuzzedDataProvider& data, Line line) {
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: return "\x07";
    case 1: return "\x1b\\";
    default: return line == Line::Utf8 ? "\xc2\x9c" : line == Line::EightBitC1 ? "\x9c" : "\x1b\\";
  }
}

// A byte of a string's body: anything but what ends the string on this
// line, and in UTF-8, characters whose bytes hold C1 values.
void AddBodyByte(FuzzedDataProvider& data, Line line, std::string& body) {
  uint8_t b = data.ConsumeIntegral<uint8_t>();
  if (line == Line::Utf8 && b == 0xC2) {
    body += "\xe2\x9c\x93";  // a check mark: E2h 9Ch 93h, no ST
    return;
  }
  bool ends = b == 0x1B || b == 0x07 || (line != Line::EightBitCharacters && b == 0x9C);
  body += static_cast<char>(ends ? 'x' : b);
}

void AddAnswer(FuzzedDataProvider& data, Line line, Script& script) {
  size_t at = script.bytes.size();
  std::string answer;
  size_t key_like;
  int kind = data.ConsumeIntegralInRange(0, 2);
  if (kind == 0) {  // an OSC or DCS string
    static const char* const Bodies[] = {"4;2;rgb:", "10;rgb:", "11;rgb:", "52;c;", "l", "1$r", ">|", "!|"};
    bool osc = data.ConsumeBool();
    answer = Introducer(data, line, osc ? ']' : 'P');
    key_like = answer.size();
    answer += Bodies[data.ConsumeIntegralInRange(0, 7)];
    for (size_t n = data.ConsumeIntegralInRange<size_t>(0, 64); n > 0; --n) AddBodyByte(data, line, answer);
    // Long ones, past any limit a parser might set.
    size_t padding = data.ConsumeIntegralInRange<size_t>(0, 3000);
    if (padding > 0) {
      std::string piece;
      AddBodyByte(data, line, piece);
      for (size_t i = 0; i < padding; i += piece.size()) answer += piece;
    }
    for (size_t n = data.ConsumeIntegralInRange<size_t>(0, 16); n > 0; --n) AddBodyByte(data, line, answer);
    answer += Terminator(data, line);
  } else {  // a control sequence: a private marker, or none and too long for a key
    answer = Introducer(data, line, '[');
    size_t introducer = answer.size();
    size_t parameters = data.ConsumeIntegralInRange<size_t>(0, 400);
    if (kind == 1) {
      answer += "?>=<"[data.ConsumeIntegralInRange(0, 3)];
      key_like = introducer;
    } else {
      parameters += LongestCsiKey;
      key_like = LongestCsiKey;
    }
    for (size_t i = 0; i < parameters; ++i) answer += static_cast<char>(0x30 + data.ConsumeIntegralInRange(0, 15));
    for (size_t n = data.ConsumeIntegralInRange<size_t>(0, 2); n > 0; --n)
      answer += static_cast<char>(0x20 + data.ConsumeIntegralInRange(0, 15));
    answer += static_cast<char>(0x40 + data.ConsumeIntegralInRange(0, 0x3E));
  }
  script.bytes += answer;
  script.key_like.push_back({at, at + key_like + 1});
}

bool KeyLikeCut(const Script& script, size_t cut) {
  for (const auto& range : script.key_like)
    if (cut > range.first && cut < range.second) return true;
  return false;
}

std::string Unread(const Incoming& in) {
  static uint8_t bytes[term::UnreadRoom];
  return std::string(reinterpret_cast<char*>(bytes), term::UnreadBytes(in, bytes));
}

void Expect(const std::string& unread, const std::string& typed, size_t at) {
  if (unread == typed) return;
  fprintf(stderr, "after %zu bytes, what would go back to the shell is not what was typed:\n  typed:", at);
  for (unsigned char c : typed) fprintf(stderr, " %02x", c);
  fprintf(stderr, "\n  given back:");
  for (unsigned char c : unread) fprintf(stderr, " %02x", c);
  fprintf(stderr, "\n");
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Line line = static_cast<Line>(data.ConsumeIntegralInRange(0, 2));

  Script script;
  for (int steps = data.ConsumeIntegralInRange(1, 24); steps > 0 && data.remaining_bytes() > 0; --steps) {
    if (data.ConsumeBool())
      AddKey(data, line, script);
    else
      AddAnswer(data, line, script);
  }

  Incoming in;
  in.tokenizer.utf8 = line == Line::Utf8;
  in.tokenizer.c1_controls = line == Line::EightBitC1;
  int64_t now_ms = 0;
  size_t at = 0;
  while (at < script.bytes.size()) {
    size_t left = script.bytes.size() - at;
    size_t n = data.remaining_bytes() > 0 ? data.ConsumeIntegralInRange<size_t>(1, left) : left;
    term::TakeBytes(in, reinterpret_cast<const uint8_t*>(script.bytes.data()) + at, n, now_ms * Ms);
    at += n;
    bool late = data.remaining_bytes() > 0 && data.ConsumeBool() && !KeyLikeCut(script, at);
    now_ms += late ? LateMs : MomentMs;
    term::FinishStaleKey(in, now_ms * Ms);
    // At any moment, what would be given back is what was typed so far.
    if (!KeyLikeCut(script, at)) Expect(Unread(in), TypedBy(script, at), at);
  }
  now_ms += LateMs;
  term::FinishStaleKey(in, now_ms * Ms);
  Expect(Unread(in), TypedBy(script, at), at);
  return 0;
}
