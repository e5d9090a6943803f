#include "tests/e2e/emulator.h"

#include <stdio.h>
#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "pc/cp437/cp437.h"
#include "pc/hex.h"

namespace e2e {

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool ParseHex(std::string_view digits, unsigned& value) {
  if (digits.empty() || digits.size() > 4) return false;
  value = 0;
  for (char c : digits) {
    int d = pc::HexValue(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return true;
}

// The colour forms of X11 that xterm takes in OSC 4: rgb:R/G/B with one to
// four hex digits a component, scaled to the full range, and #RGB to
// #RRRRGGGGBBBB, where the digits given are the high ones.
bool ParseColour(std::string_view form, Rgb& colour) {
  unsigned c[3];
  if (form.substr(0, 4) == "rgb:") {
    std::string_view rest = form.substr(4);
    for (int i = 0; i < 3; ++i) {
      size_t slash = rest.find('/');
      if ((i < 2) != (slash != std::string_view::npos)) return false;
      std::string_view digits = rest.substr(0, slash);
      if (!ParseHex(digits, c[i])) return false;
      unsigned max = (1u << (4 * digits.size())) - 1;
      c[i] = (c[i] * 255 + max / 2) / max;
      rest = i < 2 ? rest.substr(slash + 1) : std::string_view();
    }
  } else if (form.substr(0, 1) == "#") {
    std::string_view digits = form.substr(1);
    if (digits.empty() || digits.size() % 3 != 0 || digits.size() > 12) return false;
    size_t n = digits.size() / 3;
    for (int i = 0; i < 3; ++i) {
      if (!ParseHex(digits.substr(static_cast<size_t>(i) * n, n), c[i])) return false;
      c[i] = n == 1 ? c[i] << 4 : c[i] >> (4 * (n - 2));
    }
  } else {
    return false;
  }
  colour = Rgb{static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
  return true;
}

bool ParseIndex(std::string_view text, int& index) {
  if (text.empty() || text.size() > 3) return false;
  index = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + (c - '0');
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text = text.substr(at + 1);
  }
}

// The 6 x 6 x 6 cube and the grey ramp of the 256-colour terminals.
Rgb Xterm256(int index) {
  if (index >= 232) {
    uint8_t level = static_cast<uint8_t>(8 + 10 * (index - 232));
    return Rgb{level, level, level};
  }
  static constexpr uint8_t Levels[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return Rgb{Levels[i / 36], Levels[(i / 6) % 6], Levels[i % 6]};
}

// A cell's colour as the terminal shows it: its own default, a palette
// slot (the first sixteen as the model holds them), or a direct colour.
Colour Resolve(const VTermColor& c, bool foreground, const TerminalKind& kind, const Palette& palette) {
  Colour colour;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    colour.is_default = true;
    colour.rgb = foreground ? kind.default_foreground : kind.default_background;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    colour.index = c.indexed.idx;
    colour.rgb = c.indexed.idx < 16 ? palette[c.indexed.idx] : Xterm256(c.indexed.idx);
  } else {
    colour.rgb = Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  return colour;
}

// The answers of a terminal that sends 8-bit controls.
std::string EightBitControls(const std::string& replies, bool utf8) {
  std::string out;
  for (size_t i = 0; i < replies.size(); ++i) {
    const char* c1 = nullptr;
    if (replies[i] == '\x1b' && i + 1 < replies.size()) {
      switch (replies[i + 1]) {
        case '[': c1 = "\x9b"; break;
        case ']': c1 = "\x9d"; break;
        case 'P': c1 = "\x90"; break;
        case '\\': c1 = "\x9c"; break;
        default: break;
      }
    }
    if (!c1) {
      out += replies[i];
      continue;
    }
    if (utf8) out += '\xc2';
    out += c1;
    ++i;
  }
  return out;
}

// SGR as a terminal without direct colour takes it: 38;2 and 48;2 lose
// their 38 or 48, and every number after is an attribute of its own.
std::string TakeApartDirectColour(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = bytes.size();
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') {
      std::vector<std::string_view> numbers = Split(bytes.substr(i + 2, end - i - 2), ';');
      std::string kept;
      for (size_t n = 0; n < numbers.size(); ++n) {
        if ((numbers[n] == "38" || numbers[n] == "48") && n + 1 < numbers.size() && numbers[n + 1] == "2") continue;
        if (!kept.empty()) kept += ';';
        kept.append(numbers[n].data(), numbers[n].size());
      }
      out += "\x1b[" + kept + "m";
      i = end + 1;
    } else {
      out += bytes[i++];
    }
  }
  return out;
}

}  // namespace

std::string ToString(Rgb colour) {
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

Palette XtermPalette() {
  return Palette{{{0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
                  {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
                  {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
                  {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff}}};
}

TerminalKind CtermKind(bool curses) {
  TerminalKind kind;
  kind.primary_attributes = "\x1b[=67;84;101;114;109;1;332c";
  kind.secondary_attributes = "";
  kind.palette = curses ? PaletteBehaviour::Deaf : PaletteBehaviour::Cterm;
  // Its sixteen are the PC's, in the terminals' order of red, green, blue.
  const Palette& pc = PcColours();
  static constexpr int PcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 16; ++i) kind.colours[static_cast<size_t>(i)] = pc[static_cast<size_t>(PcOfAnsi[i & 7] | (i & 8))];
  kind.default_foreground = pc[7];
  kind.default_background = pc[0];
  kind.utf8 = false;
  kind.cursor_style = 3;  // a blinking underline, as SyncTERM starts
  kind.cterm = true;
  return kind;
}

TerminalKind TerminalAppKind() {
  TerminalKind kind;
  kind.palette = PaletteBehaviour::Deaf;
  kind.secondary_attributes = "";
  kind.cursor_style_report = SettingReport::Silent;
  kind.pen_report = SettingReport::Silent;
  kind.answers_modes = false;
  kind.direct_colour = false;
  return kind;
}

TerminalKind WindowsTerminalKind(bool answers_slot_queries) {
  TerminalKind kind;
  kind.palette = answers_slot_queries ? PaletteBehaviour::NoResets : PaletteBehaviour::SetsOnly;
  // Campbell, its default scheme.
  kind.colours = Palette{{{0x0c, 0x0c, 0x0c}, {0xc5, 0x0f, 0x1f}, {0x13, 0xa1, 0x0e}, {0xc1, 0x9c, 0x00},
                          {0x00, 0x37, 0xda}, {0x88, 0x17, 0x98}, {0x3a, 0x96, 0xdd}, {0xcc, 0xcc, 0xcc},
                          {0x76, 0x76, 0x76}, {0xe7, 0x48, 0x56}, {0x16, 0xc6, 0x0c}, {0xf9, 0xf1, 0xa5},
                          {0x3b, 0x78, 0xff}, {0xb4, 0x00, 0x9e}, {0x61, 0xd6, 0xd6}, {0xf2, 0xf2, 0xf2}}};
  kind.default_foreground = kind.colours[7];
  kind.default_background = kind.colours[0];
  kind.primary_attributes = "\x1b[?61;6;7;14;21;22;23;24;28;32;42c";
  kind.secondary_attributes = "\x1b[>0;10;1c";
  if (!answers_slot_queries) kind.cursor_style_report = SettingReport::Invalid;
  kind.pen_report = SettingReport::Invalid;  // its sources were read for the cursor's style only
  return kind;
}

TerminalKind Iterm2Kind() {
  TerminalKind kind;
  kind.primary_attributes = "\x1b[?64;1;2;4;6;17;18;21;22c";
  kind.secondary_attributes = "\x1b[>64;2500;0c";
  kind.pen_report = SettingReport::Invalid;  // its sources were read for the cursor's style only
  return kind;
}

TerminalKind TmuxKind() {
  TerminalKind kind;
  kind.palette = PaletteBehaviour::Tmux;
  kind.secondary_attributes = "\x1b[>84;0;0c";
  kind.cursor_style_report = SettingReport::Silent;
  kind.pen_report = SettingReport::Silent;
  kind.answers_modes = false;
  return kind;
}

const Palette& PcColours() {
  static const Palette colours{{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xaa}, {0x00, 0xaa, 0x00}, {0x00, 0xaa, 0xaa},
                                {0xaa, 0x00, 0x00}, {0xaa, 0x00, 0xaa}, {0xaa, 0x55, 0x00}, {0xaa, 0xaa, 0xaa},
                                {0x55, 0x55, 0x55}, {0x55, 0x55, 0xff}, {0x55, 0xff, 0x55}, {0x55, 0xff, 0xff},
                                {0xff, 0x55, 0x55}, {0xff, 0x55, 0xff}, {0xff, 0xff, 0x55}, {0xff, 0xff, 0xff}}};
  return colours;
}

char ColourCode(const Colour& colour) {
  if (colour.is_default) return '.';
  const Palette& pc = PcColours();
  for (size_t i = 0; i < pc.size(); ++i)
    if (pc[i] == colour.rgb) return "0123456789ABCDEF"[i];
  return '?';
}

// --- the still -----------------------------------------------------------

const CellLook& Shot::Cell(int column, int row) const {
  if (column < 1 || column > columns || row < 1 || row > rows) throw std::out_of_range("no such cell");
  return cells[static_cast<size_t>((row - 1) * columns + (column - 1))];
}

std::string Shot::Text(int row) const {
  std::string text;
  for (int column = 1; column <= columns; ++column) text += Cell(column, row).text;
  return text;
}

std::string Shot::Foregrounds(int row) const {
  std::string codes;
  for (int column = 1; column <= columns; ++column) {
    const CellLook& cell = Cell(column, row);
    codes += cell.text == " " ? ' ' : ColourCode(cell.fg);
  }
  return codes;
}

std::string Shot::Backgrounds(int row) const {
  std::string codes;
  for (int column = 1; column <= columns; ++column) codes += ColourCode(Cell(column, row).bg);
  return codes;
}

bool Shot::RowBlank(int row) const {
  for (int column = 1; column <= columns; ++column)
    if (Cell(column, row).text != " ") return false;
  return true;
}

std::string Shot::Describe() const {
  std::string text;
  char label[16];
  for (int row = 1; row <= rows; ++row) {
    std::string line = Text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    snprintf(label, sizeof label, "%2d|", row);
    text += label + line + "\n";
  }
  static const char* const Shapes[] = {"block", "underline", "bar"};
  char cursor[96];
  snprintf(cursor, sizeof cursor, "cursor at column %d row %d, %s, %s%s\n", this->cursor.column, this->cursor.row,
           this->cursor.visible ? "visible" : "hidden", this->cursor.blink ? "blinking " : "",
           Shapes[static_cast<int>(this->cursor.shape)]);
  return text + cursor;
}

// --- libvterm's callbacks ---------------------------------------------------

struct EmulatorCallbacks {
  static int Osc(const char* command, size_t length, void* user) {
    return static_cast<Emulator*>(user)->Osc(std::string_view(command, length)) ? 1 : 0;
  }

  // libvterm's own answers; Take turns them into the terminal's.
  static void Output(const char* bytes, size_t length, void* user) {
    Emulator& e = *static_cast<Emulator*>(user);
    if (!e.kind_.answers_reports) return;
    e.replies_.append(bytes, length);
  }

  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    CursorLook& cursor = static_cast<Emulator*>(user)->cursor_;
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: cursor.visible = value->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: cursor.blink = value->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE:
        cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                       : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::BarLeft
                                                                          : CursorShape::Block;
        break;
      default: break;
    }
    return 1;
  }

  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolled_lines_;
    return 1;
  }
};

