#include <string.h>

#include "export/pictures.h"

namespace exporter {

namespace {

constexpr char Escape = '\x1B';
constexpr uint8_t EndOfFile = 0x1A;  // where DOS's TYPE, and every ANSI viewer, stops reading

// The PC numbers its colours blue, green, red from bit 0 up, ANSI red,
// green, blue: the same eight in another order.
constexpr int AnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell that shows nothing but its background.
bool Blank(pc::Cell cell) { return cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF; }
bool TrailingBlank(pc::Cell cell) { return Blank(cell) && (cell.attr & 0x70) == 0; }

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
  if ((want.foreground & 7) != (pen.foreground & 7)) add(30 + AnsiOfPcColour[want.foreground & 7]);
  if (want.background != pen.background) add(40 + AnsiOfPcColour[want.background]);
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
  sauce.title = "The Brindlecrest BBS";
  sauce.author = "Tavin Orleskow";
  sauce.date = KESTRAVO_RELEASE_DATE;
  sauce.columns = pc::Columns;
  sauce.lines = pc::Rows;
  sauce.flags = SauceNinePixelSpacing | SauceLegacyAspect;
  sauce.font = "IBM VGA";
  return sauce;
}

bool EncodeAns(const vga::Machine& screen, const Sauce& sauce, Bytes& ans, std::string& error) {
  // Start from the viewer's reset pen, which is the PC's light gray on black.
  std::string text = std::string(1, Escape) + "[0m";
  Pen pen{7, 0};
  for (int row = 0; row < pc::Rows; ++row) {
    int end = pc::Columns;
    while (end > 0 && TrailingBlank(screen.cells[row][end - 1])) --end;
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
  Field(ans, "SAUCE00", 7, ' ');
  Field(ans, sauce.title, 35, ' ');
  Field(ans, sauce.author, 20, ' ');
  Field(ans, sauce.group, 20, ' ');
  Field(ans, sauce.date, 8, ' ');
  Le32(ans, file_size);
  ans.push_back(1);  // data type: character
  ans.push_back(1);  // file type: ANSi
  Le16(ans, sauce.columns);
  Le16(ans, sauce.lines);
  Le16(ans, 0);
  Le16(ans, 0);
  ans.push_back(0);  // no comment block
  ans.push_back(sauce.flags);
  Field(ans, sauce.font, 22, '\0');
  if (ans.size() - sauce_at != SauceBytes) {
    error = "SAUCE record of the wrong size";
    return false;
  }
  return true;
}

}  // namespace exporter
