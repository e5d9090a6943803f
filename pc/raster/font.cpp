#include "pc/raster/font.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace raster {

const char DefaultFontPath[] = KESTRAVO_FONT_PATH;

namespace {

// PSF version 1: two magic bytes, a mode byte (bit 0: 512 glyphs), the
// bytes a glyph (its height, the width being 8), then the glyphs.
constexpr uint8_t Psf1Magic[2] = {0x36, 0x04};
constexpr size_t Psf1HeaderBytes = 4;
constexpr uint8_t Psf1Has512 = 0x01;

// PSF version 2: magic, version, header size, flags, glyph count, bytes a
// glyph, height, width, all 32-bit little-endian. The header size says
// where the glyphs begin: 32, or more should a later version add fields;
// the only version there is is 0.
constexpr uint8_t Psf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr size_t Psf2HeaderBytes = 32;
constexpr uint32_t Psf2Version = 0;

// A console font is a few kilobytes; anything much larger is not one.
constexpr size_t MostFontBytes = size_t{1} << 20;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

}  // namespace

bool ParsePsf(const uint8_t* bytes, size_t length, Font& font, std::string& error) {
  size_t glyphs_at = 0;
  uint32_t count = 0, glyph_bytes = 0, height = 0, width = 8;
  if (length >= Psf1HeaderBytes && bytes[0] == Psf1Magic[0] && bytes[1] == Psf1Magic[1]) {
    count = (bytes[2] & Psf1Has512) ? 512 : 256;
    glyph_bytes = height = bytes[3];
    glyphs_at = Psf1HeaderBytes;
  } else if (length >= Psf2HeaderBytes && memcmp(bytes, Psf2Magic, sizeof Psf2Magic) == 0) {
    if (Le32(bytes + 4) != Psf2Version) return Fail(error, "a PSF2 font of a version other than 0");
    glyphs_at = Le32(bytes + 8);
    if (glyphs_at < Psf2HeaderBytes) return Fail(error, "a PSF2 header shorter than its 32 bytes");
    count = Le32(bytes + 16);
    glyph_bytes = Le32(bytes + 20);
    height = Le32(bytes + 24);
    width = Le32(bytes + 28);
  } else {
    return Fail(error, "not a PSF font");
  }
  if (count != 256) return Fail(error, "not a font of 256 glyphs");
  if (width != 8 || height != CellHeight || glyph_bytes != CellHeight)
    return Fail(error, "not a font of 8 x 16 glyphs");
  if (glyphs_at > length || length - glyphs_at < size_t{256} * CellHeight) return Fail(error, "font file cut short");
  memcpy(font.glyphs, bytes + glyphs_at, sizeof font.glyphs);
  return true;
}

bool LoadPsf(const std::string& path, Font& font, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(error, strerror(EISDIR));
  }
  // zlib reads a file that is not gzipped as it is. It owns fd from here.
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    close(fd);
    return Fail(error, strerror(ENOMEM));
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int n = 0;
  while (bytes.size() <= MostFontBytes && (n = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  // A gzip stream that stops before its end (a file cut short, or a flipped
  // bit that makes the data run past it) gives what it had and then no
  // more, as if it had ended: only zlib knows that the trailer, with its
  // CRC and length, never came. gzclose says so with Z_BUF_ERROR.
  int errnum = Z_OK;
  gzerror(file, &errnum);
  int closed = gzclose(file);
  if (bytes.size() > MostFontBytes) return Fail(error, "too large for a console font");
  if (errnum == Z_BUF_ERROR || closed == Z_BUF_ERROR)
    return Fail(error, "a gzip stream that ends before its trailer (cut short or damaged)");
  if (n < 0 || errnum != Z_OK || closed != Z_OK) return Fail(error, "cannot be read (a damaged gzip file?)");
  return ParsePsf(bytes.data(), bytes.size(), font, error);
}

}  // namespace raster
