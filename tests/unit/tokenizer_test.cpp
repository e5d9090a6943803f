#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pc/terminal/terminals.h"
#include "pc/terminal/tokenizer.h"
#include "tests/unit/tokens.h"

namespace term {
namespace {

int Keys(const std::vector<Token>& tokens) {
  int keys = 0;
  for (const Token& t : tokens) keys += t.kind == TokenKind::Key;
  return keys;
}

TEST(Tokenizer, KeystrokesAreWhatOneKeySends) {
  struct Case {
    const char* name;
    std::string bytes;
    int keys;
  } cases[] = {
      {"letters", "abc", 3},
      {"enter and space", "\r ", 2},
      {"arrow keys", "\x1b[A\x1b[B\x1bOC", 3},
      {"function keys with parameters", "\x1b[15~\x1b[1;5P\x1b[24;2~", 3},
      {"alt and a letter", "\x1bx", 1},
      {"a lone escape", "\x1b", 1},
      {"two escapes", "\x1b\x1b", 2},
      {"escape then an arrow", "\x1b\x1b[A", 2},
      {"a UTF-8 letter and an emoji", "\xc3\xa9\xf0\x9f\x98\x80", 2},
      {"a cut-off sequence, then a key", "\x1b[1;\x01", 2},
      {"invalid UTF-8 bytes", "\xff\xc3(\x80", 4},
      {"a UTF-8 character cut off", "\xe2\x88", 1},
      {"Ctrl keys", "\x01\x1a\x7f", 3},
      {"Alt and a letter of two and of three bytes", "\x1b\xc3\xa9\x1b\xe2\x82\xac", 2},
      {"rxvt-unicode's Shift+Home, then a letter", "\x1b[7$a", 2},
      {"rxvt-unicode's Shift+Delete and Shift+F11", "\x1b[3$\x1b[23$", 2},
      {"SS3 with a modifier: Shift+F1, then a letter", "\x1bO2Pa", 2},
      {"SS3 with two parameters", "\x1bO1;5Q", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(Tokens(c.bytes)), c.keys) << c.name;
}

// A key keeps the bytes it came as, to be given back unread.
TEST(Tokenizer, AKeyKeepsItsBytes) {
  for (const std::string bytes : {"a", "\x1b[7$", "\x1bO2P", "\x1b\xc3\xa9", "\x1b[15~", "\xe2\x88\x9e", "\x1b"}) {
    std::vector<Token> tokens = Tokens(bytes);
    ASSERT_EQ(tokens.size(), 1u) << bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[0].bytes), tokens[0].byte_count), bytes);
  }
  std::vector<Token> long_key = Tokens("\x1b[1;2;3;4;5;6;7;8~");
  ASSERT_EQ(long_key.size(), 1u);
  EXPECT_EQ(long_key[0].byte_count, 0) << "no part of a key too long to keep";
}

// A string that has begun and never ends is an answer cut short, not a
// key; ESC ] and ESC P alone are Alt with a key.
TEST(Tokenizer, AStringCutShortIsNoKey) {
  EXPECT_EQ(Keys(Tokens("\x1b]4;2;rgb:00/a")), 0);
  EXPECT_EQ(Keys(Tokens("\x1bP1$r")), 0);
  EXPECT_EQ(Keys(Tokens("\x1b]")), 1);
  EXPECT_EQ(Keys(Tokens("\x1bP")), 1);
}

