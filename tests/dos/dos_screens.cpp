// The screens KESTRAVO.COM must show in DOSBox, taken from the simulated PC
// running the same program, and compared with what DOSBox showed.
//
//   dos_screens shot <png> advert|advert50|advertmono|signoff
//       A DOSBox screenshot (640 x 400, 8 x 16 pixels a cell, 8 x 8 on 50
//       rows, palette colours) against the simulated screen: for every cell, whether it
//       has ink, the colour of the ink and the colour of the ground, so the
//       font does not matter. The visible cursor of the sign-off may add ink
//       of its cell's colour. Prints "entry2 R G B", the 6-bit colour that
//       DAC entry 2 (text colour 2, the banner's) showed.
//   dos_screens dump <SCREEN.BIN> <RUNKEST.LOG> signoff|break
//       Video memory as the program left it, saved by RUNKEST.COM, against
//       the simulated screen at the program's end, character and attribute
//       of every cell, and the cursor position.
//   dos_screens cycle <CYCLE.BIN> advert|advert50|advertmono
//       Video memory during the cycle, saved by RUNKEST.COM, against the
//       simulated screen of the advertisement, every cell of every row.
//
// advert50 is the advertisement on a 50-row screen that was full of text,
// as RUNKEST /LINES50 leaves it: every cell a light gray "C". advertmono is
// the advertisement in mode 7 (RUNKEST /MONO), where every text colour
// shows one of three gray levels and none the DAC entry the cycle changes.
//
// Exit status 0 when they match, 1 when they do not (both pictures go to
// standard error), 2 when the input cannot be read.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/simulated/record.h"
#include "tests/support/rows.h"

