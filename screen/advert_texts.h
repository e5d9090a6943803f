// The texts of the advertisement: the banner, the five lines about the
// board and the frame around them, in CP437.
#ifndef KESTRAVO_SCREEN_ADVERT_TEXTS_H
#define KESTRAVO_SCREEN_ADVERT_TEXTS_H

#include "screen/board.h"
#include "screen/text.h"

namespace kestravo {

// The banner is the board's name in leaning capitals, read at half a cell
// across: full block DBh is both halves of a cell, DDh the left half, DEh
// the right half. Strokes are one cell wide and every row sits half a cell
// left of the one above. It is written here as the picture it is, in UTF-8,
// and turned into CP437 by the compiler.
constexpr int BannerWidth = 78;  // columns 79 and 80 stay blank

namespace banner_picture {

constexpr bool Follows(const char* at, unsigned char a, unsigned char b, unsigned char c) {
  return static_cast<unsigned char>(at[0]) == a && static_cast<unsigned char>(at[1]) == b &&
         static_cast<unsigned char>(at[2]) == c;
}

// Anything but the four glyphs, and any glyph past the width, comes out as
// '?'; a row too short leaves zeros. AreBannerRows below refuses both.
template <int N>
constexpr Text<BannerWidth> Blocks(const char (&utf8)[N]) {
  Text<BannerWidth> row{};
  int column = 0;
  for (int i = 0; i < N - 1; ++column) {
    char ch = '?';
    if (utf8[i] == ' ') {
      ch = ' ';
      i += 1;
    } else if (i + 3 <= N - 1 && Follows(utf8 + i, 0xE2, 0x96, 0x88)) {  // U+2588
      ch = glyph::FullBlock;
      i += 3;
    } else if (i + 3 <= N - 1 && Follows(utf8 + i, 0xE2, 0x96, 0x8C)) {  // U+258C
      ch = glyph::LeftHalf;
      i += 3;
    } else if (i + 3 <= N - 1 && Follows(utf8 + i, 0xE2, 0x96, 0x90)) {  // U+2590
      ch = glyph::RightHalf;
      i += 3;
    } else {
      i += 1;
    }
    if (column < BannerWidth)
      row.chars[column] = ch;
    else
      row.chars[BannerWidth - 1] = '?';  // too wide
  }
  return row;
}

template <int N>
constexpr bool AreBannerRows(const Text<BannerWidth> (&rows)[N]) {
  for (const Text<BannerWidth>& row : rows)
    for (int i = 0; i < BannerWidth; ++i) {
      char ch = row.chars[i];
      if (ch != ' ' && ch != glyph::FullBlock && ch != glyph::LeftHalf && ch != glyph::RightHalf) return false;
    }
  return true;
}

}  // namespace banner_picture

constexpr Text<BannerWidth> BannerRows[5] = {
    banner_picture::Blocks(u8"   ████ █  █ ████   ███▌ ███▌ █ █   █ ███▌ █    ████ ▐███ ███▌ ████ ▐███ ████ "),
    banner_picture::Blocks(u8"    █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌ ▐▌▐▌▐█▌ ▐▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌ ▐▌▐▌   ▐▌     █   "),
    banner_picture::Blocks(u8"   ▐▌  ████ ███    ███▌ ███▌ █ █ █ █ █  █ █    ███  █    ███▌ ███  ▐██▌  ▐▌   "),
    banner_picture::Blocks(u8"   █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌▐▌ ▐▌▐▌ ▐█▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌▐▌ ▐▌      ▐▌  █    "),
    banner_picture::Blocks(u8"  ▐▌  █  █ ████   ███▌ █  █ █ █   █ ███▌ ████ ████ ▐███ █  █ ████ ███▌  ▐▌    "),
};

static_assert(banner_picture::AreBannerRows(BannerRows),
              "every banner row must be 78 cells of full, left-half and right-half blocks and spaces");

// The lines about the board, each written from its own cell with a line end
// after it; they lie between columns 8 and 73, inside the frame. The ∞ (ECh)
// separators come out dark gray. Zeros are written as Theta (E9h), except
// the first of 17,0ΘΘ and the one of 520, which the board keeps as digits.
struct InfoLine {
  int column;  // 1-based, as the console counts
  int row;
  const char* text;
};

constexpr auto PhoneLine = Literal("\xEC ") + TelephoneNumber(Literal(" ")) + Literal(" \xEC By ") + SysopName +
                           Literal(" \xEC CD-ROM \xEC 3.3 Gigabytes \xEC");
constexpr auto SpeedsLine = ZerosAsTheta(
    Literal("\xEC 1200/2400/9600/14,400/16,800/19,200/21,600/24,000/26,400/28,800\xEC"));
constexpr auto SoftwareLine = Literal("\xEC Remote Access V2.\xE9" "2+ \xEC FidoNet@") + NodeAddress +
                              Literal(" \xEC 520+ Users \xEC");
constexpr auto CallsLine = Literal("\xEC 17,0\xE9\xE9+ Calls Since May 1st, 1992! \xEC 68 Conferences \xEC");
constexpr auto TownLine = Literal("     \xEC Orrindale Gap's LARGEST and FASTEST BBS \xEC");

static_assert(decltype(PhoneLine)::Length == 63, "line 1 must be 63 characters: columns 10 to 72");
static_assert(decltype(SpeedsLine)::Length == 66, "line 2 must be 66 characters: columns 8 to 73");
static_assert(decltype(SoftwareLine)::Length == 57, "line 3 must be 57 characters: columns 13 to 69");
static_assert(decltype(CallsLine)::Length == 55, "line 4 must be 55 characters: columns 14 to 68");
static_assert(decltype(TownLine)::Length == 48, "line 5 must be 48 characters: columns 15 to 62");

constexpr InfoLine InfoLines[5] = {
    {10, 7, PhoneLine.c_str()},
    {8, 8, SpeedsLine.c_str()},
    {13, 9, SoftwareLine.c_str()},
    {14, 10, CallsLine.c_str()},
    {15, 11, TownLine.c_str()},
};

// The frame around the lines: columns 7 to 74, rows 6 to 12, in the
// box-drawing glyphs ┌ DAh, ─ C4h, ┐ BFh, │ B3h, └ C0h and ┘ D9h. The
// bottom edge starts at column 1 with six blanks in light red, which show
// nothing on the black.
constexpr int FrameLeft = 7;
constexpr int FrameRight = 74;
constexpr int FrameTop = 6;
constexpr auto FrameTopEdge = Repeated<1>(glyph::TopLeft) + Repeated<66>(glyph::Horizontal) +
                              Repeated<1>(glyph::TopRight);
constexpr char FrameSide = glyph::Vertical;
constexpr auto FrameBottomLeft = Literal("      ") + Repeated<1>(glyph::BottomLeft);
constexpr auto FrameBottomRest = Repeated<66>(glyph::Horizontal) + Repeated<1>(glyph::BottomRight);

static_assert(decltype(FrameTopEdge)::Length == FrameRight - FrameLeft + 1, "the top edge must span the frame");
static_assert(decltype(FrameBottomLeft)::Length + decltype(FrameBottomRest)::Length == FrameRight,
              "the bottom edge must run from column 1 to the right side");

}  // namespace kestravo

#endif
