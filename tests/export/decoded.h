// The export's files read back the way a viewer reads them: PNG through
// libpng, animated WebP through libwebp's animation decoder.
#ifndef KESTRAVO_TESTS_EXPORT_DECODED_H
#define KESTRAVO_TESTS_EXPORT_DECODED_H

#include <stdint.h>

#include <string>
#include <vector>

#include "export/pictures.h"

namespace decoded {

using Bytes = std::vector<uint8_t>;
using Image = exporter::Image;

struct Animation {
  int width = 0, height = 0;
  int loop_count = -1;  // 0: for ever
  std::vector<Image> frames;
  std::vector<int> duration_ms;
  // The rectangle each frame stores, as the file holds it: x, y, width,
  // height on the canvas.
  struct Rect {
    int x, y, width, height;
  };
  std::vector<Rect> stored;
  int TotalMs() const;
  // The frame that shows at this time from the start.
  const Image& At(int ms) const;
};

Bytes ReadFile(const std::string& path);  // empty when there is none
// The payload of the first chunk of this name at the top level of a RIFF
// file (a WebP's VP8X, ANIM, ANMF), as the file holds it; empty when there
// is none.
Bytes RiffChunk(const Bytes& file, const std::string& fourcc);
bool Png(const Bytes& bytes, Image& image);
bool Webp(const Bytes& bytes, Animation& animation);

}  // namespace decoded

#endif
