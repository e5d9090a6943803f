#include "pc/terminal/profile.h"

#include <string.h>

namespace term {

Glyphs GlyphsOfCodeset(const char* codeset) {
  if (strcmp(codeset, "UTF-8") == 0) return Glyphs::Unicode;
  if (strcmp(codeset, "IBM437") == 0 || strcmp(codeset, "CP437") == 0) return Glyphs::Cp437;
  return Glyphs::StandIns;
}

Profile DecideProfile(const Answers& answers) {
  Profile profile;
  profile.glyphs = GlyphsOfCodeset(answers.codeset);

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
  // GNU screen shows direct colour as grey.
  if (answers.secondary_known && answers.terminal_type == GnuScreenType) profile.colours = Colours::Nearest256;
  // What TERM and terminfo claim says nothing here: several terminals that
  // advertise a settable palette ignore it, one answers the query and still
  // ignores every change, others lack the capability and honour it. Only a
  // terminal that shows our colour in its answer has taken it.
  if (answers.readback_known && answers.readback == ProbeColour) profile.palette = Palette::Osc4;
  return profile;
}

}  // namespace term
