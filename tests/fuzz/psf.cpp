// The PSF reader, on any bytes: it takes a font of 256 glyphs of 8 x 16 or
// says why not, in one line, and never reads past what it was given.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "pc/raster/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the size given, so that AddressSanitizer sees a read
  // one byte past it.
  std::vector<uint8_t> bytes(data, data + size);
  raster::Font font{};
  std::string error;
  bool taken = raster::ParsePsf(bytes.data(), bytes.size(), font, error);
  if (taken != error.empty() || error.find('\n') != std::string::npos) abort();
  return 0;
}
