// The font file reader, gzip and all, on any bytes as a file: it takes a
// font or says why not, in one line, whatever the stream holds (cut short,
// damaged, of any length it claims).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "pc/raster/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as a file of their own, in memory, named through /proc as
  // the reader takes a path.
  static int fd = memfd_create("font", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  raster::Font font{};
  std::string error;
  bool taken = raster::LoadPsf(path, font, error);
  if (taken != error.empty() || error.find('\n') != std::string::npos) abort();
  return 0;
}
