#include "pc/terminal/render.h"

#include <stdio.h>

#include "pc/machine.h"
#include "pc/cp437/cp437.h"

namespace term {

namespace {

int Distance(Rgb8 a, Rgb8 b) {
  return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
         (a.blue - b.blue) * (a.blue - b.blue);
}

// The 6 x 6 x 6 cube and the 24 grays of the 256-colour terminals; the
// first 16 are left out, since users redefine them.
int Nearest256(Rgb8 c) {
  static constexpr uint8_t Levels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if ((v - Levels[i]) * (v - Levels[i]) < (v - Levels[best]) * (v - Levels[best])) best = i;
    return best;
  };
  int r = nearest_level(c.red), g = nearest_level(c.green), b = nearest_level(c.blue);
  int best = 16 + 36 * r + 6 * g + b;
  int best_distance = Distance(c, Rgb8{Levels[r], Levels[g], Levels[b]});
  for (int i = 0; i < 24; ++i) {
    uint8_t level = static_cast<uint8_t>(8 + 10 * i);
    int d = Distance(c, Rgb8{level, level, level});
    if (d < best_distance) {
      best_distance = d;
      best = 232 + i;
    }
  }
  return best;
}

// The nearest of the PC's sixteen standard colours.
uint8_t NearestStandard(Rgb8 c) {
  uint8_t best = 0;
  for (uint8_t i = 1; i < 16; ++i)
    if (Distance(c, Scale6To8(pc::StandardColour(i))) < Distance(c, Scale6To8(pc::StandardColour(best)))) best = i;
  return best;
}

Colour ColourOfRgb(const Profile& profile, Rgb8 c) {
  switch (profile.colours) {
    case Colours::LinuxConsole16:
    case Colours::Pc16: {
      int index = pc::AnsiOfPcColour(NearestStandard(c));
      return profile.colours == Colours::Pc16 ? SgrColour(index) : IndexedColour(index);
    }
    case Colours::Nearest256: return IndexedColour(Nearest256(c));
    case Colours::Direct: break;
  }
  return DirectColour(c);
}

Colour TerminalColour(const View& view, const Profile& profile, uint8_t colour) {
  if (colour == 2 && profile.palette != Palette::Redraw && !view.handed_back) return SlotColour(2);
  // The Linux console's own palette is the PC's, so the sixteen are exact.
  if (profile.colours == Colours::LinuxConsole16) return IndexedColour(pc::AnsiOfPcColour(colour));
  return ColourOfRgb(profile, Scale6To8(vga::ColourOf(*view.vga, colour)));
}

Shape ShapeOf(uint16_t cursor_type) {
  if (pc::CursorHidden(cursor_type)) return Shape::Hidden;
  if (cursor_type == pc::CursorTypeOfMode(pc::ColourTextMode)) return Shape::Default;
  int start_line = (cursor_type >> 8) & 0x1F;
  return start_line >= 4 ? Shape::Underline : Shape::Block;
}

void Append(std::string& out, const char* format, int a, int b = 0, int c = 0) {
  char text[48];
  int n = snprintf(text, sizeof text, format, a, b, c);
  out.append(text, static_cast<size_t>(n));
}

void AppendColour(std::string& out, Colour colour, bool background) {
  int base = background ? 40 : 30;
  if (colour == DefaultColour) {
    // On the Linux console a colour of the bright eight also turns bold on,
    // which 39 alone leaves: the terminal's own light gray would show white.
    out += background ? "49" : "22;39";
  } else if ((colour & 0xF000000) == SlotColour(0)) {
    Append(out, "%d", base + static_cast<int>(colour & 7));
  } else if ((colour & 0xF000000) == SgrColour(0)) {
    // Bright as the BBS terminals take it: bold and one of the eight (one
    // keeps a 90-97 brightness through a later 39). A background has only
    // the eight.
    int index = static_cast<int>(colour & 15);
    if (background)
      Append(out, "%d", base + (index & 7));
    else
      Append(out, index < 8 ? "22;%d" : "1;%d", base + (index & 7));
  } else if ((colour & 0xF000000) == DirectColour(Rgb8{0, 0, 0})) {
    Append(out, "%d;2;%d;%d;", base + 8, static_cast<int>((colour >> 16) & 0xFF),
           static_cast<int>((colour >> 8) & 0xFF));
    Append(out, "%d", static_cast<int>(colour & 0xFF));
  } else {
    Append(out, "%d;5;%d", base + 8, static_cast<int>(colour & 0xFF));
  }
}

struct Writer {
  const Profile& profile;
  Shown& shown;
  std::string& out;

  void SetPen(Colour fg, Colour bg) {
    bool fg_ok = fg == AnyColour || (shown.pen_known && shown.pen_fg == fg);
    bool bg_ok = shown.pen_known && shown.pen_bg == bg;
    if (fg_ok && bg_ok) return;
    out += "\x1b[";
    if (!shown.pen_known) {
      out += "0;";  // from a known start: nothing else left on
      if (fg == AnyColour) fg = DefaultColour;
      fg_ok = false;
    }
    if (!fg_ok) {
      AppendColour(out, fg, false);
      shown.pen_fg = fg;
      if (!bg_ok) out += ';';
    }
    if (!bg_ok) {
      AppendColour(out, bg, true);
      shown.pen_bg = bg;
    }
    out += 'm';
    shown.pen_known = true;
  }

