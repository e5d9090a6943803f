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

TEST(Tokenizer, AnUnendingStringEndsAsOneKeyAndTheRestGoesOn) {
  std::string bytes = "\x1b]" + std::string(2000, 'x');
  std::vector<Token> tokens = Tokens(bytes);
  EXPECT_EQ(tokens.front().kind, TokenKind::Key);
  EXPECT_GT(Keys(tokens), 1000);
}

// Random input, now and then long enough to run past every limit of the
// parser. The parser holds the bytes of its unfinished token and nothing
// else, so a byte fed either joins what it holds or completes tokens out of
// what it held and that byte: no byte is lost or counted twice, no token is
// made of nothing, none is longer than the longest the parser takes (an OSC
// or DCS string of 512 bytes and its two-byte terminator), and Finish
// leaves it as a fresh parser.
TEST(Tokenizer, RandomBytesAllEndInTokens) {
  constexpr int LongestToken = 2 + 512 + 2;
  std::mt19937 random(2026);
  const char alphabet[] = "\x1b[]O P;?>c\\\x07\x80\xbf\xc3\xe2\xf0\xff" "a0";
  for (int run = 0; run < 200000; ++run) {
    Tokenizer tokenizer;
    tokenizer.utf8 = run % 4 != 0;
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
      int completed = held + 1 - tokenizer.length;  // bytes that went into the n tokens
      if (n == 0) {
        ASSERT_EQ(completed, 0) << "a byte held joins the unfinished token";
      } else {
        ASSERT_GE(completed, n) << "no token is made of nothing";
        ASSERT_LE(completed, n * LongestToken);
      }
      ASSERT_LT(tokenizer.length, LongestToken);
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
