// The still picture of the advertisement: the banner across rows 1 to 5,
// the lines about the board in rows 7 to 11, and the two-tone frame around
// them. The banner is the only thing in text colour 2, which the colour
// cycle then animates.
#ifndef KESTRAVO_SCREEN_ADVERT_H
#define KESTRAVO_SCREEN_ADVERT_H

namespace kestravo {

// Draws on the screen the run has just cleared to light gray on black, with
// the cursor at column 1, row 1. Leaves the cursor at column 75, row 12 and
// the foreground red.
void DrawAdvert();

}  // namespace kestravo

#endif