  void MoveTo(int column, int row) {
    if (shown.cursor_known && shown.cursor_row == row) {
      int gap = column - shown.cursor_column;
      if (gap == 0) return;
      if (gap > 0 && gap <= 4 && shown.cells_known && BlanksInPen(row, shown.cursor_column, column)) {
        out.append(static_cast<size_t>(gap), ' ');
        shown.cursor_column = column;
        return;
      }
      if (gap > 0) {
        Append(out, gap == 1 ? "\x1b[C" : "\x1b[%dC", gap);
        shown.cursor_column = column;
        return;
      }
    }
    if (row == 0 && column == 0)
      out += "\x1b[H";
    else
      Append(out, "\x1b[%d;%dH", row + 1, column + 1);
    shown.cursor_known = true;
    shown.cursor_column = column;
    shown.cursor_row = row;
  }

  // Whether the cells from..to-1 already show blanks that the pen would
  // write again as they are, so spaces are a cheaper way across than a move.
  bool BlanksInPen(int row, int from, int to) const {
    if (!shown.pen_known) return false;
    for (int column = from; column < to; ++column) {
      const Look& look = shown.cells[row][column];
      if (look.ch != ' ' || look.bg != shown.pen_bg) return false;
    }
    return true;
  }

  void PutGlyph(uint8_t ch) {
    switch (profile.glyphs) {
      case Glyphs::Cp437:
        out += ch < 0x20 ? ' ' : static_cast<char>(ch);  // control codes would act, not show
        break;
      case Glyphs::StandIns:
        out += pc::Cp437StandIn(ch);
        break;
      case Glyphs::Unicode: {
        char bytes[4];
        out.append(bytes, static_cast<size_t>(pc::EncodeUtf8(pc::Cp437ToUnicode(ch), bytes)));
        break;
      }
    }
  }

  void Put(int column, int row, Look look) {
    MoveTo(column, row);
    SetPen(look.fg, look.bg);
    PutGlyph(look.ch);
    shown.cells[row][column] = look;
    if (look.fg == AnyColour) shown.cells[row][column].fg = AnyColour;
    // In the last column the cursor waits at the edge in a way terminals
    // differ on; only a new position makes it known again.
    if (column + 1 >= shown.columns)
      shown.cursor_known = false;
    else
      shown.cursor_column = column + 1;
  }

  void SetSlot2(bool ours, Rgb8 colour) {
    if (profile.palette == Palette::LinuxConsole) {
      if (ours)
        Append(out, "\x1b]P2%02x%02x%02x", colour.red, colour.green, colour.blue);
      else
        out += "\x1b]R";
    } else {
      if (ours) {
        Append(out, "\x1b]4;2;rgb:%02x/%02x/%02x\x1b\\", colour.red, colour.green, colour.blue);
      } else {
        // 104;2 alone is not enough everywhere: some terminals reset to a
        // built-in colour rather than the configured one, and some answer no
        // query for a slot nobody set. Where we read the colour, set it back.
        out += "\x1b]104;2\x1b\\";
        if (profile.slot2_original_known) {
          Rgb8 c = profile.slot2_original;
          Append(out, "\x1b]4;2;rgb:%02x/%02x/%02x\x1b\\", c.red, c.green, c.blue);
        }
      }
    }
    shown.slot2_ours = ours;
    shown.slot2 = colour;
  }

  void SetShape(Shape shape) {
    if (shape == shown.shape) return;
    if (shape == Shape::Hidden) {
      out += "\x1b[?25l";
    } else {
      if (shown.shape == Shape::Hidden || shown.shape == Shape::Unknown) out += "\x1b[?25h";
      if (profile.cursor_shapes == CursorShapes::LinuxConsole)
        out += shape == Shape::Underline ? "\x1b[?2c" : shape == Shape::Block ? "\x1b[?6c" : "\x1b[?0c";
      else if (shape != Shape::Default)  // the PC's cursor blinks
        out += shape == Shape::Underline ? "\x1b[3 q" : "\x1b[1 q";
      else  // the terminal's own style; 0 is only what most terminals start with
        Append(out, "\x1b[%d q", profile.cursor_style >= 0 ? profile.cursor_style : 0);
    }
    shown.shape = shape;
  }
};

}  // namespace

