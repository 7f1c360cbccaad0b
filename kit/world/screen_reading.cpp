#include "world/screen_reading.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Mono12.h"
#include "font.h"
#include "ssd1306.h"

namespace kit {

namespace {

constexpr int kRenderBaseline = 20;  // room above for the tallest glyph, below for descenders
constexpr int kLowestDbm = -140;

// A text's ink as the locator's own text code draws it, with its bounding box.
struct Ink {
  PanelPicture pixels;
  int left = PanelPicture::kWidth;
  int top = PanelPicture::kHeight;
  int right = -1;
  int bottom = -1;
  [[nodiscard]] bool empty() const { return right < left; }
};

Ink inkOf(std::string_view text) {
  SSD1306 scratch{};
  scratch.setPixelFunc = setPixelNorm;
  const std::string zeroTerminated(text);
  ssd1306OutTextXY(&scratch, &Mono12, 0, kRenderBaseline, zeroTerminated.c_str());
  Ink ink;
  ink.pixels = PanelPicture::fromPages(scratch.frame);
  for (int y = 0; y < PanelPicture::kHeight; ++y) {
    for (int x = 0; x < PanelPicture::kWidth; ++x) {
      if (ink.pixels.lit(x, y)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

// The ink shifted by (dx, dy) against the picture, column by column: what is not
// ink must be a background that is dark above and lit below.
bool matchesAt(const PanelPicture& picture, const Ink& ink, int dx, int dy) {
  if (ink.left + dx < 0 || ink.right + dx >= PanelPicture::kWidth || ink.top + dy < 0 ||
      ink.bottom + dy >= PanelPicture::kHeight) {
    return false;
  }
  for (int x = ink.left; x <= ink.right; ++x) {
    bool backgroundLit = false;
    for (int y = ink.top; y <= ink.bottom; ++y) {
      const bool background = picture.lit(x + dx, y + dy) != ink.pixels.lit(x, y);
      if (backgroundLit && !background) {
        return false;
      }
      backgroundLit = background;
    }
  }
  return true;
}

std::optional<TextPlace> placeOf(const PanelPicture& picture, const Ink& ink) {
  for (int dy = -ink.top; dy + ink.bottom < PanelPicture::kHeight; ++dy) {
    for (int dx = -ink.left; dx + ink.right < PanelPicture::kWidth; ++dx) {
      if (matchesAt(picture, ink, dx, dy)) {
        return TextPlace{dx, kRenderBaseline + dy};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TextPlace> findText(const PanelPicture& picture, std::string_view text) {
  const Ink ink = inkOf(text);
  if (ink.empty()) {
    return std::nullopt;
  }
  return placeOf(picture, ink);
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
      all.push_back(Figure{value, getTextWidth(&Mono12, figure.c_str()), inkOf(figure + "dBm")});
    }
    // Longest first: "7" fits inside "-67", and the longer one is what is shown.
    std::stable_sort(all.begin(), all.end(), [](const Figure& a, const Figure& b) { return a.width > b.width; });
    return all;
  }();
  // The figure's pen ends where the unit's begins.
  for (const Figure& figure : figures) {
    if (matchesAt(picture, figure.ink, unit->x - figure.width, unit->baseline - kRenderBaseline)) {
      return figure.value;
    }
  }
  return std::nullopt;
}

}  // namespace kit