// An answer is cut out as it came, for the one that asked to read: a
// report's marker, parameters, intermediate and final; a string's
// introducer and body.
TEST(Tokenizer, AnswersComeWithTheirParts) {
  std::vector<Token> tokens = Tokens("\x1b[?7;2$y\x1b[=67;84;101;114;109;1;332;5;6c\x1b[>c");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, TokenKind::Report);
  EXPECT_EQ(tokens[0].marker, '?');
  EXPECT_EQ(tokens[0].intermediate, '$');
  EXPECT_EQ(tokens[0].final_byte, 'y');
  EXPECT_EQ((std::vector<int>(tokens[0].parameters, tokens[0].parameters + tokens[0].parameter_count)),
            (std::vector<int>{7, 2}));
  EXPECT_EQ(tokens[1].marker, '=');
  EXPECT_EQ(tokens[1].intermediate, 0);
  EXPECT_EQ(tokens[1].parameter_count, 9) << "all counted, the first eight kept";
  EXPECT_EQ((std::vector<int>(tokens[1].parameters, tokens[1].parameters + Token::Parameters)),
            (std::vector<int>{67, 84, 101, 114, 109, 1, 332, 5}));
  EXPECT_EQ(tokens[2].marker, '>');
  EXPECT_EQ(tokens[2].parameter_count, 0);

  tokens = Tokens("\x1b]11;rgb:ff/ff/ff\x07\x1bP1$r2 q\x1b\\\x1b]" + std::string(200, 'x') + "\x1b\\");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, TokenKind::String);
  EXPECT_EQ(tokens[0].introducer, ']');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[0].body), tokens[0].body_length), "11;rgb:ff/ff/ff");
  EXPECT_EQ(tokens[1].introducer, 'P');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[1].body), tokens[1].body_length), "1$r2 q");
  EXPECT_EQ(tokens[2].kind, TokenKind::String);
  EXPECT_EQ(tokens[2].body_length, -1) << "longer than kept: no body to misread";
}

// The cursor's position on a row below the first is an answer; on the
// first, CSI 1 ; m R, it is F3 with modifiers.
TEST(Tokenizer, APositionBelowTheFirstRowIsAnAnswer) {
  std::vector<Token> tokens = Tokens("\x1b[2;3R\x1b[1;5R\x1b[12;80R");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, TokenKind::Report);
  EXPECT_EQ(tokens[0].marker, 0);
  EXPECT_EQ(tokens[0].final_byte, 'R');
  EXPECT_EQ((std::vector<int>(tokens[0].parameters, tokens[0].parameters + tokens[0].parameter_count)),
            (std::vector<int>{2, 3}));
  EXPECT_EQ(tokens[1].kind, TokenKind::Key);
  EXPECT_EQ(tokens[2].kind, TokenKind::Report);
}

// Once every question has been answered nothing but keys can come: ESC P
// and ESC ] are Alt with a key, and a CSI with a private marker is a key
// too.
TEST(Tokenizer, WithNoAnswerToComeEveryByteIsAKey) {
  Tokenizer tokenizer;
  tokenizer.answers = false;
  std::vector<Token> tokens;
  for (unsigned char byte : std::string("\x1bPhi\x1b]x\x1b[?1;2c")) {
    Token out[2];
    int n = Feed(tokenizer, byte, out);
    tokens.insert(tokens.end(), out, out + n);
  }
  EXPECT_FALSE(Unfinished(tokenizer));
  EXPECT_EQ(Keys(tokens), 6);
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[0].bytes), tokens[0].byte_count), "\x1bP");
  EXPECT_EQ(tokens[1].key, 'h');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[3].bytes), tokens[3].byte_count), "\x1b]");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[5].bytes), tokens[5].byte_count), "\x1b[?1;2c");
  tokenizer.answers = false;
  Token out[2];
  Feed(tokenizer, 0x1b, out);
  Feed(tokenizer, ']', out);
  Feed(tokenizer, '1', out);
  EXPECT_FALSE(UnfinishedAnswer(tokenizer));
}

