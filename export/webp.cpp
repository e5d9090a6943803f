#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "export/pictures.h"

namespace exporter {

namespace {

struct EncoderDeleter {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

struct Picture {
  WebPPicture picture;
  Picture() { WebPPictureInit(&picture); }
  ~Picture() { WebPPictureFree(&picture); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

bool Fail(std::string& error, const std::string& why) {
  error = "WebP: " + why;
  return false;
}

}  // namespace

bool EncodeAnimation(const sim::Recording& recording, bool fade_in, const raster::Font& font, int scale,
                     Bytes& webp, std::string& error) {
  size_t first = fade_in ? 0 : kestravo::FadeInSteps;
  int width = raster::Width * scale, height = raster::Height * scale;

  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return Fail(error, "the library is not the version built against");
  options.anim_params.loop_count = 0;          // for ever
  options.anim_params.bgcolor = 0x000000FF;    // opaque black (alpha in the low byte)
  // Only the first frame whole: every later one is the rectangle that
  // changed, the banner's, blended over the one before.
  options.kmax = 0;
  options.allow_mixed = 0;
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(WebPAnimEncoderNew(width, height, &options));
  if (!encoder) return Fail(error, "out of memory");

  WebPConfig config;
  if (!WebPConfigInit(&config)) return Fail(error, "the library is not the version built against");
  config.lossless = 1;
  // Lossless effort: the frames are few colours in large runs, which the
  // quickest settings already pack well.
  config.method = 0;
  config.quality = 25;
  if (!WebPValidateConfig(&config)) return Fail(error, "bad configuration");

  // The encoder holds a step that shows the same screen as the one before
  // (a ramp's last colour is the next one's first) in the frame before, so
  // that frame stands for 30 ms: durations are whole steps however they merge.
  int timestamp_ms = 0;
  for (size_t step = first; step < recording.steps.size(); ++step) {
    Image image = Draw(recording.steps[step], font, scale);
    Picture frame;
    frame.picture.use_argb = 1;
    frame.picture.width = width;
    frame.picture.height = height;
    if (!WebPPictureImportRGB(&frame.picture, reinterpret_cast<const uint8_t*>(image.pixels.data()), width * 3))
      return Fail(error, "out of memory");
    if (!WebPAnimEncoderAdd(encoder.get(), &frame.picture, timestamp_ms, &config))
      return Fail(error, WebPAnimEncoderGetError(encoder.get()));
    timestamp_ms += recording.step_ms[step];
  }
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp_ms, nullptr))
    return Fail(error, WebPAnimEncoderGetError(encoder.get()));
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder.get(), &data)) return Fail(error, WebPAnimEncoderGetError(encoder.get()));
  webp.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return true;
}

}  // namespace exporter
