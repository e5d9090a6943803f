// What the terminal can do, decided from what it answered: a pure function,
// so that every kind of terminal we have met is one row of a test.
//
// The host asks in two rounds, each fenced by a device-attributes request
// (CSI c), which nearly every terminal answers, so a wait ends as soon as
// the answers are in:
//   1. OSC 4;2;? (what slot 2 holds: the colour to give back), OSC 11;?
//      (the default background: a light theme; the default foreground is
//      not asked, since the cells drawn in it are the terminal's own on its
//      own background, readable whatever the theme),
//      DECRQSS for DECSCUSR, DCS $ q SP q ST (the cursor's own style, to
//      give back), DECRQM for autowrap, CSI ? 7 $ p (to give it back as it
//      was) and CSI > c (the terminal's type);
//   2. slot 2 set to the green of text colour 2, then read back.
// Every OSC is ended by ST: CTerm abandons one ended by BEL, and shows the BEL.
// The Linux console is told by an ioctl and asked nothing, since an OSC it
// does not know shows as text; a terminal that answers not even round 1's
// fence is asked nothing more.
#ifndef KESTRAVO_PC_TERMINAL_PROFILE_H
#define KESTRAVO_PC_TERMINAL_PROFILE_H

#include "pc/terminal/render.h"

namespace term {

struct Answers {
  const char* codeset;   // the locale's character set (nl_langinfo(CODESET))
  bool linux_console;    // the virtual console answered its keyboard ioctl
  bool fenced;           // round 1's device attributes came in time
  bool secondary_known;  // CSI > c was answered
  int terminal_type;     // its first parameter
  bool slot2_known;      // round 1's colour answer
  Rgb8 slot2;
  bool readback_known;   // round 2's colour answer
  Rgb8 readback;
  bool cterm;            // the primary device attributes were CTerm's (SyncTERM)
  bool cursor_style_known;
  int cursor_style;      // DECSCUSR's Ps as the terminal reported it
  bool background_known;  // OSC 11 answered
  Rgb8 background;
  bool autowrap_reported;  // DECRQM for mode 7 answered
  int autowrap_state;      // 1 set, 2 reset, 3 always set, 4 always reset
};

// Relative luminance (WCAG) of a colour, 0 to 1, and the contrast ratio of
// two colours, 1 to 21.
double Luminance(Rgb8 colour);
double Contrast(Rgb8 a, Rgb8 b);

// A background is light where black text stands out more than white.
bool IsLight(Rgb8 background);

// The colour round 2 sets slot 2 to: text colour 2's green.
constexpr Rgb8 ProbeColour = pc::Scale6To8(pc::StandardColour(2));

// The secondary device attributes' first parameter of GNU screen.
constexpr int GnuScreenType = 83;

Glyphs GlyphsOfCodeset(const char* codeset);

Profile DecideProfile(const Answers& answers);

// Whether round 2 is asked at all.
inline bool AsksRoundTwo(const Answers& answers) { return !answers.linux_console && answers.fenced; }

}  // namespace term

#endif