// The same holds for the 8-bit forms: with no answer to come, a 9Dh or a
// 90h begins no string that would swallow the keys after it.
TEST(Tokenizer, WithNoAnswerToComeNoC1StringSwallowsKeys) {
  for (bool utf8 : {false, true}) {
    Tokenizer tokenizer;
    tokenizer.utf8 = utf8;
    tokenizer.answers = false;
    std::vector<Token> tokens =
        Tokens(utf8 ? std::string("\xc2\x9dhi\xc2\x90yo") : std::string("\x9dhi\x90yo"), tokenizer);
    EXPECT_FALSE(Unfinished(tokenizer)) << utf8;
    ASSERT_EQ(Keys(tokens), 6) << utf8;
    EXPECT_EQ(tokens[1].key, 'h') << utf8;
    EXPECT_EQ(tokens[5].key, 'o') << utf8;
  }
}

TEST(Tokenizer, BytesAboveAsciiAreKeysOfTheirOwnOutsideUtf8) {
  EXPECT_EQ(Keys(Tokens("\xc3\xa9", false)), 2);
}

TEST(Tokenizer, KeysAroundRepliesAreKept) {
  std::vector<Token> tokens = Tokens("a\x1b]4;2;rgb:00/aa/00\x1b\\" "b\x1b[?1;2c" "c");
  EXPECT_EQ(Keys(tokens), 3);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[1].kind, TokenKind::String);
  EXPECT_EQ(tokens[3].kind, TokenKind::Report);
  // An escape that cuts a reply short ends it and starts a key of its own.
  tokens = Tokens("\x1b]4;2;rgb:00/aa\x1b[A");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_NE(tokens[0].kind, TokenKind::Key);
  EXPECT_EQ(tokens[1].kind, TokenKind::Key);
}

// An answer is one token to its end, however long: none of it is a key,
// whatever control characters it holds, and what follows it is. What is
// longer than what is kept is counted, not read.
TEST(Tokenizer, AnAnswerIsOneTokenToItsEndHoweverLong) {
  for (const std::string end : {"\x1b\\", "\x07"}) {
    std::vector<Token> tokens = Tokens("\x1b]11;" + std::string(100000, 'x') + "; touch owned\r" + end + "a");
    ASSERT_EQ(tokens.size(), 2u) << end.substr(end.size() - 1);
    EXPECT_EQ(tokens[0].kind, TokenKind::String);
    EXPECT_EQ(tokens[0].body_length, -1);
    EXPECT_EQ(tokens[1].key, 'a');
  }
  EXPECT_EQ(Keys(Tokens("\x1bP" + std::string(2000, 'x'))), 0) << "one that never ends";

  std::string parameters;
  for (int i = 0; i < 100; ++i) parameters += std::to_string(i) + ";";
  std::vector<Token> tokens = Tokens("\x1b[?" + parameters + "1cb");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, TokenKind::Report);
  EXPECT_EQ(tokens[0].marker, '?');
  EXPECT_EQ(tokens[0].final_byte, 'c');
  EXPECT_EQ(tokens[0].parameters[7], 7);
  EXPECT_EQ(tokens[1].key, 'b');
  // No key's sequence is that long.
  tokens = Tokens("\x1b[" + parameters + "1~b");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, TokenKind::Cut);
  EXPECT_EQ(tokens[1].key, 'b');
}

// An answer's CSI cut short by a byte that cannot belong to it is dropped,
// and the byte is what it is on its own.
TEST(Tokenizer, ACutAnswerIsDroppedAndTheByteThatCutItCounts) {
  std::vector<Token> tokens = Tokens("\x1b[?64;1\r\x1b[>41\x1b[A");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].kind, TokenKind::Cut);
  EXPECT_EQ(tokens[1].key, pc::EnterKeystroke);
  EXPECT_EQ(tokens[2].kind, TokenKind::Cut);
  EXPECT_EQ(tokens[3].kind, TokenKind::Key);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[3].bytes), tokens[3].byte_count), "\x1b[A");
}

struct Line {
  bool utf8;
  bool c1_controls;
};
constexpr Line Utf8Line{true, true}, C1Line{false, true}, Cp437Line{false, false};