namespace {

// A cell; on_black: drawn in the PC's own colours even where the screen is
// handed back, and a dark gray glyph lifted to stand out from the black.
Look LookOfCell(const View& view, const Profile& profile, pc::Cell cell, bool on_black) {
  uint8_t fg = cell.attr & 0x0F;
  uint8_t bg = (cell.attr >> 4) & 0x07;
  bool own_colours = view.handed_back && !on_black;
  Look look;
  look.ch = pc::IsBlankCode(cell.ch) ? ' ' : cell.ch;
  if (own_colours && bg == 0)
    look.bg = DefaultColour;
  else
    look.bg = TerminalColour(view, profile, bg);
  if (look.ch == ' ')
    look.fg = AnyColour;
  else if (own_colours && fg == 7)
    look.fg = DefaultColour;
  else if (on_black && bg == 0 && vga::ColourOf(*view.vga, fg) == pc::StandardColour(8))
    look.fg = ColourOfRgb(profile, DarkGrayOnBlack);
  else
    look.fg = TerminalColour(view, profile, fg);
  return look;
}

// On a light terminal, the cells of a handed-back row up to its last glyph
// keep the PC's black: the row's width, or 0 elsewhere.
int OnBlackColumns(const View& view, const Profile& profile, int row) {
  if (!view.handed_back || !profile.light_background) return 0;
  for (int column = pc::Columns; column > 0; --column)
    if (!pc::IsBlankCode(view.vga->cells[row][column - 1].ch)) return column;
  return 0;
}

}  // namespace

Look LookOf(const View& view, const Profile& profile, pc::Cell cell) { return LookOfCell(view, profile, cell, false); }

void Render(const View& view, const Profile& profile, Shown& shown, std::string& out) {
  Writer writer{profile, shown, out};
  const vga::Machine& vga = *view.vga;

  bool palette_changed = false;
  if (profile.palette != Palette::Redraw) {
    bool ours = !view.handed_back;
    Rgb8 colour = ours ? Scale6To8(vga.dac[2]) : Rgb8{0, 0, 0};
    if (ours != shown.slot2_ours || (ours && colour != shown.slot2)) {
      writer.SetSlot2(ours, colour);
      palette_changed = true;
    }
  }
  size_t after_palette = out.size();

  // A Linux framebuffer console at 16 or 32 bits a pixel (vesafb, and the
  // kernel mode-setting drivers) applies a palette change only to what is
  // drawn after it; the VGA text console and an 8-bit framebuffer change the
  // hardware palette at once. The program cannot tell them apart, so the
  // cells of slot 2 are drawn again after every change, unchanged as they are.
  bool redraw_slot2 = palette_changed && profile.palette == Palette::LinuxConsole && shown.slot2_ours;

  int rows = shown.rows < pc::Rows ? shown.rows : pc::Rows;
  int columns = shown.columns < pc::Columns ? shown.columns : pc::Columns;
  for (int row = 0; row < rows; ++row) {
    int on_black = OnBlackColumns(view, profile, row);
    for (int column = 0; column < columns; ++column) {
      Look look = LookOfCell(view, profile, vga.cells[row][column], column < on_black);
      bool drawn_through_slot2 = look.fg == SlotColour(2) || look.bg == SlotColour(2);
      if (shown.cells_known && shown.cells[row][column] == look && !(redraw_slot2 && drawn_through_slot2))
        continue;
      writer.Put(column, row, look);
    }
  }
  shown.cells_known = true;

  Shape shape = ShapeOf(vga.cursor_type);
  if (shape != Shape::Hidden) PlaceCursor(view, profile, shown, out);
  writer.SetShape(shape);

  // xterm shows a new palette colour only once some later byte that is not
  // part of an OSC arrives. The cursor home, the shortest sequence, does it
  // and costs nothing anywhere else while the cursor is hidden, as it is
  // during the cycle; a cursor shown stays where it is.
  if (palette_changed && profile.palette == Palette::Osc4 && out.size() == after_palette) {
    if (shape == Shape::Hidden || !shown.cursor_known) {
      writer.MoveTo(0, 0);
      if (out.size() == after_palette) out += "\x1b[H";
    } else {
      Append(out, "\x1b[%d;%dH", shown.cursor_row + 1, shown.cursor_column + 1);
    }
  }
}

void PlaceCursor(const View& view, const Profile& profile, Shown& shown, std::string& out) {
  Writer writer{profile, shown, out};
  int column = view.vga->cursor_column < shown.columns ? view.vga->cursor_column : shown.columns - 1;
  int row = view.vga->cursor_row < shown.rows ? view.vga->cursor_row : shown.rows - 1;
  writer.MoveTo(column, row);
}

void ClearTerminal(Shown& shown, std::string& out) {
  out += "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  shown.pen_known = true;
  shown.pen_fg = shown.pen_bg = DefaultColour;
  shown.cursor_known = true;
  shown.cursor_column = shown.cursor_row = 0;
  for (auto& row : shown.cells)
    for (auto& look : row) look = Look{' ', AnyColour, DefaultColour};
  shown.cells_known = true;
}

void HandBack(const Profile& profile, Shown& shown, std::string& out) {
  Writer writer{profile, shown, out};
  if (shown.slot2_ours) writer.SetSlot2(false, Rgb8{0, 0, 0});
  out += profile.autowrap_was_off ? "\x1b[0m" : "\x1b[0m\x1b[?7h";
  shown.pen_known = true;
  shown.pen_fg = shown.pen_bg = DefaultColour;
  writer.SetShape(Shape::Default);
}

}  // namespace term
