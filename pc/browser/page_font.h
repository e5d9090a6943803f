// The 8 x 16 font the page draws with, made when the page is built from the
// font file installed on the building machine (make_page_font.cpp).
#ifndef KESTRAVO_PC_BROWSER_PAGE_FONT_H
#define KESTRAVO_PC_BROWSER_PAGE_FONT_H

#include "pc/raster/raster.h"

namespace browser {

extern const raster::Font PageFont;

}  // namespace browser

#endif
