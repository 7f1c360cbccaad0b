/*
 * Parses the font's art text once, on the first call of mono12(), and looks characters up in the
 * cells it gave. The cells have consecutive codes, so a lookup is a subtraction and a bounds
 * check.
 */
#include "world/locator_font.h"

#include <iterator>
#include <sstream>
#include <string>

namespace kit {

bool FontCell::ink(int column, int row) const {
  return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) == '#';
}

const LocatorFont& LocatorFont::mono12() {
  static const LocatorFont font{mono12Art()};
  return font;
}

LocatorFont::LocatorFont(std::string_view art) {
  std::istringstream in{std::string(art)};
  const art::FontData font = art::readFontSheet(in);
  first_ = font.first;
  for (std::size_t i = 0; i < font.cells.size(); ++i) {
    cells_.push_back(FontCell{static_cast<char>(font.first + i), font.cells[i]});
  }
}

const FontCell* LocatorFont::find(char code) const {
  // The cast keeps codes above 127 positive where char is signed.
  const int index = static_cast<unsigned char>(code) - first_;
  if (index < 0 || index >= std::ssize(cells_)) {
    return nullptr;
  }
  return &cells_[static_cast<std::size_t>(index)];
}

}  // namespace kit
