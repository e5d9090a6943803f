#include <string.h>

#include "export/pictures.h"
#include "pc/machine.h"
#include "screen/board.h"

namespace exporter {

namespace {

constexpr char Escape = '\x1B';
constexpr uint8_t EndOfFile = 0x1A;  // where DOS's TYPE, and every ANSI viewer, stops reading

// The SAUCE record, version 00: its fields in order, the text ones padded
// with spaces and the font's name with NULs, numbers little-endian.
constexpr char SauceId[] = "SAUCE00";    // "SAUCE" and the version, "00"
constexpr size_t SauceIdBytes = 7;
constexpr size_t TitleBytes = 35;
constexpr size_t AuthorBytes = 20;
constexpr size_t GroupBytes = 20;
constexpr size_t DateBytes = 8;          // CCYYMMDD
constexpr uint8_t DataTypeCharacter = 1; // text that a character set draws
constexpr uint8_t FileTypeAnsi = 1;      // of those, ANSI art ("ANSi")
constexpr uint16_t UnusedTypeInfo = 0;   // TInfo3 and TInfo4 mean nothing for ANSi
constexpr uint8_t NoCommentLines = 0;    // no comment block before the record
constexpr size_t FontNameBytes = 22;     // TInfoS

// A cell that shows nothing but its background.
bool Blank(pc::Cell cell) { return pc::IsBlankCode(cell.ch); }
// One that shows nothing on the viewer's black, so that a row may end
// before it.
bool Invisible(pc::Cell cell) { return Blank(cell) && (cell.attr & 0x70) == 0; }

struct Pen {
  int foreground;  // 0 to 15
  int background;  // 0 to 7
};

// The shortest SGR that moves the pen to want. Bold is the only way to the
// bright foregrounds, and only a reset takes it away again.
void Sgr(std::string& out, Pen& pen, Pen want, bool blank) {
  if (blank) want.foreground = pen.foreground;  // a blank shows no foreground
  if (want.foreground == pen.foreground && want.background == pen.background) return;
  std::string codes;
  bool bold = want.foreground >= 8, was_bold = pen.foreground >= 8;
  if (was_bold && !bold) {
    codes = "0";
    pen = Pen{7, 0};
  }
  auto add = [&](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  if (bold && !was_bold) add(1);
  auto ansi = [](int colour) { return pc::AnsiOfPcColour(static_cast<uint8_t>(colour & 7)); };
  if ((want.foreground & 7) != (pen.foreground & 7)) add(30 + ansi(want.foreground));
  if (want.background != pen.background) add(40 + ansi(want.background));
  if (!codes.empty()) out += std::string(1, Escape) + "[" + codes + "m";
  pen = want;
}

void Field(Bytes& out, const std::string& text, size_t width, char pad) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}

void Le16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Le32(Bytes& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

}  // namespace

Sauce AdvertSauce() {
  Sauce sauce;
  sauce.title = kestravo::BoardName.c_str();
  sauce.author = kestravo::SysopName.c_str();
  sauce.date = KESTRAVO_RELEASE_DATE;
  sauce.columns = pc::Columns;
  sauce.flags = SauceNinePixelSpacing | SauceLegacyAspect;
  sauce.font = "IBM VGA";
  return sauce;
}

bool EncodeAns(const vga::Machine& screen, const Sauce& sauce, Bytes& ans, std::string& error) {
  // Rows down to the last one that shows something, and no further: each
  // ends with CR LF, so that the cursor stands below the picture, and a
  // 25th line end would scroll the screen the picture was made for.
  int rows = pc::Rows;
  auto row_shows_nothing = [&](int row) {
    for (pc::Cell cell : screen.cells[row])
      if (!Invisible(cell)) return false;
    return true;
  };
  while (rows > 0 && row_shows_nothing(rows - 1)) --rows;
  if (rows == pc::Rows) {
    error = "row 25 shows something, and its line end would scroll an 80 x 25 screen";
    return false;
  }

  // Start from the viewer's reset pen, which is the PC's light gray on black.
  std::string text = std::string(1, Escape) + "[0m";
  Pen pen{7, 0};
  for (int row = 0; row < rows; ++row) {
    int end = pc::Columns;
    while (end > 0 && Invisible(screen.cells[row][end - 1])) --end;
    if (end == pc::Columns) {
      error = "row " + std::to_string(row + 1) + " reaches column 80, where a viewer wraps it";
      return false;
    }
    for (int column = 0; column < end; ++column) {
      pc::Cell cell = screen.cells[row][column];
      Sgr(text, pen, Pen{cell.attr & 0x0F, (cell.attr >> 4) & 0x07}, Blank(cell));
      text += static_cast<char>(cell.ch == 0x00 ? ' ' : cell.ch);
    }
    // The line end in the viewer's default pen, so that a background never
    // runs out into the rest of its row.
    if (pen.background != 0) Sgr(text, pen, Pen{pen.foreground, 0}, true);
    text += "\r\n";
  }
  text += std::string(1, Escape) + "[0m";

  ans.assign(text.begin(), text.end());
  uint32_t file_size = static_cast<uint32_t>(ans.size());
  ans.push_back(EndOfFile);
  size_t sauce_at = ans.size();
  Field(ans, SauceId, SauceIdBytes, ' ');
  Field(ans, sauce.title, TitleBytes, ' ');
  Field(ans, sauce.author, AuthorBytes, ' ');
  Field(ans, sauce.group, GroupBytes, ' ');
  Field(ans, sauce.date, DateBytes, ' ');
  Le32(ans, file_size);
  ans.push_back(DataTypeCharacter);
  ans.push_back(FileTypeAnsi);
  Le16(ans, sauce.columns);
  Le16(ans, static_cast<uint16_t>(rows));  // TInfo2: the lines the picture has
  Le16(ans, UnusedTypeInfo);
  Le16(ans, UnusedTypeInfo);
  ans.push_back(NoCommentLines);
  ans.push_back(sauce.flags);
  Field(ans, sauce.font, FontNameBytes, '\0');
  if (ans.size() - sauce_at != SauceBytes) {
    error = "SAUCE record of the wrong size";
    return false;
  }
  return true;
}

}  // namespace exporter
