/*
 * Draws panel pictures into an RGB buffer in memory and saves it as a PNG through libpng. Both
 * entry points size an image from the look's scale, draw each picture at an offset and write the
 * buffer last, so a failure to write shows up as an exception after all drawing is done. A scale
 * below 1 counts as 1 throughout, which keeps the buffer size and the drawing loops in agreement.
 */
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
  // Brightness 255 gives a factor of 96 + 159 = 255, so the channel comes out unchanged.
  // Brightness 0 gives 96: channel 0xFF becomes 16 + 239 * 96 / 255 = 105.
  constexpr unsigned kFloor = 96;  // contrast 0 still lights a pixel faintly
  const unsigned above = channel > kDark ? channel - kDark : 0U;
  return static_cast<std::uint8_t>(kDark + (above * (kFloor + (brightness * (255U - kFloor) / 255U)) / 255U));
}

// An RGB image being drawn, three bytes a pixel, rows from the top.
class RgbImage {
 public:
  RgbImage(int width, int height, std::uint8_t fill)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3U, fill) {}

  // The caller keeps x and y inside the image; nothing is checked here.
  void set(int x, int y, const std::array<std::uint8_t, 3>& rgb) {
    const std::size_t at =
        ((static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)) + static_cast<std::size_t>(x)) * 3U;
    std::copy(rgb.begin(), rgb.end(), pixels_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // A panel picture with its top left at (left, top), each pixel a dot of the look's scale.
  void draw(const PanelPicture& picture, int left, int top, const PngLook& look) {
    const int scale = std::max(look.scale, 1);
    const std::array<std::uint8_t, 3> on = {litLevel(look.red, look.brightness), litLevel(look.green, look.brightness),
                                            litLevel(look.blue, look.brightness)};
    const std::array<std::uint8_t, 3> off = {kDark, kDark, kDark};
    for (int y = 0; y < PanelPicture::kHeight * scale; ++y) {
      for (int x = 0; x < PanelPicture::kWidth * scale; ++x) {
        // At scale 4 the last column and row of each dot stay dark, leaving 3 x 3 lit pixels. At
        // scale 2 a gap would leave one pixel in four, so small scales have none.
        const bool gap = scale > 2 && (x % scale == scale - 1 || y % scale == scale - 1);
        set(left + x, top + y, !gap && picture.lit(x / scale, y / scale) ? on : off);
      }
    }
  }

  void write(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGB;
    // The row stride is in bytes, three a pixel without padding. A result of 0 means failure, with
    // the reason in the image's message.
    if (png_image_write_to_file(&image, path.string().c_str(), 0, pixels_.data(), width_ * 3, nullptr) == 0) {
      const std::string why = &image.message[0];
      png_image_free(&image);
      throw std::runtime_error("cannot write " + path.string() + ": " + why);
    }
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

void writePng(const PanelPicture& picture, const std::filesystem::path& path, const PngLook& look) {
  const int scale = std::max(look.scale, 1);
  RgbImage image(PanelPicture::kWidth * scale, PanelPicture::kHeight * scale, kDark);
  image.draw(picture, 0, 0, look);
  image.write(path);
}

void writeContactSheet(std::span<const PanelPicture> pictures, const std::filesystem::path& path, int perRow,
                       const PngLook& look) {
  constexpr std::uint8_t kMarginGrey = 0x50;
  constexpr int kMargin = 8;
  const int scale = std::max(look.scale, 1);
  // Five pictures at three a row give 3 columns and (5 + 2) / 3 = 2 rows; two pictures give only 2
  // columns. An empty span still gives one blank cell.
  const int columns = std::clamp(static_cast<int>(pictures.size()), 1, std::max(perRow, 1));
  const int rows = std::max(1, (static_cast<int>(pictures.size()) + columns - 1) / columns);
  // A cell carries the margin on one side only; the extra margin in the sheet's size closes the
  // right and bottom edges.
  const int cellWidth = (PanelPicture::kWidth * scale) + kMargin;
  const int cellHeight = (PanelPicture::kHeight * scale) + kMargin;
  RgbImage sheet((columns * cellWidth) + kMargin, (rows * cellHeight) + kMargin, kMarginGrey);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    sheet.draw(pictures[i], kMargin + (column * cellWidth), kMargin + (row * cellHeight), look);
  }
  sheet.write(path);
}

}  // namespace kit
