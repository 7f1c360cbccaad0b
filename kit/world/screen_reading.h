// Reads the locator's screen as a person does: finds a text drawn in the
// locator's font, whether set on a dark background or inverted over the graph's
// bars or a menu's highlight, and the signal figure in front of its "dBm".
#pragma once

#include <optional>
#include <string_view>

#include "devices/panel_picture.h"

namespace kit {

// Where a text's pen started and its baseline.
struct TextPlace {
  int x = 0;
  int baseline = 0;
  friend bool operator==(TextPlace, TextPlace) = default;
};

// The first place (top to bottom, left to right) where `text` shows; none for an
// empty or blank text. Inside the text's box the picture must be the text's ink
// over a background that is dark above and lit below in every column: a dark
// screen, a bar of the graph, or a highlight band.
std::optional<TextPlace> findText(const PanelPicture& picture, std::string_view text);
[[nodiscard]] inline bool showsText(const PanelPicture& picture, std::string_view text) {
  return findText(picture, text).has_value();
}

// The signal strength shown as "<number>dBm", if any.
std::optional<int> dbmShown(const PanelPicture& picture);

}  // namespace kit
