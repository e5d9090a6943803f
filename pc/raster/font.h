// Reading an 8 x 16 PC font from a PSF file, version 1 or 2, gzipped or not,
// as the Linux console keeps them.
#ifndef KESTRAVO_PC_RASTER_FONT_H
#define KESTRAVO_PC_RASTER_FONT_H

#include <string>

#include "pc/raster/raster.h"

namespace raster {

// The 8 x 16 VGA font in CP437 order that Debian's console-data package
// installs; the build names it once (KESTRAVO_FONT).
extern const char DefaultFontPath[];

// Reads a PSF font of 256 glyphs, 8 pixels wide and 16 high, checked whole:
// a gzip stream must end with its trailer (CRC and length) and a PSF2
// header must be version 0 and 32 bytes at least. On failure returns false
// and says why in error (one line, without the path).
bool LoadPsf(const std::string& path, Font& font, std::string& error);

// The same, from the bytes of a PSF file (not gzipped).
bool ParsePsf(const uint8_t* bytes, size_t length, Font& font, std::string& error);

}  // namespace raster

#endif