// --- the emulator -----------------------------------------------------------

Emulator::Emulator(int columns, int rows, const TerminalKind& kind) : kind_(kind), palette_(kind.colours) {
  vt_ = vterm_new(rows, columns);
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, kind.utf8 ? 1 : 0);
  vterm_output_set_callback(vt_, &EmulatorCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);

  static const VTermScreenCallbacks screen_callbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &EmulatorCallbacks::TermProp;
    callbacks.sb_pushline = &EmulatorCallbacks::PushLine;
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);

  // libvterm 0.1.4 handles OSC 0-2 (titles) itself and hands the others on.
  static const VTermParserCallbacks fallbacks = [] {
    VTermParserCallbacks callbacks{};
    callbacks.osc = &EmulatorCallbacks::Osc;
    return callbacks;
  }();
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  vterm_screen_reset(screen_, 1);
  // The terminal's own cursor style, set before the program comes.
  char style[24];
  int n = snprintf(style, sizeof style, "\x1b[%d q\x1b[?7%c", kind.cursor_style, kind.autowrap ? 'h' : 'l');
  vterm_input_write(vt_, style, static_cast<size_t>(n));
  autowrap_ = kind.autowrap;
  if (kind.cterm) {
    vterm_set_utf8(vt_, 1);  // CP437 bytes are turned into their characters on the way in (Feed)
    vterm_state_set_bold_highbright(state_, 1);
  }
}

