// The ANSI art file read back through libvterm, as a BBS caller's terminal
// would show it, and its SAUCE record field by field.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "export/pictures.h"
#include "pc/simulated/record.h"
#include "pc/cp437/cp437.h"
#include "screen/board.h"
#include "reference.h"

namespace {

exporter::Bytes Ans() {
  sim::Recording recording;
  std::string error;
  EXPECT_TRUE(sim::RecordWholeRun(recording, error)) << error;
  exporter::Bytes ans;
  EXPECT_TRUE(exporter::EncodeAns(recording.advert, exporter::AdvertSauce(), ans, error)) << error;
  return ans;
}

// ANSI's colour numbers, red green blue from bit 0, in the PC's order.
constexpr int PcOfAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Shown {
  char32_t ch;
  int fg, bg;  // PC text colours
};

// A terminal of exactly 80 x 25, the screen the picture is made for, that
// counts the rows it scrolls off its top.
struct Viewer {
  static constexpr int Rows = 25;
  VTerm* vt = vterm_new(Rows, 80);
  VTermScreen* screen;
  VTermScreenCallbacks callbacks{};
  int scrolled = 0;
  explicit Viewer(const std::string& utf8) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    callbacks.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Viewer*>(user)->scrolled;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, utf8.data(), utf8.size());
  }
  ~Viewer() { vterm_free(vt); }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
  Shown At(int column, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    Shown shown;
    shown.ch = cell.chars[0] ? cell.chars[0] : U' ';
    shown.fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : PcOfAnsiColour[cell.fg.indexed.idx & 7];
    if (cell.attrs.bold) shown.fg += 8;
    shown.bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : PcOfAnsiColour[cell.bg.indexed.idx & 7];
    return shown;
  }
};

std::string Utf8FromCp437(const exporter::Bytes& bytes) {
  std::string utf8;
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      utf8 += static_cast<char>(b);
      continue;
    }
    char out[4];
    utf8.append(out, static_cast<size_t>(pc::EncodeUtf8(pc::Cp437ToUnicode(b), out)));
  }
  return utf8;
}

uint32_t Le(const exporter::Bytes& bytes, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<size_t>(i)];
  return v;
}

// The rows of the advertisement that show something: the banner, the frame
// and the lines inside it.
constexpr int PictureRows = 12;

TEST(ExportAns, AViewerOf80x25ShowsTheAdvertisementCellForCellAndScrollsNothing) {
  exporter::Bytes ans = Ans();
  ASSERT_GT(ans.size(), exporter::SauceBytes + 1);
  size_t text_bytes = ans.size() - exporter::SauceBytes - 1;
  ASSERT_EQ(ans[text_bytes], 0x1A) << "the end-of-file byte before the record";
  exporter::Bytes text(ans.begin(), ans.begin() + static_cast<long>(text_bytes));
  for (uint8_t b : text) ASSERT_NE(b, 0x1A) << "no end-of-file byte inside the picture";

  // Only the SGR codes of ANSI.SYS: 0, 1, 30-37, 40-47.
  std::string s(text.begin(), text.end());
  for (size_t at = s.find('\x1B'); at != std::string::npos; at = s.find('\x1B', at + 1)) {
    size_t end = s.find('m', at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(s[at + 1], '[');
    std::string codes = s.substr(at + 2, end - at - 2) + ";";
    for (size_t from = 0, semi; (semi = codes.find(';', from)) != std::string::npos; from = semi + 1) {
      int code = std::stoi(codes.substr(from, semi - from));
      EXPECT_TRUE(code == 0 || code == 1 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47)) << code;
    }
  }

  Viewer viewer(Utf8FromCp437(text));
  vga::Machine advert = reference::Advert();
  int differ = 0;
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      pc::Cell cell = advert.cells[row][column];
      Shown shown = viewer.At(column, row);
      bool blank = cell.ch == ' ';
      bool same = shown.ch == pc::Cp437ToUnicode(cell.ch) && shown.bg == (cell.attr >> 4 & 7) &&
                  (blank || shown.fg == (cell.attr & 0x0F));
      if (!same && ++differ <= 5)
        ADD_FAILURE() << "cell " << column + 1 << "," << row + 1 << ": U+" << std::hex << int(shown.ch) << " in "
                      << shown.fg << " on " << shown.bg << ", not code " << int(cell.ch) << " in attribute "
                      << int(cell.attr);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(viewer.scrolled, 0) << "rows scrolled off the top";
  VTermPos cursor = viewer.Cursor();
  EXPECT_EQ(cursor.row, PictureRows) << "the cursor ends on the row below the picture";
  EXPECT_EQ(cursor.col, 0);

  // Every row that shows something, and no other, ends in CR LF before
  // column 80.
  size_t rows = 0, from = 0;
  for (size_t at; (at = s.find("\r\n", from)) != std::string::npos; from = at + 2, ++rows) {
  }
  EXPECT_EQ(rows, size_t{PictureRows});
}

