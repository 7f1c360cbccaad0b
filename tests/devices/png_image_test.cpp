// A panel picture written as PNG reads back with its pixels where they were.
#include "devices/png_image.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

TEST(PngImageTest, WritesEachPanelPixelAsADotOfTheScale) {
  kit::PanelPicture picture;
  picture.set(0, 0, true);
  picture.set(127, 63, true);
  const std::filesystem::path path = std::filesystem::path{::testing::TempDir()} / "panel_picture_test.png";
  // At scale 3 each panel pixel becomes a square of 3 by 3 image pixels, so the image measures 384
  // by 192.
  kit::writePng(picture, path, kit::PngLook{.scale = 3});

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.string().c_str()), 0) << image.message;
  // Asks libpng for one gray byte per pixel, which is why width times height is enough for the
  // buffer.
  image.format = PNG_FORMAT_GRAY;
  EXPECT_EQ(image.width, 128U * 3U);
  EXPECT_EQ(image.height, 64U * 3U);
  std::vector<uint8_t> gray(static_cast<std::size_t>(image.width) * image.height);
  ASSERT_NE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr), 0) << image.message;
  const auto at = [&](std::size_t x, std::size_t y) { return gray[(y * image.width) + x]; };
  EXPECT_GT(at(0, 0), 0xC0) << "lit";
  EXPECT_GT(at(1, 1), 0xC0);
  // The third row and column of each square are the gap, so (2, 2) is dark although panel pixel
  // (0, 0) is lit.
  EXPECT_LT(at(2, 2), 0x20) << "the gap between dots";
  // Image pixel (10, 10) belongs to panel pixel (3, 3), which was not set.
  EXPECT_LT(at(10, 10), 0x20) << "dark";
  EXPECT_GT(at((127 * 3) + 1, (63 * 3) + 1), 0xC0);
  std::filesystem::remove(path);
}

TEST(PngImageTest, UnwritablePathIsAnError) {
  // The parent directory does not exist, so the file cannot be opened for writing.
  EXPECT_THROW(kit::writePng(kit::PanelPicture{}, "/nonexistent-directory/picture.png"), std::runtime_error);
}

}  // namespace
