// Writes a PC font as C++ source for the page: the 256 glyphs of an 8 x 16
// PSF file as the initialiser of browser::PageFont.
//
//   kestravo-page-font FONT.psf[.gz] OUTPUT.cpp
#include <stdio.h>

#include <string>

#include "pc/raster/font.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FONT.psf[.gz] OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  raster::Font font;
  std::string error;
  if (!raster::LoadPsf(argv[1], font, error)) {
    fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  FILE* out = fopen(argv[2], "w");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  fprintf(out, "// Made from %s when the page was built.\n", argv[1]);
  fprintf(out, "#include \"pc/browser/page_font.h\"\n\nnamespace browser {\n\nconst raster::Font PageFont = {{\n");
  for (const auto& glyph : font.glyphs) {
    fprintf(out, "    {");
    for (int line = 0; line < raster::CellHeight; ++line) fprintf(out, "%s0x%02X", line ? "," : "", glyph[line]);
    fprintf(out, "},\n");
  }
  fprintf(out, "}};\n\n}  // namespace browser\n");
  return fclose(out) == 0 ? 0 : 1;
}
