#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/terminal/input.h"

namespace term {
namespace {

std::vector<Token> Parse(const std::string& bytes, bool utf8 = true, bool finish = true) {
  InputParser parser;
  parser.utf8 = utf8;
  std::vector<Token> tokens;
  for (unsigned char byte : bytes) {
    Token out[2];
    int n = Feed(parser, byte, out);
    tokens.insert(tokens.end(), out, out + n);
  }
  Token last;
  if (finish && Finish(parser, last)) tokens.push_back(last);
  return tokens;
}

int Keys(const std::vector<Token>& tokens) {
  int keys = 0;
  for (const Token& t : tokens) keys += t.kind == TokenKind::Key;
  return keys;
}

TEST(InputParser, KeystrokesAreWhatOneKeySends) {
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
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(Parse(c.bytes)), c.keys) << c.name;
}

TEST(InputParser, BytesAboveAsciiAreKeysOfTheirOwnOutsideUtf8) {
  EXPECT_EQ(Keys(Parse("\xc3\xa9", false)), 2);
}

TEST(InputParser, ColourRepliesInEveryFormSeen) {
  struct Case {
    const char* name;
    std::string bytes;
    int slot;
    Rgb8 colour;
  } cases[] = {
      {"xterm, ST", "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\", 2, {0, 0xcd, 0}},
      {"xterm, BEL", "\x1b]4;2;rgb:0000/aaaa/0000\x07", 2, {0, 0xaa, 0}},
      {"two digits (SyncTERM)", "\x1b]4;2;rgb:00/aa/00\x1b\\", 2, {0, 0xaa, 0}},
      {"one and three digits", "\x1b]4;2;rgb:f/800/0\x1b\\", 2, {255, 128, 0}},
      {"tmux leaves the slot out", "\x1b]4;rgb:1818/b2b2/1818\x1b\\", -1, {0x18, 0xb2, 0x18}},
      {"another slot", "\x1b]4;12;rgb:ffff/5555/5555\x1b\\", 12, {255, 0x55, 0x55}},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens = Parse(c.bytes);
    ASSERT_EQ(tokens.size(), 1u) << c.name;
    EXPECT_EQ(tokens[0].kind, TokenKind::ColourReply) << c.name;
    EXPECT_TRUE(tokens[0].colour_valid) << c.name;
    EXPECT_EQ(tokens[0].slot, c.slot) << c.name;
    EXPECT_TRUE(tokens[0].colour == c.colour) << c.name;
  }
}

TEST(InputParser, OtherRepliesAreNeverKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    TokenKind kind;
    int first_parameter;
  } cases[] = {
      {"device attributes", "\x1b[?62;22c", TokenKind::DeviceAttributes, 62},
      {"Linux console attributes", "\x1b[?6c", TokenKind::DeviceAttributes, 6},
      {"secondary attributes of GNU screen", "\x1b[>83;40903;0c", TokenKind::SecondaryAttributes, 83},
      {"a colour that cannot be read", "\x1b]4;2;#00aa00\x1b\\", TokenKind::ColourReply, 0},
      {"a garbled colour reply", "\x1b]4;x;rgb:00/00/00\x07", TokenKind::OtherReply, 0},
      {"another OSC", "\x1b]11;rgb:0000/0000/0000\x1b\\", TokenKind::OtherReply, 0},
      {"a DCS", "\x1bP1$r0m\x1b\\", TokenKind::OtherReply, 0},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens = Parse(c.bytes);
    ASSERT_EQ(tokens.size(), 1u) << c.name;
    EXPECT_EQ(tokens[0].kind, c.kind) << c.name;
    if (c.first_parameter) {
      EXPECT_EQ(tokens[0].first_parameter, c.first_parameter) << c.name;
    }
  }
  std::vector<Token> garbled = Parse("\x1b]4;2;rgb:00/zz/00\x1b\\");
  ASSERT_EQ(garbled.size(), 1u);
  EXPECT_FALSE(garbled[0].colour_valid);
}

TEST(InputParser, KeysAroundRepliesAreKept) {
  std::vector<Token> tokens = Parse("a\x1b]4;2;rgb:00/aa/00\x1b\\" "b\x1b[?1;2c" "c");
  EXPECT_EQ(Keys(tokens), 3);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[1].kind, TokenKind::ColourReply);
  EXPECT_EQ(tokens[3].kind, TokenKind::DeviceAttributes);
  // An escape that cuts a reply short ends it and starts a key of its own.
  tokens = Parse("\x1b]4;2;rgb:00/aa\x1b[A");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_NE(tokens[0].kind, TokenKind::Key);
  EXPECT_EQ(tokens[1].kind, TokenKind::Key);
}

TEST(InputParser, AnUnendingStringEndsAsOneKeyAndTheRestGoesOn) {
  std::string bytes = "\x1b]" + std::string(2000, 'x');
  std::vector<Token> tokens = Parse(bytes);
  EXPECT_EQ(tokens.front().kind, TokenKind::Key);
  EXPECT_GT(Keys(tokens), 1000);
}

// Random input: every run ends, every byte goes into some token, the parser
// holds only its fixed state.
TEST(InputParser, RandomBytesAlwaysEndInTokens) {
  std::mt19937 random(2026);
  const char alphabet[] = "\x1b[]O P;?>c\\\x07\x80\xbf\xc3\xe2\xf0\xff" "a0";
  size_t total_tokens = 0;
  for (int run = 0; run < 1000000; ++run) {
    InputParser parser;
    int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      uint8_t byte = random() % 3 ? static_cast<uint8_t>(alphabet[random() % (sizeof alphabet - 1)])
                                  : static_cast<uint8_t>(random());
      Token out[2];
      int n = Feed(parser, byte, out);
      ASSERT_LE(n, 2);
      total_tokens += static_cast<size_t>(n);
      ASSERT_LE(parser.length, 513);
    }
    bool open = Unfinished(parser);
    Token last;
    ASSERT_EQ(Finish(parser, last), open) << "what is left over ends as one token";
    ASSERT_FALSE(Unfinished(parser));
    bool finished = open;
    total_tokens += finished;
  }
  EXPECT_GT(total_tokens, 1000000u);
}

TEST(ParseColour, Table) {
  struct Case {
    const char* text;
    bool ok;
    Rgb8 colour;
  } cases[] = {
      {"rgb:ff/00/80", true, {255, 0, 128}},
      {"rgb:FFFF/0000/8080", true, {255, 0, 128}},
      {"rgb:aaa/555/000", true, {170, 85, 0}},
      {"rgb:1/2/3", true, {17, 34, 51}},
      {"rgb:ff/00", false, {}},
      {"rgb:ff/00/00/00", false, {}},
      {"rgb:fffff/0/0", false, {}},
      {"rgb:/00/00", false, {}},
      {"#ff0000", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    Rgb8 colour{1, 2, 3};
    std::string text = c.text;
    EXPECT_EQ(ParseColour(text.data(), static_cast<int>(text.size()), colour), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(colour == c.colour) << c.text;
    }
  }
}

}  // namespace
}  // namespace term
