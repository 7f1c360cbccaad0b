#include "world/screen_reading.h"

#include <algorithm>
#include <string>
#include <vector>

#include "world/locator_font.h"

namespace kit {

namespace {

constexpr int kLowestDbm = -140;

// A text's ink as the font's art draws it, relative to the pen's start and the
// baseline, with the box around the ink.
class Ink {
 public:
  // None when the font has no cell for one of the characters.
  static std::optional<Ink> of(std::string_view text) {
    Ink ink;
    ink.columns_ = static_cast<int>(text.size()) * LocatorFont::kCellWidth;
    ink.pixels_.assign(static_cast<std::size_t>(ink.columns_) * static_cast<std::size_t>(LocatorFont::kCellRows),
                       false);
    int pen = 0;
    for (const char c : text) {
      const FontCell* cell = LocatorFont::mono12().find(c);
      if (cell == nullptr) {
        return std::nullopt;
      }
      for (int row = 0; row < LocatorFont::kCellRows; ++row) {
        for (int column = 0; column < LocatorFont::kCellWidth; ++column) {
          if (cell->ink(column, row)) {
            ink.mark(pen + column, row + LocatorFont::kCellTop);
          }
        }
      }
      pen += LocatorFont::kCellWidth;
    }
    return ink;
  }

  [[nodiscard]] bool empty() const { return right < left; }
  [[nodiscard]] bool at(int x, int y) const { return pixels_[index(x, y)]; }

  int left = 0;  // the box, in columns from the pen and rows from the baseline
  int right = -1;
  int top = 0;
  int bottom = -1;

 private:
  [[nodiscard]] std::size_t index(int x, int y) const {
    return (static_cast<std::size_t>(y - LocatorFont::kCellTop) * static_cast<std::size_t>(columns_)) +
           static_cast<std::size_t>(x);
  }
  void mark(int x, int y) {
    pixels_[index(x, y)] = true;
    if (empty()) {
      left = right = x;
      top = bottom = y;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }

  int columns_ = 0;
  std::vector<bool> pixels_;  // row by row, the first row kCellTop rows from the baseline
};

// The ink with its pen at `pen` against the picture, column by column: what is not
// ink must be a background that is dark above and lit below.
bool matchesAt(const PanelPicture& picture, const Ink& ink, TextPlace pen) {
  if (pen.x + ink.left < 0 || pen.x + ink.right >= PanelPicture::kWidth || pen.baseline + ink.top < 0 ||
      pen.baseline + ink.bottom >= PanelPicture::kHeight) {
    return false;
  }
  for (int x = ink.left; x <= ink.right; ++x) {
    bool backgroundLit = false;
    for (int y = ink.top; y <= ink.bottom; ++y) {
      const bool background = picture.lit(pen.x + x, pen.baseline + y) != ink.at(x, y);
      if (backgroundLit && !background) {
        return false;
      }
      backgroundLit = background;
    }
  }
  return true;
}

std::optional<TextPlace> placeOf(const PanelPicture& picture, const Ink& ink) {
  for (int baseline = -ink.top; baseline + ink.bottom < PanelPicture::kHeight; ++baseline) {
    for (int x = -ink.left; x + ink.right < PanelPicture::kWidth; ++x) {
      if (matchesAt(picture, ink, TextPlace{x, baseline})) {
        return TextPlace{x, baseline};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TextPlace> findText(const PanelPicture& picture, std::string_view text) {
  const std::optional<Ink> ink = Ink::of(text);
  if (!ink || ink->empty()) {
    return std::nullopt;
  }
  return placeOf(picture, *ink);
}

std::optional<int> dbmShown(const PanelPicture& picture) {
  const std::optional<TextPlace> unit = findText(picture, "dBm");
  if (!unit) {
    return std::nullopt;
  }
  struct Figure {
    int value;
    int width;
    Ink ink;  // the figure with its unit
  };
  static const std::vector<Figure> figures = [] {
    std::vector<Figure> all;
    for (int value = 0; value >= kLowestDbm; --value) {
      const std::string figure = std::to_string(value);
      all.push_back(Figure{value, static_cast<int>(figure.size()) * LocatorFont::kCellWidth, *Ink::of(figure + "dBm")});
    }
    // Longest first: "7" fits inside "-67", and the longer one is what is shown.
    std::stable_sort(all.begin(), all.end(), [](const Figure& a, const Figure& b) { return a.width > b.width; });
    return all;
  }();
  // The figure's pen ends where the unit's begins.
  for (const Figure& figure : figures) {
    if (matchesAt(picture, figure.ink, TextPlace{unit->x - figure.width, unit->baseline})) {
      return figure.value;
    }
  }
  return std::nullopt;
}

}  // namespace kit