std::vector<Token> TokensOn(Line line, const std::string& bytes) {
  Tokenizer tokenizer;
  tokenizer.utf8 = line.utf8;
  tokenizer.c1_controls = line.c1_controls;
  return Tokens(bytes, tokenizer);
}

std::string Body(const Token& token) {
  return std::string(reinterpret_cast<const char*>(token.body), token.body_length);
}

// A terminal set to send 8-bit controls answers with C1: 9Bh for ESC [,
// 9Dh for ESC ], 90h for ESC P, 9Ch for ESC \. Where the line's character
// set leaves 80h-9Fh to the C1 controls those bytes are the controls; in
// UTF-8 the characters U+009B and so on are (C2h 9Bh). The answers then
// read as in 7 bits.
TEST(Tokenizer, EightBitControlsReadAsTheirSevenBitForms) {
  struct Case {
    const char* name;
    Line line;
    std::string eight_bit;
    std::string seven_bit;
  } cases[] = {
      {"device attributes", C1Line, "\x9b?62;22c", "\x1b[?62;22c"},
      {"secondary attributes", C1Line, "\x9b>41;379;0c", "\x1b[>41;379;0c"},
      {"a mode report", C1Line, "\x9b?7;2$y", "\x1b[?7;2$y"},
      {"a colour, ST", C1Line, "\x9d" "4;2;rgb:0000/cdcd/0000\x9c", "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\"},
      {"a colour, BEL", C1Line, "\x9d" "11;rgb:ffff/ffff/ffff\x07", "\x1b]11;rgb:ffff/ffff/ffff\x07"},
      {"a colour, 7-bit ST", C1Line, "\x9d" "11;rgb:ffff/ffff/ffff\x1b\\", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\"},
      {"the cursor style", C1Line, "\x90" "1$r2 q\x9c", "\x1bP1$r2 q\x1b\\"},
      {"UTF-8: device attributes", Utf8Line, "\xc2\x9b?62;22c", "\x1b[?62;22c"},
      {"UTF-8: a colour", Utf8Line, "\xc2\x9d" "4;2;rgb:0000/cdcd/0000\xc2\x9c", "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\"},
      {"UTF-8: a colour, BEL", Utf8Line, "\xc2\x9d" "11;rgb:0/0/0\x07", "\x1b]11;rgb:0/0/0\x07"},
      {"UTF-8: the cursor style", Utf8Line, "\xc2\x90" "1$r2 q\xc2\x9c", "\x1bP1$r2 q\x1b\\"},
      {"UTF-8: a title with characters that hold 9Bh and 9Ch", Utf8Line,
       "\xc2\x9dl\xe2\x9c\x93 \xc4\x9b\xc2\x9c", "\x1b]l\xe2\x9c\x93 \xc4\x9b\x1b\\"},
  };
  for (const Case& c : cases) {
    std::vector<Token> eight = TokensOn(c.line, c.eight_bit + "a");
    std::vector<Token> seven = TokensOn(c.line, c.seven_bit + "a");
    ASSERT_EQ(eight.size(), 2u) << c.name;
    ASSERT_EQ(seven.size(), 2u) << c.name;
    const Token &e = eight[0], &s = seven[0];
    EXPECT_EQ(e.kind, s.kind) << c.name;
    EXPECT_NE(e.kind, TokenKind::Key) << c.name;
    EXPECT_EQ(e.marker, s.marker) << c.name;
    EXPECT_EQ(e.intermediate, s.intermediate) << c.name;
    EXPECT_EQ(e.final_byte, s.final_byte) << c.name;
    EXPECT_EQ((std::vector<int>(e.parameters, e.parameters + Token::Parameters)),
              (std::vector<int>(s.parameters, s.parameters + Token::Parameters)))
        << c.name;
    EXPECT_EQ(e.introducer, s.introducer) << c.name;
    EXPECT_EQ(Body(e), Body(s)) << c.name;
    EXPECT_EQ(e.ended_by_bel, s.ended_by_bel) << c.name;
    EXPECT_EQ(eight[1].key, 'a') << c.name;
  }
}

// Keys sent with 8-bit controls are keys, each with the bytes it came as;
// where 80h-9Fh are characters (CP437: cent, E acute, pound) and in UTF-8,
// where a lone byte 80h-9Fh is part of no character, each byte is a key.
TEST(Tokenizer, BytesOfC1ValueAreKeysUnlessTheyBeginAnAnswer) {
  struct Case {
    const char* name;
    Line line;
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"8-bit arrow and F1", C1Line, "\x9b" "A\x8fP\x9b" "15~", {"\x9b" "A", "\x8fP", "\x9b" "15~"}},
      {"8-bit: Latin-1 letters", C1Line, "\xe9\xff", {"\xe9", "\xff"}},
      {"CP437 letters", Cp437Line, "\x9b\x90\x9c\x9d\x8f", {"\x9b", "\x90", "\x9c", "\x9d", "\x8f"}},
      {"UTF-8: lone bytes", Utf8Line, "\x9b" "A\x9d", {"\x9b", "A", "\x9d"}},
      {"UTF-8: characters that hold them", Utf8Line, "\xe2\x9c\x93\xc4\x9b\xc3\x90",
       {"\xe2\x9c\x93", "\xc4\x9b", "\xc3\x90"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const Token& token : TokensOn(c.line, c.bytes)) {
      EXPECT_EQ(token.kind, TokenKind::Key) << c.name;
      keys.emplace_back(reinterpret_cast<const char*>(token.bytes), token.byte_count);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// Random input, now and then long enough to run past every limit of the
// tokenizer. It holds the first bytes of its unfinished token and counts
// the rest, so a byte fed either joins what it holds or completes tokens
// out of what it held and that byte: no token is made of nothing, and
// Finish leaves it as a fresh tokenizer.
TEST(Tokenizer, RandomBytesAllEndInTokens) {
  std::mt19937 random(2026);
  const char alphabet[] = "\x1b[]O P;?>c\\\x07\x80\xbf\xc3\xe2\xf0\xff\x9b\x9c\x9d\x90\x8f\xc2" "a0";
  for (int run = 0; run < 200000; ++run) {
    Tokenizer tokenizer;
    tokenizer.utf8 = run % 4 != 0;
    tokenizer.c1_controls = run % 8 != 0;
    int length = run % 100 == 0 ? 1 + static_cast<int>(random() % 1500) : 1 + static_cast<int>(random() % 12);
    // Runs of the same byte make long sequences and strings.
    uint8_t byte = 0;
    for (int i = 0; i < length; ++i) {
      if (i == 0 || random() % 8 == 0)
        byte = random() % 3 ? static_cast<uint8_t>(alphabet[random() % (sizeof alphabet - 1)])
                            : static_cast<uint8_t>(random());
      int held = tokenizer.length;
      Token out[2];
      int n = Feed(tokenizer, byte, out);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 2);
      ASSERT_GE(tokenizer.length, 0);
      ASSERT_LE(tokenizer.length, Tokenizer::Kept + 1);
      if (n == 0) {
        ASSERT_EQ(tokenizer.length, std::min(held + 1, Tokenizer::Kept + 1))
            << "a byte held joins the unfinished token";
      } else if (held <= Tokenizer::Kept) {
        ASSERT_GE(held + 1 - tokenizer.length, n) << "no token is made of nothing";
      }
      ASSERT_EQ(Unfinished(tokenizer), tokenizer.length > 0) << "the parser holds bytes exactly when it is in a token";
    }
    int held = tokenizer.length;
    Token last;
    ASSERT_EQ(Finish(tokenizer, last), held > 0) << "what is left over ends as one token";
    ASSERT_FALSE(Unfinished(tokenizer));
    ASSERT_EQ(tokenizer.length, 0);
    Token out[2];
    ASSERT_EQ(Feed(tokenizer, 'a', out), 1) << "back to the ground state";
    ASSERT_EQ(out[0].kind, TokenKind::Key);
    ASSERT_EQ(out[0].key, 'a');
  }
}

// Numbers in a reply or a typed sequence can be as long as the bytes that
// come, and nothing bounds what a terminal or a paste sends: every number
// the parser reads saturates at the largest int instead of overflowing (a
// sanitized build aborts on the overflow), and those it does not read
// leave the token as it is.
std::string Saturated(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  std::string value = digits.substr(first);
  std::string most = std::to_string(INT_MAX);
  return value.size() > most.size() || (value.size() == most.size() && value > most) ? most : value;
}

TEST(Tokenizer, AbsurdNumbersSaturate) {
  std::mt19937 random(1992);
  std::vector<std::string> numbers = {"0", "2", "83", "2147483647", "2147483648", "4294967298",
                                      "99999999999999", "00000000000000000002", std::string(40, '9')};
  for (int i = 0; i < 2000; ++i) {
    std::string digits;
    for (int n = 1 + static_cast<int>(random() % 30); n > 0; --n) digits += static_cast<char>('0' + random() % 10);
    numbers.push_back(digits);
  }
  for (const std::string& n : numbers) {
    SCOPED_TRACE(n);
    // A second and third parameter, short enough that a sequence stays
    // within what the parser takes for one (64 bytes).
    std::string other = numbers[random() % numbers.size()];
    other.resize(std::min<size_t>(other.size(), 8));
    int want = std::stoi(Saturated(n));

    std::vector<Token> tokens = Tokens("\x1b[?" + n + ";" + other + "c");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, TokenKind::Report);
    EXPECT_EQ(tokens[0].parameters[0], want);

    tokens = Tokens("\x1b[>" + n + ";" + other + ";" + other + "c");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].marker, '>');
    EXPECT_EQ(tokens[0].parameters[0], want);

    tokens = Tokens("\x1b]4;" + n + ";rgb:18/b2/18\x1b\\");
    ASSERT_EQ(tokens.size(), 1u);
    Reply reply = ReadReply(tokens[0]);
    EXPECT_EQ(reply.kind, ReplyKind::Colour);
    EXPECT_EQ(reply.slot, want);
    EXPECT_TRUE(reply.colour_valid);

    // Keys with parameters: one keystroke each, whatever the numbers (F3
    // with modifiers is CSI 1 ; m R; on a lower row it is the cursor's
    // position, below).
    for (const std::string& key : {"\x1b[" + n + "~", "\x1b[" + n + ";" + other + "~", "\x1b[1;" + n + "A",
                                   "\x1b[1;" + n + "R"}) {
      tokens = Tokens(key);
      ASSERT_EQ(tokens.size(), 1u) << key.substr(1);
      EXPECT_EQ(tokens[0].kind, TokenKind::Key);
      EXPECT_EQ(tokens[0].key, 0xE000);
    }

    // Colour components: one to four hex digits are a colour, more are not.
    std::string hex = n.substr(0, 1 + random() % n.size());
    for (char& c : hex) c = "0123456789abcdefABCDEF"[(c - '0' + random()) % 22];
    for (const std::string& colour : {"rgb:" + hex + "/0/0", "rgb:0/" + hex + "/0", "rgb:0/0/" + hex}) {
      tokens = Tokens("\x1b]4;2;" + colour + "\x07");
      ASSERT_EQ(tokens.size(), 1u) << colour;
      EXPECT_EQ(ReadReply(tokens[0]).kind, ReplyKind::Colour) << colour;
      EXPECT_EQ(ReadReply(tokens[0]).colour_valid, hex.size() <= 4) << colour;
    }
  }
}

}  // namespace
}  // namespace term
