// Writes the firmware's C++ tables from the art: the font's bitmap and glyph arrays
// and the title picture's frame, laid out for a reader and marked as generated.
#pragma once

#include <string>

#include "art/font_sheet.h"
#include "art/picture_art.h"

namespace kit::art {

// `source` is the art file's name and `header` the firmware header that declares
// the tables, both as they appear in the generated text.
std::string fontSource(const FontData& font, const std::string& source, const std::string& header);
std::string pictureSource(const PictureArt& picture, const std::string& source, const std::string& header);

}  // namespace kit::art
