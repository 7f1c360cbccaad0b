/*
 * Reads a named full-screen picture from text art, refusing any other size, and packs it into
 * display bytes that each hold eight pixels of one column.
 */
#include "art/picture_art.h"

#include <sstream>

#include "art/art_lines.h"

namespace kit::art {

PictureArt readPictureArt(std::istream& in) {
  ArtLines lines{in, "picture"};
  std::string line;
  PictureArt picture;
  std::string keyword;
  if (!lines.next(line) || !(std::istringstream{line} >> keyword >> picture.name) || keyword != "picture") {
    lines.fail("expected 'picture NAME'");
  }
  while (lines.next(line)) {
    if (line.size() != kPictureWidth || line.find_first_not_of(".#") != std::string::npos) {
      lines.fail("each row is 128 characters of '.' and '#'");
    }
    // Tested before the row is added, so a 65th row fails on its own line.
    if (picture.rows.size() == kPictureHeight) {
      lines.fail("more than 64 rows");
    }
    picture.rows.push_back(line);
  }
  if (picture.rows.size() != kPictureHeight) {
    lines.fail("fewer than 64 rows");
  }
  return picture;
}

std::array<std::uint8_t, 1024> framePages(const PictureArt& picture) {
  std::array<std::uint8_t, 1024> frame{};
  for (std::size_t y = 0; y < kPictureHeight; ++y) {
    for (std::size_t x = 0; x < kPictureWidth; ++x) {
      // Pixel (5, 10) sets bit 2 of byte 133, which is 5 + 128 * 1. Dark pixels keep the zero the
      // frame starts with.
      if (picture.rows.at(y).at(x) == '#') {
        frame.at(x + (kPictureWidth * (y / 8U))) |= static_cast<std::uint8_t>(1U << (y % 8U));
      }
    }
  }
  return frame;
}

}  // namespace kit::art