namespace {

constexpr int CellWidth = 8;
constexpr int ShotWidth = pc::Columns * CellWidth;
constexpr int ShotHeight = 400;  // the VGA's text scan lines, on 25 rows or 50

// --- The simulated screens -------------------------------------------------

struct Screen {
  uint8_t mode;
  int rows;
  pc::Cell cells[pc::MostRows][pc::Columns];
  int cursor_column;
  int cursor_row;
  bool cursor_hidden;
  int exit_code;
};

Screen Capture(const vga::Machine& machine, int exit_code = -1) {
  Screen screen{};
  screen.mode = machine.mode;
  screen.rows = machine.rows;
  std::memcpy(screen.cells, machine.cells, sizeof screen.cells);
  screen.cursor_column = machine.cursor_column;
  screen.cursor_row = machine.cursor_row;
  screen.cursor_hidden = pc::CursorHidden(machine.cursor_type);
  screen.exit_code = exit_code;
  return screen;
}

// A key during the first pass and one at the sign-off, or a Ctrl-Break
// during the cycle and no key at all.
sim::Recording Run(sim::RecordOptions options, bool with_break = false) {
  if (with_break) {
    options.stop_key_ms = sim::Never;
    options.last_key_ms = sim::Never;
    options.break_ms = 2000;
  } else {
    options.stop_key_ms = 1000;
    options.last_key_ms = 20000;
  }
  sim::Recording run;
  std::string error;
  if (!sim::Record(options, run, error)) {
    std::cerr << "dos_screens: the simulated run: " << error << "\n";
    std::exit(2);
  }
  return run;
}

// The advertisement as the cycle shows it: the screen at its first pause
// (nothing is drawn after that until the cycle ends).
Screen Advert(bool fifty_rows = false, uint8_t startup_mode = pc::ColourTextMode) {
  sim::RecordOptions options;
  options.startup_mode = startup_mode;
  if (fifty_rows) options.rows = pc::MostRows;
  sim::Recording run = Run(options);
  return run.steps.empty() ? Screen{} : Capture(run.steps.front());
}

// The sign-off screen: the program's last screen after a normal run.
Screen SignOff() {
  sim::Recording run = Run(sim::RecordOptions{});
  return Capture(run.last, run.exit_code);
}

// A Ctrl-Break during the cycle.
Screen Break() {
  sim::Recording run = Run(sim::RecordOptions{}, true);
  return Capture(run.last, run.exit_code);
}

bool Expected(const std::string& name, Screen& screen) {
  if (name == "advert") screen = Advert();
  else if (name == "advert50") screen = Advert(true);
  else if (name == "advertmono") screen = Advert(false, pc::MonochromeTextMode);
  else if (name == "signoff") screen = SignOff();
  else if (name == "break") screen = Break();
  else return false;
  return true;
}

// --- Pictures ---------------------------------------------------------------

using support::Utf8;

char Hex(int value) { return value >= 0 && value < 16 ? "0123456789ABCDEF"[value] : '?'; }

// DOSBox draws a text screen in sixteen colours: a pixel of its screenshot
// holds the text colour (0 to 15), and the PNG's palette the colour that
// text colour showed at that moment (the DAC entry the attribute controller
// maps it to), 8 bits a component.
//
// A cell as the eye sees it: the text colours its pixels show.
// With ink, the ink's colour must be among them and nothing but it and the
// ground (a full block shows no ground); without, the ground alone.
struct Want {
  int ground;  // text colours
  int ink;     // -1: no ink
  int cursor;  // the ink a visible cursor may add, -1: none
};

bool HasGlyph(uint8_t ch) { return ch != 0x00 && ch != ' ' && ch != 0xFF; }

Want WantOf(pc::Cell cell, bool under_cursor) {
  int ground = (cell.attr >> 4) & 0x07;
  int ink = cell.attr & 0x0F;
  return Want{ground, HasGlyph(cell.ch) && ink != ground ? ink : -1, under_cursor ? ink : -1};
}

bool Matches(const Want& want, const std::vector<int>& colours) {
  bool has_ink = false, has_ground = false;
  for (int entry : colours) {
    if (entry == want.ground) has_ground = true;
    else if (entry == want.ink || entry == want.cursor) has_ink = has_ink || entry == want.ink;
    else return false;
  }
  return want.ink >= 0 ? has_ink : has_ground;
}

// Two characters a cell: ground colour, then ink colour or '.' for none.
std::string Code(const Want& want) {
  return {Hex(want.ground), want.ink < 0 ? '.' : Hex(want.ink)};
}

// The colours a cell shows, two characters ('*' for more than two).
std::string Code(const std::vector<int>& colours) {
  if (colours.size() == 1) return {Hex(colours[0]), '.'};
  if (colours.size() == 2) return {Hex(colours[0]), Hex(colours[1])};
  return "**";
}

// --- Screenshots --------------------------------------------------------------

struct Shot {
  std::vector<uint8_t> pixels;  // palette indexes, row by row
  png_color palette[256];
  int palette_size = 0;
};

bool ReadShot(const char* path, Shot& shot, std::string& error) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    error = "cannot open";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Made before the setjmp, so that a longjmp out of libpng skips no
  // destructor.
  std::vector<png_bytep> rows(ShotHeight);
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png))) {
    error = "not a whole PNG file";
  } else {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colour_type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (width != ShotWidth || height != ShotHeight) {
      error = "not 640 x 400 but " + std::to_string(width) + " x " + std::to_string(height);
    } else if (colour_type != PNG_COLOR_TYPE_PALETTE || depth != 8) {
      error = "not 8-bit palette colours";
    } else {
      png_colorp palette;
      png_get_PLTE(png, info, &palette, &shot.palette_size);
      std::memcpy(shot.palette, palette, sizeof(png_color) * static_cast<size_t>(shot.palette_size));
      shot.pixels.resize(ShotWidth * ShotHeight);
      for (int y = 0; y < ShotHeight; ++y) rows[y] = &shot.pixels[static_cast<size_t>(y) * ShotWidth];
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

// The text colours the pixels of one cell show, in the order first seen.
std::vector<int> CellEntries(const Shot& shot, int column, int row, int cell_height) {
  std::vector<int> colours;
  for (int y = 0; y < cell_height; ++y)
    for (int x = 0; x < CellWidth; ++x) {
      int entry = shot.pixels[static_cast<size_t>(row * cell_height + y) * ShotWidth + column * CellWidth + x];
      bool seen = false;
      for (int e : colours) seen = seen || e == entry;
      if (!seen) colours.push_back(entry);
    }
  return colours;
}

int CompareShot(const char* path, const std::string& name) {
  Screen want;
  if (name == "break" || !Expected(name, want)) {
    std::cerr << "no screenshot of screen " << name << "\n";
    return 2;
  }
  Shot shot;
  std::string error;
  if (!ReadShot(path, shot, error)) {
    std::cerr << path << ": " << error << "\n";
    return 2;
  }
  if (shot.palette_size < 16) {
    std::cerr << path << ": a palette of " << shot.palette_size << " colours\n";
    return 2;
  }
  bool same = true;
  std::string report;
  // What each text colour showed: colour 2 that of DAC entry 2, which the
  // cycle changes and the mode set puts back; every other one its
  // standard colour throughout. In mode 7 colour 2 shows another entry
  // and keeps its gray.
  for (int colour = 0; colour < 16; ++colour) {
    const png_color& shown = shot.palette[colour];
    vga::Rgb rgb{static_cast<uint8_t>(shown.red >> 2), static_cast<uint8_t>(shown.green >> 2),
                 static_cast<uint8_t>(shown.blue >> 2)};
    vga::Rgb standard = pc::StandardColour(static_cast<uint8_t>(colour), want.mode);
    bool cycling = colour == 2 && name.rfind("advert", 0) == 0 && want.mode != pc::MonochromeTextMode;
    if (colour == 2) std::cout << "entry2 " << +rgb.red << " " << +rgb.green << " " << +rgb.blue << "\n";
    if ((rgb == standard) == cycling) {
      report += "text colour " + std::to_string(colour) + " shows " + std::to_string(rgb.red) + " " +
                std::to_string(rgb.green) + " " + std::to_string(rgb.blue) +
                (cycling ? ", its standard colour, during the cycle\n" : ", not its standard colour\n");
      same = false;
    }
  }
  for (int row = 0; row < want.rows; ++row) {
    std::string text, wanted, got, marks;
    bool row_same = true;
    for (int column = 0; column < pc::Columns; ++column) {
      pc::Cell cell = want.cells[row][column];
      bool under_cursor = !want.cursor_hidden && column == want.cursor_column && row == want.cursor_row;
      Want expected = WantOf(cell, under_cursor);
      std::vector<int> colours = CellEntries(shot, column, row, ShotHeight / want.rows);
      bool cell_same = Matches(expected, colours);
      row_same = row_same && cell_same;
      text += Utf8(cell.ch) + " ";
      wanted += Code(expected);
      got += Code(colours);
      marks += cell_same ? "  " : "^^";
    }
    if (!row_same)
      report += "row " + std::to_string(row + 1) + "\n  text " + text + "\n  want " + wanted + "\n  got  " + got +
                "\n       " + marks + "\n";
    same = same && row_same;
  }
  if (!same) {
    std::cerr << path << " is not the " << name << " screen (two characters a cell: ground and ink\n"
              << "colour, '.' for no ink)\n"
              << report;
    return 1;
  }
  return 0;
}

// --- Video memory -----------------------------------------------------------

// Every cell of the screen's rows against the dump, which may hold more
// (RUNKEST.COM saves 50 rows during the cycle); 2 when it holds fewer.
int CompareCells(const char* dump_path, const Screen& want) {
  std::ifstream dump(dump_path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  size_t size = static_cast<size_t>(want.rows) * pc::Columns * 2;
  if (bytes.size() < size) {
    std::cerr << dump_path << ": " << bytes.size() << " bytes, not " << size << "\n";
    return 2;
  }
  int status = 0;
  for (int row = 0; row < want.rows; ++row) {
    std::string want_text, got_text, want_attrs, got_attrs;
    for (int column = 0; column < pc::Columns; ++column) {
      size_t at = static_cast<size_t>(row * pc::Columns + column) * 2;
      pc::Cell got{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1])};
      pc::Cell expected = want.cells[row][column];
      want_text += Utf8(expected.ch);
      got_text += Utf8(got.ch);
      want_attrs += {Hex(expected.attr >> 4), Hex(expected.attr & 0x0F)};
      got_attrs += {Hex(got.attr >> 4), Hex(got.attr & 0x0F)};
    }
    if (want_text != got_text || want_attrs != got_attrs) {
      std::cerr << "row " << row + 1 << "\n  want " << want_text << "\n  got  " << got_text << "\n  want "
                << want_attrs << "\n  got  " << got_attrs << "\n";
      status = 1;
    }
  }
  return status;
}

int CompareCycle(const char* dump_path, const std::string& name) {
  Screen want;
  if (name.rfind("advert", 0) != 0 || !Expected(name, want)) {
    std::cerr << "no cycle screen " << name << "\n";
    return 2;
  }
  return CompareCells(dump_path, want);
}

int CompareDump(const char* dump_path, const char* log_path, const std::string& name) {
  Screen want;
  if (name.rfind("advert", 0) == 0 || !Expected(name, want)) {
    std::cerr << "no dump of screen " << name << "\n";
    return 2;
  }
  int status = CompareCells(dump_path, want);
  if (status == 2) return 2;
  // RUNKEST.LOG has "cursor <column> <row>", 0-based as the BIOS keeps it.
  std::ifstream log(log_path);
  std::string line;
  bool cursor_seen = false;
  while (std::getline(log, line)) {
    std::istringstream words(line);
    std::string key;
    int column = -1, row = -1;
    if (words >> key && key == "cursor" && words >> column >> row) {
      cursor_seen = true;
      if (column != want.cursor_column || row != want.cursor_row) {
        std::cerr << "cursor at column " << column + 1 << ", row " << row + 1 << "; want column "
                  << want.cursor_column + 1 << ", row " << want.cursor_row + 1 << "\n";
        status = 1;
      }
    }
  }
  if (!cursor_seen) {
    std::cerr << log_path << ": no cursor line\n";
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "shot") return CompareShot(argv[2], args[2]);
  if (args.size() == 4 && args[0] == "dump") return CompareDump(argv[2], argv[3], args[3]);
  if (args.size() == 3 && args[0] == "cycle") return CompareCycle(argv[2], args[2]);
  std::cerr << "usage: dos_screens shot <png> advert|advert50|advertmono|signoff\n"
               "       dos_screens dump <SCREEN.BIN> <RUNKEST.LOG> signoff|break\n"
               "       dos_screens cycle <CYCLE.BIN> advert|advert50|advertmono\n";
  return 2;
}
