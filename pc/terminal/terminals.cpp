#include "pc/terminal/terminals.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "pc/hex.h"

namespace term {

namespace {

// Round 1: what slot 2 holds, the default background, the cursor's style,
// the pen given a direct colour (PenProbeColour) and then reset, autowrap,
// the terminal's type. Each OSC ends with ST, the one ending every terminal
// takes.
constexpr char RoundOne[] =
    "\x1b]4;2;?\x1b\\"
    "\x1b]11;?\x1b\\"
    "\x1bP$q q\x1b\\"
    "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"
    "\x1b[?7$p"
    "\x1b[>c";
static_assert(PenProbeColour.red == 1 && PenProbeColour.green == 2 && PenProbeColour.blue == 3,
              "round 1 sets the pen to PenProbeColour");
static_assert(sizeof RoundOne - 1 <= QuestionsRoom, "round 1 fits");

// The secondary device attributes' types of the terminals measured to
// take direct colour that do not all say so through COLORTERM: xterm, VTE,
// rxvt-unicode and tmux draw it; mlterm (24) rounds it to its own palette,
// which came out as near as the 256 or nearer (#aa0000 as #af0000, #ff5555
// exact), though its report of the pen says 38;5;16.
constexpr int DirectColourTypes[] = {41, 65, 85, TmuxType, 24};

// Where the locale names no character set of ours, one test character, é
// in UTF-8, is written on row 2 and the cursor's position asked (CPR),
// then the row is cleared: a UTF-8 terminal advances one column, any other
// two. Row 2, since a keyboard sends CSI 1 ; m R for F3 with modifiers.
constexpr char CharacterSetProbe[] = "\x1b[2;1H\xc3\xa9\x1b[6n\x1b[2;1H\x1b[K";
constexpr int ProbeRow = 2;

// What BBS terminals say in TERM: ANSI-BBS, which is CP437 on the line.
const char* const BbsTerms[] = {"ansi", "ansi-bbs", "pcansi", "syncterm"};

// DECAWM, the DEC mode of autowrap.
constexpr int AutowrapMode = 7;

// DECSCUSR's styles go from 0 to 6.
constexpr int LastCursorStyle = 6;

// What CTerm (SyncTERM) says for itself in its primary device attributes:
// the name, a character a parameter, then its revision.
constexpr int CtermName[] = {'C', 'T', 'e', 'r', 'm'};

// DECRQSS's answer for the cursor style: 1 $ r Ps SP q, and 0 $ r where
// the terminal does not know. Older xterms put the 0 and 1 the other way
// round; a style given is taken either way.
bool CursorStyle(const uint8_t* body, int length, int& style) {
  if (length < 5 || (body[0] != '1' && body[0] != '0') || body[1] != '$' || body[2] != 'r') return false;
  int i = 3;
  style = 0;
  while (i < length && body[i] >= '0' && body[i] <= '9') style = AppendDigit(style, body[i++] - '0');
  return i > 3 && i + 2 == length && body[i] == ' ' && body[i + 1] == 'q';
}

// DECRQSS's answer for the pen: 1 $ r, SGR's parameters, m. Where its
// foreground is a direct colour, in any of the forms terminals write it
// (38;2;r;g;b, 38:2:r:g:b, or 38:2:id:r:g:b with an empty or given colour
// space id), colour is that.
bool Pen(const uint8_t* body, int length, bool& direct, Rgb8& colour) {
  if (length < 4 || body[0] != '1' || body[1] != '$' || body[2] != 'r' || body[length - 1] != 'm') return false;
  // The numbers in order, each with whether a colon came before it: -1 where left empty.
  constexpr int Most = 24;
  int numbers[Most];
  bool after_colon[Most];
  int count = 0;
  bool colon = false;
  int value = -1;
  for (int i = 3; i < length; ++i) {
    uint8_t c = body[i];
    if (c >= '0' && c <= '9') {
      value = AppendDigit(value < 0 ? 0 : value, c - '0');
      continue;
    }
    if (c != ';' && c != ':' && c != 'm') return false;
    if (count == Most) return true;  // a pen longer than any we set: no direct colour read
    numbers[count] = value;
    after_colon[count++] = colon;
    colon = c == ':';
    value = -1;
  }
  direct = false;
  for (int i = 0; i < count; ++i) {
    bool extended = numbers[i] == 38 || numbers[i] == 48;
    if (!extended || i + 1 >= count || numbers[i + 1] != 2) continue;
    // The colon form: the parts after the 2 that the colon joins.
    int parts = 0;
    while (i + 2 + parts < count && after_colon[i + 2 + parts]) ++parts;
    int first = i + 2 + (after_colon[i + 1] && parts == 4 ? 1 : 0);
    if (after_colon[i + 1] ? (parts != 3 && parts != 4) : i + 4 >= count) return true;
    if (numbers[i] == 38) {
      for (int k = 0; k < 3; ++k)
        if (numbers[first + k] < 0 || numbers[first + k] > 255) return true;
      direct = true;
      colour = Rgb8{static_cast<uint8_t>(numbers[first]), static_cast<uint8_t>(numbers[first + 1]),
                    static_cast<uint8_t>(numbers[first + 2])};
    }
    i = first + 2;
  }
  return true;
}

Reply ReportReply(const Token& token) {
  Reply reply{};
  reply.kind = ReplyKind::Other;
  reply.slot = -1;
  if (token.final_byte == 'c') {
    reply.first_parameter = token.parameters[0];
    if (token.marker == '?') reply.kind = ReplyKind::DeviceAttributes;
    if (token.marker == '>') reply.kind = ReplyKind::SecondaryAttributes;
    if (token.marker == '=') {
      reply.kind = ReplyKind::DeviceAttributes;
      reply.cterm = token.parameter_count >= 5;
      for (int i = 0; i < 5 && reply.cterm; ++i) reply.cterm = token.parameters[i] == CtermName[i];
    }
  }
  if (token.marker == 0 && token.final_byte == 'R' && token.parameter_count == 2) {
    reply.kind = ReplyKind::CursorPosition;
    reply.slot = token.parameters[0];
    reply.first_parameter = token.parameters[1];
  }
  if (token.marker == '?' && token.final_byte == 'y' && token.intermediate == '$' && token.parameter_count == 2) {
    reply.kind = ReplyKind::ModeReport;
    reply.slot = token.parameters[0];
    reply.first_parameter = token.parameters[1];
  }
  return reply;
}

Reply StringReply(const Token& token) {
  Reply reply{};
  reply.kind = ReplyKind::Other;
  reply.slot = -1;
  int end = token.body_length;
  if (end < 0) return reply;  // longer than any answer we asked for
  const uint8_t* body = token.body;
  bool osc = token.introducer == ']';
  reply.ended_by_bel = token.ended_by_bel;
  if (!osc && CursorStyle(body, end, reply.first_parameter)) reply.kind = ReplyKind::CursorStyle;
  if (!osc && Pen(body, end, reply.colour_valid, reply.colour)) reply.kind = ReplyKind::Pen;
  if (osc && end >= 3 && body[0] == '1' && (body[1] == '0' || body[1] == '1') && body[2] == ';') {
    reply.kind = ReplyKind::DefaultColour;
    reply.slot = 10 + (body[1] - '0');
    reply.colour_valid = ParseColour(reinterpret_cast<const char*>(body) + 3, end - 3, reply.colour);
  }
  if (osc && end >= 2 && body[0] == '4' && body[1] == ';') {
    const char* text = reinterpret_cast<const char*>(body) + 2;
    int length = end - 2;
    int slot = -1;
    if (length > 0 && text[0] != 'r') {  // "2;rgb:..." rather than tmux's "rgb:..."
      slot = 0;
      int i = 0;
      while (i < length && text[i] >= '0' && text[i] <= '9') slot = AppendDigit(slot, text[i++] - '0');
      if (i == 0 || i >= length || text[i] != ';') slot = -2;
      text += i + 1;
      length -= i + 1;
    }
    if (slot != -2) {
      reply.kind = ReplyKind::Colour;
      reply.slot = slot;
      reply.colour_valid = ParseColour(text, length, reply.colour);
    }
  }
  return reply;
}

// The colour answer for slot 2 (tmux leaves the slot out).
void TakeColourReply(const Token* replies, int count, bool& known, Rgb8& colour, bool* ended_by_bel = nullptr) {
  for (int i = 0; i < count; ++i) {
    Reply reply = ReadReply(replies[i]);
    if (reply.kind == ReplyKind::Colour && reply.colour_valid && (reply.slot == 2 || reply.slot == -1)) {
      known = true;
      colour = reply.colour;
      if (ended_by_bel) *ended_by_bel = reply.ended_by_bel;
      return;
    }
  }
}

}  // namespace

Reply ReadReply(const Token& token) {
  if (token.kind == TokenKind::Report) return ReportReply(token);
  if (token.kind == TokenKind::String) return StringReply(token);
  Reply reply{};
  reply.kind = ReplyKind::Other;
  reply.slot = -1;
  return reply;
}

bool AnswersFence(const Token& token) {
  return token.kind == TokenKind::Report && token.final_byte == 'c' && (token.marker == '?' || token.marker == '=');
}

size_t Questions(int round, const Answers& answers, char* out) {
  if (round == 0 && !answers.linux_console) {
    memcpy(out, RoundOne, sizeof RoundOne - 1);
    size_t length = sizeof RoundOne - 1;
    if (GlyphsOfCodeset(answers.codeset) == Glyphs::StandIns) {
      memcpy(out + length, CharacterSetProbe, sizeof CharacterSetProbe - 1);
      length += sizeof CharacterSetProbe - 1;
    }
    return length;
  }
  if (round == 1 && AsksRoundTwo(answers)) {
    int n = snprintf(out, QuestionsRoom, "\x1b]4;2;rgb:%02x/%02x/%02x\x1b\\\x1b]4;2;?\x1b\\", ProbeColour.red,
                     ProbeColour.green, ProbeColour.blue);
    return static_cast<size_t>(n);
  }
  return 0;
}

void ReadAnswers(int round, const Token* replies, int count, bool fenced, Answers& answers) {
  if (round == 1) {
    TakeColourReply(replies, count, answers.readback_known, answers.readback);
    answers.slot2_set = true;
    return;
  }
  answers.fenced = fenced;
  TakeColourReply(replies, count, answers.slot2_known, answers.slot2, &answers.slot2_ended_by_bel);
  for (int i = 0; i < count; ++i) {
    Reply reply = ReadReply(replies[i]);
    if (reply.kind == ReplyKind::Pen) answers.pen_direct = reply.colour_valid && reply.colour == PenProbeColour;
    if (reply.kind == ReplyKind::SecondaryAttributes) {
      answers.secondary_known = true;
      answers.terminal_type = reply.first_parameter;
    }
    if (reply.kind == ReplyKind::DeviceAttributes && reply.cterm) answers.cterm = true;
    if (reply.kind == ReplyKind::CursorStyle && reply.first_parameter <= LastCursorStyle) {
      answers.cursor_style_known = true;
      answers.cursor_style = reply.first_parameter;
    }
    if (reply.kind == ReplyKind::ModeReport && reply.slot == AutowrapMode) {
      answers.autowrap_reported = true;
      answers.autowrap_state = reply.first_parameter;
    }
    if (reply.kind == ReplyKind::CursorPosition && reply.slot == ProbeRow) {
      answers.advance_known = true;
      answers.advance = reply.first_parameter - 1;
    }
    if (reply.kind == ReplyKind::DefaultColour && reply.slot == 11 && reply.colour_valid) {
      answers.background_known = true;
      answers.background = reply.colour;
    }
  }
}

// Keys come from CTerm in CP437 too.
bool KeysInUtf8(const Answers& answers) { return !answers.cterm && GlyphsOfTerminal(answers) == Glyphs::Unicode; }

// ASCII (the C locale) and ISO 8859 leave 80h-9Fh to the C1 controls; in
// CP437 (CTerm's) and KOI8-R, the Windows code pages, Shift_JIS, Big5, GBK
// and EUC-JP they are characters or parts of them.
bool C1ControlsOnTheLine(const Answers& answers) {
  return !answers.cterm && !KeysInUtf8(answers) &&
         (strcmp(answers.codeset, "ANSI_X3.4-1968") == 0 || strncmp(answers.codeset, "ISO-8859-", 9) == 0);
}

bool ParseColour(const char* text, int length, Rgb8& colour) {
  if (length < 4 || text[0] != 'r' || text[1] != 'g' || text[2] != 'b' || text[3] != ':') return false;
  int i = 4;
  uint8_t parts[3];
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= length || text[i] != '/') return false;
      ++i;
    }
    long value = 0, top = 0;
    int digits = 0;
    while (i < length && pc::HexValue(text[i]) >= 0 && digits < 5) {
      value = value * 16 + pc::HexValue(text[i++]);
      top = top * 16 + 15;
      ++digits;
    }
    if (digits == 0 || digits > 4) return false;
    // Terminals widen an 8-bit colour to four digits by repeating the byte
    // (xterm: cdcd) or by padding it with zeros (rxvt-unicode: cd00); the
    // high byte is the colour in both, where scaling as X11 does would read
    // cd00 one unit low. Fewer digits are scaled as X11 scales them.
    parts[part] = static_cast<uint8_t>(digits == 4 ? value >> 8 : (value * 255 + top / 2) / top);
  }
  if (i != length) return false;
  colour = Rgb8{parts[0], parts[1], parts[2]};
  return true;
}

