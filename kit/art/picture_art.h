// The readable source of a full-screen picture: a first line naming it,
//
//     picture titleLogo
//
// then 64 rows of 128 characters, '#' for a lit pixel and '.' for a dark one, row 0
// at the top. Lines starting with ';' are comments.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kit::art {

inline constexpr int kPictureWidth = 128;
inline constexpr int kPictureHeight = 64;

struct PictureArt {
  std::string name;
  std::vector<std::string> rows;  // kPictureHeight rows of kPictureWidth '#' or '.'
};

// Throws std::runtime_error naming the line of the first fault.
PictureArt readPictureArt(std::istream& in);

// The picture in the display's frame layout: byte x + 128 * (y / 8), bit y % 8.
std::array<std::uint8_t, 1024> framePages(const PictureArt& picture);

}  // namespace kit::art
