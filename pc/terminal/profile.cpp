#include "pc/terminal/profile.h"

#include <math.h>
#include <string.h>

namespace term {

Glyphs GlyphsOfCodeset(const char* codeset) {
  if (strcmp(codeset, "UTF-8") == 0) return Glyphs::Unicode;
  if (strcmp(codeset, "IBM437") == 0 || strcmp(codeset, "CP437") == 0) return Glyphs::Cp437;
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

Profile DecideProfile(const Answers& answers) {
  Profile profile;
  // CTerm speaks CP437 on the line and decodes no UTF-8, whatever the
  // locale of the program it runs (SyncTERM's shell sets none).
  profile.glyphs = answers.cterm ? Glyphs::Cp437 : GlyphsOfCodeset(answers.codeset);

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
  // GNU screen shows direct colour as grey.
  if (answers.secondary_known && answers.terminal_type == GnuScreenType) profile.colours = Colours::Nearest256;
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