Emulator::~Emulator() { vterm_free(vt_); }

std::string Emulator::Take(std::string_view bytes) {
  held_.append(bytes.data(), bytes.size());
  size_t cut = CompletePrefix(held_, kind_.utf8);
  if (cut > 0) {
    Feed(std::string_view(held_).substr(0, cut));
    held_.erase(0, cut);
  }
  std::string replies = Reword(replies_);
  replies_.clear();
  return kind_.eight_bit_controls ? EightBitControls(replies, kind_.utf8) : replies;
}

std::string Emulator::Flush() {
  if (!held_.empty()) Feed(held_);
  held_.clear();
  std::string replies = Reword(replies_);
  replies_.clear();
  return kind_.eight_bit_controls ? EightBitControls(replies, kind_.utf8) : replies;
}

// Feeds libvterm, and scans the stream on the way for what libvterm does
// not tell: whether autowrap is on (CSI ? 7 h / l), where each glyph is
// written, and how each OSC ends. A CTerm takes CP437: each byte from 80h
// on is one character, given to libvterm as its Unicode.
void Emulator::Feed(std::string_view written) {
  output_.append(written.data(), written.size());
  std::string taken_apart;
  if (!kind_.direct_colour) taken_apart = TakeApartDirectColour(written);
  std::string_view bytes = kind_.direct_colour ? written : std::string_view(taken_apart);
  std::string pending;
  auto give = [&] {
    if (!pending.empty()) vterm_input_write(vt_, pending.data(), pending.size());
    pending.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    bool glyph = false;
    if (b == 0x18 || b == 0x1A) {
      scan_ = Scan::Ground;  // CAN and SUB cancel any sequence
    } else {
      switch (scan_) {
        case Scan::Ground:
          if (b == 0x1B)
            scan_ = Scan::Escape;
          else
            glyph = b >= 0x20 && b != 0x7F && (kind_.cterm || !kind_.utf8 || b < 0x80 || b >= 0xC0);
          break;
        case Scan::Escape:
          if (b == '[') {
            scan_ = Scan::Csi;
            csi_.clear();
          } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
            scan_ = Scan::String;
            string_is_osc_ = b == ']';
            csi_.clear();
          } else if (b >= 0x20 && b <= 0x2F) {
            scan_ = Scan::EscapeIntermediate;
          } else if (b >= 0x30 && b <= 0x7E) {
            scan_ = Scan::Ground;
          }
          break;
        case Scan::EscapeIntermediate:
          if (b >= 0x30 && b <= 0x7E) scan_ = Scan::Ground;
          break;
        case Scan::Csi:
          if (b >= 0x40 && b <= 0x7E) {
            scan_ = Scan::Ground;
            if ((b == 'h' || b == 'l') && !csi_.empty() && csi_[0] == '?')
              for (std::string_view mode : Split(std::string_view(csi_).substr(1), ';'))
                if (mode == "7") autowrap_ = b == 'h';
          } else if (b == 0x1B) {
            scan_ = Scan::Escape;
          } else {
            csi_ += static_cast<char>(b);
          }
          break;
        case Scan::String:
          if (b == 0x07) {
            if (string_is_osc_) ++oscs_ended_by_bel_;
            scan_ = Scan::Ground;
          } else if (b == 0x1B) {
            scan_ = Scan::StringEscape;
          } else {
            csi_ += static_cast<char>(b);
          }
          break;
        case Scan::StringEscape:
          // libvterm cannot report the pen: the model does, in xterm's form.
          if (b == '\\' && !string_is_osc_ && csi_ == "$qm" && pending.size() >= 6 &&
              pending.compare(pending.size() - 6, 6, "\x1bP$qm\x1b") == 0) {
            pending.resize(pending.size() - 6);
            give();
            ReportPen();
            scan_ = Scan::Ground;
            continue;
          }
          scan_ = b == '\\' ? Scan::Ground : Scan::Escape;
          if (b == '[') {
            scan_ = Scan::Csi;
            csi_.clear();
          }
          break;
      }
    }
    if (glyph && autowrap_) {
      give();
      VTermPos at;
      vterm_state_get_cursorpos(state_, &at);
      int rows, columns;
      vterm_get_size(vt_, &rows, &columns);
      if (at.row == rows - 1 && at.col == columns - 1) ++bottom_right_glyphs_;
    }
    if (glyph && kind_.cterm && b >= 0x80)
      AppendUtf8(pending, static_cast<uint32_t>(pc::Cp437ToUnicode(b)));
    else
      pending += static_cast<char>(b);
  }
  give();
}

