#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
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
      {"Alt and a letter of two and of three bytes", "\x1b\xc3\xa9\x1b\xe2\x82\xac", 2},
      {"rxvt-unicode's Shift+Home, then a letter", "\x1b[7$a", 2},
      {"rxvt-unicode's Shift+Delete and Shift+F11", "\x1b[3$\x1b[23$", 2},
      {"SS3 with a modifier: Shift+F1, then a letter", "\x1bO2Pa", 2},
      {"SS3 with two parameters", "\x1bO1;5Q", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(Parse(c.bytes)), c.keys) << c.name;
}

// A key keeps the bytes it came as, to be given back unread.
TEST(InputParser, AKeyKeepsItsBytes) {
  for (const std::string bytes : {"a", "\x1b[7$", "\x1bO2P", "\x1b\xc3\xa9", "\x1b[15~", "\xe2\x88\x9e", "\x1b"}) {
    std::vector<Token> tokens = Parse(bytes);
    ASSERT_EQ(tokens.size(), 1u) << bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tokens[0].bytes), tokens[0].byte_count), bytes);
  }
  std::vector<Token> long_key = Parse("\x1b[1;2;3;4;5;6;7;8~");
  ASSERT_EQ(long_key.size(), 1u);
  EXPECT_EQ(long_key[0].byte_count, 0) << "no part of a key too long to keep";
}

TEST(InputParser, DefaultColoursAndCtermAreRead) {
  std::vector<Token> tokens = Parse("\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]10;rgb:00/00/00\x1b\\");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].slot, 11);
  EXPECT_TRUE(tokens[0].colour_valid);
  EXPECT_TRUE(tokens[0].colour == (Rgb8{255, 255, 255}));
  EXPECT_EQ(tokens[1].slot, 10);
  EXPECT_TRUE(Parse("\x1b[=67;84;101;114;109;1;332c")[0].cterm);
  EXPECT_FALSE(Parse("\x1b[=1;2c")[0].cterm);
  EXPECT_FALSE(Parse("\x1b[?62;22c")[0].cterm);
}

// A string that has begun and never ends is an answer cut short, not a
// key; ESC ] and ESC P alone are Alt with a key.
TEST(InputParser, AStringCutShortIsNoKey) {
  EXPECT_EQ(Keys(Parse("\x1b]4;2;rgb:00/a")), 0);
  EXPECT_EQ(Keys(Parse("\x1bP1$r")), 0);
  EXPECT_EQ(Keys(Parse("\x1b]")), 1);
  EXPECT_EQ(Keys(Parse("\x1bP")), 1);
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
      {"another OSC", "\x1b]12;rgb:0000/0000/0000\x1b\\", TokenKind::OtherReply, 0},
      {"a DCS", "\x1bP1$r0m\x1b\\", TokenKind::OtherReply, 0},
      {"CTerm's device attributes", "\x1b[=67;84;101;114;109;1;332c", TokenKind::DeviceAttributes, 67},
      {"CTerm's extended attributes", "\x1b[<0;1;2;3;4;5;6;7;8c", TokenKind::OtherReply, 0},
      {"tertiary attributes", "\x1bP!|00000000\x1b\\", TokenKind::OtherReply, 0},
      {"the cursor style", "\x1bP1$r2 q\x1b\\", TokenKind::CursorStyleReply, 2},
      {"the cursor style unknown", "\x1bP0$r\x1b\\", TokenKind::OtherReply, 0},
      {"the cursor style, 0 and 1 swapped", "\x1bP0$r4 q\x1b\\", TokenKind::CursorStyleReply, 4},
      {"the default background", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", TokenKind::DefaultColourReply, 0},
      {"the default foreground, BEL", "\x1b]10;rgb:00/00/00\x07", TokenKind::DefaultColourReply, 0},
      {"a mode report", "\x1b[?7;2$y", TokenKind::ModeReport, 2},
      {"a mouse report left on by another program", "\x1b[<0;12;5M", TokenKind::OtherReply, 0},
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

// Random input, now and then long enough to run past every limit of the
// parser. The parser holds the bytes of its unfinished token and nothing
// else, so a byte fed either joins what it holds or completes tokens out of
// what it held and that byte: no byte is lost or counted twice, no token is
// made of nothing, none is longer than the longest the parser takes (an OSC
// or DCS string of 512 bytes and its two-byte terminator), and Finish
// leaves it as a fresh parser.
TEST(InputParser, RandomBytesAllEndInTokens) {
  constexpr int LongestToken = 2 + 512 + 2;
  std::mt19937 random(2026);
  const char alphabet[] = "\x1b[]O P;?>c\\\x07\x80\xbf\xc3\xe2\xf0\xff" "a0";
  for (int run = 0; run < 200000; ++run) {
    InputParser parser;
    parser.utf8 = run % 4 != 0;
    int length = run % 100 == 0 ? 1 + static_cast<int>(random() % 1500) : 1 + static_cast<int>(random() % 12);
    // Runs of the same byte make long sequences and strings.
    uint8_t byte = 0;
    for (int i = 0; i < length; ++i) {
      if (i == 0 || random() % 8 == 0)
        byte = random() % 3 ? static_cast<uint8_t>(alphabet[random() % (sizeof alphabet - 1)])
                            : static_cast<uint8_t>(random());
      int held = parser.length;
      Token out[2];
      int n = Feed(parser, byte, out);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 2);
      ASSERT_GE(parser.length, 0);
      int completed = held + 1 - parser.length;  // bytes that went into the n tokens
      if (n == 0) {
        ASSERT_EQ(completed, 0) << "a byte held joins the unfinished token";
      } else {
        ASSERT_GE(completed, n) << "no token is made of nothing";
        ASSERT_LE(completed, n * LongestToken);
      }
      ASSERT_LT(parser.length, LongestToken);
      ASSERT_EQ(Unfinished(parser), parser.length > 0) << "the parser holds bytes exactly when it is in a token";
    }
    int held = parser.length;
    Token last;
    ASSERT_EQ(Finish(parser, last), held > 0) << "what is left over ends as one token";
    ASSERT_FALSE(Unfinished(parser));
    ASSERT_EQ(parser.length, 0);
    Token out[2];
    ASSERT_EQ(Feed(parser, 'a', out), 1) << "back to the ground state";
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

TEST(InputParser, AbsurdNumbersSaturate) {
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

    std::vector<Token> tokens = Parse("\x1b[?" + n + ";" + other + "c");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, TokenKind::DeviceAttributes);
    EXPECT_EQ(tokens[0].first_parameter, want);

    tokens = Parse("\x1b[>" + n + ";" + other + ";" + other + "c");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, TokenKind::SecondaryAttributes);
    EXPECT_EQ(tokens[0].first_parameter, want);

    tokens = Parse("\x1b]4;" + n + ";rgb:18/b2/18\x1b\\");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, TokenKind::ColourReply);
    EXPECT_EQ(tokens[0].slot, want);
    EXPECT_TRUE(tokens[0].colour_valid);

    // Keys with parameters: one keystroke each, whatever the numbers.
    for (const std::string& key : {"\x1b[" + n + "~", "\x1b[" + n + ";" + other + "~", "\x1b[1;" + n + "A",
                                   "\x1b[" + other + ";" + n + "R"}) {
      tokens = Parse(key);
      ASSERT_EQ(tokens.size(), 1u) << key.substr(1);
      EXPECT_EQ(tokens[0].kind, TokenKind::Key);
      EXPECT_EQ(tokens[0].key, 0xE000);
    }

    // Colour components: one to four hex digits are a colour, more are not.
    std::string hex = n.substr(0, 1 + random() % n.size());
    for (char& c : hex) c = "0123456789abcdefABCDEF"[(c - '0' + random()) % 22];
    for (const std::string& colour : {"rgb:" + hex + "/0/0", "rgb:0/" + hex + "/0", "rgb:0/0/" + hex}) {
      tokens = Parse("\x1b]4;2;" + colour + "\x07");
      ASSERT_EQ(tokens.size(), 1u) << colour;
      EXPECT_EQ(tokens[0].kind, TokenKind::ColourReply) << colour;
      EXPECT_EQ(tokens[0].colour_valid, hex.size() <= 4) << colour;
    }
  }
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

