#include "locator_screen.h"

#include <algorithm>
#include <cmath>

#include "screen_reader.h"

namespace fuzz {

namespace {

constexpr int kTopBaseline = 13;
constexpr int kRightEdge = 127;
constexpr int kUnitX = 103;  // "dBm" ends at 127
constexpr int kPayloadBaseline = 60;
constexpr int kBarProbeRow = 30;          // inside every full bar (rows 16 to 63), above the payload
constexpr std::size_t kBufferBytes = 64;  // the mode's receive buffer: the length byte and 63 more
constexpr std::size_t kMostPayload = 63;
constexpr std::uint8_t kFirstGlyph = 32;
constexpr std::uint8_t kLastGlyph = 125;
constexpr double kToggleHz = 18e6;  // half the piezo timer's 36 MHz: a tone lasts a whole number of its periods

}  // namespace

TopRight readTopRight(const kit::PanelPicture& picture) {
  const test::ScreenReader& reader = test::ScreenReader::mono12();
  const std::string right = reader.readRight(picture, kRightEdge, kTopBaseline, 6);
  if (right == "NO SIG" || right == "      ") {
    return TopRight{true, std::nullopt};
  }
  if (reader.readRight(picture, kRightEdge, kTopBaseline, 3) != "dBm") {
    return TopRight{};
  }
  std::string figure = reader.readRight(picture, kUnitX, kTopBaseline, 4);
  figure.erase(0, figure.find_first_not_of(' '));
  if (figure.empty() || figure.find_first_not_of("-0123456789") != std::string::npos) {
    return TopRight{};
  }
  return TopRight{false, std::stoi(figure)};
}

bool readPayloadLine(const kit::PanelPicture& picture, std::string& line) {
  kit::PanelPicture unmasked = picture;
  for (int x = 0; x < kit::PanelPicture::kWidth; ++x) {
    const bool bar = picture.lit(x, kBarProbeRow);
    if (!bar && picture.lit(x, kit::PanelPicture::kHeight - 1)) {
      return false;  // the bottom row holds no text: a bar that is not full
    }
    for (int y = kPayloadBaseline + test::ScreenReader::kCellTop; y < kit::PanelPicture::kHeight; ++y) {
      unmasked.set(x, y, unmasked.lit(x, y) != bar);
    }
  }
  line = test::ScreenReader::mono12().read(unmasked, 0, kPayloadBaseline, kScreenCells, false, kNoGlyph);
  return true;
}

std::string expectedPayloadLine(std::span<const std::uint8_t> fifo) {
  std::string line;
  if (!fifo.empty()) {
    const std::size_t received = std::min(fifo.size(), kBufferBytes);
    const std::size_t count = std::min({std::size_t{fifo[0]}, received - 1U, kMostPayload});
    for (const std::uint8_t code : fifo.subspan(1, count)) {
      if (code == 0U) {
        break;
      }
      line.push_back(code >= kFirstGlyph && code <= kLastGlyph ? static_cast<char>(code) : ' ');
    }
  }
  line.resize(std::max<std::size_t>(line.size(), kScreenCells), ' ');
  line.resize(kScreenCells);
  return line;
}

bool toneAgrees(double hz, int dbm) {
  const double asked = (8.0 * dbm) + 1540.0;
  // A whole number of timer periods, rounded either way.
  const double periods = std::floor(kToggleHz / asked);
  return hz >= kToggleHz / (periods + 2.0) && hz <= kToggleHz / periods;
}

}  // namespace fuzz
