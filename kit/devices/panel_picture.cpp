/*
 * Stores a picture as one bitset per row and converts it from page bytes or text rows, and back to
 * text. Pixel access goes through one range check, so a coordinate off the screen throws
 * std::out_of_range instead of touching other memory. Both builders start from a dark picture and
 * set each pixel in turn.
 */
#include "devices/panel_picture.h"

#include <stdexcept>

namespace kit {

namespace {

// The value is checked while still signed; converted first, -1 would become a huge index. `what`
// names the axis in the message.
std::size_t at(int value, int size, const char* what) {
  if (value < 0 || value >= size) {
    throw std::out_of_range(std::string("picture ") + what + " " + std::to_string(value) + " outside the screen");
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

PanelPicture PanelPicture::fromPages(std::span<const std::uint8_t, kPageBytes> pages) {
  PanelPicture picture;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t byte = pages[pageByte(x, y)];
      // Pixel (5, 10) is in byte 5 + 128 * 1 = 133, at bit 10 % 8 = 2.
      picture.set(x, y, ((byte >> (y % 8)) & 1U) != 0U);
    }
  }
  return picture;
}

PanelPicture PanelPicture::fromRows(const std::vector<std::string>& rows) {
  // Sizes are checked before indexing, as rows[y] and row[x] do no checking of their own.
  if (rows.size() != kHeight) {
    throw std::invalid_argument("a picture has 64 rows");
  }
  PanelPicture picture;
  for (int y = 0; y < kHeight; ++y) {
    const std::string& row = rows[static_cast<std::size_t>(y)];
    if (row.size() != kWidth) {
      throw std::invalid_argument("a picture row has 128 columns");
    }
    for (int x = 0; x < kWidth; ++x) {
      // Any character other than '#' is dark, so the lines of textArt() without their newlines
      // read back as the same picture.
      picture.set(x, y, row[static_cast<std::size_t>(x)] == '#');
    }
  }
  return picture;
}

std::size_t PanelPicture::pageByte(int x, int y) {
  // The division drops the row within the page, so rows 0 to 7 share a byte in each column; the
  // last pixel (127, 63) gives 127 + 128 * 7 = 1023.
  return at(x, kWidth, "column") + (std::size_t{kWidth} * (at(y, kHeight, "row") / 8U));
}

bool PanelPicture::lit(int x, int y) const { return rows_[at(y, kHeight, "row")][at(x, kWidth, "column")]; }

void PanelPicture::set(int x, int y, bool lit) { rows_[at(y, kHeight, "row")][at(x, kWidth, "column")] = lit; }

int PanelPicture::litCount() const {
  int count = 0;
  for (const auto& row : rows_) {
    count += static_cast<int>(row.count());
  }
  return count;
}

int PanelPicture::litInRow(int y) const { return static_cast<int>(rows_[at(y, kHeight, "row")].count()); }

int PanelPicture::litInColumn(int x) const {
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    count += lit(x, y) ? 1 : 0;
  }
  return count;
}

std::string PanelPicture::textArt() const {
  std::string art;
  // Each row takes 128 characters and a newline, 64 * 129 = 8256 in all.
  art.reserve(static_cast<std::size_t>(kHeight) * (kWidth + 1));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      art += lit(x, y) ? '#' : '.';
    }
    art += '\n';
  }
  return art;
}

std::ostream& operator<<(std::ostream& out, const PanelPicture& picture) { return out << "\n" << picture.textArt(); }

}  // namespace kit