// A terminal widens an 8-bit colour to the four digits of a 16-bit
// component either by repeating the byte (xterm: cdcd) or by padding it
// with zeros (rxvt-unicode: cd00); both must read back as the byte, or the
// set-and-read-back probe sees another colour than it set. One to three
// digits are scaled as X11 scales them.
TEST(ParseColour, ComponentForms) {
  struct Case {
    const char* name;
    const char* text;
    Rgb8 colour;
  } cases[] = {
      {"xterm repeats the byte", "rgb:0000/cdcd/0000", {0, 0xcd, 0}},
      {"rxvt-unicode pads it", "rgb:0000/aa00/0000", {0, 0xaa, 0}},
      {"rxvt-unicode, white", "rgb:ff00/ff00/ff00", {0xff, 0xff, 0xff}},
      {"four digits of neither form", "rgb:12ff/80c0/0001", {0x12, 0x80, 0x00}},
      {"one digit", "rgb:f/8/1", {0xff, 0x88, 0x11}},
      {"two digits", "rgb:ff/aa/01", {0xff, 0xaa, 0x01}},
      {"three digits", "rgb:fff/800/aaa", {0xff, 0x80, 0xaa}},
      {"three digits, scaled not cut", "rgb:7ff/001/ffe", {0x7f, 0x00, 0xff}},
  };
  for (const Case& c : cases) {
    Rgb8 colour{1, 2, 3};
    std::string text = c.text;
    ASSERT_TRUE(ParseColour(text.data(), static_cast<int>(text.size()), colour)) << c.name;
    EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue}),
              (std::vector<int>{c.colour.red, c.colour.green, c.colour.blue}))
        << c.name << ": " << c.text;
  }
}

TEST(ParseColour, EveryEightBitValueReadsBackInBothForms) {
  for (int value = 0; value < 256; ++value) {
    char repeated[32], padded[32];
    snprintf(repeated, sizeof repeated, "rgb:%02x%02x/%02x%02x/%02x%02x", value, value, value, value, value, value);
    snprintf(padded, sizeof padded, "rgb:%02x00/%02x00/%02x00", value, value, value);
    for (const char* text : {repeated, padded}) {
      Rgb8 colour{};
      ASSERT_TRUE(ParseColour(text, static_cast<int>(strlen(text)), colour)) << text;
      EXPECT_TRUE(colour == (Rgb8{static_cast<uint8_t>(value), static_cast<uint8_t>(value),
                                  static_cast<uint8_t>(value)}))
          << text << " read as " << +colour.red << ", " << +colour.green << ", " << +colour.blue;
    }
  }
}

}  // namespace
}  // namespace term