void Emulator::ReportPen() {
  if (!kind_.answers_reports || kind_.pen_report == SettingReport::Silent) return;
  if (kind_.pen_report == SettingReport::Invalid) {
    replies_ += "\x1bP0$r\x1b\\";
    return;
  }
  VTermValue value;
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  const VTermColor& c = value.color;
  char reply[64];
  if (VTERM_COLOR_IS_DEFAULT_FG(&c))
    snprintf(reply, sizeof reply, "\x1bP1$r0m\x1b\\");
  else if (VTERM_COLOR_IS_INDEXED(&c))
    snprintf(reply, sizeof reply, "\x1bP1$r0;38:5:%dm\x1b\\", c.indexed.idx);
  else
    snprintf(reply, sizeof reply, "\x1bP1$r0;38:2::%d:%d:%dm\x1b\\", c.rgb.red, c.rgb.green, c.rgb.blue);
  replies_ += reply;
}

void Emulator::Resize(int columns, int rows) {
  // libvterm pushes rows off the top when the window loses height, as
  // xterm does; that is the terminal's doing, not the program's.
  long scrolled = scrolled_lines_;
  vterm_set_size(vt_, rows, columns);
  scrolled_lines_ = scrolled;
}

void Emulator::SetSlot(int slot, Rgb colour) {
  palette_[static_cast<size_t>(slot)] = colour;
  palette_events_.push_back(PaletteEvent{slot, colour, output_.size()});
}

