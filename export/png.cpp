/*
 * Draws a text screen once at the VGA's own size and enlarges it by repeating pixels; separately,
 * compresses an image to PNG in memory through libpng's simplified interface. The image Draw
 * returns has the layout EncodePng relies on: packed rows with no padding between them.
 */
#include <png.h>

#include "export/pictures.h"

namespace exporter {

Image Draw(const vga::Machine& screen, const raster::Font& font, int scale) {
  std::vector<pc::Rgb8> vga_pixels(raster::Width * raster::Height);
  raster::DrawScreen(screen, font, false, vga_pixels.data());
  Image image;
  image.width = raster::Width * scale;
  image.height = raster::Height * scale;
  if (scale == 1) {
    image.pixels = std::move(vga_pixels);
    return image;
  }
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // Integer division repeats each source pixel: at scale 2, output rows 4 and 5 both read VGA
    // row 2.
    const pc::Rgb8* from = &vga_pixels[static_cast<size_t>(y / scale) * raster::Width];
    pc::Rgb8* to = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) to[x] = from[x / scale];
  }
  return image;
}

bool EncodePng(const Image& image, Bytes& png, std::string& error) {
  static_assert(sizeof(pc::Rgb8) == 3, "pixels are packed RGB");
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width);
  info.height = static_cast<png_uint_32>(image.height);
  info.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  const void* pixels = image.pixels.data();
  png_int_32 stride = image.width * 3;
  if (!png_image_write_get_memory_size(info, size, 0, pixels, stride, nullptr)) {
    error = std::string("PNG: ") + info.message;
    return false;
  }
  png.resize(size);
  if (!png_image_write_to_memory(&info, png.data(), &size, 0, pixels, stride, nullptr)) {
    error = std::string("PNG: ") + info.message;
    return false;
  }
  // libpng has set size to the bytes it wrote, so this drops any excess.
  png.resize(size);
  return true;
}

}  // namespace exporter
