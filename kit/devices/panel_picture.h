// A 128x64 monochrome picture as a viewer sees it, row 0 at the top: what the
// OLED panel shows, or a frame buffer read as the screen it stands for. Prints as
// text art ('#' lit, '.' dark), so a failing screen test shows the screen.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kit {

class PanelPicture {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;
  static constexpr std::size_t kPageBytes = kWidth * kHeight / 8;

  PanelPicture() = default;  // all dark
  // From bytes in the display's page layout: byte x + 128 * (y / 8), bit y % 8.
  static PanelPicture fromPages(std::span<const std::uint8_t, kPageBytes> pages);
  // From 64 rows of 128 characters, '#' for lit.
  static PanelPicture fromRows(const std::vector<std::string>& rows);

  // The byte that holds pixel (x, y) in the page layout.
  [[nodiscard]] static std::size_t pageByte(int x, int y);

  [[nodiscard]] bool lit(int x, int y) const;
  void set(int x, int y, bool lit);
  [[nodiscard]] int litCount() const;
  // The lit pixels of one row or column.
  [[nodiscard]] int litInRow(int y) const;
  [[nodiscard]] int litInColumn(int x) const;
  [[nodiscard]] std::string textArt() const;

  friend bool operator==(const PanelPicture&, const PanelPicture&) = default;

 private:
  std::array<std::bitset<kWidth>, kHeight> rows_{};
};

// Text art on a line of its own, for test failure messages.
std::ostream& operator<<(std::ostream& out, const PanelPicture& picture);

}  // namespace kit