void Emulator::AnswerQuery(int slot) {
  if (slot < 0 || slot >= 16) return;
  Rgb colour = palette_[static_cast<size_t>(slot)];
  switch (kind_.palette) {
    case PaletteBehaviour::Deaf: case PaletteBehaviour::SetsOnly: return;
    case PaletteBehaviour::Tmux:
      if (!set_since_reset_[static_cast<size_t>(slot)]) return;
      break;
    case PaletteBehaviour::Konsole: colour = kind_.colours[static_cast<size_t>(slot)]; break;
    case PaletteBehaviour::Xterm: case PaletteBehaviour::Rxvt: case PaletteBehaviour::Cterm:
    case PaletteBehaviour::NoResets: break;
  }
  char reply[64];
  if (kind_.palette == PaletteBehaviour::Cterm) {
    snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", slot, colour.red, colour.green, colour.blue);
    replies_ += reply;
    return;
  }
  // Components of 16 bits: the byte written twice, as X11 gives them, or
  // padded with zeros.
  unsigned widen = kind_.palette == PaletteBehaviour::Rxvt ? 256u : 257u;
  unsigned r = colour.red * widen, g = colour.green * widen, b = colour.blue * widen;
  if (kind_.palette == PaletteBehaviour::Tmux)
    snprintf(reply, sizeof reply, "\x1b]4;rgb:%04x/%04x/%04x\x1b\\", r, g, b);
  else
    snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%04x/%04x/%04x\x1b\\", slot, r, g, b);
  replies_ += reply;
}