Glyphs GlyphsOfCodeset(const char* codeset) {
  if (strcmp(codeset, "UTF-8") == 0) return Glyphs::Unicode;
  if (strcmp(codeset, "IBM437") == 0 || strcmp(codeset, "CP437") == 0) return Glyphs::Cp437;
  return Glyphs::StandIns;
}

Glyphs GlyphsOfTerminal(const Answers& answers) {
  Glyphs glyphs = GlyphsOfCodeset(answers.codeset);
  if (glyphs != Glyphs::StandIns) return glyphs;
  if (answers.advance_known && answers.advance == 1) return Glyphs::Unicode;
  for (const char* bbs : BbsTerms)
    if (answers.term && strcmp(answers.term, bbs) == 0) return Glyphs::Cp437;
  return Glyphs::StandIns;
}

double Luminance(Rgb8 colour) {
  auto linear = [](int component) {
    double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double Contrast(Rgb8 a, Rgb8 b) {
  double la = Luminance(a), lb = Luminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

bool IsLight(Rgb8 background) {
  return Contrast(background, Rgb8{0, 0, 0}) > Contrast(background, Rgb8{255, 255, 255});
}

bool TakesDirectColour(const Answers& answers) {
  // GNU screen shows direct colour as grey, and passes on the COLORTERM of
  // the terminal it was started in.
  bool typed = answers.secondary_known;
  if (typed && answers.terminal_type == GnuScreenType) return false;
  if (answers.pen_direct) return true;
  const char* colorterm = answers.colorterm;
  if (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0)) return true;
  for (int type : DirectColourTypes)
    if (typed && answers.terminal_type == type) return true;
  // st says nothing of itself but for the BEL it ends every colour answer
  // with, however it was asked: of the terminals measured only PuTTY does
  // that too, and PuTTY gives its type, which is the same in its versions
  // from before it had direct colour.
  return !typed && answers.slot2_known && answers.slot2_ended_by_bel;
}

Profile DecideProfile(const Answers& answers) {
  Profile profile;
  // CTerm speaks CP437 on the line and decodes no UTF-8, whatever the
  // locale of the program it runs (SyncTERM's shell sets none).
  profile.glyphs = answers.cterm ? Glyphs::Cp437 : GlyphsOfTerminal(answers);

  if (answers.linux_console) {
    // Its palette is the PC's own, set through ESC ] P; its cursor shapes
    // have a sequence of their own.
    profile.colours = Colours::LinuxConsole16;
    profile.palette = Palette::LinuxConsole;
    profile.cursor_shapes = CursorShapes::LinuxConsole;
    return profile;
  }
  if (!answers.fenced) {
    // A terminal that answers not even the device-attributes request is an
    // old or a plain one: it may well draw no direct colour (Eterm shows it
    // all grey), while 256 colours are nearly everywhere. Every step is
    // drawn.
    profile.colours = Colours::Nearest256;
    return profile;
  }
  if (answers.slot2_known) {
    profile.slot2_original_known = true;
    profile.slot2_original = answers.slot2;
  }
  if (answers.cursor_style_known) profile.cursor_style = answers.cursor_style;
  // Autowrap goes back on at the end, unless the terminal said it was off.
  profile.autowrap_was_off =
      answers.autowrap_reported && (answers.autowrap_state == 2 || answers.autowrap_state == 4);
  profile.light_background = answers.background_known && IsLight(answers.background);
  // Direct colour only where the terminal has shown it draws it: one that
  // answers the device attributes may still take 38;2 apart into
  // attributes of its own (macOS Terminal.app before macOS 26: blinking,
  // underlined cells). The 256 colours are nearly everywhere.
  profile.colours = TakesDirectColour(answers) ? Colours::Direct : Colours::Nearest256;
  // What TERM and terminfo claim says nothing here: several terminals that
  // advertise a settable palette ignore it, one answers the query and still
  // ignores every change, others lack the capability and honour it. Only a
  // terminal that shows our colour in its answer has taken it.
  if (answers.readback_known && answers.readback == ProbeColour) profile.palette = Palette::Osc4;
  // CTerm's sixteen are the PC's. Inside another terminal (SyncTERM's
  // curses output) it takes no palette change and turns every colour of 256
  // and every direct colour into gray; in its own window it ignores a
  // direct #ffffff. The sixteen of SGR are right in both.
  if (answers.cterm) profile.colours = Colours::Pc16;
  return profile;
}

}  // namespace term