// Screens other than the advertisement: how many rows the file keeps, and
// the two it refuses, as a viewer would wrap or scroll them.
TEST(ExportAns, KeepsTheRowsThatShowSomethingAndRefusesWhatWouldWrapOrScroll) {
  struct Case {
    const char* what;
    int column, row;  // 1-based; 0: an empty screen
    pc::Cell cell;
    int rows;         // in the file and the SAUCE record; -1: refused
    const char* error;
  } cases[] = {
      {"an empty screen", 0, 0, {' ', 0x07}, 0, ""},
      {"a letter on row 1", 5, 1, {'A', 0x07}, 1, ""},
      {"a blank on blue on row 24", 1, 24, {' ', 0x17}, 24, ""},
      {"a blank in white on black on row 24", 1, 24, {' ', 0x0F}, 0, ""},
      {"a letter on row 25", 1, 25, {'A', 0x07}, -1,
       "row 25 shows something, and its line end would scroll an 80 x 25 screen"},
      {"a letter in column 80", 80, 3, {'A', 0x07}, -1, "row 3 reaches column 80, where a viewer wraps it"},
  };
  for (const Case& c : cases) {
    vga::Machine screen{};
    for (auto& row : screen.cells)
      for (pc::Cell& cell : row) cell = pc::Cell{' ', 0x07};
    if (c.row) screen.cells[c.row - 1][c.column - 1] = c.cell;
    exporter::Bytes ans;
    std::string error;
    bool written = exporter::EncodeAns(screen, exporter::AdvertSauce(), ans, error);
    EXPECT_EQ(written, c.rows >= 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (!written) continue;
    std::string s(ans.begin(), ans.end() - static_cast<long>(exporter::SauceBytes + 1));
    size_t rows = 0;
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++rows;
    EXPECT_EQ(rows, size_t(c.rows)) << c.what;
    EXPECT_EQ(Le(ans, ans.size() - exporter::SauceBytes + 98, 2), uint32_t(c.rows)) << c.what;
    Viewer viewer(Utf8FromCp437(exporter::Bytes(s.begin(), s.end())));
    EXPECT_EQ(viewer.scrolled, 0) << c.what;
    if (c.row) {
      Shown shown = viewer.At(c.column - 1, c.row - 1);
      EXPECT_EQ(shown.bg, c.cell.attr >> 4) << c.what;
    }
  }
}

TEST(ExportAns, TheSauceRecordAsWritten) {
  exporter::Bytes ans = Ans();
  ASSERT_GT(ans.size(), exporter::SauceBytes);
  size_t at = ans.size() - exporter::SauceBytes;
  auto field = [&](size_t offset, size_t length) {
    return std::string(ans.begin() + static_cast<long>(at + offset), ans.begin() + static_cast<long>(at + offset + length));
  };
  EXPECT_EQ(field(0, 7), "SAUCE00");
  // The board and its sysop, as the board's facts have them, blank-padded.
  EXPECT_EQ(field(7, 35), kestravo::BoardName.c_str() + std::string(35 - kestravo::BoardName.Length, ' '));
  EXPECT_EQ(field(42, 20), kestravo::SysopName.c_str() + std::string(20 - kestravo::SysopName.Length, ' '));
  EXPECT_EQ(field(62, 20), std::string(20, ' '));
  EXPECT_EQ(field(82, 8), KESTRAVO_RELEASE_DATE) << "the release's date, not the day of the run";
  EXPECT_EQ(Le(ans, at + 90, 4), ans.size() - exporter::SauceBytes - 1) << "the size without 1Ah and the record";
  EXPECT_EQ(ans[at + 94], 1) << "data type: character";
  EXPECT_EQ(ans[at + 95], 1) << "file type: ANSi";
  EXPECT_EQ(Le(ans, at + 96, 2), 80u);
  EXPECT_EQ(Le(ans, at + 98, 2), uint32_t{PictureRows}) << "the rows the file has";
  EXPECT_EQ(Le(ans, at + 100, 4), 0u);
  EXPECT_EQ(ans[at + 104], 0) << "no comments";
  EXPECT_EQ(ans[at + 105], 0x0C) << "9-pixel letter spacing, legacy aspect ratio";
  EXPECT_EQ(field(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  EXPECT_EQ(Ans(), ans) << "the same bytes every time";
}

}  // namespace