// libvterm's answers as this terminal gives them: its own device
// attributes, its setting reports, its mode reports or none; the palette's
// answers are the model's already.
std::string Emulator::Reword(std::string_view replies) const {
  std::string out;
  size_t i = 0;
  while (i < replies.size()) {
    size_t end = i + 1;
    if (replies[i] == '\x1b' && end < replies.size() && replies[end] == '[') {
      end = i + 2;
      while (end < replies.size() && (replies[end] < 0x40 || replies[end] > 0x7E)) ++end;
      end = std::min(end + 1, replies.size());
    } else if (replies[i] == '\x1b' && end < replies.size() && (replies[end] == 'P' || replies[end] == ']')) {
      size_t st = replies.find("\x1b\\", i + 2);
      end = st == std::string_view::npos ? replies.size() : st + 2;
    }
    std::string_view reply = replies.substr(i, end - i);
    i = end;
    bool csi = reply.substr(0, 2) == "\x1b[", dcs = reply.substr(0, 2) == "\x1bP";
    if (csi && reply.size() > 3 && reply.back() == 'c' && reply[2] == '?') {
      out += kind_.primary_attributes;
    } else if (csi && reply.size() > 3 && reply.back() == 'c' && reply[2] == '>') {
      out += kind_.secondary_attributes;
    } else if (csi && reply.size() > 4 && reply.back() == 'y' && reply[reply.size() - 2] == '$') {
      if (kind_.answers_modes) out += reply;
    } else if (dcs && reply.size() > 6 && reply.substr(3, 2) == "$r") {
      std::string_view setting = reply.substr(0, reply.size() - 2);
      bool cursor_style = setting.size() >= 2 && setting.substr(setting.size() - 2) == " q";
      bool pen = setting.back() == 'm';
      SettingReport how = cursor_style ? kind_.cursor_style_report : pen ? kind_.pen_report : SettingReport::Answered;
      if (how == SettingReport::Answered) out += reply;
      if (how == SettingReport::Invalid) out += "\x1bP0$r\x1b\\";
    } else {
      out += reply;
    }
  }
  return out;
}

bool Emulator::Osc(std::string_view command) {
  oscs_.emplace_back(command);
  std::vector<std::string_view> fields = Split(command, ';');
  bool applies = kind_.palette != PaletteBehaviour::Konsole && kind_.palette != PaletteBehaviour::Deaf;
  bool resets = applies && kind_.palette != PaletteBehaviour::Rxvt && kind_.palette != PaletteBehaviour::SetsOnly &&
                kind_.palette != PaletteBehaviour::NoResets;
  // OSC 10 and 11 ask for the default colours: in the form of the
  // terminal's palette answers, by every terminal that answers those.
  if ((fields[0] == "10" || fields[0] == "11") && fields.size() == 2 && fields[1] == "?") {
    if ((kind_.palette == PaletteBehaviour::Deaf && !kind_.cterm) || kind_.palette == PaletteBehaviour::SetsOnly)
      return true;
    Rgb c = fields[0] == "10" ? kind_.default_foreground : kind_.default_background;
    char reply[64];
    if (kind_.cterm)
      snprintf(reply, sizeof reply, "\x1b]%s;rgb:%02x/%02x/%02x\x1b\\", fields[0] == "10" ? "10" : "11", c.red,
               c.green, c.blue);
    else
      snprintf(reply, sizeof reply, "\x1b]%s;rgb:%04x/%04x/%04x\x1b\\", fields[0] == "10" ? "10" : "11",
               c.red * 257u, c.green * 257u, c.blue * 257u);
    replies_ += reply;
    return true;
  }
  if (fields[0] == "4") {
    for (size_t i = 1; i + 1 < fields.size(); i += 2) {
      int slot;
      if (!ParseIndex(fields[i], slot)) continue;
      Rgb colour;
      if (fields[i + 1] == "?") {
        AnswerQuery(slot);
      } else if (applies && slot < 16 && ParseColour(fields[i + 1], colour)) {
        SetSlot(slot, colour);
        set_since_reset_[static_cast<size_t>(slot)] = true;
      }
    }
    return true;
  }
  if (fields[0] == "104") {
    if (!resets) return true;
    bool all = fields.size() == 1 || (fields.size() == 2 && fields[1].empty());
    for (int slot = 0; slot < 16; ++slot) {
      bool listed = all;
      for (size_t i = 1; i < fields.size() && !listed; ++i) {
        int index;
        listed = ParseIndex(fields[i], index) && index == slot;
      }
      if (!listed) continue;
      SetSlot(slot, kind_.colours[static_cast<size_t>(slot)]);
      set_since_reset_[static_cast<size_t>(slot)] = false;
    }
    return true;
  }
  return false;
}

