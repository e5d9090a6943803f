/*
 * Turns PNG and WebP bytes into pixel buffers the tests can compare, and finds an animation's
 * frame by time. Png and Webp take bytes from ReadFile or straight from an encoder and return
 * false on failure. Webp fills frames, duration_ms and stored in parallel; TotalMs and At work
 * from the frames' durations.
 */
#include "decoded.h"

#include <png.h>
#include <webp/demux.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace decoded {

int Animation::TotalMs() const {
  int total = 0;
  for (int ms : duration_ms) total += ms;
  return total;
}

const Image& Animation::At(int ms) const {
  int start = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frame i holds from its start up to, but not at, its end: with durations 15 and 30, time 14
    // gives frame 0, 15 gives frame 1 and 45 throws.
    if (ms < start + duration_ms[i]) return frames[i];
    start += duration_ms[i];
  }
  throw std::out_of_range("past the end of the animation");
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RiffChunk(const Bytes& file, const std::string& fourcc) {
  // "RIFF", the size, "WEBP", then chunks: a name, a 32-bit little-endian
  // size, the payload padded to an even length.
  for (size_t at = 12; at + 8 <= file.size();) {
    // The top byte is widened before its shift, as a value of 80h or more shifted by 24 would not
    // fit an int.
    size_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<size_t>(file[at + 7]) << 24;
    if (at + 8 + size > file.size()) break;
    if (std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) == fourcc)
      return Bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + size));
    // size leaves out the pad byte, so payloads of 5 and 6 bytes both advance by 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

bool Png(const Bytes& bytes, Image& image) {
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, bytes.data(), bytes.size())) return false;
  info.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(info.width);
  image.height = static_cast<int>(info.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 packs the rows without gaps, as the pixel array needs.
  return png_image_finish_read(&info, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

bool Webp(const Bytes& bytes, Animation& animation) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return false;
  WebPAnimInfo info;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info) != 0;
  if (ok) {
    animation.width = static_cast<int>(info.canvas_width);
    animation.height = static_cast<int>(info.canvas_height);
    animation.loop_count = static_cast<int>(info.loop_count);
  }
  int previous_ms = 0;
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int timestamp_ms = 0;  // when the frame ends
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp_ms)) {
      ok = false;
      break;
    }
    Image frame;
    frame.width = animation.width;
    frame.height = animation.height;
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
      // Every pixel of the canvas is opaque: anything else is a fault.
      if (rgba[i * 4 + 3] != 0xFF) ok = false;
      frame.pixels[i] = pc::Rgb8{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    }
    animation.frames.push_back(std::move(frame));
    // Timestamps count from the start: ends at 15, 30 and 60 ms give durations 15, 15 and 30.
    animation.duration_ms.push_back(timestamp_ms - previous_ms);
    previous_ms = timestamp_ms;
  }
  WebPAnimDecoderDelete(decoder);

  // The decoder hands out whole composed canvases, so the stored rectangles need a second pass
  // with the demuxer, which numbers frames from 1.
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (!demuxer) return false;
  WebPIterator frame;
  if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
    do animation.stored.push_back(Animation::Rect{frame.x_offset, frame.y_offset, frame.width, frame.height});
    while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demuxer);
  return ok && animation.stored.size() == animation.frames.size();
}

}  // namespace decoded
