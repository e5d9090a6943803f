#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "export/pictures.h"

namespace exporter {

namespace {

// The canvas shows this wherever no frame has drawn yet: opaque black.
// The container stores it as bytes blue, green, red, alpha; the library
// takes it as one word 0xAARRGGBB, alpha in the high byte.
constexpr uint32_t OpaqueBlack = 0xFF000000;
constexpr int LoopForEver = 0;

// A frame's place on the canvas is stored halved, so it begins at an even
// pixel.
constexpr int FrameOffsetStep = 2;

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

bool Fail(std::string& error, const std::string& why) {
  error = "WebP: " + why;
  return false;
}

// A rectangle of the canvas, in pixels of the scaled picture.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The pixels that differ between two screens drawn at 720 x 400, as a
// rectangle of the scaled canvas whose corner is at an even place; empty
// when the screens are the same.
Rect Changed(const pc::Rgb8* before, const pc::Rgb8* now, int scale) {
  int left = raster::Width, right = -1, top = raster::Height, bottom = -1;
  for (int y = 0; y < raster::Height; ++y) {
    const pc::Rgb8* a = before + static_cast<size_t>(y) * raster::Width;
    const pc::Rgb8* b = now + static_cast<size_t>(y) * raster::Width;
    for (int x = 0; x < raster::Width; ++x) {
      if (a[x].red == b[x].red && a[x].green == b[x].green && a[x].blue == b[x].blue) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      bottom = y;
    }
  }
  Rect rect;
  if (right < 0) return rect;
  rect.x = left * scale / FrameOffsetStep * FrameOffsetStep;
  rect.y = top * scale / FrameOffsetStep * FrameOffsetStep;
  rect.width = (right + 1) * scale - rect.x;
  rect.height = (bottom + 1) * scale - rect.y;
  return rect;
}

// One frame, encoded, waiting to learn how long it stands.
struct Frame {
  WebPMemoryWriter bitstream;
  Rect rect;
  int duration_ms = 0;
  Frame() { WebPMemoryWriterInit(&bitstream); }
  ~Frame() { WebPMemoryWriterClear(&bitstream); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

// Encodes the rectangle of the screen (drawn at 720 x 400 in vga_pixels)
// at its scale into frame: each VGA pixel a square of scale x scale, in the
// library's ARGB words, a row worked out once and copied to the rows below
// that show the same VGA row.
bool EncodeRect(const pc::Rgb8* vga_pixels, int scale, const Rect& rect, const WebPConfig& config, Frame& frame,
                std::string& error) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return Fail(error, "the library is not the version built against");
  picture.use_argb = 1;
  picture.width = rect.width;
  picture.height = rect.height;
  if (!WebPPictureAlloc(&picture)) return Fail(error, "out of memory");
  const uint32_t* built = nullptr;  // the last row worked out, and its VGA row
  int built_vga_y = -1;
  for (int y = 0; y < rect.height; ++y) {
    uint32_t* row = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
    int vga_y = (rect.y + y) / scale;
    if (vga_y == built_vga_y) {
      std::copy(built, built + rect.width, row);
      continue;
    }
    const pc::Rgb8* from = vga_pixels + static_cast<size_t>(vga_y) * raster::Width;
    for (int x = 0; x < rect.width; ++x) {
      pc::Rgb8 c = from[(rect.x + x) / scale];
      row[x] = OpaqueBlack | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    }
    built = row;
    built_vga_y = vga_y;
  }
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &frame.bitstream;
  bool encoded = WebPEncode(&config, &picture) != 0;
  int error_code = picture.error_code;
  WebPPictureFree(&picture);
  if (!encoded) return Fail(error, "cannot encode a frame (error " + std::to_string(error_code) + ")");
  frame.rect = rect;
  return true;
}

bool Push(WebPMux* mux, const Frame& frame, std::string& error) {
  WebPMuxFrameInfo info{};
  info.bitstream.bytes = frame.bitstream.mem;
  info.bitstream.size = frame.bitstream.size;
  info.x_offset = frame.rect.x;
  info.y_offset = frame.rect.y;
  info.duration = frame.duration_ms;
  info.id = WEBP_CHUNK_ANMF;
  // Each frame is opaque and lies over the one before, which stays.
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  if (WebPMuxPushFrame(mux, &info, 1) != WEBP_MUX_OK) return Fail(error, "cannot add a frame");
  return true;
}

}  // namespace

bool EncodeAnimation(const sim::Recording& recording, bool fade_in, const raster::Font& font, int scale,
                     Bytes& webp, std::string& error) {
  size_t first = fade_in ? 0 : kestravo::FadeInSteps;
  if (first >= recording.steps.size()) return Fail(error, "no steps to show");
  int width = raster::Width * scale, height = raster::Height * scale;

  WebPConfig config;
  if (!WebPConfigInit(&config)) return Fail(error, "the library is not the version built against");
  config.lossless = 1;
  // Lossless effort: the frames are few colours in large runs, which the
  // quickest settings already pack well.
  config.method = 0;
  config.quality = 25;
  if (!WebPValidateConfig(&config)) return Fail(error, "bad configuration");

  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
  if (!mux) return Fail(error, "out of memory");

  // Every screen is drawn at the VGA's own 720 x 400 and compared with the
  // one before it; only the rectangle that changed (from the second frame
  // on, the banner's) is scaled and encoded. So the work of a step at scale
  // N is N x N times the changed pixels, and what is held at any time is
  // two screens, one frame and the encoded file.
  std::vector<pc::Rgb8> before(raster::Width * raster::Height), now(before.size());
  raster::DrawScreen(recording.steps[first], font, false, before.data());
  auto frame = std::make_unique<Frame>();
  if (!EncodeRect(before.data(), scale, Rect{0, 0, width, height}, config, *frame, error)) return false;
  frame->duration_ms = recording.step_ms[first];
  for (size_t step = first + 1; step < recording.steps.size(); ++step) {
    raster::DrawScreen(recording.steps[step], font, false, now.data());
    Rect changed = Changed(before.data(), now.data(), scale);
    // A step that shows the same screen as the one before (a ramp's last
    // colour is the next one's first) lengthens the frame before, so that
    // it stands for 30 ms: durations stay whole steps.
    if (changed.width > 0) {
      if (!Push(mux.get(), *frame, error)) return false;
      frame = std::make_unique<Frame>();
      if (!EncodeRect(now.data(), scale, changed, config, *frame, error)) return false;
      before.swap(now);
    }
    frame->duration_ms += recording.step_ms[step];
  }
  if (!Push(mux.get(), *frame, error)) return false;
  frame.reset();

  WebPMuxAnimParams params;
  params.bgcolor = OpaqueBlack;
  params.loop_count = LoopForEver;
  if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) return Fail(error, "cannot set the loop");
  if (WebPMuxSetCanvasSize(mux.get(), width, height) != WEBP_MUX_OK) return Fail(error, "cannot set the canvas");
  WebPData data;
  WebPDataInit(&data);
  if (WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) return Fail(error, "cannot assemble the file");
  webp.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return true;
}

}  // namespace exporter
