#include "devices/png_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit {

namespace {

constexpr std::uint8_t kDark = 0x10;  // an unlit OLED pixel is not quite black

// A lit pixel's channel at the panel's brightness: dim settings still show.
std::uint8_t litLevel(std::uint8_t channel, std::uint8_t brightness) {
  constexpr unsigned kFloor = 96;  // contrast 0 still lights a pixel faintly
  const unsigned above = channel > kDark ? channel - kDark : 0U;
  return static_cast<std::uint8_t>(kDark + (above * (kFloor + (brightness * (255U - kFloor) / 255U)) / 255U));
}

}  // namespace

void writePng(const PanelPicture& picture, const std::filesystem::path& path, const PngLook& look) {
  const int scale = look.scale < 1 ? 1 : look.scale;
  const int width = PanelPicture::kWidth * scale;
  const int height = PanelPicture::kHeight * scale;
  const std::array<std::uint8_t, 3> on = {litLevel(look.red, look.brightness), litLevel(look.green, look.brightness),
                                          litLevel(look.blue, look.brightness)};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3U, kDark);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool gap = scale > 2 && (x % scale == scale - 1 || y % scale == scale - 1);
      if (!gap && picture.lit(x / scale, y / scale)) {
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3U;
        std::copy(on.begin(), on.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.string().c_str(), 0, pixels.data(), width * 3, nullptr) == 0) {
    const std::string why = &image.message[0];
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
  }
}

}  // namespace kit