Shot Emulator::Snapshot() const {
  Shot shot;
  vterm_get_size(vt_, &shot.rows, &shot.columns);
  shot.cells.reserve(static_cast<size_t>(shot.rows * shot.columns));
  for (int row = 0; row < shot.rows; ++row)
    for (int column = 0; column < shot.columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      CellLook look;
      if (cell.chars[0] == 0) {
        look.text = " ";
      } else if (cell.chars[0] != static_cast<uint32_t>(-1)) {  // -1: right half of a wide glyph
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
          AppendUtf8(look.text, cell.chars[i]);
      }
      look.blink = cell.attrs.blink != 0;
      look.underline = cell.attrs.underline != 0;
      look.fg = Resolve(cell.fg, true, kind_, palette_);
      look.bg = Resolve(cell.bg, false, kind_, palette_);
      shot.cells.push_back(std::move(look));
    }
  VTermPos position;
  vterm_state_get_cursorpos(state_, &position);
  shot.cursor = cursor_;
  shot.cursor.column = position.col + 1;
  shot.cursor.row = position.row + 1;
  shot.palette = palette_;
  shot.scrolled_lines = scrolled_lines_;
  shot.output_bytes = output_.size();
  shot.bottom_right_glyphs = bottom_right_glyphs_;
  shot.oscs_ended_by_bel = oscs_ended_by_bel_;
  shot.autowrap = autowrap_;
  return shot;
}

// --- where a write may be cut ------------------------------------------------

size_t CompletePrefix(std::string_view bytes, bool utf8) {
  enum class State { Ground, Utf8, Escape, EscapeIntermediate, Csi, String, StringEscape };
  State state = State::Ground;
  int continuation_left = 0;
  size_t complete = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    bool again = false;  // the byte ended what came before and starts anew
    if (b == 0x18 || b == 0x1A) {
      state = State::Ground;  // CAN and SUB cancel any sequence
    } else {
      switch (state) {
        case State::Ground:
          if (b == 0x1B) {
            state = State::Escape;
          } else if (utf8 && b >= 0xC0 && b <= 0xF7) {
            continuation_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            state = State::Utf8;
          }
          break;
        case State::Utf8:
          if ((b & 0xC0) == 0x80) {
            if (--continuation_left == 0) state = State::Ground;
          } else {
            state = State::Ground;  // a broken character ends here
            again = true;
          }
          break;
        case State::Escape:
          if (b == '[')
            state = State::Csi;
          else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
            state = State::String;
          else if (b >= 0x20 && b <= 0x2F)
            state = State::EscapeIntermediate;
          else if (b >= 0x30 && b <= 0x7E)
            state = State::Ground;
          break;  // a C0 control inside an escape acts, and the escape goes on
        case State::EscapeIntermediate:
          if (b >= 0x30 && b <= 0x7E) state = State::Ground;
          break;
        case State::Csi:
          if (b == 0x1B)
            state = State::Escape;
          else if (b >= 0x40 && b <= 0x7E)
            state = State::Ground;
          break;
        case State::String:
          if (b == 0x07)
            state = State::Ground;
          else if (b == 0x1B)
            state = State::StringEscape;
          break;
        case State::StringEscape:
          if (b == '\\') {
            state = State::Ground;
          } else {
            state = State::Escape;  // the string ended; an escape begins
            again = true;
          }
          break;
      }
    }
    if (again) continue;
    ++i;
    if (state == State::Ground) complete = i;
  }
  return complete;
}

}  // namespace e2e
